// Small texts of fixed widths, as screens, reports and files lay them out.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>

namespace tresk {

// The text in capitals.
inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Cut or blank-padded on the right to `width` characters.
inline std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Right-justified in `width` characters; a longer text stays whole.
inline std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The last two digits of a number, with a leading zero: 7 gives "07", 2026 gives "26".
inline std::string two_digits(int value) {
  const int last_two = (value % 100 + 100) % 100;
  return {static_cast<char>('0' + last_two / 10), static_cast<char>('0' + last_two % 10)};
}

// A number with leading zeros to three digits: 7 gives "007"; a longer number stays whole.
inline std::string three_digits(int value) {
  const std::string digits = std::to_string(value);
  return digits.size() >= 3 ? digits : std::string(3 - digits.size(), '0') + digits;
}

}  // namespace tresk
