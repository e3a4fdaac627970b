// The 80 x 25 text screen: code page 437 glyphs with a colour attribute each. Programs draw into
// it; the terminal sends what changed before each wait for a key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tresk {

// An attribute: foreground 0-15 in the low nibble, background 0-7 above it, blink in bit 7.
using Attribute = std::uint8_t;

// A colour pair as the programs give it: foreground 0-31 (16 and above blink), background 0-15.
Attribute attribute_of(int foreground, int background);

struct Cell {
  std::uint8_t glyph = ' ';
  Attribute attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  // The bottom row, where messages, questions and the framework's prompts stand.
  static constexpr int kMessageRow = kRows;
  // Below the header only a rule, so that a terminal of 24 rows can leave this row out.
  static constexpr int kRuleRow = 2;
  static constexpr std::uint8_t kRuleGlyph = 0xC4;

  Screen();
  void clear(Attribute attribute);
  // Writes code page 437 text from (row, column), both from 1; what passes column 80 is cut.
  void put(int row, int column, std::string_view glyphs, Attribute attribute);
  // The texts whose glyphs ran past column 80 since the last call, each whole, for the tests:
  // every text of the system fits its row.
  std::vector<std::string> take_cut_texts();
  // The texts written over the rule since the last call, for the tests: a terminal of 24 rows
  // would not show them.
  std::vector<std::string> take_texts_on_rule_row();
  void fill(int row, int column, int count, std::uint8_t glyph, Attribute attribute);
  const Cell& cell(int row, int column) const;

  void set_cursor(int row, int column);
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void show_cursor(bool visible) { cursor_visible_ = visible; }
  bool cursor_visible() const { return cursor_visible_; }

  // A row as Unicode text (UTF-8), for tests and for the report of what is on screen.
  std::string row_text(int row) const;
  // A row's glyphs as code page 437 bytes.
  std::string row_glyphs(int row) const;

  using Image = std::vector<Cell>;
  Image save() const { return {cells_.begin(), cells_.end()}; }
  void restore(const Image& image);

 private:
  std::array<Cell, kRows * kColumns> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = false;
  std::vector<std::string> cut_texts_;
  std::vector<std::string> texts_on_rule_row_;
};

// A long text as rows of at most `width` characters, broken at blanks where it can be.
std::vector<std::string> broken_lines(std::string_view text, std::size_t width);

// Code page 437 and Unicode.
char32_t cp437_to_unicode(std::uint8_t glyph);
// 0 when the code page has no such character.
std::uint8_t unicode_to_cp437(char32_t character);
std::string utf8_of(char32_t character);
// UTF-8 text to code page 437; characters the code page lacks become "?".
std::string cp437_from_utf8(std::string_view text);

}  // namespace tresk
