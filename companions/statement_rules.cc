/*
 * Turns account activity into statement figures and lays out a balance sheet or income statement
 * as text lines. lay_out_statement first picks the accounts and ranges that belong to the
 * requested statement; RangePlacer then sorts the accounts into those ranges and collects rows
 * with totals. StatementWriter formats the rows only afterwards, because percentages may depend on
 * a total that stands further down. Amounts stay debit minus credit while they are summed and get
 * their printed sign when a row is made. Accounts and range records are passed along as pointers
 * into the caller's vectors, which must stay unchanged until the layout is done.
 */
#include "companions/statement_rules.h"

#include <algorithm>
#include <cstdio>

#include "platform/plain_text.h"
#include "programs/shared/posting_rules.h"

namespace tresk {
namespace {

constexpr std::size_t kPageWidth = 76;
// Balance sheet: the text, then one amount column.
constexpr std::size_t kSheetText = 50;
// Text and amount together take 50 + 16 = 66 columns of the page.
constexpr std::size_t kSheetAmount = 16;
// Income statement: the text, then amount and percentage for the month and the year.
constexpr std::size_t kIncomeText = 34;
constexpr std::size_t kIncomeAmount = 14;
// The two pairs of amount and percentage fill the page exactly: 34 + 14 + 7 + 14 + 7 = 76.
constexpr std::size_t kPercent = 7;

// "BALANCE SHEET" has 13 characters and gets (76 - 13) / 2 = 31 blanks before it. Text as wide as
// the page or wider is left as it is.
std::string centred(const std::string& text) {
  if (text.size() >= kPageWidth) return text;
  return std::string((kPageWidth - text.size()) / 2, ' ') + text;
}

std::string trimmed(std::string text) {
  // NUL characters count as blanks, so a field filled with them is seen as empty. Leading blanks
  // are kept.
  std::replace(text.begin(), text.end(), '\0', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

template <std::size_t N>
std::string field(const Text<N>& text) {
  return trimmed(text.str());
}

// A prefix bound of a range: blank means open at that end.
std::string bound(const std::string& prefix, const char* open) {
  return trimmed(prefix).empty() ? open : prefix;
}

// Adds the months from `from` through `through`, both included; when `from` is the later one the
// sum is zero. Slots are numbered from 1 relative to the last open period, and months outside the
// stored slots add nothing.
Money sum_slots(const ActivityRecord& activity, Period last_open, Period from, Period through) {
  Money sum;
  for (std::optional<Period> month = from; month && *month <= through; month = month->next()) {
    const int slot = month->slot(last_open);
    if (slot >= 1 && slot <= kActivitySlots) {
      sum += activity.monthly_amounts[slot - 1].get();
    }
  }
  return sum;
}

// One line of a statement before it is formatted.
enum class RowStyle { Title, Account, Subtotal, Total, ReportTotal, Blank };
// Amounts are held with the sign they print with, so the writer does not need to know the normal
// balance of the range.
struct Row {
  RowStyle style = RowStyle::Blank;
  std::string text;
  Money first;
  Money second;
  bool percent_base = false;
};

// The section is 0 for ranges through range 1, 1 for the rest of the balance sheet and 2 for the
// income statement. It indexes the section totals of RangePlacer.
struct Range {
  const StatementRangeRecord* record;
  int number;
  int section;
};

// Both ends are included and compared as text, which gives numeric order for four-digit prefixes.
// With the low end "1000" and a blank high end, "1250" is inside and "0999" is not.
bool contains(const std::string& low, const std::string& high, const std::string& prefix) {
  return bound(low, "0000") <= prefix && prefix <= bound(high, "9999");
}

// Characters other than digits are skipped, so " 12" gives 12 and a blank field gives 0.
int range_number(const StatementRangeRecord& record) {
  const std::string text = field(record.range_number);
  int number = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  }
  return number;
}

// The ranges that make up the statement, with the section each belongs to.
std::vector<Range> statement_ranges(const StatementRequest& request,
                                    const std::vector<StatementRangeRecord>& records) {
  std::vector<Range> titled;
  for (const StatementRangeRecord& record : records) {
    // A record without a title is not in use and takes no position in the statement order.
    if (!field(record.range_title).empty()) titled.push_back({&record, range_number(record), 0});
  }
  const auto position_of = [&](int number) {
    for (std::size_t i = 0; i < titled.size(); ++i) {
      if (titled[i].number == number) return static_cast<int>(i);
    }
    return -1;
  };
  // What counts is the position of ranges 1 and 2, not the size of the numbers. For ranges in the
  // order 10, 1, 20, 2, 30, the first two are section 0, the next two section 1, and 30 belongs to
  // the income statement.
  const int assets_end = position_of(1);
  const int liabilities_end = position_of(2);
  const std::string top = request.asset_liability_top.substr(0, 4);
  std::vector<Range> chosen;
  for (std::size_t i = 0; i < titled.size(); ++i) {
    const int at = static_cast<int>(i);
    const bool balance_sheet = liabilities_end >= 0
                                   ? at <= liabilities_end
                                   : bound(titled[i].record->minimum_prefix.str(), "0000") <= top;
    if (balance_sheet != (request.kind == StatementKind::BalanceSheet)) continue;
    Range range = titled[i];
    // Without a range 1, assets_end is -1 and the whole balance sheet falls into section 1.
    range.section = !balance_sheet ? 2 : (assets_end >= 0 && at <= assets_end ? 0 : 1);
    chosen.push_back(range);
  }
  return chosen;
}

// Amounts are debit minus credit, so -500.00 in a range with normal balance C is shown as 500.00.
Money shown(Money amount, char normal_balance) {
  return normal_balance == 'C' ? -amount : amount;
}

// The percentage of an amount in its base, to one decimal; blank without a base.
std::string percent_text(Money amount, Money base) {
  if (base.is_zero()) return std::string(kPercent, ' ');
  // Twentieths of a percent in whole numbers, then halved away from zero into tenths. Amounts
  // beyond forty billion cannot be scaled in 64 bits and print as too large.
  constexpr std::int64_t kScalable = 4'000'000'000'000'000;
  if (amount.cents() > kScalable || amount.cents() < -kScalable) return right("*****", kPercent);
  // The largest amount let through gives 8,000,000,000,000,000,000 here, still within 64 bits. For
  // 2.00 of 3.00 the result is 200 * 2000 / 300 = 1333, then (1333 + 1) / 2 = 667 tenths, printed
  // as 66.7.
  std::int64_t tenths = amount.cents() * 2000 / base.cents();
  tenths = tenths >= 0 ? (tenths + 1) / 2 : (tenths - 1) / 2;
  // At most 9999.9 percent is printed; with a minus sign that fills the seven columns.
  if (tenths > 99999 || tenths < -99999) return right("*****", kPercent);
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  // The sign is written separately because -5 tenths has a whole part of 0, which would lose the
  // minus.
  const std::string text = std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) +
                           "." + std::to_string(magnitude % 10);
  return right(text, kPercent);
}

// For width 16 this gives one blank, 14 rule characters and one blank. The last blank lies under
// the place kept for a closing parenthesis or minus.
std::string underline(std::size_t width, char c) {
  return right(std::string(width - 2, c), width - 1) + " ";
}

}  // namespace

ReportFigures report_figures(const ActivityRecord& activity, const OpenWindow& window,
                             std::optional<Period> fiscal_start, Period period) {
  const Money forward = activity.balance_forward.get();
  const Money open_months = sum_slots(activity, window.last_open, window.first_open, period);
  ReportFigures figures;
  figures.balance = forward + open_months;
  figures.month = sum_slots(activity, window.last_open, period, period);
  // With a balance forward of 1,000.00, open months April (200.00) and May (300.00) and a report
  // for May, the balance is 1,500.00. A fiscal year starting in May gives 300.00 for the year; one
  // starting in April or earlier, or none given, gives 1,500.00.
  figures.year_to_date = fiscal_start && *fiscal_start > window.first_open
                             ? sum_slots(activity, window.last_open, *fiscal_start, period)
                             : forward + open_months;
  return figures;
}

std::string statement_amount(Money amount, char balance_indicator, std::size_t width) {
  const std::int64_t cents = amount.cents();
  // Adding 1 before negating keeps the lowest 64-bit value from overflowing; the 1 is put back in
  // unsigned arithmetic.
  const std::uint64_t magnitude =
      cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1U : static_cast<std::uint64_t>(cents);
  std::string units = std::to_string(magnitude / 100);
  // Commas go in from the right, so the places still to come do not shift: "1234567" becomes
  // "1234,567", then "1,234,567".
  for (std::size_t at = units.size(); at > 3; at -= 3) units.insert(at - 3, ",");
  char decimals[4];
  std::snprintf(decimals, sizeof decimals, ".%02u", static_cast<unsigned>(magnitude % 100));
  std::string text = units + decimals;
  if (cents < 0) {
    // -1234.50 prints as "(1,234.50)" or "1,234.50-". Amounts that are not negative get a trailing
    // blank instead, so the digits of a column stay aligned.
    text = balance_indicator == 'N' ? text + "-" : "(" + text + ")";
  } else {
    text += " ";
  }
  // The sign places count towards the width: in 14 columns 99,999,999.99 still fits, while a
  // negative amount in parentheses fits only down to 9,999,999.99.
  if (text.size() > width) return right("OVERFLOW ", width);
  return right(text, width);
}

std::string month_end_text(Period period) {
  return std::string(month_name(period.month())) + " " + std::to_string(period.days()) + ", " +
         period.full_year();
}

namespace {

// The accounts of the statement, by number: normal accounts of its side of the asset/liability
// top, with something in a column.
std::vector<const StatementAccount*> statement_members(
    const StatementRequest& request, const std::vector<StatementAccount>& accounts) {
  const bool sheet = request.kind == StatementKind::BalanceSheet;
  std::vector<const StatementAccount*> members;
  for (const StatementAccount& account : accounts) {
    const bool balance_sheet_account = account.account <= request.asset_liability_top;
    // The contra account is dropped here, so it appears neither in a range nor in the list of
    // accounts outside the ranges.
    if (balance_sheet_account != sheet || account.account == kContraAccount) continue;
    // An account stays when either figure is not zero, so one without activity in the month still
    // shows its year to date.
    if (account.first.is_zero() && account.second.is_zero()) continue;
    members.push_back(&account);
  }
  std::sort(
      members.begin(), members.end(),
      [](const StatementAccount* a, const StatementAccount* b) { return a->account < b->account; });
  return members;
}

// The statement's lines before they are formatted, and the accounts that fell in no range.
struct Placement {
  std::vector<Row> rows;
  std::vector<const StatementAccount*> outside;
};

// Places the accounts in the ranges, each range with its sub-ranges and their subtotals, its
// total and its report total, which carries the totals of its section so far.
class RangePlacer {
 public:
  // `members` is kept by reference and must outlive the placer. placed_ runs parallel to it by
  // index and keeps an account from being printed and totalled in two overlapping ranges; the
  // range placed first gets it.
  explicit RangePlacer(const std::vector<const StatementAccount*>& members)
      : members_(members), placed_(members.size(), false) {}

  void place(const Range& range) {
    const StatementRangeRecord& r = *range.record;
    const char balance = r.normal_balance == "C" ? 'C' : 'D';
    // The first range placed in a section fixes the sign for all its report totals; 0 means that
    // none has been placed yet.
    if (section_balance_[range.section] == 0) section_balance_[range.section] = balance;
    rows_.push_back({RowStyle::Title, field(r.range_title), {}, {}, false});
    Money range_first;
    Money range_second;
    std::vector<bool> subrange_done(kSubranges, false);
    for (std::size_t i = 0; i < members_.size(); ++i) {
      const std::string prefix = members_[i]->account.substr(0, 4);
      if (placed_[i] || !contains(r.minimum_prefix.str(), r.maximum_prefix.str(), prefix)) continue;
      const int s = subrange_of(r, prefix);
      if (s < 0) {
        place_account(i, "  ", balance, range_first, range_second);
        continue;
      }
      if (subrange_done[static_cast<std::size_t>(s)]) continue;
      // The whole sub-range prints where its first account stands.
      subrange_done[static_cast<std::size_t>(s)] = true;
      place_subrange(r, s, i, balance, range_first, range_second);
    }
    rows_.push_back({RowStyle::Total, field(r.range_total_title), shown(range_first, balance),
                     shown(range_second, balance), false});
    // Section totals add the unturned amounts, so ranges of opposite normal balance offset each
    // other. A credit range of -800.00 and a debit range of 300.00 make -500.00, shown as 500.00
    // in a credit section. The sums are not reset after a report total.
    section_first_[range.section] += range_first;
    section_second_[range.section] += range_second;
    if (!field(r.report_total_title).empty()) {
      const char section = section_balance_[range.section];
      rows_.push_back({});
      rows_.push_back({RowStyle::ReportTotal, field(r.report_total_title),
                       shown(section_first_[range.section], section),
                       shown(section_second_[range.section], section), r.percent_base == "Y"});
    }
    rows_.push_back({});
  }

  Placement finish() {
    // The rows are moved out, so finish is called once, after the last range.
    Placement placement{std::move(rows_), {}};
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (!placed_[i]) placement.outside.push_back(members_[i]);
    }
    return placement;
  }

 private:
  // Sub-ranges without a title are passed over, and where two overlap the lower index wins. -1
  // means the account stands directly under the range.
  static int subrange_of(const StatementRangeRecord& r, const std::string& prefix) {
    for (int s = 0; s < kSubranges; ++s) {
      if (field(r.subrange_titles[s]).empty()) continue;
      if (contains(r.subrange_minimums[s].str(), r.subrange_maximums[s].str(), prefix)) return s;
    }
    return -1;
  }

  void place_account(std::size_t i, const char* indent, char balance, Money& first, Money& second) {
    placed_[i] = true;
    rows_.push_back({RowStyle::Account, indent + members_[i]->description,
                     shown(members_[i]->first, balance), shown(members_[i]->second, balance),
                     false});
    first += members_[i]->first;
    second += members_[i]->second;
  }

  // Sub-range `s` of the range, from member `from` on, with its subtotal.
  void place_subrange(const StatementRangeRecord& r, int s, std::size_t from, char balance,
                      Money& range_first, Money& range_second) {
    rows_.push_back({RowStyle::Title, "  " + field(r.subrange_titles[s]), {}, {}, false});
    Money sub_first;
    Money sub_second;
    for (std::size_t j = from; j < members_.size(); ++j) {
      const std::string other = members_[j]->account.substr(0, 4);
      // The range's own bounds are tested again because a sub-range may reach beyond them; such
      // accounts are left for other ranges.
      if (placed_[j] || !contains(r.minimum_prefix.str(), r.maximum_prefix.str(), other) ||
          subrange_of(r, other) != s) {
        continue;
      }
      place_account(j, "    ", balance, sub_first, sub_second);
    }
    rows_.push_back({RowStyle::Subtotal, "  " + field(r.subrange_total_titles[s]),
                     shown(sub_first, balance), shown(sub_second, balance), false});
    // The sub-range's accounts were added only to the subtotal, so this is where they enter the
    // range total.
    range_first += sub_first;
    range_second += sub_second;
  }

  const std::vector<const StatementAccount*>& members_;
  std::vector<bool> placed_;
  std::vector<Row> rows_;
  Money section_first_[3];
  Money section_second_[3];
  char section_balance_[3] = {0, 0, 0};
};

// The base of the percentages of the lines from the top: the first report total marked as
// percent base, or the first range total when none is marked. Each later marked report total is
// the base of the lines from it on.
const Row* first_percent_base(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    if (row.percent_base) return &row;
  }
  for (const Row& row : rows) {
    if (row.style == RowStyle::Total) return &row;
  }
  // Each placed range adds a Total row, so there is no base only when no range was placed; the
  // base then stays zero and percentages print blank.
  return nullptr;
}

// Formats the statement's lines and hands them on without their trailing blanks.
class StatementWriter {
 public:
  StatementWriter(const StatementRequest& request, const LineSink& out)
      : request_(request),
        out_(out),
        sheet_(request.kind == StatementKind::BalanceSheet),
        indicator_(request.balance_indicator == 'N' ? 'N' : 'B'),
        text_width_(sheet_ ? kSheetText : kIncomeText) {}

  void heading(bool has_ranges) {
    line(centred(request_.company_name));
    line(centred(
        sheet_ ? "BALANCE SHEET"
               : (request_.income_title.empty() ? "INCOME STATEMENT" : request_.income_title)));
    line(centred((sheet_ ? "As of " : "For the month ended ") + month_end_text(request_.period)));
    for (const std::string& text : {request_.heading_1, request_.heading_2}) {
      if (!text.empty()) line(centred(text));
    }
    line("Printed " + request_.printed);
    line("");
    if (!sheet_) {
      // The standard headings are used only when both custom ones are empty; custom ones are
      // printed as given, so they must bring their own column spacing.
      if (request_.column_heading_1.empty() && request_.column_heading_2.empty()) {
        line(std::string(kIncomeText, ' ') + right("Current Month", kIncomeAmount - 1) +
             right("%", kPercent - 1) + "  " + right("Year to Date", kIncomeAmount - 1) +
             right("%", kPercent - 1));
      } else {
        for (const std::string& text : {request_.column_heading_1, request_.column_heading_2}) {
          if (!text.empty()) line(text);
        }
      }
      line("");
    }
    // Without ranges the accounts still print, through the list of those in no range.
    if (!has_ranges) {
      line("No account ranges are set up for this statement (Select Account Ranges).");
      line("");
    }
  }

  void rows(const std::vector<Row>& rows) {
    const Row* first_base = first_percent_base(rows);
    if (first_base != nullptr) use_base(*first_base);
    for (const Row& row : rows) {
      // The base changes before the marked row itself is printed, so that total shows 100.0 unless
      // it is zero. Rows are compared by address, which works because first_base points into this
      // same vector.
      if (row.percent_base && &row != first_base) use_base(row);
      switch (row.style) {
        case RowStyle::Blank:
          line("");
          break;
        case RowStyle::Title:
          line(row.text);
          break;
        case RowStyle::Account:
          line(pad(row.text, text_width_) + amounts(row));
          break;
        case RowStyle::Subtotal:
        case RowStyle::Total:
          line(rule('-'));
          line(pad(row.text, text_width_) + amounts(row));
          break;
        case RowStyle::ReportTotal:
          line(pad(row.text, text_width_) + amounts(row));
          line(rule('='));
          break;
      }
    }
  }

  void outside(const std::vector<const StatementAccount*>& accounts) {
    if (accounts.empty()) return;
    line("ACCOUNTS IN NO RANGE (debit balances positive)");
    for (const StatementAccount* account : accounts) {
      // These amounts are not turned to a normal balance, as no range gives one. On the income
      // statement their percentages use the base that was set last.
      const Row row{RowStyle::Account, "  " + account->account + " " + account->description,
                    account->first, account->second, false};
      line(pad(row.text, text_width_) + amounts(row));
    }
    line("");
  }

 private:
  void line(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out_(text);
  }

  void use_base(const Row& row) {
    base_first_ = row.first;
    base_second_ = row.second;
  }

  std::string amounts(const Row& row) const {
    if (sheet_) return statement_amount(row.first, indicator_, kSheetAmount);
    return statement_amount(row.first, indicator_, kIncomeAmount) +
           percent_text(row.first, base_first_) +
           statement_amount(row.second, indicator_, kIncomeAmount) +
           percent_text(row.second, base_second_);
  }

  std::string rule(char c) const {
    // The rule has the same column widths as amounts(), so a width changed in one must be changed
    // in the other.
    if (sheet_) return std::string(kSheetText, ' ') + underline(kSheetAmount, c);
    return std::string(kIncomeText, ' ') + underline(kIncomeAmount, c) +
           std::string(kPercent, ' ') + underline(kIncomeAmount, c);
  }

  const StatementRequest& request_;
  const LineSink& out_;
  // Has to be declared before text_width_: members are initialized in the order of declaration,
  // and text_width_ is worked out from sheet_.
  bool sheet_;
  char indicator_;
  std::size_t text_width_;
  Money base_first_;
  Money base_second_;
};

}  // namespace

void lay_out_statement(const StatementRequest& request,
                       const std::vector<StatementRangeRecord>& ranges,
                       const std::vector<StatementAccount>& accounts, const LineSink& out) {
  const std::vector<const StatementAccount*> members = statement_members(request, accounts);
  const std::vector<Range> chosen = statement_ranges(request, ranges);
  // The placer refers to `members` and the rows point to no range, but the outside list still
  // points to the accounts while the writer runs.
  RangePlacer placer(members);
  for (const Range& range : chosen) placer.place(range);
  const Placement placement = placer.finish();
  StatementWriter writer(request, out);
  writer.heading(!chosen.empty());
  writer.rows(placement.rows);
  writer.outside(placement.outside);
}

}  // namespace tresk
