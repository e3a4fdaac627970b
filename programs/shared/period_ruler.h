// The period ruler: 24 months ending with the last open period, the closed ones set apart from
// the open ones, with the current and the previous fiscal year marked under them. Control
// information shows it over the ledger as it stands; the initialization form over the periods
// it is about to set.
#pragma once

#include <optional>
#include <string>

#include "core/period.h"
#include "core/shared_common.h"
#include "platform/widgets/console.h"

namespace tresk {

// Where the marks of the ruler go. Positions count months back from the last open period:
// position 1 is the last open period itself, 24 the ruler's first month.
struct RulerLayout {
  std::optional<Period> last;  // the last open period; none: no periods to show
  int open_count = 1;          // open months, counted back from the last one
  int current_start = 1;       // position of the first month of the current fiscal year
  int previous_start = 12;     // the same for the previous fiscal year
  int form_year_position = 0;  // where the form's own fiscal year starts; 0 when it agrees
};

struct RulerColours {
  ColourPair normal;
  ColourPair data;
  ColourPair message;
  ColourPair notice;
};

enum class RulerStyle {
  Maintenance,     // six rows; "CLOSED" and "OPEN" on the top line
  Initialization,  // seven rows; one open period, labelled above the dates
};

// The month `back` months before `last`, as the ruler labels it. Months before 01-00 wrap to the
// century before, so that the ruler's early months still have labels; no period on file is ever
// such a month.
Period ruler_month(Period last, int back);

// The positions of the ruler from the fiscal-year flags (24 characters, "1" at the first month
// of a fiscal year) and the form's last month of the fiscal year (1-12, or 0 when unknown).
RulerLayout layout_from_flags(Period last, Period first, const std::string& flags,
                              int fiscal_end_month);

// Draws the ruler from `top_row`: six rows in the maintenance style, seven in the other.
void draw_period_ruler(Console& console, const RulerColours& colours, const RulerLayout& layout,
                       RulerStyle style, int top_row);

}  // namespace tresk
