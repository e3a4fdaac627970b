/*
 * Draws a ruler of 24 months, the newest at the right, with closed and open months and two fiscal
 * years set apart by colour. Positions count backwards from 1, the last month, and each is a cell
 * three columns wide whose left line stands at column 3 * (24 - position) + 1. The layout turns
 * the period flags into such positions, and the drawing turns them into columns. Rows are painted
 * from the top down, each in full before its labels go over it.
 */
#include "programs/shared/period_ruler.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/fiscal_year.h"
#include "platform/plain_text.h"

namespace tresk {
namespace {

constexpr std::array<const char*, 12> kShortMonths = {"JA", "FB", "MR", "AP", "MY", "JN",
                                                      "JL", "AU", "SP", "OC", "NO", "DE"};
constexpr int kMonths = 24;
constexpr int kRulerWidth = 73;

constexpr int kMonthsInCentury = 1200;

std::string year_text(Period month) {
  return two_digits(month.year());
}

// One left corner, 24 cells of two dashes with 23 tees between them, and the right corner make 73
// columns, the width of the ruler.
std::string rule_line(char left, char tee, char right) {
  std::string line(1, left);
  line += "\xc4\xc4";
  for (int k = 1; k < kMonths; ++k) line += std::string(1, tee) + "\xc4\xc4";
  line += right;
  return line;
}

// The row of month names (or of years) under the top line: a label between vertical lines.
std::string label_row(std::optional<Period> last, bool years) {
  std::string row = "\xb3";
  // Runs from the oldest month, 23 back, to the last one, 0 back. Without a last month the cells
  // stay blank but keep their width.
  for (int k = 0; k < kMonths; ++k) {
    if (!last) {
      row += "  ";
    } else if (const Period month = ruler_month(*last, kMonths - 1 - k); years) {
      row += year_text(month);
    } else {
      row += kShortMonths[static_cast<std::size_t>(month.month() - 1)];
    }
    row += "\xb3";
  }
  return row;
}

// Sets the colours before each print, so that no row depends on what the one before it left.
class RulerPainter {
 public:
  RulerPainter(Console& console, const RulerColours& colours)
      : console_(console), colours_(colours) {}

  void use(const ColourPair& pair) { console_.set_colours(pair.foreground, pair.background); }

  // Prints columns [from, to) of `row_text` (column 1 is its first character) in `pair`.
  void segment(int row, const std::string& row_text, int from, int to, const ColourPair& pair) {
    // Columns off the ruler are cut to its edges, 74 being one past the end. A segment from 1 to
    // -2 becomes empty here instead of giving substr a bad range.
    from = std::clamp(from, 1, kRulerWidth + 1);
    to = std::clamp(to, 1, kRulerWidth + 1);
    if (from >= to) return;
    use(pair);
    console_.print_at(
        row, from,
        row_text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from)));
  }

  void print(int row, int column, const std::string& text, const ColourPair& pair) {
    use(pair);
    console_.print_at(row, column, text);
  }

  const RulerColours& colours() const { return colours_; }

 private:
  Console& console_;
  const RulerColours& colours_;
};

}  // namespace

Period ruler_month(Period last, int back) {
  if (const std::optional<Period> month = last.plus(-back)) return *month;
  // Going back past the earliest period has no result, so the month is taken from a century ahead
  // instead: 3 back becomes 1197 forward. The month and the two-digit year come out the same,
  // which is all the labels show.
  return *last.plus(kMonthsInCentury - back);
}

RulerLayout layout_from_flags(Period last, Period first, const std::string& flags,
                              int fiscal_end_month) {
  RulerLayout layout;
  layout.last = last;
  // Both the first and the last month count, so a single open month gives 1.
  layout.open_count = last.months_since(first) + 1;
  const std::size_t first_one = flags.find('1');
  // No "1" at all (npos) counts as one beyond position 13.
  if (first_one >= 13) {
    layout.current_start = 1;
    layout.previous_start = 12;
  } else {
    // The flags are indexed from 0 and the positions from 1. With the first "1" at index 2 the
    // current year gets position 3; a second at index 14 gives the previous year 15, and without a
    // second one 3 + 12 gives 15 as well.
    layout.current_start = static_cast<int>(first_one) + 1;
    const std::size_t next_one = flags.find('1', first_one + 1);
    layout.previous_start =
        next_one == std::string::npos ? layout.current_start + 12 : static_cast<int>(next_one) + 1;
  }
  if (const auto start = fiscal_year_start(last, fiscal_end_month)) {
    const int position = start->slot(last);
    // Set only when the flagged start lies further back than this position. The drawing then ends
    // the current year's colour here and shows the newer months as normal.
    if (layout.current_start > position) layout.form_year_position = position;
  }
  return layout;
}

void draw_period_ruler(Console& console, const RulerColours& colours, const RulerLayout& layout,
                       RulerStyle style, int top_row) {
  RulerPainter paint(console, colours);
  const bool initialization = style == RulerStyle::Initialization;
  const std::optional<Period> l = layout.last;
  // Initialization shows the last month alone as open. Otherwise the count is held within the
  // ruler, as it gives the column of the first open month.
  const int n = initialization ? 1 : std::clamp(layout.open_count, 1, kMonths);
  const int p1 = layout.current_start;
  const int p2 = layout.previous_start;
  const std::string blank_row(80, ' ');

  int row = top_row;
  if (initialization) {
    paint.print(row, 1, blank_row, colours.normal);
    paint.print(row, 1, "CLOSED", colours.data);
    paint.print(row, 70,
                "\xda"
                "OPEN",
                colours.normal);
    ++row;
  }
  paint.print(row, 1, blank_row, colours.normal);
  if (l) {
    paint.print(row, 1, "\xda" + ruler_month(*l, kMonths - 1).screen(), colours.normal);
    paint.print(row, 70, "\xda" + l->screen(), colours.normal);
  }
  ++row;

  const std::string top = rule_line('\xda', '\xc2', '\xbf');
  paint.print(row, 1, top, colours.normal);
  if (!initialization && l) {
    if (n < 23)
      paint.print(row, 1,
                  "\xda"
                  "CLOSED",
                  colours.data);
    // Stands over the oldest open month: with 12 open months at column 37, with 24 at column 1.
    paint.print(row, 3 * (kMonths - n) + 1, "OPEN", colours.normal);
  }
  ++row;

  const std::string months = label_row(l, false);
  const int closed_end = 3 * (kMonths - n) + 1;
  paint.segment(row, months, 1, closed_end, colours.data);
  paint.segment(row, months, closed_end, kRulerWidth + 1, colours.normal);
  ++row;

  const std::string years = label_row(l, true);
  // Positions 15 and 3 give columns 28 and 64. A position of 25 lies off the ruler and gives -2,
  // which segment and the labels below bring back to column 1.
  const int c1 = 3 * (kMonths - p2) + 1;
  const int c2 = 3 * (kMonths - p1) + 1;
  int c3 = kRulerWidth + 1;
  if (!initialization && layout.form_year_position > 0) {
    c3 = 3 * (kMonths - layout.form_year_position) + 1;
  }
  if (!l) {
    paint.segment(row, years, 1, kRulerWidth + 1, colours.normal);
  } else {
    // The four stretches meet without gaps: months before the previous year, the previous year,
    // the current year, and what lies after it. The last is empty while c3 is still 74.
    paint.segment(row, years, 1, c1, colours.normal);
    paint.segment(row, years, c1, c2, colours.message);
    paint.segment(row, years, c2, c3, colours.notice);
    paint.segment(row, years, c3, kRulerWidth + 1, colours.normal);
  }
  ++row;

  paint.print(row, 1, rule_line('\xc0', '\xc1', '\xd9'), colours.normal);
  ++row;

  paint.print(row, 1, blank_row, colours.normal);
  if (l) {
    const int label_1 = std::max(c1, 1);
    const int label_2 = std::max(c2, 1);
    // Positions count from 1 but ruler_month counts from 0 back, hence the subtraction.
    const std::string previous_year = year_text(ruler_month(*l, p2 - 1));
    // A corner and "FISCAL 24" take ten columns, and the second label is printed over the first.
    // With starts at columns 58 and 64 the short form "FY24" still fits.
    const int short_below = initialization ? 9 : 10;
    paint.print(row, label_1, "\xc0", colours.normal);
    paint.print(row, label_1 + 1,
                (label_2 - label_1 < short_below ? "FY" : "FISCAL ") + previous_year,
                colours.message);
    paint.print(row, label_2, "\xc0", colours.normal);
    paint.print(row, label_2 + 1, "FISCAL " + year_text(ruler_month(*l, p1 - 1)), colours.notice);
  }
  // Leaves the console in the normal colours, since the last label was printed in another pair.
  paint.use(colours.normal);
}

}  // namespace tresk
