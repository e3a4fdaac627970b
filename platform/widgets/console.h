// The screen routines of the run-time extension: drawing in colours, the header frame, message
// rows, boxes, saved screens and the keyboard. Programs draw through a Console; the terminal
// shows its screen before every wait for a key.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

namespace tresk {

class Console {
 public:
  Console(Terminal& terminal, Clock& clock);

  Screen& screen() { return screen_; }
  Terminal& terminal() { return terminal_; }
  Clock& clock() { return clock_; }

  void set_colours(int foreground, int background);
  Attribute colours() const { return attribute_; }
  // Prints code page 437 text at the cursor, or at (row, column), in the current colours.
  void print(std::string_view glyphs);
  void print_at(int row, int column, std::string_view glyphs);
  void move_cursor(int row, int column) { screen_.set_cursor(row, column); }
  void show_cursor(bool visible) { screen_.show_cursor(visible); }
  void clear();
  // Text centred on a row.
  void print_message_row(int row, std::string_view text);
  // The standard frame: the screen cleared, row 1 with the title, the user id and today's date,
  // row 2 a rule; printing goes on at row 3, column 1.
  void paint_screen_frame(int foreground, int background, int border, const std::string& title,
                          const std::string& user_id);
  // A single-line frame.
  void draw_box(int foreground, int background, int row, int column, int width, int height);

  // Waits for the next key (after showing the screen); empty on timeout. Keys typed ahead come
  // first, in the order they were typed.
  std::optional<KeyEvent> read_key(std::optional<std::chrono::milliseconds> timeout = {});
  KeyEvent wait_key();
  // For long work that Esc may stop: whether Esc is the next key typed. Any other key typed
  // meanwhile stays for the next read.
  bool escape_pressed();
  // Drops every key typed ahead.
  void flush_keyboard();
  // What tells whether a store transaction is open: a debug build refuses to wait for a key
  // inside one, since no transaction may be held while the user thinks.
  void set_transaction_check(std::function<bool()> in_transaction) {
    in_transaction_ = std::move(in_transaction);
  }
  void beep() { terminal_.beep(); }
  // Shows the screen now (long work shows its progress a few times a second).
  void present();
  void present_now();

 private:
  Terminal& terminal_;
  Clock& clock_;
  Screen screen_;
  Attribute attribute_ = 0x07;
  std::chrono::steady_clock::time_point last_present_{};
  std::deque<KeyEvent> typed_ahead_;
  std::function<bool()> in_transaction_;
};

}  // namespace tresk
