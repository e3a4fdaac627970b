// A one-key answer at a fixed place of the screen: the shown text blinks in the data colours
// until the user presses Esc, one of the allowed keys, or Enter while an allowed key is shown.
#pragma once

#include <optional>
#include <string>

#include "core/shared_common.h"
#include "platform/widgets/console.h"

namespace tresk {

// Returns the key: an allowed letter in upper case, or Esc.
std::string answer_one_key(Console& console, const SharedCommon& common, int row, int column,
                           const std::string& allowed, const std::string& shown);

// True for "Y", false for "N", empty for Esc: the Y/N question of the closing programs, with a
// block shown until a letter is typed.
std::optional<bool> answer_yes_no(Console& console, const SharedCommon& common, int row,
                                  int column);

}  // namespace tresk
