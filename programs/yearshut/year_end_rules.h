// The rules of the year-end close, apart from the screen: which fiscal year is closed, whether
// it may be, and the close itself: the income and expense balances forward reset, the next
// fiscal year marked and the year's profit or loss carried to retained earnings.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/data_layer.h"
#include "core/fiscal_year.h"
#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"

namespace tresk {

// True when a module's current month lies within the year (at or before its last month).
bool module_within_year(const ControlRecord& control, const FiscalYear& year);

// What the close did.
struct YearCloseOutcome {
  std::optional<std::string> refusal;
  std::string serial;  // of the profit-or-loss entry; empty when none was written
  Money result;        // moved from the profit/loss account to retained earnings
};

// Closes the year in one transaction: every activity record of an account above
// asset_liability_top gets a balance forward of 0, the first month of the next fiscal year is
// marked, and, when the year ended right before the first open period and a retained earnings
// account is set, the year's result moves from the profit/loss account to retained earnings by
// an automatic posted entry. Refuses, writing nothing, unless every month of the year is
// closed and the year found in the control record now is `year`.
// `resetting` is told the account of each record whose balance forward is reset.
YearCloseOutcome close_fiscal_year(
    DataLayer& layer, const FiscalYear& year, const std::string& user_id,
    const std::function<void(const std::string& account)>& resetting = {});

// The last day of the period's month, two digits; February 29 in years divisible by 4.
std::string month_end_day(Period period);

inline constexpr const char* kYearChangedElsewhere =
    "Another station changed the periods or the fiscal year; nothing was written.";

}  // namespace tresk
