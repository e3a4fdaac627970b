/*
 * Uses one named lock of the store as the sign that a period close is running: the closing station
 * holds it, and other stations test it and read the months from the control record.
 */
#include "core/close_mark.h"

namespace tresk {
namespace {

constexpr const char* kCloseMark = "PERIOD-CLOSE";

}  // namespace

void take_close_mark(store::Store& store) {
  store.acquire_named_lock(kCloseMark);
}

void release_close_mark(store::Store& store) {
  store.release_named_lock(kCloseMark);
}

std::optional<ClosingMonths> close_under_way_elsewhere(store::Store& store,
                                                       const ControlRecord& control) {
  // This station's own close holds the mark already; taking it again only counts.
  if (store.try_named_lock(kCloseMark)) {
    // The try succeeded, so this hold has to be given back at once; kept, it would look like a
    // close to the other stations.
    store.release_named_lock(kCloseMark);
    return std::nullopt;
  }
  const auto first = Period::from_yymm(control.first_open_period.str());
  const auto through = Period::from_yymm(control.through_period.str());
  // Periods that do not convert, or that run backwards, give no months even though the lock was
  // refused.
  if (!first || !through || *through < *first) return std::nullopt;
  return ClosingMonths{*first, *through};
}

std::string close_under_way_text(const ClosingMonths& months, const std::string& outcome) {
  const bool one = months.first == months.through;
  const std::string span =
      one ? months.first.screen() : months.first.screen() + " thru " + months.through.screen();
  return "* " + span + (one ? " is" : " are") + " being closed at another station; " + outcome +
         " *";
}

}  // namespace tresk
