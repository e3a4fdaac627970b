// The rules of the chart of accounts, apart from the screen: type words, the statement-range
// panel, the sub-account pattern and what it generates, and what keeps an account from being
// deleted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_layer.h"
#include "core/records/ledger.h"
#include "core/records/programs.h"
#include "core/records/work_area.h"

namespace tresk {

// The rest of the type word printed after the type letter: "N" + "ormal" reads Normal.
const char* type_word_ending(AccountType type);

// The group key of an account: its four digits and three blanks, sorting before NNNN.xx.
std::string group_key(std::string_view account);

// --- the statement-range panel -------------------------------------------------------------

inline constexpr std::size_t kPanelLineWidth = 42;
inline constexpr std::size_t kPanelLines = 11;

struct RangeLine {
  std::string text;          // title, then "min - max" from column 32
  std::string range_number;  // key 0 of the range; empty for the separator line
  std::string maximum() const { return text.substr(38, 4); }
};

// The panel lines of the ranges, given in statement order: from the first titled range up to
// the next untitled one, at most eleven lines, with a blank line after range 2 (the end of the
// balance sheet).
std::vector<RangeLine> range_lines_of(const std::vector<StatementRangeRecord>& ranges_in_order);

// The index (from 1) of the range line an account falls in: the first whose maximum is not
// below the account's four digits, else the last; 0 when there are no lines.
std::size_t find_range_line(const std::vector<RangeLine>& lines, std::string_view account);

// The lines of a range and its sub-ranges, for the panel once an account is on the form.
std::vector<std::string> sub_range_lines_of(const RangeLine& line,
                                            const std::optional<StatementRangeRecord>& range);

// --- generated sub-accounts ------------------------------------------------------------------

// "*ab*cd" at the start of a description: offices a to b and departments c to d, numbered by
// their place in the office and department files from 1; 0 stands for none.
struct SubAccountPattern {
  int first_office = 0;
  int last_office = 0;
  int first_department = 0;
  int last_department = 0;
};
std::optional<SubAccountPattern> parse_sub_account_pattern(std::string_view description);

struct PlannedAccount {
  std::string account;
  std::string office;      // blank for none
  std::string department;  // blank for none
};

// The accounts a pattern asks for over the office and department codes on file (in key order).
// An office or department number beyond what is on file gives nothing, so an empty file never
// yields accounts for offices or departments that were asked for.
std::vector<PlannedAccount> plan_sub_accounts(std::string_view base_account,
                                              const SubAccountPattern& pattern,
                                              const std::vector<std::string>& offices,
                                              const std::vector<std::string>& departments);

// --- deletion --------------------------------------------------------------------------------

enum class DeletionRefusal { None, RequiredAccount, Activity, WorkEntry };
const char* refusal_message(DeletionRefusal refusal);

// The accounts the ledger books to by itself: the profit/loss account, the post wash account,
// the retained earnings account when one is set, and the profit/loss contra account 9999.00.
bool is_required_account(const ControlRecord& control, std::string_view account);

// True when any posted or year-end activity record of the account holds a cent or more in its
// balance forward or a month.
bool has_activity(FileBlock<ActivityRecord>& activity, const std::string& account);
// True when a journal line of the work area uses the account.
bool has_work_entry(FileBlock<WorkEntryLine>& work_lines, const std::string& account);

// The first rule that keeps the account from being deleted, checked in the order the
// bookkeeper is told of them.
DeletionRefusal check_deletion(const ControlRecord& control, const std::string& account,
                               FileBlock<ActivityRecord>& activity,
                               FileBlock<WorkEntryLine>& work_lines);

inline constexpr const char* kProfitLossContra = "9999.00";

}  // namespace tresk
