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
constexpr std::size_t kSheetAmount = 16;
// Income statement: the text, then amount and percentage for the month and the year.
constexpr std::size_t kIncomeText = 34;
constexpr std::size_t kIncomeAmount = 14;
constexpr std::size_t kPercent = 7;

std::string centred(const std::string& text) {
  if (text.size() >= kPageWidth) return text;
  return std::string((kPageWidth - text.size()) / 2, ' ') + text;
}

std::string trimmed(std::string text) {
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
struct Row {
  RowStyle style = RowStyle::Blank;
  std::string text;
  Money first;
  Money second;
  bool percent_base = false;
};

struct Range {
  const StatementRangeRecord* record;
  int number;
  int section;
};

bool contains(const std::string& low, const std::string& high, const std::string& prefix) {
  return bound(low, "0000") <= prefix && prefix <= bound(high, "9999");
}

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
    if (!field(record.range_title).empty()) titled.push_back({&record, range_number(record), 0});
  }
  const auto position_of = [&](int number) {
    for (std::size_t i = 0; i < titled.size(); ++i) {
      if (titled[i].number == number) return static_cast<int>(i);
    }
    return -1;
  };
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
    range.section = !balance_sheet ? 2 : (assets_end >= 0 && at <= assets_end ? 0 : 1);
    chosen.push_back(range);
  }
  return chosen;
}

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
  std::int64_t tenths = amount.cents() * 2000 / base.cents();
  tenths = tenths >= 0 ? (tenths + 1) / 2 : (tenths - 1) / 2;
  if (tenths > 99999 || tenths < -99999) return right("*****", kPercent);
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  const std::string text = std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) +
                           "." + std::to_string(magnitude % 10);
  return right(text, kPercent);
}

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
  figures.year_to_date = fiscal_start && *fiscal_start > window.first_open
                             ? sum_slots(activity, window.last_open, *fiscal_start, period)
                             : forward + open_months;
  return figures;
}

std::string statement_amount(Money amount, char balance_indicator, std::size_t width) {
  const std::int64_t cents = amount.cents();
  const std::uint64_t magnitude =
      cents < 0 ? static_cast<std::uint64_t>(-(cents + 1)) + 1U : static_cast<std::uint64_t>(cents);
  std::string units = std::to_string(magnitude / 100);
  for (std::size_t at = units.size(); at > 3; at -= 3) units.insert(at - 3, ",");
  char decimals[4];
  std::snprintf(decimals, sizeof decimals, ".%02u", static_cast<unsigned>(magnitude % 100));
  std::string text = units + decimals;
  if (cents < 0) {
    text = balance_indicator == 'N' ? text + "-" : "(" + text + ")";
  } else {
    text += " ";
  }
  if (text.size() > width) return right("OVERFLOW ", width);
  return right(text, width);
}

std::string month_end_text(Period period) {
  return std::string(month_name(period.month())) + " " + std::to_string(period.days()) + ", " +
         period.full_year();
}

void lay_out_statement(const StatementRequest& request,
                       const std::vector<StatementRangeRecord>& ranges,
                       const std::vector<StatementAccount>& accounts, const LineSink& out) {
  const bool sheet = request.kind == StatementKind::BalanceSheet;
  const std::string top = request.asset_liability_top;
  std::vector<const StatementAccount*> members;
  for (const StatementAccount& account : accounts) {
    const bool balance_sheet_account = account.account <= top;
    if (balance_sheet_account != sheet || account.account == kContraAccount) continue;
    if (account.first.is_zero() && account.second.is_zero()) continue;
    members.push_back(&account);
  }
  std::sort(
      members.begin(), members.end(),
      [](const StatementAccount* a, const StatementAccount* b) { return a->account < b->account; });

  const std::vector<Range> chosen = statement_ranges(request, ranges);
  std::vector<bool> placed(members.size(), false);
  std::vector<Row> rows;
  Money section_first[3];
  Money section_second[3];
  char section_balance[3] = {0, 0, 0};
  for (const Range& range : chosen) {
    const StatementRangeRecord& r = *range.record;
    const char balance = r.normal_balance == "C" ? 'C' : 'D';
    if (section_balance[range.section] == 0) section_balance[range.section] = balance;
    rows.push_back({RowStyle::Title, field(r.range_title), {}, {}, false});
    Money range_first;
    Money range_second;
    std::vector<bool> subrange_done(kSubranges, false);
    const auto subrange_of = [&](const std::string& prefix) {
      for (int s = 0; s < kSubranges; ++s) {
        if (field(r.subrange_titles[s]).empty()) continue;
        if (contains(r.subrange_minimums[s].str(), r.subrange_maximums[s].str(), prefix)) return s;
      }
      return -1;
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string prefix = members[i]->account.substr(0, 4);
      if (placed[i] || !contains(r.minimum_prefix.str(), r.maximum_prefix.str(), prefix)) continue;
      const int s = subrange_of(prefix);
      if (s < 0) {
        placed[i] = true;
        rows.push_back({RowStyle::Account, "  " + members[i]->description,
                        shown(members[i]->first, balance), shown(members[i]->second, balance),
                        false});
        range_first += members[i]->first;
        range_second += members[i]->second;
        continue;
      }
      if (subrange_done[static_cast<std::size_t>(s)]) continue;
      // The whole sub-range prints where its first account stands.
      subrange_done[static_cast<std::size_t>(s)] = true;
      rows.push_back({RowStyle::Title, "  " + field(r.subrange_titles[s]), {}, {}, false});
      Money sub_first;
      Money sub_second;
      for (std::size_t j = i; j < members.size(); ++j) {
        const std::string other = members[j]->account.substr(0, 4);
        if (placed[j] || !contains(r.minimum_prefix.str(), r.maximum_prefix.str(), other) ||
            subrange_of(other) != s) {
          continue;
        }
        placed[j] = true;
        rows.push_back({RowStyle::Account, "    " + members[j]->description,
                        shown(members[j]->first, balance), shown(members[j]->second, balance),
                        false});
        sub_first += members[j]->first;
        sub_second += members[j]->second;
      }
      rows.push_back({RowStyle::Subtotal, "  " + field(r.subrange_total_titles[s]),
                      shown(sub_first, balance), shown(sub_second, balance), false});
      range_first += sub_first;
      range_second += sub_second;
    }
    rows.push_back({RowStyle::Total, field(r.range_total_title), shown(range_first, balance),
                    shown(range_second, balance), false});
    section_first[range.section] += range_first;
    section_second[range.section] += range_second;
    if (!field(r.report_total_title).empty()) {
      const char section = section_balance[range.section];
      rows.push_back({});
      rows.push_back({RowStyle::ReportTotal, field(r.report_total_title),
                      shown(section_first[range.section], section),
                      shown(section_second[range.section], section), r.percent_base == "Y"});
    }
    rows.push_back({});
  }

  std::vector<const StatementAccount*> outside;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!placed[i]) outside.push_back(members[i]);
  }

  // The percentages' bases: each marked report total for the lines below it, the first one
  // also for the lines above it.
  Money base_first;
  Money base_second;
  bool have_base = false;
  for (const Row& row : rows) {
    if (row.percent_base) {
      base_first = row.first;
      base_second = row.second;
      have_base = true;
      break;
    }
  }
  if (!have_base) {
    for (const Row& row : rows) {
      if (row.style == RowStyle::Total) {
        base_first = row.first;
        base_second = row.second;
        break;
      }
    }
  }

  const char indicator = request.balance_indicator == 'N' ? 'N' : 'B';
  // Each line goes out without its trailing blanks.
  const auto line = [&](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out(text);
  };
  line(centred(request.company_name));
  line(centred(sheet ? "BALANCE SHEET"
                     : (request.income_title.empty() ? "INCOME STATEMENT" : request.income_title)));
  line(centred((sheet ? "As of " : "For the month ended ") + month_end_text(request.period)));
  for (const std::string& heading : {request.heading_1, request.heading_2}) {
    if (!heading.empty()) line(centred(heading));
  }
  line("Printed " + request.printed);
  line("");
  if (!sheet) {
    if (request.column_heading_1.empty() && request.column_heading_2.empty()) {
      line(std::string(kIncomeText, ' ') + right("Current Month", kIncomeAmount - 1) +
           right("%", kPercent - 1) + "  " + right("Year to Date", kIncomeAmount - 1) +
           right("%", kPercent - 1));
    } else {
      for (const std::string& heading : {request.column_heading_1, request.column_heading_2}) {
        if (!heading.empty()) line(heading);
      }
    }
    line("");
  }
  if (chosen.empty()) {
    line("No account ranges are set up for this statement (Select Account Ranges).");
    line("");
  }

  const auto amounts = [&](const Row& row) {
    if (sheet) return statement_amount(row.first, indicator, kSheetAmount);
    return statement_amount(row.first, indicator, kIncomeAmount) +
           percent_text(row.first, base_first) +
           statement_amount(row.second, indicator, kIncomeAmount) +
           percent_text(row.second, base_second);
  };
  const auto rule = [&](char c) {
    if (sheet) return std::string(kSheetText, ' ') + underline(kSheetAmount, c);
    return std::string(kIncomeText, ' ') + underline(kIncomeAmount, c) +
           std::string(kPercent, ' ') + underline(kIncomeAmount, c);
  };
  const std::size_t text_width = sheet ? kSheetText : kIncomeText;
  bool past_first_base = false;
  for (const Row& row : rows) {
    if (row.percent_base && past_first_base) {
      base_first = row.first;
      base_second = row.second;
    }
    if (row.percent_base) past_first_base = true;
    switch (row.style) {
      case RowStyle::Blank:
        line("");
        break;
      case RowStyle::Title:
        line(row.text);
        break;
      case RowStyle::Account:
        line(pad(row.text, text_width) + amounts(row));
        break;
      case RowStyle::Subtotal:
      case RowStyle::Total:
        line(rule('-'));
        line(pad(row.text, text_width) + amounts(row));
        break;
      case RowStyle::ReportTotal:
        line(pad(row.text, text_width) + amounts(row));
        line(rule('='));
        break;
    }
  }
  if (!outside.empty()) {
    line("ACCOUNTS IN NO RANGE (debit balances positive)");
    for (const StatementAccount* account : outside) {
      Row row{RowStyle::Account, "  " + account->account + " " + account->description,
              account->first, account->second, false};
      line(pad(row.text, text_width) + amounts(row));
    }
    line("");
  }
}

}  // namespace tresk
