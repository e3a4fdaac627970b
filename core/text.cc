/*
 * Tests text for blanks alone; a NUL character is no blank.
 */
#include "core/text.h"

namespace tresk {

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

}  // namespace tresk
