#include "programs/budgets/budget_rules.h"

#include <cmath>
#include <cstdlib>

#include "core/fiscal_year.h"

namespace tresk {
namespace {

__extension__ using Wide = __int128;

// Beyond any amount field: a result this large is refused where it is shown, never cut.
constexpr std::int64_t kBeyondAnyField = 100'000'000'000'000'000;

Wide magnitude(Wide value) {
  return value < 0 ? -value : value;
}

// numerator / denominator to the nearest whole number, a half going away from zero.
Wide round_half_away(Wide numerator, Wide denominator) {
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  const Wide rounded = (2 * magnitude(numerator) + denominator) / (2 * denominator);
  return numerator < 0 ? -rounded : rounded;
}

}  // namespace

std::vector<BudgetYear> build_fiscal_year_table(const ControlRecord& control) {
  std::vector<BudgetYear> table;
  const std::optional<Period> last_open = Period::from_yymm(control.last_open_period.view());
  const std::optional<int> end_month = fiscal_year_end_month(control);
  if (!last_open || !end_month) return table;
  constexpr int kEarlierYears = kMaxFiscalYears - 1;
  // Months since the last year began: a first month counts only a whole year after it.
  int months_since_start = 12;
  Period month = *last_open;
  for (int slot = 1; slot <= kActivitySlots; ++slot) {
    const bool flagged = control.fiscal_year_flags[static_cast<std::size_t>(slot - 1)] == '1';
    const bool first = fiscal_year_start(month, *end_month) == month && months_since_start >= 12;
    if (static_cast<int>(table.size()) < kEarlierYears && (flagged || first)) {
      table.push_back({month.year(), month, slot});
      months_since_start = 0;
    }
    ++months_since_start;
    const std::optional<Period> before = month.previous();
    if (!before) break;
    month = *before;
  }
  if (!table.empty()) {
    // The year after the latest: its months lie beyond the last open period.
    const BudgetYear& latest = table.front();
    if (const auto next = latest.first_period.plus(12)) {
      table.push_back({next->year(), *next, latest.first_slot - 12});
    }
  }
  return table;
}

std::optional<BudgetYear> find_budget_year(const std::vector<BudgetYear>& table, int year) {
  for (const BudgetYear& entry : table) {
    if (entry.year == year) return entry;
  }
  return std::nullopt;
}

std::optional<BudgetYear> budget_year_outside_table(const ControlRecord& control, int year) {
  const std::optional<Period> last_open = Period::from_yymm(control.last_open_period.view());
  const std::optional<int> end_month = fiscal_year_end_month(control);
  if (!last_open || !end_month || year < 0 || year > 99) return std::nullopt;
  const std::optional<Period> first = fiscal_year_beginning_in(year, *end_month);
  if (!first) return std::nullopt;
  return BudgetYear{year, *first, first->slot(*last_open)};
}

std::vector<Period> budget_year_periods(const BudgetYear& year) {
  std::vector<Period> periods;
  std::optional<Period> month = year.first_period;
  while (month && periods.size() < kBudgetMonths) {
    periods.push_back(*month);
    month = month->next();
  }
  return periods;
}

MonthActuals load_actuals(const ActivityRecord& activity, const BudgetYear& year, int offset) {
  MonthActuals actuals;
  const int base = year.first_slot + offset;
  for (int i = 1; i <= kBudgetMonths; ++i) {
    const int slot = base - i + 1;
    if (slot < 1 || slot > kActivitySlots) continue;
    // A damaged amount is unknown, not a number to budget from.
    const std::optional<Money> amount = activity.monthly_amounts[slot - 1].amount();
    if (!amount) continue;
    actuals[static_cast<std::size_t>(i - 1)] = *amount;
  }
  return actuals;
}

Money round_budget(Money numerator, std::int64_t multiplier, std::int64_t denominator, int k) {
  const Wide cents = round_half_away(Wide{numerator.cents()} * multiplier, denominator);
  if (cents == 0) return Money();
  Wide rounded = magnitude(cents);
  if (k > 0) {
    Wide unit = 1;
    for (int i = 0; i < k; ++i) unit *= 10;
    rounded = rounded < unit ? unit : round_half_away(rounded, unit) * unit;
  }
  if (rounded > kBeyondAnyField) rounded = kBeyondAnyField;
  const auto result = static_cast<std::int64_t>(rounded);
  return Money::from_cents(cents < 0 ? -result : result);
}

MonthAmounts spread_evenly(Money annual, int k) {
  MonthAmounts months;
  Money rest = annual;
  for (int m = 0; m < kBudgetMonths; ++m) {
    const Money share = round_budget(rest, 1, kBudgetMonths - m, k);
    months[static_cast<std::size_t>(m)] = share;
    rest -= share;
  }
  return months;
}

MonthAmounts spread_prorated(Money annual, const MonthActuals& previous, int k) {
  MonthAmounts months;
  const Money whole = total_of(previous);
  if (whole.is_zero()) return months;
  for (std::size_t m = 0; m < kBudgetMonths; ++m) {
    const Money part = previous[m].value_or(Money());
    months[m] = round_budget(annual, part.cents(), whole.cents(), k);
  }
  return months;
}

MonthAmounts apply_increase(const MonthActuals& previous, int percent, int k) {
  MonthAmounts months;
  for (std::size_t m = 0; m < kBudgetMonths; ++m) {
    months[m] = round_budget(previous[m].value_or(Money()), 100 + percent, 100, k);
  }
  return months;
}

Money total_of(const MonthAmounts& months) {
  Money total;
  for (const Money month : months) total += month;
  return total;
}

Money total_of(const MonthActuals& months) {
  Money total;
  for (const std::optional<Money>& month : months) total += month.value_or(Money());
  return total;
}

std::optional<std::string> budget_text(Money amount) {
  std::string text = amount.plain_text();
  const bool negative = amount.is_negative();
  if (!amount.is_zero() && text.compare(negative ? 1 : 0, 2, "0.") == 0) {
    text.erase(negative ? 1 : 0, 1);
  }
  if (text.size() > kAmountWidth) return std::nullopt;
  return std::string(kAmountWidth - text.size(), ' ') + text;
}

int next_rounding_digit(int k) {
  return k >= kMaxRoundingDigit ? 0 : k + 1;
}

int starting_rounding_digit(char stored) {
  return stored >= '0' && stored <= '3' ? stored - '0' : 0;
}

}  // namespace tresk
