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

// Where the year stands against the open periods.
enum class YearState {
  NotEnded,       // the year's last month is not before the last open period
  PeriodsOpen,    // months of the year are still open
  PeriodsClosed,  // every month of the year is closed
};
YearState year_state(const ControlRecord& control, const FiscalYear& year);

}  // namespace tresk
