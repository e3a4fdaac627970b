// The rules of posting a journal entry, apart from any screen: which account a line posts to,
// which lines an entry's balance is made of, and the writing of one entry into the posted
// journal and the activity, with the class totals that a period's automatic entry carries to
// the profit/loss account and 9999.00.
//
// Journal entry checks its entries by these rules, and journal posting, other-module posting
// and unposting post and take back by them, so that whatever one program posts, the others
// take again: an entry balances on its lines on normal accounts; a line on a memo account goes
// to that account only and counts in no balance and no class total; memo entries need not
// balance. The normal balance-sheet accounts then always add up to zero, and so do income and
// expense with 9999.00.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_layer.h"
#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"

namespace tresk {

// The contra account of income and expense in the automatic entries.
inline constexpr const char* kContraAccount = "9999.00";
// The slot number that stands for the balance forward in add_to_activity.
inline constexpr int kBalanceForwardSlot = 0;

// What the chart says of the account a line names.
enum class ChartStanding {
  Missing,  // not in the chart
  Pending,  // made by a chart conversion that has not run yet
  Group,
  Normal,
  Memo,
  Unknown,  // a type letter that is none of the chart's
};
// `in_chart` is the chart's record of the account, or nothing when it is not there.
ChartStanding standing_of(const std::optional<AccountRecord>& in_chart);
// Reads the chart for the account; leaves the block on what it read.
ChartStanding standing_of(FileBlock<AccountRecord>& accounts, std::string_view account);

// The account a line posts to: its own when the chart holds it as a normal or a memo account,
// else (missing, pending, a group, or of an unknown type) the post wash account.
struct PostingAccount {
  std::string account;
  bool memo = false;  // a memo account: outside the books
};
PostingAccount choose_posting_account(std::string_view account, ChartStanding standing,
                                      std::string_view post_wash);
PostingAccount posting_account(FileBlock<AccountRecord>& accounts, std::string_view account,
                               std::string_view post_wash);

// A line's debit and credit; empty when either is not an amount. Blanks are 0.
struct LineAmounts {
  Money debit;
  Money credit;
};
std::optional<LineAmounts> amounts_of(const Text<12>& debit, const Text<12>& credit);

// The debits and credits an entry's balance is made of: its lines on normal accounts.
struct EntryBalance {
  Money debits;
  Money credits;
  bool readable = true;  // every amount was one

  void add(const PostingAccount& to, Money debit, Money credit);
  Money difference() const { return debits - credits; }
  bool is_even() const { return debits == credits; }
  // Whether both totals fit the twelve characters of an amount: an entry whose totals do not
  // could not be carried into its period's automatic entry.
  bool fits() const;
  // The amounts of the line on the post wash account that evens it out.
  LineAmounts balancing_line() const;
};

// Memo entries need not balance; every other entry balances on its lines on normal accounts.
bool must_balance(EntryType type);
inline bool meets_balance_rule(EntryType type, const EntryBalance& balance) {
  return !must_balance(type) || balance.is_even();
}
// Whether a line counts in the totals a list shows for its entry: those the entry balances on,
// and for a memo entry all its lines.
inline bool counts_in_entry_totals(EntryType type, bool memo_line) {
  return !memo_line || !must_balance(type);
}

// The debits and credits of a period's posted lines on normal accounts, by class: accounts up
// to asset_liability_top are the balance sheet, those above it income and expense.
struct ClassTotals {
  Money balance_sheet_debits;
  Money balance_sheet_credits;
  Money income_debits;
  Money income_credits;
  bool counted = false;  // a line was added, even one of 0.00

  void add(const std::string& account, const std::string& asset_liability_top, Money debit,
           Money credit);
  // A line as it posts: one on a memo account counts in no class.
  void add(const PostingAccount& to, const std::string& asset_liability_top, Money debit,
           Money credit) {
    if (!to.memo) add(to.account, asset_liability_top, debit, credit);
  }
  ClassTotals& operator+=(const ClassTotals& other);
  // Whether every total fits the twelve characters of the automatic entry's amounts.
  bool fits() const;
};

// The balance of an entry's lines (journal lines, or the lines of the line file or the
// temporary journal), reading the chart for each line's account; with `classes`, also what
// they add to the class totals of their period's automatic entry.
template <typename Line>
EntryBalance balance_of(FileBlock<AccountRecord>& accounts, const std::vector<Line>& lines,
                        std::string_view post_wash, ClassTotals* classes = nullptr,
                        const std::string& asset_liability_top = "") {
  EntryBalance balance;
  for (const Line& line : lines) {
    const std::optional<LineAmounts> amounts = amounts_of(line.debit, line.credit);
    if (!amounts) {
      balance.readable = false;
      continue;
    }
    const PostingAccount to = posting_account(accounts, line.account.view(), post_wash);
    balance.add(to, amounts->debit, amounts->credit);
    if (classes) classes->add(to, asset_liability_top, amounts->debit, amounts->credit);
  }
  return balance;
}

// The files a posting writes, open, and used inside the caller's transaction.
struct PostingFiles {
  FileBlock<ControlRecord>& control;
  FileBlock<AccountRecord>& accounts;
  FileBlock<ActivityRecord>& activity;
  FileBlock<PostedEntryHeader>& headers;
  FileBlock<PostedEntryLine>& lines;
};

// What a posting takes from the control record.
struct PostingSettings {
  std::string post_wash;
  std::string asset_liability_top;
  Period last_open;
};
// Empty when the control record holds no last open period.
std::optional<PostingSettings> posting_settings(const ControlRecord& control);

// The activity slot an entry's lines go to: the balance forward for a year-to-date entry, else
// its period's month. Empty when the period lies outside the months the ledger keeps.
std::optional<int> activity_slot(EntryType type, Period period, Period last_open);

// A line as it was posted.
struct PostedLine {
  JournalLine line;  // on the account it posted to
  Text<7> account;   // the account the line named
  Money debit;
  Money credit;
  bool memo = false;
};

// Posts one entry: writes its header and then each line into the posted journal under the
// header's serial and flag, on the account it posts to, adds the line to that account's
// activity (the balance forward for a year-to-date entry), and adds the lines on normal
// accounts to `totals`. The lines keep their numbers and periods. Raises a program error for an
// amount that is not one, a period outside the months kept, and a write that fails.
std::vector<PostedLine> post_entry(PostingFiles& files, const PostingSettings& settings,
                                   const PostedEntryHeader& header,
                                   const std::vector<JournalLine>& lines, ClassTotals& totals);

// Reads an account's activity record of the sub-key ("0" posted activity, "1" the year-end
// transfer) into the block, creating it with every amount 0 when it is missing. Raises a program
// error when it can be neither read nor created.
void read_activity(FileBlock<ActivityRecord>& activity, const std::string& account,
                   const std::string& sub_key);

// Reads the account's activity record of the sub-key as read_activity does, lets `change` alter
// it and writes it back; a write that another station's change refused is read, changed and
// written again. Raises a program error for a write that fails for any other reason.
void change_activity(FileBlock<ActivityRecord>& activity, const std::string& account,
                     const std::string& sub_key,
                     const std::function<void(ActivityRecord&)>& change);

// Adds debit minus credit to a slot (1 to 24) of the account's posted activity, or to its
// balance forward (kBalanceForwardSlot); a missing activity record is created with every amount
// 0. The sum is made in whole cents. Raises a program error for a slot outside the window and
// for a write that fails for any other reason than another station's change, which is applied
// again to the record as it is now.
void add_to_activity(FileBlock<ActivityRecord>& activity, const std::string& account, int slot,
                     Money debit, Money credit);

// What the automatic entry of a period says, and where its activity goes.
struct AutomaticEntry {
  Period period;
  std::string description_1;
  std::string description_2;
  EntryType entry_type = EntryType::Normal;  // YearToDate books it to the balance forward
  std::string user_id;                       // three characters
  std::string entry_date;                    // YYMMDD
};

// Writes the automatic entry of a period: line 001 on the profit/loss account takes the
// balance-sheet credits as its debit and the debits as its credit, line 002 on 9999.00 the same
// for income and expense; both are added to activity. Nothing is written when the totals count
// no line. Returns the serial handed out, or "" when nothing was written. An amount that does
// not fit its field raises a program error.
std::string post_profit_loss_entry(PostingFiles& files, const AutomaticEntry& entry,
                                   const ClassTotals& totals);

// The standard twelve-character amount text; raises a program error when it does not fit.
std::string posted_amount_text(Money amount, const std::string& file_name);

}  // namespace tresk
