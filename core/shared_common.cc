/*
 * Keeps the parameter string long enough for its fixed positions, and turns the set-up level into
 * a number and back.
 */
#include "core/shared_common.h"

#include <cctype>

namespace tresk {

ChainParameters::ChainParameters(std::string text) : text_(std::move(text)) {
  // Shorter text gains blanks, so that at() and field() stay within it; longer text is kept whole.
  if (text_.size() < kLength) text_.resize(kLength, ' ');
}

void ChainParameters::set_field(std::size_t position, std::size_t width, std::string_view value) {
  std::string padded(value.substr(0, width));
  padded.resize(width, ' ');
  text_.replace(position - 1, width, padded);
}

int ChainParameters::setup_level() const {
  const std::string text = setup_level_text();
  int value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c == ' ') continue;
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return -1;
    value = value * 10 + (c - '0');
    digits = true;
  }
  return digits ? value : -1;
}

void ChainParameters::set_setup_level(int level) {
  // Level 7 is stored as "7 "; only two characters fit, so 100 would be stored as "10".
  set_setup_level(std::to_string(level));
}

bool ChainParameters::checkbook_installed() const {
  const char c = at(kCheckbook);
  return std::isdigit(static_cast<unsigned char>(c)) != 0 && c != '0';
}

}  // namespace tresk
