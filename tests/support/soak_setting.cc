/*
 * Reads a positive number from the environment; unset, empty, zero, negative or non-numeric values
 * give the fallback.
 */
#include "tests/support/soak_setting.h"

#include <cstdlib>

namespace tresk::testing {

int soak_setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  const int value = std::atoi(text);
  return value > 0 ? value : fallback;
}

}  // namespace tresk::testing
