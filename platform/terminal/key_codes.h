// Key codes: a single character, or character 0 followed by the key's scan code.
#pragma once

#include <string>

namespace tresk::keys {

inline std::string extended(int scan_code) {
  return std::string(1, '\0') + static_cast<char>(scan_code);
}

inline constexpr char kEnter = '\r';
inline constexpr char kEsc = '\x1b';
inline constexpr char kTab = '\t';
inline constexpr char kBackspace = '\b';

namespace scan {
inline constexpr int ShiftTab = 15;
inline constexpr int F1 = 59;  // F1 to F10 are 59 to 68
inline constexpr int F9 = 67;
inline constexpr int F10 = 68;
inline constexpr int Home = 71;
inline constexpr int Up = 72;
inline constexpr int PageUp = 73;
inline constexpr int Left = 75;
inline constexpr int Right = 77;
inline constexpr int End = 79;
inline constexpr int Down = 80;
inline constexpr int PageDown = 81;
inline constexpr int Insert = 82;
inline constexpr int Delete = 83;
inline constexpr int ShiftF1 = 84;  // Shift-F1 to Shift-F10 are 84 to 93
inline constexpr int ShiftF10 = 93;
}  // namespace scan

inline std::string function_key(int n) {
  return extended(scan::F1 + n - 1);
}
inline std::string shift_function_key(int n) {
  return extended(scan::ShiftF1 + n - 1);
}
inline bool is_extended(const std::string& key) {
  return key.size() == 2 && key[0] == '\0';
}
inline int scan_code(const std::string& key) {
  return is_extended(key) ? static_cast<unsigned char>(key[1]) : -1;
}

}  // namespace tresk::keys
