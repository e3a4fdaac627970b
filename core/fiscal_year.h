// The fiscal year that the ledger is in, read from the control record: the year of the newest
// first-month flag, and where it stands against the open periods.
#pragma once

#include <optional>
#include <string>

#include "core/period.h"
#include "core/records/ledger.h"

namespace tresk {

struct FiscalYear {
  Period start;
  Period end;
  std::string name;  // the two-digit year in which the fiscal year begins
};

// The fiscal year of the newest first-month flag, counted back from the last open period.
std::optional<FiscalYear> find_fiscal_year(const ControlRecord& control);

// The fiscal year's last month, 1 to 12, as the control record holds it; empty when it holds
// none.
std::optional<int> fiscal_year_end_month(const ControlRecord& control);

// By the year's last month alone: the first month of the fiscal year that begins in the
// two-digit year `year`, and of the fiscal year that holds `month`. Empty for an end month
// outside 1 to 12 and before 01-00.
std::optional<Period> fiscal_year_beginning_in(int year, int end_month);
std::optional<Period> fiscal_year_start(Period month, int end_month);

// By the first-month flags: the newest month at or before `period`, within the 24 months kept,
// whose flag is "1". Empty when the year began before them.
std::optional<Period> flagged_year_start(const ControlRecord& control, Period period);

// Where the year stands against the open periods.
enum class YearState {
  NotEnded,       // the year's last month is not before the last open period
  PeriodsOpen,    // months of the year are still open
  PeriodsClosed,  // every month of the year is closed
};
YearState year_state(const ControlRecord& control, const FiscalYear& year);

}  // namespace tresk
