/*
 * Works out fiscal years from the control record's texts: the last open period, the first-month
 * flags and the year's last month. Flags are counted in slots back from the last open period, so
 * the same flag means another month once that period moves. Texts that cannot be read give an
 * empty result rather than an error.
 */
#include "core/fiscal_year.h"

#include <algorithm>
#include <cctype>

namespace tresk {

std::optional<FiscalYear> find_fiscal_year(const ControlRecord& control) {
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  const std::optional<int> end_month = fiscal_year_end_month(control);
  if (!last_open || !end_month) return std::nullopt;
  const std::string flags = control.fiscal_year_flags.str();
  std::size_t newest = flags.find_first_not_of('0');
  // With no flag set, the oldest month kept becomes the start, whereas flagged_year_start returns
  // empty.
  if (newest >= kActivitySlots) newest = kActivitySlots - 1;  // none found is npos, past it too
  const auto start = Period::of_slot(*last_open, static_cast<int>(newest) + 1);
  if (!start) return std::nullopt;
  // The year ends in the first month numbered as the end month from its start on.
  auto end = Period::of(start->year(), *end_month);
  // A start of 2307 with end month 6 first gives 2306, which lies before it, and so becomes 2406.
  if (end && *end < *start) end = end->plus(12);
  if (!end) return std::nullopt;
  return FiscalYear{*start, *end, start->yymm().substr(0, 2)};
}

std::optional<int> fiscal_year_end_month(const ControlRecord& control) {
  const std::string text = control.fiscal_year_end_month.str();
  // Both digits are required: "06" is June, while " 6" is refused.
  if (text.size() != 2 || !std::isdigit(static_cast<unsigned char>(text[0])) ||
      !std::isdigit(static_cast<unsigned char>(text[1]))) {
    return std::nullopt;
  }
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  if (month < 1 || month > 12) return std::nullopt;
  return month;
}

std::optional<Period> fiscal_year_beginning_in(int year, int end_month) {
  if (end_month < 1 || end_month > 12) return std::nullopt;
  // The remainder wraps December: end month 12 gives 1, and 6 gives 7.
  return Period::of(year, end_month % 12 + 1);
}

std::optional<Period> fiscal_year_start(Period month, int end_month) {
  const std::optional<Period> start = fiscal_year_beginning_in(month.year(), end_month);
  // For 2403 with end month 6, 2407 is too late, so the year began in 2307.
  if (start && *start <= month) return start;
  return fiscal_year_beginning_in(month.year() - 1, end_month);
}

std::optional<Period> flagged_year_start(const ControlRecord& control, Period period) {
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  if (!last_open) return std::nullopt;
  const std::string flags = control.fiscal_year_flags.str();
  // A period after the last open one starts at slot 1; one older than the slots kept skips the
  // loop.
  for (int slot = std::max(period.slot(*last_open), 1); slot <= kActivitySlots; ++slot) {
    if (flags[static_cast<std::size_t>(slot - 1)] == '1') return Period::of_slot(*last_open, slot);
  }
  return std::nullopt;
}

YearState year_state(const ControlRecord& control, const FiscalYear& year) {
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  // A year ending in the last open period itself has not ended yet, and unreadable periods count
  // the same.
  if (!first_open || !last_open || !(year.end < *last_open)) return YearState::NotEnded;
  return year.end < *first_open ? YearState::PeriodsClosed : YearState::PeriodsOpen;
}

}  // namespace tresk
