// The screen and keyboard on a real terminal: any terminal that speaks UTF-8 and the usual
// escape sequences.
//
// While it is open the terminal is in raw mode on the alternate screen, without line wrap, and
// the cursor shows only where the Screen shows one. Every way out puts the terminal back:
// destruction, exit(), an uncaught exception, and the signals that end or stop the process.
// Ctrl-C and a lost terminal (hang-up, end of input, a read or write error) end the process at
// once, after restoring.
//
// The screen is 25 rows; on a 24-line terminal its row 2, which holds only a rule, is left out.
// A terminal smaller than 80 x 24 shows a plain request to grow instead, and keys are read and
// dropped until it does.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal.h"

namespace tresk {

class PosixTerminal final : public Terminal {
 public:
  // How long the rest of an escape sequence may take before a held Esc counts as the Esc key.
  static constexpr std::chrono::milliseconds kEscapeWait{50};

  // Takes over the terminal on `input` and `output` (usually the same one); `term` is the TERM
  // value. Throws std::runtime_error when `input` is not a terminal or another PosixTerminal is
  // open in this process.
  explicit PosixTerminal(int input = 0, int output = 1, std::string term = "");
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // The process's own terminal (standard input and output, and $TERM); nullptr when either is
  // not a terminal.
  static std::unique_ptr<PosixTerminal> open_standard();

  void present(const Screen& screen) override;
  std::optional<KeyEvent> read_key(std::optional<std::chrono::milliseconds> timeout) override;
  void beep() override;

  // The window's size when last measured.
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  void enter();
  void handle_events();
  void measure();
  void draw();
  void draw_notice(std::string& out);
  bool too_small() const { return rows_ < 24 || columns_ < Screen::kColumns; }
  // The terminal line that shows a screen row, 0 for none.
  int line_of(int row) const;
  void write_all(std::string_view bytes);

  int input_;
  int output_;
  std::string term_;
  bool bold_for_bright_;
  termios raw_{};
  int wake_read_ = -1;
  int wake_write_ = -1;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point last_input_{};

  int rows_ = Screen::kRows;
  int columns_ = Screen::kColumns;

  // What the programs asked for last, and what the terminal shows now.
  std::optional<Screen> wanted_;
  std::array<Cell, Screen::kRows * Screen::kColumns> shown_{};
  bool shown_valid_ = false;  // false: the next draw clears and sends everything
  bool showing_notice_ = false;
  int cursor_line_ = 0;  // where the terminal's cursor is, 0 when not known
  int cursor_column_ = 0;
  int attribute_ = -1;  // the attribute the terminal writes with, -1 when not known
  bool cursor_shown_ = false;
};

}  // namespace tresk
