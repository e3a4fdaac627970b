// The statement layout as the range program edits it: a list of at most 100 statement lines,
// one block of lines per range (its Range line, sub-ranges with their totals, the range total,
// an optional report total and a trailing line), the limits that keep existing accounts in
// their section, the verification of the whole layout and the records built from it.
//
// Nothing here sees a key or the screen. Every operation keeps within the 100 lines: a block
// that does not fit is left out when loading, and a command that would need more room is
// refused, as is every command that cannot be carried out; a refused command changes nothing.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/records/programs.h"
#include "core/text.h"

namespace tresk {

inline constexpr int kListLines = 100;
inline constexpr int kRangeNumbers = 10;
inline constexpr int kMaxSubranges = kSubranges;

enum class LineKind : char {
  None = ' ',  // blank and separator lines
  Range = 1,
  SubRange = 2,
  SubRangeTotal = 3,
  RangeTotal = 4,
  ReportTotal = 5,
};

enum class Section { Assets, Liabilities, IncomeAndExpense };

// One line of the list, 55 characters; the first 48 are what the screen shows of it.
struct StatementLine {
  Text<30> title;
  Text<2> gap_31;
  Text<4> minimum;
  Text<1> gap_37;
  Text<4> maximum;
  Text<2> gap_42;
  Text<1> balance;  // "D" or "C" on a Range line
  Text<1> flag;     // "R" of "DR"/"CR" on a Range line; the percent-base flag on a report total
  Text<5> gap_46;
  Text<2> range_number;  // " 1" to "10"
  Text<2> gap_53;
  Text<1> kind_code;

  LineKind kind() const { return static_cast<LineKind>(kind_code[0]); }
  void set_kind(LineKind kind) { kind_code[0] = static_cast<char>(kind); }
  int number() const;
  std::string text() const { return {record_bytes(*this), sizeof *this}; }
  bool operator==(const StatementLine& other) const { return text() == other.text(); }
};
static_assert(sizeof(StatementLine) == 55);

StatementLine blank_statement_line();
// The line under the balance sheet: 48 horizontal rules and 7 blanks.
StatementLine separator_line();
bool is_separator(const StatementLine& line);

// A four-digit prefix plus or minus one, with leading zeros; nullopt when the text is no number.
std::optional<int> prefix_value(const std::string& text);
std::string four_digits(int value);

// Limits for the maxima of ranges 1 and 2, four digits each.
struct RangeLimits {
  std::string range1_floor = "0001";
  std::string range1_ceiling = "9997";
  std::string range2_floor = "0001";
  std::string range2_ceiling = "9997";
};

// What the limits ask of the chart of accounts: the lowest account prefix at or above a prefix,
// and the highest one below it.
struct ChartPrefixes {
  std::function<std::optional<std::string>(const std::string&)> first_at_or_above;
  std::function<std::optional<std::string>(const std::string&)> last_below;
};

// The limits that keep every account of the chart in its section: range 1's maximum stays at or
// above its highest account and below the lowest account above it, and the same for range 2,
// whose maximum also stays at or above the required accounts (the year-end close books the
// year's result on them). The stored maxima always lie within their limits.
RangeLimits compute_range_limits(const std::string& range1_maximum,
                                 const std::string& range2_maximum,
                                 const std::vector<std::string>& required_prefixes,
                                 const ChartPrefixes& chart);

// A message of the range program and the row it stands on.
struct RangeMessage {
  std::string text;
  int row = 13;
  std::string hint;  // shown on row 14 below it, when not empty
};

// The command that Shift-F1 or Shift-F2 asks for on a line.
enum class LineCommand {
  Refused,
  AddSubrange,
  AddRange,
  AddReportTotal,
  DeleteRange,
  DeleteSubrange,
  DeleteReportTotal,
};

struct CommandPlan {
  LineCommand command = LineCommand::Refused;
  int line = 0;  // where the insertion or deletion takes place
  RangeMessage refusal;
};

struct CommandResult {
  bool done = false;
  int current_line = 0;  // where the user goes on
  RangeMessage refusal;
};

struct VerifyResult {
  bool ok = true;
  int failing_line = 0;
  RangeMessage message;
};

class StatementList {
 public:
  StatementList();

  // Lines 1 to 100; any other index reads as a blank line.
  const StatementLine& line(int index) const;
  void set_line(int index, const StatementLine& line);
  int last_line() const { return last_line_; }
  int assets_end_line() const { return assets_end_line_; }
  int separator_line_index() const { return separator_line_; }
  // 0 when the number is free, else 1 plus the range's sub-ranges in the list.
  int use_count(int number) const { return use_count_[static_cast<std::size_t>(number)]; }
  // A range whose block did not fit into the list: its record is left as it is.
  bool kept_out(int number) const { return kept_out_[static_cast<std::size_t>(number)]; }

  // Loading: blocks in statement order, then finish_loading.
  void append_range(const StatementRangeRecord& record);
  // The three ranges of a ledger that has none yet.
  void append_default_lines();
  void finish_loading();

  int parent_range_line(int index) const;
  Section section_of(int index) const;

  // The bounds of a Range or SubRange line's minimum and maximum, and their defaults.
  struct Bounds {
    std::string lower = "0001";
    std::string upper = "9998";
    std::string lower_message;
  };
  Bounds line_bounds(int index) const;
  static std::string default_maximum(const Bounds& bounds);
  // The check of a line's minimum and maximum when its maximum is accepted; the limits of
  // ranges 1 and 2 are held only while an account lies above range 1.
  std::optional<RangeMessage> check_maximum(int index, const std::string& minimum,
                                            const std::string& maximum, const Bounds& bounds,
                                            const RangeLimits& limits) const;
  static RangeMessage line_limit_message();

  CommandPlan plan_command(int current, bool shift_f1, const std::string& shown_minimum) const;
  CommandResult apply(const CommandPlan& plan);

  // Verifies the whole list against the rules of a statement layout.
  VerifyResult verify(const RangeLimits& limits) const;

  // The Range lines of the blocks in list order.
  std::vector<int> range_lines() const;
  // Fills a record from the block whose Range line is given; its place is the statement
  // position. Sub-range slots are filled from the first without gaps.
  void fill_record(int range_line, int place, StatementRangeRecord& record) const;

 private:
  CommandResult add_range(int at_line);
  CommandResult add_subrange(int c);
  CommandResult add_report_total(int range_total_line);
  CommandResult delete_range(int c);
  CommandResult delete_subrange(int c);
  CommandResult delete_report_total(int c);
  bool has_room(int added) const { return last_line_ + added + 1 <= kListLines; }
  void shift_down(int from, int count);
  void remove_lines(int from, int count);
  int block_trailing_line(int range_line) const;
  // Puts the section markers on the trailing lines of ranges 1 and 2, and the separator under
  // range 2's block only.
  void place_markers();
  void set_percent_flags();
  StatementLine& at(int index) { return lines_[static_cast<std::size_t>(index)]; }

  std::array<StatementLine, kListLines + 1> lines_;
  std::array<int, kRangeNumbers + 1> use_count_{};
  std::array<bool, kRangeNumbers + 1> kept_out_{};
  int next_free_ = 1;
  int last_line_ = 1;
  int assets_end_line_ = 1;
  int separator_line_ = 1;
};

}  // namespace tresk
