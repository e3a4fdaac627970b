// A period close under way. From the close's confirmation to its end the station that runs it
// holds the close mark, a lock of the ledger, so that the months it closes take no new entry and
// no posting at another station meanwhile. The mark is a lock, not a record: it ends with the
// station, however that ends.
#pragma once

#include <optional>
#include <string>

#include "core/period.h"
#include "core/records/ledger.h"
#include "platform/store/store.h"

namespace tresk {

// Takes the mark for this station; it waits while another station looks at it.
void take_close_mark(store::Store& store);
void release_close_mark(store::Store& store);

struct ClosingMonths {
  Period first;
  Period through;
};
// The months that a close under way at another station closes: the first open period through
// the close-through period of the control record. Nothing when no other station is closing.
std::optional<ClosingMonths> close_under_way_elsewhere(store::Store& store,
                                                       const ControlRecord& control);

// The refusal of new work in those months, ending with what became of it ("nothing was posted").
std::string close_under_way_text(const ClosingMonths& months, const std::string& outcome);

}  // namespace tresk
