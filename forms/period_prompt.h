// The questions several programs ask: a period as MM-YY, typed into its two fields, and a Y/N
// answer of one key.
#pragma once

#include <functional>
#include <optional>

#include "core/period.h"
#include "core/shared_common.h"
#include "platform/widgets/console.h"

namespace tresk {

// Where the period is asked, and what happens besides typing it.
struct PeriodQuestion {
  int row = 0;
  int column = 0;  // the month's; the year stands three columns on
  // The period offered; without one both fields start blank.
  std::optional<Period> offered;
  // Shows help for a key the editor passed back (field 1 the month, 2 the year); false when the
  // key is no help key. The general help keys of the chain parameters are passed back too.
  std::function<bool(int key_code, int field)> help;
};

// Edits the month and the year. A blank field, or a month or year that is not one, is refused
// with a beep and typed again; Up goes back from the year to the month. Empty when the user
// leaves with Esc.
std::optional<Period> ask_period(Console& console, const SharedCommon& common,
                                 const PeriodQuestion& question);

// Asks a Y/N question whose answer is one key at (row, column). True for Y, false for N, empty
// for Esc.
std::optional<bool> ask_yes_no(Console& console, const SharedCommon& common, int row, int column);

}  // namespace tresk
