/*
 * Waits for one key out of an allowed set, showing each printable key typed, allowed or not, until
 * one is accepted.
 */
#include "programs/shared/answer_one_key.h"

#include "platform/terminal/key_event.h"

namespace tresk {
namespace {

void show_blinking(Console& console, const SharedCommon& common, int row, int column,
                   const std::string& shown) {
  // Adding 16 to the foreground makes the text blink; the normal colours are set again for
  // whatever is printed next.
  console.set_colours(common.data_colours.foreground + 16, common.data_colours.background);
  console.print_at(row, column, shown);
  console.set_colours(common.normal_colours.foreground, common.normal_colours.background);
}

}  // namespace

std::string answer_one_key(Console& console, const SharedCommon& common, int row, int column,
                           const std::string& allowed, const std::string& shown) {
  std::string answer = shown;
  show_blinking(console, common, row, column, answer);
  bool first = true;
  while (true) {
    // Each pass after the first means that the last key was refused.
    if (!first) console.beep();
    first = false;
    console.flush_keyboard();
    const KeyEvent key = console.wait_key();
    if (key == key::kEsc) return "\x1b";
    const char typed = key.upper();
    if (typed >= 32 && typed <= 122) {
      answer = std::string(1, typed);
      show_blinking(console, common, row, column, answer);
    }
    // The shown text may be longer than one character at the start, and then Enter cannot accept
    // it. In the yes/no question the block is not an allowed key, so Enter beeps until a letter is
    // shown.
    const bool allowed_shown = answer.size() == 1 && allowed.find(answer[0]) != std::string::npos;
    if (allowed_shown && ((typed != 0 && answer[0] == typed) || key == key::kEnter)) {
      return answer;
    }
  }
}

std::optional<bool> answer_yes_no(Console& console, const SharedCommon& common, int row,
                                  int column) {
  const std::string key = answer_one_key(console, common, row, column, "YyNn", "\xDB");
  if (key == "\x1b") return std::nullopt;
  return key == "Y";
}

}  // namespace tresk
