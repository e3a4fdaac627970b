// Journal entry serial numbers, handed out from the control record's counter. Journal entry,
// unposting and the year-end close take their serials here.
#pragma once

#include <string>

#include "core/data_layer.h"
#include "core/records/ledger.h"

namespace tresk {

// The next serial (six digits with leading zeros); advances the counter, reading the control
// record again and again while another station changed it meanwhile. After 999999 the counter
// holds 1, so the serial after 999999 is 000002. Call inside the transaction that uses it.
std::string next_journal_number(FileBlock<ControlRecord>& control);

}  // namespace tresk
