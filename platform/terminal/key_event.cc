/*
 * Spells a key event as text, modifiers first, and streams that same text.
 */
#include "platform/terminal/key_event.h"

#include <ostream>

namespace tresk {

std::string key_name(const KeyEvent& key) {
  // Indexed by the value of Key, so the order must follow the enum; Character and Function return
  // before the lookup.
  static constexpr const char* kNames[] = {
      "none", "",      "Enter", "Esc", "Tab",  "BS",   "Up",  "Down",
      "Left", "Right", "Home",  "End", "PgUp", "PgDn", "Ins", "Del",
  };
  std::string name = key.alt ? "A-" : "";
  if (key.shift) name += "S-";
  if (key.key == Key::Function) return name + "F" + std::to_string(key.number);
  if (key.key == Key::Character) {
    const auto c = static_cast<unsigned char>(key.character);
    if (c >= 0x20 && c < 0x7F) return name + key.character;
    // Byte 0x1B gives \x1b; the unsigned c keeps bytes from 0x80 up from giving a negative index.
    return name + "\\x" + "0123456789abcdef"[c >> 4U] + "0123456789abcdef"[c & 15U];
  }
  return name + kNames[static_cast<int>(key.key)];
}

std::ostream& operator<<(std::ostream& out, const KeyEvent& key) {
  return out << key_name(key);
}

}  // namespace tresk
