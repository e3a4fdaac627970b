// A key as the user pressed it: which key, with Shift and Alt. The key decoder makes them out of
// a terminal's bytes; platform/widgets/key_table.h says what each one does.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace tresk {

enum class Key : std::uint8_t {
  None,       // no key: a field taken without editing has no last key
  Character,  // a printable character or a control byte, in `KeyEvent::character`
  Enter,
  Esc,
  Tab,
  Backspace,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Function,  // F1 to F12, numbered in `KeyEvent::number`
};

struct KeyEvent {
  Key key = Key::None;
  // Key::Character: the code page 437 byte (letters as typed, Alt-Shift-H is an Alt 'H').
  char character = 0;
  // Key::Function: 1 to 12.
  int number = 0;
  bool shift = false;
  bool alt = false;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;

  bool is(Key k) const { return key == k; }
  // A printable character typed without Alt.
  bool is_character(char c) const { return key == Key::Character && !alt && character == c; }
  bool is_function(int n, bool shifted = false) const {
    return key == Key::Function && number == n && shift == shifted;
  }
  // The printable character in upper case, 0 for any other key.
  char upper() const {
    const std::optional<char> c = printable();
    if (!c) return 0;
    return *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
  }
  // The character a plain printable key types; nothing for any other key.
  std::optional<char> printable() const {
    if (key != Key::Character || alt) return std::nullopt;
    const auto c = static_cast<unsigned char>(character);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    return character;
  }
};

namespace key {

inline constexpr KeyEvent of(Key k, bool shift = false) {
  return KeyEvent{k, 0, 0, shift, false};
}
inline constexpr KeyEvent character(char c) {
  return KeyEvent{Key::Character, c, 0, false, false};
}
inline constexpr KeyEvent alt(char c) {
  return KeyEvent{Key::Character, c, 0, false, true};
}
inline constexpr KeyEvent function(int n, bool shift = false) {
  return KeyEvent{Key::Function, 0, n, shift, false};
}

inline constexpr KeyEvent kEnter = of(Key::Enter);
inline constexpr KeyEvent kEsc = of(Key::Esc);
inline constexpr KeyEvent kTab = of(Key::Tab);
inline constexpr KeyEvent kShiftTab = of(Key::Tab, true);
inline constexpr KeyEvent kBackspace = of(Key::Backspace);

}  // namespace key

// A readable name, for test messages: "F11", "S-F1", "A-h", "Up", "x".
std::string key_name(const KeyEvent& key);
std::ostream& operator<<(std::ostream& out, const KeyEvent& key);

}  // namespace tresk
