#include "core/fiscal_year.h"

#include <cstdlib>

namespace tresk {

std::optional<FiscalYear> find_fiscal_year(const ControlRecord& control) {
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  const int end_month = std::atoi(control.fiscal_year_end_month.str().c_str());
  if (!last_open || end_month < 1 || end_month > 12) return std::nullopt;
  const std::string flags = control.fiscal_year_flags.str();
  std::size_t newest = flags.find_first_not_of('0');
  if (newest >= 24) newest = 23;  // none found is npos, past the window too
  const auto start = Period::of_slot(*last_open, static_cast<int>(newest) + 1);
  if (!start) return std::nullopt;
  auto end = Period::from_yymm(start->yymm().substr(0, 2) + control.fiscal_year_end_month.str());
  if (end && *end < *start) end = Period::from_index(end->month_index() + 12);
  if (!end) return std::nullopt;
  return FiscalYear{*start, *end, start->yymm().substr(0, 2)};
}

YearState year_state(const ControlRecord& control, const FiscalYear& year) {
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  if (!first_open || !last_open || !(year.end < *last_open)) return YearState::NotEnded;
  return year.end < *first_open ? YearState::PeriodsClosed : YearState::PeriodsOpen;
}

}  // namespace tresk
