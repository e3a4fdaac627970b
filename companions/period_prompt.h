// The one question several companions ask: a period as MM-YY, typed into its two fields.
#pragma once

#include <optional>

#include "core/period.h"
#include "core/shared_common.h"
#include "platform/widgets/console.h"

namespace tresk {

// Edits the month at (row, column) and the year three columns on, offering `offered`. A month or
// year that is not one is refused with a beep and typed again; Up goes back from the year to
// the month. Empty when the user leaves with Esc.
std::optional<Period> ask_period(Console& console, const SharedCommon& common, int row, int column,
                                 Period offered);

// Asks a Y/N question whose answer is one key at (row, column). True for Y, false for N, empty
// for Esc.
std::optional<bool> ask_yes_no(Console& console, const SharedCommon& common, int row, int column);

}  // namespace tresk
