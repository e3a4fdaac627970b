// Journal entry serial numbers, handed out from the control record's counter. Journal entry,
// unposting, the year-end close and the postings take their serials here.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/data_layer.h"
#include "core/records/ledger.h"

namespace tresk {

// The next serial (six digits with leading zeros); advances the counter, reading the control
// record again and again while another station changed it meanwhile. After 999999 the counter
// holds 1, so the serial after 999999 is 000002. Posted entries stay, so a serial that a posted
// entry or one in the work area still holds is passed over. Nothing when every serial is held;
// the counter then stays. Call inside the transaction that uses it.
std::optional<std::string> take_journal_number(FileBlock<ControlRecord>& control);

// As take_journal_number; when every serial is held it raises a program error that says so.
std::string next_journal_number(FileBlock<ControlRecord>& control);

// A serial handed out and the counter's value after it.
struct SerialStep {
  long serial;
  long counter;
};
// The first serial after the counter's value `counter` that `held` does not name (six digits),
// going once round the counter; nothing when every serial is held.
std::optional<SerialStep> first_free_serial(long counter,
                                            const std::function<bool(const std::string&)>& held);

}  // namespace tresk
