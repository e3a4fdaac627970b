/*
 * Keeps a statement layout as a flat list of typed lines, and edits it, checks it and turns it
 * back into records. Loading appends blocks one after another and has to end with finish_loading,
 * which sets the last line, the section markers and the percent flags that later calls rely on. An
 * edit takes two steps: plan_command works out from the current line what is wanted, and apply
 * carries it out and then renews markers and flags, because lines have moved. Many prefix
 * comparisons are made on text, which agrees with numeric order only while both sides have four
 * digits with leading zeros.
 */
#include "programs/spandef/statement_layout.h"

#include <algorithm>
#include <cstdio>

namespace tresk {
namespace {

constexpr const char* kLowRange = "* low range must be 0001 *";
constexpr const char* kSkipped = "* skipped some numbers *";
constexpr const char* kOverlapped = "* Ranges have overlapped *";
constexpr const char* kHighRange = "* high range must be 9998 *";
constexpr const char* kInPreviousRange = "* Number is in prev. range *";
constexpr const char* kInNextRange = "* Number is in next range *";
constexpr const char* kNotInRange = "* Number is not in range *";
constexpr const char* kInPreviousSubrange = "* Number is in prev sub-range*";
constexpr const char* kLowExceedsHigh = "* Low range exceeds the high *";
constexpr const char* kTenRanges = "* You already have 10 ranges *";
constexpr const char* kNeedOpening = "* Need a range opening first *";
constexpr const char* kPermanent = "* This is a permanent range  *";
constexpr const char* kLineLimit = "* You've hit the line limit  *";
constexpr const char* kEightSubranges = "* Max sub-ranges/range is 8 *";
constexpr const char* kNumberRequired = "* A number is required.      *";
constexpr const char* kTitleRequired = "* A title is required.       *";
constexpr const char* kInvalidBalance = "* Invalid balance type.      *";
constexpr const char* kNoReassigning = "* No reassigning A&L accts.  *";
constexpr const char* kReportTotalExists = "* Report total already exists*";
constexpr char kRule = '\xc4';

// The successor of a prefix, held at the limit: "1999" gives "2000", and "9998" with limit 9998
// stays "9998". Text that is no number counts as 0 and gives "0001".
std::string plus_one(const std::string& prefix, int limit = 9999) {
  const std::optional<int> value = prefix_value(prefix);
  return four_digits(std::min(value.value_or(0) + 1, limit));
}

// Minimum, maximum, balance and flag stay blank here, so a caller that needs them has to fill them
// in afterwards.
StatementLine titled_line(const std::string& title, int number, LineKind kind) {
  StatementLine line = blank_statement_line();
  line.title.set(title);
  line.range_number.set_right(std::to_string(number));
  line.set_kind(kind);
  return line;
}

RangeMessage refusal(const char* text, int row = 13) {
  return {text, row, ""};
}

}  // namespace

// A blank or unreadable number reads as 0, which belongs to no range, so comparisons with 1 or 2
// simply fail on such lines.
int StatementLine::number() const {
  return prefix_value(range_number.str()).value_or(0);
}

StatementLine blank_statement_line() {
  return blank_record<StatementLine>();
}

StatementLine separator_line() {
  StatementLine line = blank_statement_line();
  // Only the shown part is filled. The range number and kind code lie behind it and stay blank, so
  // the line still has kind None and ends no block when the list is walked.
  std::fill(record_bytes(line), record_bytes(line) + 48, kRule);
  return line;
}

// Looks at the first title character only. Any line whose title starts with the rule character
// therefore counts as a separator, and place_markers blanks it.
bool is_separator(const StatementLine& line) {
  return line.title[0] == kRule;
}

std::optional<int> prefix_value(const std::string& text) {
  std::string digits = text;
  // For text of blanks alone the search returns npos, so everything is erased and the empty check
  // below yields nullopt.
  digits.erase(0, digits.find_first_not_of(' '));
  while (!digits.empty() && digits.back() == ' ') digits.pop_back();
  // Blanks around the digits are dropped but blanks between them are not: " 12 " gives 12, while
  // "1 2" fails in the loop. Four digits at most also keep the value from overflowing.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Clamping to 0..9999 makes the result exactly four characters, as the text comparisons elsewhere
// need: 7 gives "0007" and 10050 gives "9999".
std::string four_digits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", std::clamp(value, 0, 9999));
  return text;
}

// Takes as an example stored maxima 1999 and 2999 and accounts 1500, 2100, 2500 and 3000. Range 1
// may then end anywhere from 1500 to 2099, and range 2 from 2500 to 2999. The chart functions have
// to return four-digit numeric prefixes, since their results are both converted without a test and
// compared as text.
RangeLimits compute_range_limits(const std::string& range1_maximum,
                                 const std::string& range2_maximum,
                                 const std::vector<std::string>& required_prefixes,
                                 const ChartPrefixes& chart) {
  RangeLimits limits;
  const std::optional<int> max1 = prefix_value(range1_maximum);
  const std::optional<int> max2 = prefix_value(range2_maximum);
  // A stored maximum that is blank, not numeric or zero counts as not set, and the limits of that
  // range keep their defaults at first.
  const bool has1 = max1 && *max1 > 0;
  const bool has2 = max2 && *max2 > 0;
  if (has1) {
    const std::string next = four_digits(*max1 + 1);
    const std::optional<std::string> above = chart.first_at_or_above(next);
    // The ceiling is one below the next account, so that account stays outside range 1. With no
    // account above, it becomes 9999, a value that check_maximum takes as the sign to skip the
    // section limits.
    limits.range1_ceiling = above ? four_digits(*prefix_value(*above) - 1) : "9999";
    limits.range1_floor = chart.last_below(next).value_or("0001");
  }
  if (has2) {
    const std::string next = four_digits(*max2 + 1);
    const std::optional<std::string> above = chart.first_at_or_above(next);
    limits.range2_ceiling = above ? four_digits(*prefix_value(*above) - 1) : "9998";
    // Only an account above range 1 is a liability account that must stay one.
    const std::optional<std::string> below = chart.last_below(next);
    if (below && (!has1 || *below > four_digits(*max1))) limits.range2_floor = *below;
  }
  // No liability account may become an asset account.
  if (limits.range1_ceiling >= limits.range2_floor && limits.range2_floor != "0001") {
    // With no stored maximum for range 1, for instance, its ceiling is still the default 9997; a
    // range 2 floor of 2500 then lowers it to 2499. A floor of "0001" is left out because one less
    // would be 0000.
    limits.range1_ceiling = four_digits(*prefix_value(limits.range2_floor) - 1);
  }
  // Each required prefix can only raise the floor, so the highest one that applies wins. One at or
  // below range 1's maximum is passed over, because it lies in the assets and range 2 cannot reach
  // it.
  for (const std::string& required : required_prefixes) {
    if (prefix_value(required) && required > limits.range2_floor &&
        (!has1 || required > four_digits(*max1))) {
      limits.range2_floor = required;
    }
  }
  // What is stored stays acceptable, so that a ledger set up wrongly can still be put right.
  if (has2 && limits.range2_floor > four_digits(*max2)) limits.range2_floor = four_digits(*max2);
  return limits;
}

// --- the list --------------------------------------------------------------------------------

StatementList::StatementList() {
  // Fills all the elements, so index 0, which stands for no line, is blank as well.
  lines_.fill(blank_statement_line());
}

// Callers probe neighbours such as index + 2 without testing the ends of the list. What they get
// there has kind None and number 0. The blank is static so that the returned reference stays
// valid.
const StatementLine& StatementList::line(int index) const {
  static const StatementLine blank = blank_statement_line();
  if (index < 1 || index > kListLines) return blank;
  return lines_[static_cast<std::size_t>(index)];
}

// An index outside the list is ignored without notice. Last line, use counts, markers and flags
// are not updated, so replacing a line with one of another kind or number leaves them as they
// were.
void StatementList::set_line(int index, const StatementLine& line) {
  if (index >= 1 && index <= kListLines) at(index) = line;
}

// Appends one block at next_free_. A record whose number is not 1 to 10 is dropped without being
// marked as kept out.
void StatementList::append_range(const StatementRangeRecord& record) {
  const int number = prefix_value(record.range_number.str()).value_or(0);
  if (number < 1 || number > kRangeNumbers) return;
  int subranges = 0;
  for (const auto& title : record.subrange_titles) subranges += title.is_blank() ? 0 : 1;
  const bool report_total = !record.report_total_title.is_blank();
  // Range line, two lines per sub-range, range total, a blank and a report total if there is one,
  // and the trailing line. Two sub-ranges with a report total take 1 + 4 + 1 + 2 + 1 = 9 lines.
  const int size = 1 + 2 * subranges + 1 + (report_total ? 2 : 0) + 1;
  // Set before the test for room, so the number of a range that does not fit still counts as taken
  // and add_range cannot give it to a new one.
  use_count_[static_cast<std::size_t>(number)] = 1 + subranges;
  if (next_free_ + size - 1 > kListLines) {
    // next_free_ does not move, so a shorter block appended later may still fit.
    kept_out_[static_cast<std::size_t>(number)] = true;
    return;
  }
  int l = next_free_;
  StatementLine range = titled_line(record.range_title.str(), number, LineKind::Range);
  range.minimum = record.minimum_prefix;
  range.maximum = record.maximum_prefix;
  range.balance.set(record.normal_balance == "C" ? "C" : "D");
  range.flag.set("R");
  at(l++) = range;
  for (int k = 0; k < kMaxSubranges; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    // Empty slots are skipped, which closes gaps: titles in slots 1 and 3 become neighbouring
    // pairs of lines. The steps of two between sub-ranges elsewhere depend on this.
    if (record.subrange_titles[slot].is_blank()) continue;
    StatementLine sub = titled_line(record.subrange_titles[slot].str(), number, LineKind::SubRange);
    sub.minimum = record.subrange_minimums[slot];
    sub.maximum = record.subrange_maximums[slot];
    at(l++) = sub;
    at(l++) =
        titled_line(record.subrange_total_titles[slot].str(), number, LineKind::SubRangeTotal);
  }
  at(l++) = titled_line(record.range_total_title.str(), number, LineKind::RangeTotal);
  if (report_total) {
    ++l;
    StatementLine total =
        titled_line(record.report_total_title.str(), number, LineKind::ReportTotal);
    total.flag.set(record.percent_base == "Y" ? "Y" : "N");
    at(l++) = total;
  }
  // Steps over the trailing line, which stays blank until place_markers may put the separator
  // there.
  next_free_ = l + 1;
}

void StatementList::append_default_lines() {
  const struct {
    const char* title;
    int number;
    const char* balance;
  } ranges[] = {{"ASSETS", 1, "D"}, {"LIABILITIES", 2, "C"}, {"INCOME AND EXPENSE", 3, "C"}};
  const char* totals[] = {"TOTAL ASSETS", "TOTAL LIABILITIES", "TOTAL I&E"};
  int l = 1;
  for (std::size_t i = 0; i < 3; ++i) {
    StatementLine range = titled_line(ranges[i].title, ranges[i].number, LineKind::Range);
    range.balance.set(ranges[i].balance);
    range.flag.set("R");
    at(l) = range;
    at(l + 1) = titled_line(totals[i], ranges[i].number, LineKind::RangeTotal);
    use_count_[static_cast<std::size_t>(ranges[i].number)] = 1;
    l += 3;
  }
  next_free_ = l;
}

// The order matters: place_markers finds the ranges only up to last_line_, and set_percent_flags
// needs the markers to tell the sections apart. From here on the commands move last_line_ and
// leave next_free_ alone.
void StatementList::finish_loading() {
  // next_free_ lies just behind the trailing line of the last block, so two less is that block's
  // last total. The default lines give 10 - 2 = 8, with the trailing line at 9.
  last_line_ = std::max(next_free_ - 2, 1);
  place_markers();
  set_percent_flags();
}

int StatementList::parent_range_line(int index) const {
  int p = std::clamp(index, 1, kListLines);
  while (p > 1 && line(p).kind() != LineKind::Range) --p;
  return p;
}

Section StatementList::section_of(int index) const {
  if (index < assets_end_line_) return Section::Assets;
  if (index < separator_line_) return Section::Liabilities;
  // Without a separator placed (no range 2 in the list) the lines count as income and expense.
  return index > separator_line_ || separator_line_ == 1 ? Section::IncomeAndExpense
                                                         : Section::Liabilities;
}

// The last line before the next Range line or, for the last block, the line just behind
// last_line_.
int StatementList::block_trailing_line(int range_line) const {
  int l = range_line + 1;
  while (l <= last_line_ && line(l).kind() != LineKind::Range) ++l;
  return l <= last_line_ ? l - 1 : last_line_ + 1;
}

std::vector<int> StatementList::range_lines() const {
  std::vector<int> result;
  for (int l = 1; l <= last_line_; ++l) {
    if (line(l).kind() == LineKind::Range) result.push_back(l);
  }
  return result;
}

void StatementList::place_markers() {
  // Old separators go first, over the whole list, because insertions and deletions may have moved
  // them away from the end of range 2.
  for (int l = 1; l <= kListLines; ++l) {
    if (is_separator(line(l))) at(l) = blank_statement_line();
  }
  assets_end_line_ = 1;
  separator_line_ = 1;
  // Ranges 1 and 2 are found by number, not by position. Other ranges may stand above them in the
  // same section, so these two numbers must stay on the last block of assets and of liabilities.
  for (const int r : range_lines()) {
    const int trailing = std::min(block_trailing_line(r), kListLines);
    if (line(r).number() == 1) assets_end_line_ = trailing;
    if (line(r).number() == 2) {
      separator_line_ = trailing;
      at(trailing) = separator_line();
    }
  }
}

void StatementList::set_percent_flags() {
  // The percent base applies to the income statement only.
  for (int l = 1; l <= last_line_; ++l) {
    StatementLine& total = at(l);
    if (total.kind() != LineKind::ReportTotal) continue;
    if (section_of(l) != Section::IncomeAndExpense) {
      // The blank drops an earlier "Y", so a total that later falls under income and expense
      // starts again at "N".
      total.flag.set(" ");
    } else if (total.flag != "Y") {
      total.flag.set("N");
    }
  }
}

// --- bounds ------------------------------------------------------------------------------------

StatementList::Bounds StatementList::line_bounds(int index) const {
  Bounds bounds;
  const StatementLine& current = line(index);
  const int parent = parent_range_line(index);
  if (current.kind() == LineKind::Range) {
    bounds.lower_message = kInPreviousRange;
    if (parent - 1 > 1) {
      const int previous = parent_range_line(parent - 1);
      bounds.lower = plus_one(line(previous).maximum.str(), 9998);
    }
    if (parent + 1 < last_line_) {
      int next = parent + 1;
      while (next < last_line_ && line(next).kind() != LineKind::Range) ++next;
      const std::optional<int> minimum = prefix_value(line(next).minimum.str());
      if (line(next).kind() == LineKind::Range && minimum && *minimum - 1 > 0) {
        bounds.upper = four_digits(*minimum - 1);
      }
    }
  } else if (current.kind() == LineKind::SubRange) {
    // Directly under the Range line stands the first sub-range, which may start at the range's own
    // minimum. Any later one has a sub-range and its total above it, so index - 2 is the previous
    // sub-range.
    if (index == parent + 1) {
      bounds.lower = line(parent).minimum.str();
      bounds.lower_message = kNotInRange;
    } else {
      bounds.lower = plus_one(line(index - 2).maximum.str(), 9998);
      bounds.lower_message = kInPreviousSubrange;
    }
    const std::optional<int> next_minimum = prefix_value(line(index + 2).minimum.str());
    if (line(index + 2).kind() == LineKind::SubRange && next_minimum && *next_minimum - 1 > 0) {
      bounds.upper = four_digits(*next_minimum - 1);
    } else {
      bounds.upper = line(parent).maximum.str();
    }
  }
  return bounds;
}

// Proposes the tens below the lower bound plus 100: 2005 gives 2100. If that would pass the upper
// bound, the lower bound itself is proposed: 1950 with upper bound 1999 gives 1950, not 2050.
std::string StatementList::default_maximum(const Bounds& bounds) {
  const int lower = prefix_value(bounds.lower).value_or(0);
  const int j = lower / 10 * 10 + 100;
  const std::optional<int> upper = prefix_value(bounds.upper);
  if (upper && *upper < j) return four_digits(lower);
  return four_digits(j);
}

// Tests the lower bound, then the order of the two numbers, then the section limits. The upper
// bound is not tested here; a range that runs into the next one shows up in verify, where the next
// minimum is not the expected one.
std::optional<RangeMessage> StatementList::check_maximum(int index, const std::string& minimum,
                                                         const std::string& maximum,
                                                         const Bounds& bounds,
                                                         const RangeLimits& limits) const {
  if (minimum < bounds.lower) return RangeMessage{bounds.lower_message, 13, ""};
  if (minimum > maximum) return refusal(kLowExceedsHigh);
  const StatementLine& current = line(index);
  // A range 1 ceiling of 9998 or more switches the section limits off for both ranges. verify
  // applies the limits without this condition.
  if (current.kind() != LineKind::Range || !(limits.range1_ceiling < "9998")) return std::nullopt;
  const int n = current.number();
  if (n != 1 && n != 2) return std::nullopt;
  const std::string& low = n == 1 ? limits.range1_floor : limits.range2_floor;
  const std::string& high = n == 1 ? limits.range1_ceiling : limits.range2_ceiling;
  if (maximum < low || maximum > high) {
    return RangeMessage{kNoReassigning, 13, "* use a number " + low + " thru " + high + "*"};
  }
  return std::nullopt;
}

RangeMessage StatementList::line_limit_message() {
  return refusal(kLineLimit);
}

// --- commands ----------------------------------------------------------------------------------

CommandPlan StatementList::plan_command(int current, bool shift_f1,
                                        const std::string& shown_minimum) const {
  // Nothing is changed here; the plan only names the command and its line. The limits of ten
  // ranges and eight sub-ranges are tested when the plan is applied, so a plan that is not Refused
  // can still come back from apply with done false.
  const StatementLine& c = line(current);
  auto refuse = [](const char* text, int row = 13) {
    return CommandPlan{LineCommand::Refused, 0, refusal(text, row)};
  };
  // A new range needs free numbers between this range's maximum and the next range.
  auto new_range = [&]() {
    if (!has_room(5)) return refuse(kLineLimit);
    const int parent = parent_range_line(current);
    const std::string low = plus_one(line(parent).maximum.str(), 9998);
    std::string high = "9998";
    const std::optional<int> next_minimum = prefix_value(line(current + 2).minimum.str());
    if (current < last_line_ && next_minimum && *next_minimum - 1 > 0) {
      high = four_digits(*next_minimum - 1);
    }
    // At least two numbers must be free. After a maximum of 2999, a next minimum of 3001 leaves
    // only 3000 and is refused, while 3002 leaves 3000 and 3001 and is accepted. At the end of the
    // list a maximum of 9998 leaves no opening either, so it has to be lowered first.
    if (!(low < high)) return refuse(kNeedOpening);
    return CommandPlan{LineCommand::AddRange, current + 2, {}};
  };
  // A new sub-range at `at` needs an opening when the sub-range there starts where this line
  // does.
  auto new_subrange = [&](int at, const std::string& minimum) {
    if (!has_room(2)) return refuse(kLineLimit);
    const StatementLine& next = line(at);
    if (next.kind() == LineKind::SubRange && !next.minimum.is_blank() && !is_blank(minimum) &&
        next.minimum.str() == minimum) {
      return refuse(kNeedOpening);
    }
    return CommandPlan{LineCommand::AddSubrange, at, {}};
  };
  switch (c.kind()) {
    case LineKind::Range:
      if (shift_f1) return new_subrange(current + 1, shown_minimum);
      // The numbers 1 and 2 mark the ends of their sections, so the blocks that bear them must
      // stay. Other ranges in the same section have other numbers and can be deleted.
      if (c.number() == 1 || c.number() == 2) return refuse(kPermanent);
      return {LineCommand::DeleteRange, current, {}};
    case LineKind::SubRange:
      // Refused only where the sub-range after it starts with this one's minimum.
      if (shift_f1) return new_subrange(current + 2, shown_minimum);
      return {LineCommand::DeleteSubrange, current, {}};
    case LineKind::RangeTotal:
      if (shift_f1) return new_range();
      if (line(current + 2).kind() == LineKind::ReportTotal) return refuse(kReportTotalExists);
      if (!has_room(2)) return refuse(kLineLimit);
      return {LineCommand::AddReportTotal, current, {}};
    case LineKind::ReportTotal:
      if (shift_f1) return new_range();
      return {LineCommand::DeleteReportTotal, current, {}};
    default:
      // Blank lines, separators and sub-range totals take no command; the refusal carries no text.
      return {LineCommand::Refused, 0, {}};
  }
}

CommandResult StatementList::apply(const CommandPlan& plan) {
  CommandResult result;
  switch (plan.command) {
    case LineCommand::AddSubrange:
      result = add_subrange(plan.line);
      break;
    case LineCommand::AddRange:
      result = add_range(plan.line);
      break;
    case LineCommand::AddReportTotal:
      result = add_report_total(plan.line);
      break;
    case LineCommand::DeleteRange:
      result = delete_range(plan.line);
      break;
    case LineCommand::DeleteSubrange:
      result = delete_subrange(plan.line);
      break;
    case LineCommand::DeleteReportTotal:
      result = delete_report_total(plan.line);
      break;
    case LineCommand::Refused:
      return {false, 0, plan.refusal};
  }
  if (result.done) {
    place_markers();
    set_percent_flags();
    result.current_line = std::clamp(result.current_line, 1, last_line_);
  }
  return result;
}

// Copies from the bottom up so that no line is overwritten before it has moved, the trailing line
// included. The caller has to check for room first, overwrite the opened lines, which still hold
// old contents, and raise last_line_ itself.
void StatementList::shift_down(int from, int count) {
  for (int i = last_line_ + 1; i >= from; --i) at(i + count) = line(i);
}

void StatementList::remove_lines(int from, int count) {
  for (int i = from; i + count <= last_line_ + 1; ++i) at(i) = line(i + count);
  for (int i = std::max(last_line_ + 2 - count, from); i <= last_line_ + 1; ++i) {
    at(i) = blank_statement_line();
  }
  last_line_ -= count;
}

CommandResult StatementList::add_range(int at_line) {
  if (!has_room(5)) return {false, 0, refusal(kLineLimit)};
  int number = 0;
  for (int n = 1; n <= kRangeNumbers && number == 0; ++n) {
    // Takes the lowest free number. Ranges that were kept out of the list have a count too and are
    // passed over.
    if (use_count(n) == 0) number = n;
  }
  if (number == 0) return {false, 0, refusal(kTenRanges, 12)};
  int c = at_line;
  const int parent = parent_range_line(c - 1);
  const int q = line(parent).number();
  const std::string balance =
      line(parent).balance == "C" || line(parent).balance == "D" ? line(parent).balance.str() : "C";
  // The range above already has a report total here, so the new block goes behind that total and
  // its trailing line.
  if (line(c).kind() == LineKind::ReportTotal) c += 2;
  // place_markers looks for 1 and 2 to find the section ends. If 4 is free and a range is added
  // below range 1, the old block becomes 4 and the new one becomes 1, so the asset section now
  // ends after the new block.
  if (q == 1 || q == 2) {
    // The new range becomes the last of its section and takes its number over.
    for (int l = parent; l <= c - 2; ++l) {
      if (line(l).kind() != LineKind::None) at(l).range_number.set_right(std::to_string(number));
    }
    // The sub-ranges stay with the old block, so its count moves to the new number, and q starts
    // again at 1 for a block without sub-ranges.
    use_count_[static_cast<std::size_t>(number)] = use_count(q);
    use_count_[static_cast<std::size_t>(q)] = 1;
    number = q;
  } else {
    use_count_[static_cast<std::size_t>(number)] = 1;
  }
  shift_down(c, 5);
  // The old trailing line becomes that of the new block, and the lines from c - 1 to c + 3 are
  // cleared. The block then reads Range, range total, blank, report total, trailing line, and c -
  // 1 is left as the blank under the block above.
  at(c + 4) = line(c - 1);
  for (int l = c - 1; l <= c + 3; ++l) at(l) = blank_statement_line();
  StatementLine range = titled_line("NEW RANGE", number, LineKind::Range);
  range.balance.set(balance);
  range.flag.set("R");
  at(c) = range;
  at(c + 1) = titled_line("NEW RANGE TOTAL", number, LineKind::RangeTotal);
  at(c + 3) = titled_line("NEW REPORT TOTAL", number, LineKind::ReportTotal);
  last_line_ += 5;
  return {true, c, {}};
}

// The line c - 1 always belongs to the same block, so the parent is found from there; c itself may
// be the range total.
CommandResult StatementList::add_subrange(int c) {
  if (!has_room(2)) return {false, 0, refusal(kLineLimit)};
  const int number = line(parent_range_line(c - 1)).number();
  // The count includes the range itself, so 9 means that eight sub-ranges are in place.
  if (use_count(number) >= kMaxSubranges + 1) return {false, 0, refusal(kEightSubranges, 12)};
  ++use_count_[static_cast<std::size_t>(number)];
  shift_down(c, 2);
  at(c) = titled_line("NEW SUB-RANGE", number, LineKind::SubRange);
  at(c + 1) = titled_line("NEW SUB-RANGE TOTAL", number, LineKind::SubRangeTotal);
  last_line_ += 2;
  return {true, c, {}};
}

// Shifts what follows by two, moves the old trailing line below the new total and leaves a blank
// between the range total and the report total. The kind at range_total_line + 2 shows whether a
// report total is there already.
CommandResult StatementList::add_report_total(int range_total_line) {
  if (line(range_total_line + 2).kind() == LineKind::ReportTotal) {
    return {false, 0, refusal(kReportTotalExists)};
  }
  if (!has_room(2)) return {false, 0, refusal(kLineLimit)};
  const int number = line(range_total_line).number();
  const int c = range_total_line + 2;
  shift_down(c, 2);
  at(c + 1) = line(c - 1);
  at(c - 1) = blank_statement_line();
  at(c) = titled_line("NEW REPORT TOTAL", number, LineKind::ReportTotal);
  last_line_ += 2;
  return {true, c, {}};
}

CommandResult StatementList::delete_range(int c) {
  const int number = line(c).number();
  if (number == 1 || number == 2) return {false, 0, refusal(kPermanent)};
  int k = 1;
  while (c + k < last_line_ && line(c + k).kind() != LineKind::Range) ++k;
  use_count_[static_cast<std::size_t>(number)] = 0;
  if (line(c + k).kind() == LineKind::Range) {
    remove_lines(c, k);
    return {true, c, {}};
  }
  // The last range of the list: the total of the range before it becomes current.
  for (int l = c; l <= last_line_ + 1; ++l) at(l) = blank_statement_line();
  // Line c - 1 is the trailing line of the block before, so its last total at c - 2 becomes the
  // end of the list.
  last_line_ = std::max(c - 2, 1);
  return {true, c - 2, {}};
}

// The sub-range and its total go together, since the steps of two between sub-ranges need the
// pairs complete. The number is read before the lines move.
CommandResult StatementList::delete_subrange(int c) {
  const int number = line(c).number();
  remove_lines(c, 2);
  --use_count_[static_cast<std::size_t>(number)];
  return {true, c, {}};
}

CommandResult StatementList::delete_report_total(int c) {
  // The blank line above the total goes with it; the trailing line moves up.
  remove_lines(c - 1, 2);
  return {true, c, {}};
}

// --- verification ------------------------------------------------------------------------------

VerifyResult StatementList::verify(const RangeLimits& limits) const {
  std::string expected = "0001";
  std::string floor = "0001";
  std::string top = "0001";
  int last_range = 1;
  for (int l = 1; l <= last_line_; ++l) {
    const StatementLine& current = line(l);
    const std::string m = current.minimum.str();
    const std::string x = current.maximum.str();
    if (current.kind() == LineKind::Range) {
      last_range = l;
      const int n = current.number();
      if (current.title.is_blank()) return {false, l, refusal(kTitleRequired)};
      const bool outside = (n == 1 && (x < limits.range1_floor || x > limits.range1_ceiling)) ||
                           (n == 2 && (x < limits.range2_floor || x > limits.range2_ceiling));
      if (outside) {
        const std::string& low = n == 1 ? limits.range1_floor : limits.range2_floor;
        const std::string& high = n == 1 ? limits.range1_ceiling : limits.range2_ceiling;
        return {false, l, {kNoReassigning, 13, "* use a number " + low + " thru " + high + "*"}};
      }
      if (m != expected) {
        const char* text = is_blank(m)          ? kNumberRequired
                           : expected == "0001" ? kLowRange
                           : m < expected       ? kOverlapped
                                                : kSkipped;
        return {false, l, refusal(text)};
      }
      // A blank maximum sorts before any digits, so it also ends up here and is told apart by
      // is_blank.
      if (x < m) return {false, l, refusal(is_blank(x) ? kNumberRequired : kLowExceedsHigh)};
      if (current.balance != "C" && current.balance != "D") {
        return {false, l, refusal(kInvalidBalance)};
      }
      expected = plus_one(x);
      floor = m;
      top = x;
    } else if (current.kind() == LineKind::SubRange) {
      if (current.title.is_blank()) return {false, l, refusal(kTitleRequired)};
      // Later tests replace the result of earlier ones, so a low above its high is reported first,
      // then an overlap, then a maximum beyond the range. Sub-ranges may leave gaps: after 1000 to
      // 1099 the floor is 1100, so 1200 is accepted and 1050 is not.
      const char* failure = nullptr;
      if (x > top) failure = kInNextRange;
      if (m < floor) failure = kOverlapped;
      if (m > x) failure = kLowExceedsHigh;
      if (failure != nullptr) return {false, l, refusal(failure)};
      floor = plus_one(x);
    }
  }
  // A last range ending at 9998 leaves 9999 expected. As no line is left to blame for a missing
  // end, the last Range line is reported.
  if (expected != "9999") return {false, last_range, refusal(kHighRange)};
  return {};
}

// --- records -----------------------------------------------------------------------------------

void StatementList::fill_record(int range_line, int place, StatementRangeRecord& record) const {
  const StatementLine& range = line(range_line);
  record.range_number = range.range_number;
  // The place is stored as the byte value itself, not as a digit character.
  record.statement_position[0] = static_cast<char>(place);
  record.minimum_prefix = range.minimum;
  record.maximum_prefix = range.maximum;
  record.normal_balance = range.balance;
  record.range_title = range.title;
  // Titles and sub-range slots are cleared first, so a record that is used again keeps nothing
  // from its former block. percent_base is not among them: it is written only with a report total
  // and otherwise keeps what the record held.
  record.range_total_title.set("");
  record.report_total_title.set("");
  for (int k = 0; k < kMaxSubranges; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    record.subrange_titles[slot].set("");
    record.subrange_total_titles[slot].set("");
    record.subrange_minimums[slot].set("");
    record.subrange_maximums[slot].set("");
  }
  std::size_t slot = 0;
  for (int l = range_line + 1; l <= last_line_ && line(l).kind() != LineKind::Range; ++l) {
    const StatementLine& current = line(l);
    switch (current.kind()) {
      case LineKind::SubRange:
        if (slot < kSubranges) {
          record.subrange_titles[slot] = current.title;
          record.subrange_minimums[slot] = current.minimum;
          record.subrange_maximums[slot] = current.maximum;
        }
        break;
      case LineKind::SubRangeTotal:
        if (slot < kSubranges) record.subrange_total_titles[slot] = current.title;
        // The slot moves on at the total, not at the sub-range, so both lines of a pair fill the
        // same slot. This needs each total to stand below its sub-range.
        ++slot;
        break;
      case LineKind::RangeTotal:
        record.range_total_title = current.title;
        break;
      case LineKind::ReportTotal:
        record.report_total_title = current.title;
        record.percent_base.set(current.flag == "Y" ? "Y" : "N");
        break;
      default:
        break;
    }
  }
}

}  // namespace tresk
