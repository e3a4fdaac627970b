/*
 * Holds the grid of cells in memory and converts text between code page 437, Unicode and UTF-8.
 * Text and fills go through one routine that clips at the edges, remembers texts that were cut or
 * laid over the rule, and moves the cursor behind what it wrote. Rows and columns count from 1 and
 * are turned into a row-by-row index into one array. Nothing here sends output; readers take cells
 * or whole rows from the grid.
 */
#include "platform/terminal/screen.h"

#include <algorithm>
#include <utility>

namespace tresk {
namespace {

// Code page 437: the glyphs of 0-31 and 127-255.
constexpr char32_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                               0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                               0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                               0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by glyph - 127, so the 129 entries reach from glyph 127 at index 0 to glyph 255 at index
// 128.
constexpr char32_t kHigh[129] = {
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB,
    0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3,
    0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB,
    0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
    0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E,
    0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565,
    0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590,
    0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9,
    0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

// Foreground 30 on background 9 gives 0x9E: 14 in the low nibble, 9 & 7 = 1 above it, and 0x80
// because 30 is at least 16. The background is masked to three bits since bit 7 belongs to blink.
Attribute attribute_of(int foreground, int background) {
  const int blink = foreground >= 16 ? 0x80 : 0;
  return static_cast<Attribute>((foreground & 0x0F) | ((background & 0x07) << 4) | blink);
}

Screen::Screen() {
  clear(0x07);
}

// The cursor goes home, but its visibility and the recorded texts stay as they are.
void Screen::clear(Attribute attribute) {
  cells_.fill(Cell{' ', attribute});
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void Screen::put(int row, int column, std::string_view glyphs, Attribute attribute) {
  // A row off the screen drops the whole call: nothing is recorded and the cursor stays put.
  if (row < 1 || row > kRows) return;
  // How many glyphs fit before the right edge: 3 from column 78, none from column 81 on.
  const auto inside = static_cast<std::size_t>(std::max(0, kColumns + 1 - column));
  // Blanks past the edge lose nothing visible, so they are not recorded. The limit of 16 keeps the
  // list small when nobody collects it.
  if (glyphs.size() > inside && glyphs.find_first_not_of(' ', inside) != std::string_view::npos &&
      cut_texts_.size() < 16) {
    cut_texts_.emplace_back(glyphs);
  }
  // Blanks over the rule count too, as they would erase it; a text made up of rule glyphs passes.
  if (row == kRuleRow &&
      glyphs.find_first_not_of(static_cast<char>(kRuleGlyph)) != std::string_view::npos &&
      texts_on_rule_row_.size() < 16) {
    texts_on_rule_row_.emplace_back(glyphs);
  }
  // Glyphs left of column 1 are skipped but still advance the column, so the rest lands in its
  // place.
  for (const char glyph : glyphs) {
    if (column >= 1 && column <= kColumns) {
      cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] =
          Cell{static_cast<std::uint8_t>(glyph), attribute};
    }
    ++column;
  }
  cursor_row_ = row;
  // Column 81 means the row is full: text printed on from there is clipped instead of overwriting
  // column 80.
  cursor_column_ = std::min(column, kColumns + 1);
}

std::vector<std::string> broken_lines(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    // The search includes index width itself, so a word ending exactly at the width stays on its
    // row. "hello big world" at width 10 breaks at index 9 into "hello big" and "world".
    std::size_t cut = text.size() <= width ? text.size() : text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = std::min(width, text.size());
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(std::min(text.size(), cut + 1));
  }
  return lines;
}

std::vector<std::string> Screen::take_cut_texts() {
  // Emptying the list also makes room for 16 new texts.
  return std::exchange(cut_texts_, {});
}

std::vector<std::string> Screen::take_texts_on_rule_row() {
  return std::exchange(texts_on_rule_row_, {});
}

// Clipping, recording and cursor movement are those of put; a count of zero or less writes nothing
// but still moves the cursor.
void Screen::fill(int row, int column, int count, std::uint8_t glyph, Attribute attribute) {
  put(row, column,
      std::string(static_cast<std::size_t>(std::max(count, 0)), static_cast<char>(glyph)),
      attribute);
}

// Coordinates off the grid give the nearest edge cell. The reference is to the live grid, so later
// drawing changes what it shows.
const Cell& Screen::cell(int row, int column) const {
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
}

void Screen::set_cursor(int row, int column) {
  cursor_row_ = std::clamp(row, 1, kRows);
  cursor_column_ = std::clamp(column, 1, kColumns);
}

std::string Screen::row_glyphs(int row) const {
  std::string glyphs;
  for (int column = 1; column <= kColumns; ++column)
    glyphs += static_cast<char>(cell(row, column).glyph);
  return glyphs;
}

std::string Screen::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column)
    text += utf8_of(cp437_to_unicode(cell(row, column).glyph));
  return text;
}

// An image of another size is ignored. The cursor is not part of an image and stays where it is.
void Screen::restore(const Image& image) {
  if (image.size() == cells_.size()) std::copy(image.begin(), image.end(), cells_.begin());
}

char32_t cp437_to_unicode(std::uint8_t glyph) {
  if (glyph < 32) return kLow[glyph];
  if (glyph < 127) return glyph;
  return kHigh[glyph - 127];
}

// Glyph 0 is left out of the search because 0 is the answer for "not found". Control characters
// such as a line feed are in neither table and give 0.
std::uint8_t unicode_to_cp437(char32_t character) {
  if (character >= 32 && character < 127) return static_cast<std::uint8_t>(character);
  for (int glyph = 127; glyph < 256; ++glyph) {
    if (kHigh[glyph - 127] == character) return static_cast<std::uint8_t>(glyph);
  }
  for (int glyph = 1; glyph < 32; ++glyph) {
    if (kLow[glyph] == character) return static_cast<std::uint8_t>(glyph);
  }
  return 0;
}

// 0x2500 takes three bytes, E2 94 80: the top 4 bits, then two groups of 6.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string cp437_from_utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0xF0) {
      c = lead & 0x07U;
      length = 4;
    } else if (lead >= 0xE0) {
      c = lead & 0x0FU;
      length = 3;
    } else if (lead >= 0xC0) {
      c = lead & 0x1FU;
      length = 2;
    }
    // Each following byte adds six bits: C3 A9 gives 3, then 0xE9, which becomes glyph 130. A
    // sequence cut short by the end of the text stops here without reading past it.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
    }
    i += length;
    const std::uint8_t glyph = unicode_to_cp437(c);
    out += glyph == 0 ? '?' : static_cast<char>(glyph);
  }
  return out;
}

}  // namespace tresk
