/*
 * Edits one field in place on the screen, and checks and normalises entries. The editor keeps the
 * entry at the field's full length, padded with blanks, and redraws it before each key until a key
 * ends the edit. The checks work on the text and its entered length, return 0 when it is accepted
 * and 1 when it is refused, and write the normalised form back through their reference parameters.
 * Date parts pass through the number check first and then through range tests.
 */
#include "platform/widgets/field_editor.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tresk {
namespace {

std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void show(Console& console, const EditorRequest& request, const std::string& entry, int cursor) {
  // Hidden entries are drawn as blanks of the same length, so earlier glyphs in the field are
  // covered as well.
  const std::string shown = request.no_echo ? std::string(entry.size(), ' ') : entry;
  console.screen().put(request.row, request.column, shown, request.colours);
  // After the last character the cursor equals the length; it is then shown on the field's last
  // column, so it does not stray outside.
  console.move_cursor(request.row, request.column + std::min(cursor, request.length - 1));
  console.show_cursor(true);
}

}  // namespace

EditorResult edit_field_line(Console& console, const EditorRequest& request, std::string& entry) {
  entry.resize(static_cast<std::size_t>(request.length), ' ');
  EditorResult result;
  int cursor = 0;
  // True until the entry is touched. The first typed character then replaces the old contents,
  // while a cursor or editing key keeps them for correction.
  bool first = true;
  bool inserting = false;
  while (true) {
    show(console, request, entry, cursor);
    const KeyEvent key = console.wait_key();
    auto finish = [&](EditorExit exit, int code) {
      result.exit = exit;
      result.key_code = code;
      // Trailing blanks are not counted, though the entry itself keeps its full padded length.
      result.entered_length = static_cast<int>(rtrim(entry).size());
      result.last_key = key;
      console.show_cursor(false);
      // This redraw switches the cursor on, so it has to be hidden again afterwards.
      show(console, request, entry, cursor);
      console.show_cursor(false);
      return result;
    };
    const int scan = pc_scan_code(key);
    // Listed keys come first, so a caller can take over a key that would otherwise edit or leave
    // the field.
    if (scan > 0 && request.listed_keys.find(static_cast<char>(scan)) != std::string::npos) {
      return finish(EditorExit::SpecialKey, scan);
    }
    // In a text field "?" asks for help only as the first key, since later it may be part of the
    // text; in other types it does so at any point. For a question it is an ordinary answer.
    if (key.is_character('?') && (first || request.type != FieldType::Text) && !request.question) {
      return finish(EditorExit::SpecialKey, kFieldHelpKey);
    }
    if (const std::optional<char> typed = key.printable()) {
      char c = *typed;
      if (request.upper_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // A question takes a single character and ends at once, with no closing key.
      if (request.question) {
        entry.assign(static_cast<std::size_t>(request.length), ' ');
        entry[0] = c;
        return finish(EditorExit::Accepted, EditorKey::None);
      }
      if (first) entry.assign(static_cast<std::size_t>(request.length), ' ');
      first = false;
      // A full field waits for its key.
      if (cursor >= request.length) {
        console.beep();
        continue;
      }
      if (inserting) {
        // Characters to the right move along and the last one drops off: X typed at position 1 of
        // a full "ABC" gives "AXB".
        entry.insert(entry.begin() + cursor, c);
        entry.resize(static_cast<std::size_t>(request.length));
      } else {
        entry[static_cast<std::size_t>(cursor)] = c;
      }
      ++cursor;
      continue;
    }
    // Keys that leave the field are sorted out before the editing keys, so a key known as a move
    // does not reach the switch.
    if (const std::optional<EditorMove> move = editor_move(key)) {
      return finish(move->exit, move->key_code);
    }
    switch (key.key) {
      case Key::Backspace:
        first = false;
        if (cursor > 0) {
          --cursor;
          // The blank added at the end keeps the length fixed, which the indexing by cursor relies
          // on. With the cursor at 2, "ABC" becomes "AC ".
          entry.erase(entry.begin() + cursor);
          entry.push_back(' ');
        }
        continue;
      case Key::Left:
        first = false;
        cursor = std::max(0, cursor - 1);
        continue;
      case Key::Right:
        // The cursor may stand one past the last character, where typing beeps and Backspace
        // removes the last one.
        first = false;
        cursor = std::min(request.length, cursor + 1);
        continue;
      case Key::Delete:
        first = false;
        if (cursor < request.length) {
          entry.erase(entry.begin() + cursor);
          entry.push_back(' ');
        }
        continue;
      case Key::Insert:
        first = false;
        inserting = !inserting;
        continue;
      default:
        console.beep();
        continue;
    }
  }
}

// Text without a number gives 0, and reading stops at the first character that does not fit: "12
// kg" gives 12.
double numeric_value(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  return std::strtod(text.c_str() + at, nullptr);
}

namespace {

// Parses an optional sign, digits and at most one point; empty on anything else.
struct Number {
  bool negative = false;
  std::string whole;
  std::string fraction;
  bool point = false;
};

// "-12.50" gives negative, whole "12" and fraction "50". Leading zeros are kept here, and a blank
// between digits is refused.
std::optional<Number> parse_number(const std::string& text) {
  Number number;
  std::string trimmed = rtrim(text);
  std::size_t at = 0;
  while (at < trimmed.size() && trimmed[at] == ' ') ++at;
  if (at < trimmed.size() && (trimmed[at] == '-' || trimmed[at] == '+')) {
    number.negative = trimmed[at] == '-';
    ++at;
  }
  for (; at < trimmed.size(); ++at) {
    const char c = trimmed[at];
    if (c == '.') {
      if (number.point) return std::nullopt;
      number.point = true;
    } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      (number.point ? number.fraction : number.whole) += c;
    } else {
      return std::nullopt;
    }
  }
  // "5." and ".5" pass, but a blank entry, a lone sign or a lone point does not.
  if (number.whole.empty() && number.fraction.empty()) return std::nullopt;
  return number;
}

}  // namespace

// On refusal both the entry and its length are left untouched.
int validate_field_entry(const EntryCheck& check, std::string& entry, int& entered_length) {
  std::string value = rtrim(entry.substr(0, static_cast<std::size_t>(std::max(entered_length, 0))));
  if (check.type == FieldType::Text) {
    if (static_cast<int>(value.size()) > check.length) return 1;
    if (check.right_justify != 0 && !value.empty()) {
      std::size_t start = value.find_first_not_of(' ');
      value = value.substr(start == std::string::npos ? value.size() : start);
      // The length test above keeps this difference from going below zero. "AB" in a field of 6
      // gets four blanks in front.
      value.insert(0, static_cast<std::size_t>(check.length) - value.size(), ' ');
    }
    entry = value;
    entered_length = static_cast<int>(value.size());
    return 0;
  }
  std::optional<Number> number = parse_number(value);
  if (!number) return 1;
  // Nothing is rounded: with two decimals "1.500" becomes "1.50", and "1.505" is refused.
  if (static_cast<int>(number->fraction.size()) > check.decimals) {
    // Decimals beyond the field's are accepted only when they are zeros.
    const std::string extra = number->fraction.substr(static_cast<std::size_t>(check.decimals));
    if (extra.find_first_not_of('0') != std::string::npos) return 1;
    number->fraction.resize(static_cast<std::size_t>(check.decimals));
  }
  std::size_t lead = number->whole.find_first_not_of('0');
  // "007" becomes "7"; "000" and the missing whole part of ".5" become "0".
  std::string whole = lead == std::string::npos ? "0" : number->whole.substr(lead);
  std::string text = whole;
  if (check.decimals > 0) {
    std::string fraction = number->fraction;
    fraction.resize(static_cast<std::size_t>(check.decimals), '0');
    text += "." + fraction;
  }
  // Keeps a minus sign off zero, so "-0.00" becomes "0.00".
  const bool zero = whole == "0" && number->fraction.find_first_not_of('0') == std::string::npos;
  if (number->negative && !zero) text.insert(0, "-");
  const auto width = static_cast<std::size_t>(check.length);
  // Sign and point count towards the width. The padding below subtracts unsigned sizes and depends
  // on this test.
  if (text.size() > width) return 1;
  if (check.zero_fill != 0) {
    const bool negative = !text.empty() && text[0] == '-';
    // The sign is taken off so that the zeros go behind it: "-42" in a field of 6 becomes
    // "-00042". Zero fill takes precedence over right justification.
    if (negative) text.erase(0, 1);
    text.insert(0, width - text.size() - (negative ? 1 : 0), '0');
    if (negative) text.insert(0, "-");
  } else if (check.right_justify != 0) {
    text.insert(0, width - text.size(), ' ');
  }
  entry = text;
  entered_length = static_cast<int>(text.size());
  return 0;
}

int validate_date_field(const EntryCheck& check, const std::string& minimum,
                        const std::string& maximum, const std::string& month,
                        const std::string& year, std::string& entry, int& entered_length) {
  EntryCheck as_number = check;
  as_number.type = FieldType::Number;
  as_number.decimals = 0;
  as_number.zero_fill = 1;
  // From here on the entry is already rewritten with leading zeros, "5" to "05" in a field of 2,
  // even if a range test below refuses it.
  if (validate_field_entry(as_number, entry, entered_length) != 0) return 1;
  const int value = std::atoi(entry.c_str());
  if (entry[0] == '-') return 1;
  if (!minimum.empty() && value < std::atoi(minimum.c_str())) return 1;
  // A maximum that is empty or begins with byte 255 sets no upper limit.
  if (!maximum.empty() && static_cast<unsigned char>(maximum[0]) != 255 &&
      value > std::atoi(maximum.c_str())) {
    return 1;
  }
  // Uses the caller's type, as the copy was changed to a plain number.
  switch (check.type) {
    case FieldType::Month:
      return value >= 1 && value <= 12 ? 0 : 1;
    case FieldType::Year:
      return value >= 0 && value <= 99 ? 0 : 1;
    case FieldType::Day: {
      static constexpr const char* kMonthLengths = "312831303130313130313031";
      const int m = std::atoi(month.c_str());
      // Stands when the month is missing or outside 1 to 12.
      int days = 31;
      if (m >= 1 && m <= 12) {
        // Two digits for each month: month 4 reads positions 6 and 7, "30", giving 30 days.
        days = (kMonthLengths[(m - 1) * 2] - '0') * 10 + (kMonthLengths[(m - 1) * 2 + 1] - '0');
        if (m == 2 && !year.empty() && std::atoi(year.c_str()) % 4 == 0) days = 29;
      }
      return value >= 1 && value <= days ? 0 : 1;
    }
    // Other types have just the number check and the limits to pass.
    default:
      return 0;
  }
}

}  // namespace tresk
