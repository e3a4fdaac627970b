/*
 * Draws into one screen in a current pair of colours and hands that screen to the terminal before
 * each wait for a key. Keys come first from a queue, which the Esc poll fills when it meets some
 * other key, and then from the terminal. Showing the screen stamps the time, and the progress
 * display uses that stamp to hold itself back.
 */
#include "platform/widgets/console.h"

#include <stdexcept>

namespace tresk {

Console::Console(Terminal& terminal, Clock& clock) : terminal_(terminal), clock_(clock) {}

void Console::set_colours(int foreground, int background) {
  attribute_ = attribute_of(foreground, background);
}

void Console::print(std::string_view glyphs) {
  screen_.put(screen_.cursor_row(), screen_.cursor_column(), glyphs, attribute_);
}

void Console::print_at(int row, int column, std::string_view glyphs) {
  screen_.put(row, column, glyphs, attribute_);
}

void Console::clear() {
  screen_.clear(attribute_);
}

void Console::print_message_row(int row, std::string_view text) {
  // A text of 20 glyphs starts at column 31.
  const int column = std::max(1, static_cast<int>((Screen::kColumns - text.size()) / 2) + 1);
  print_at(row, column, text);
}

void Console::paint_screen_frame(int foreground, int background, int /*border*/,
                                 const std::string& title, const std::string& user_id) {
  clear();
  // The header has its own colours; the caller's are put back before the rule is drawn.
  const Attribute saved = attribute_;
  // Black on black becomes 15 on 1, and a background of 0 becomes 1 with any foreground.
  set_colours(foreground == 0 && background == 0 ? 15 : foreground,
              background == 0 ? 1 : background);
  screen_.fill(1, 1, Screen::kColumns, ' ', attribute_);
  print_at(1, 2, "Tresk General Ledger");
  const CalendarDate today = clock_.today();
  print_message_row(1, title.substr(0, 40));
  print_at(1, 58, "User " + user_id);
  print_at(1, 70, printed_date(today));
  attribute_ = saved;
  screen_.fill(Screen::kRuleRow, 1, Screen::kColumns, Screen::kRuleGlyph, attribute_);
  // Must come last, since every print and fill above moves the cursor.
  screen_.set_cursor(3, 1);
}

// Width and height include the frame, so width must be at least 2. The inside is blanked, and the
// current colours stay unchanged.
void Console::draw_box(int foreground, int background, int row, int column, int width, int height) {
  const Attribute attribute = attribute_of(foreground, background);
  const int inner = width - 2;
  screen_.put(row, column, std::string(1, '\xDA') + std::string(inner, '\xC4') + '\xBF', attribute);
  for (int r = row + 1; r < row + height - 1; ++r) {
    screen_.put(r, column, std::string(1, '\xB3') + std::string(inner, ' ') + '\xB3', attribute);
  }
  screen_.put(row + height - 1, column,
              std::string(1, '\xC0') + std::string(inner, '\xC4') + '\xD9', attribute);
}

void Console::present_now() {
  terminal_.present(screen_);
  last_present_ = terminal_.now();
}

// A call that comes too early is dropped, not queued; a later call or the next key wait shows the
// change.
void Console::present() {
  // During long work the screen is shown a few times a second, not at every change.
  if (terminal_.now() - last_present_ > std::chrono::milliseconds(200)) present_now();
}

std::optional<KeyEvent> Console::read_key(std::optional<std::chrono::milliseconds> timeout) {
#ifndef NDEBUG
  // Tested before the queue, so the mistake shows even when a key is already there. Without a
  // check set, nothing is tested.
  if (in_transaction_ && in_transaction_()) {
    throw std::logic_error("a key is waited for while a store transaction is open");
  }
#endif
  present_now();
  if (!typed_ahead_.empty()) {
    const KeyEvent key = typed_ahead_.front();
    typed_ahead_.pop_front();
    return key;
  }
  return terminal_.read_key(timeout);
}

KeyEvent Console::wait_key() {
  while (true) {
    if (std::optional<KeyEvent> key = read_key()) return *key;
  }
}

// While another key heads the queue, this returns false without asking the terminal, which keeps
// the typing order and holds the queue to one key.
bool Console::escape_pressed() {
  if (typed_ahead_.empty()) {
    const std::optional<KeyEvent> key = terminal_.read_key(std::chrono::milliseconds(0));
    if (!key) return false;
    typed_ahead_.push_back(*key);
  }
  if (typed_ahead_.front() != key::kEsc) return false;
  typed_ahead_.pop_front();
  return true;
}

void Console::flush_keyboard() {
  typed_ahead_.clear();
  while (terminal_.read_key(std::chrono::milliseconds(0))) {
  }
}

}  // namespace tresk
