// The rules of budgeting, apart from the screen: which fiscal years can be budgeted, where their
// months stand among the activity record's slots, and how an annual amount, a percentage or last
// year's actuals become twelve monthly budgets rounded to the chosen digit.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"

namespace tresk {

inline constexpr int kBudgetMonths = 12;
inline constexpr int kMaxFiscalYears = 4;
// The rounding digit k: budgets are multiples of 10^k cents, 0 to 5.
inline constexpr int kMaxRoundingDigit = 5;

using MonthAmounts = std::array<Money, kBudgetMonths>;
// Actuals of months outside the activity record's 24 slots are unknown: shown blank, counted as 0.
using MonthActuals = std::array<std::optional<Money>, kBudgetMonths>;

// A fiscal year that can be budgeted. `year` is the two-digit year in which its first month
// falls; `first_slot` is the slot of that month among the 24 that end at the last open period
// (0 or less for a year that starts after it).
struct BudgetYear {
  int year = 0;
  Period first_period;
  int first_slot = 0;
};

// The budgetable years, latest first: up to three fiscal years that begin within the 24 months
// ending at the last open period (a year begins in its first month, or where a fiscal-year flag
// marks one), then the year after the latest. Empty when the control record has no last open
// period or no fiscal-year end.
std::vector<BudgetYear> build_fiscal_year_table(const ControlRecord& control);

// The first entry for the year, if it is in the table.
std::optional<BudgetYear> find_budget_year(const std::vector<BudgetYear>& table, int year);

// The fiscal year that begins in `year` for a ledger whose years end in the control record's
// month, placed among the slots of the last open period; for a year no longer in the table.
std::optional<BudgetYear> budget_year_outside_table(const ControlRecord& control, int year);

// The twelve periods of the fiscal year, in order; fewer when the year runs past 12-99.
std::vector<Period> budget_year_periods(const BudgetYear& year);

// The actuals of the year's months from the activity record, in whole cents; `offset` 12 takes
// the previous year's months, 0 the year's own.
MonthActuals load_actuals(const ActivityRecord& activity, const BudgetYear& year, int offset);

// Rounds numerator / denominator cents to the budget digit k: first to the nearest cent, then to
// the nearest multiple of 10^k cents, a half going away from zero each time. A non-zero amount of
// less than 10^k cents becomes 10^k cents with its sign: nothing budgeted is rounded away.
// The denominator must not be zero.
Money round_budget(Money numerator, std::int64_t multiplier, std::int64_t denominator, int k);
inline Money round_budget(Money amount, int k) {
  return round_budget(amount, 1, 1, k);
}

// The annual amount in twelve shares: each month takes what is still to be spread divided by the
// months left, rounded, so that month 12 takes the exact remainder.
MonthAmounts spread_evenly(Money annual, int k);

// The annual amount in the proportions of last year's actuals, each month rounded by itself;
// every month is zero when the actuals add up to zero. The months need not add up to the annual
// amount.
MonthAmounts spread_prorated(Money annual, const MonthActuals& previous, int k);

// Last year's actuals increased by `percent`, each month rounded.
MonthAmounts apply_increase(const MonthActuals& previous, int percent, int k);

// The sum of the months, exactly.
Money total_of(const MonthAmounts& months);
Money total_of(const MonthActuals& months);

// A budget as it is stored and shown: two decimals right-justified in 12 characters, a "-"
// before the digits of a negative amount and no zero before the point below one (".50",
// "-.05"), zero as "0.00". Empty when it does not fit.
std::optional<std::string> budget_text(Money amount);

// The digit that Shift-F10 steps to: 0, 1, ... 5, 0, ...
int next_rounding_digit(int k);

// The digit a run starts with: the stored one when it is 0 to 3, else 0.
int starting_rounding_digit(char stored);

}  // namespace tresk
