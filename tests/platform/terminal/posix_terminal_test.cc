// The terminal over a pseudo-terminal: what it sends, what it reads, and how it leaves.
#include "platform/terminal/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/terminal/key_event.h"

namespace tresk {
namespace {

using namespace std::chrono_literals;

// Just enough of a terminal to see what the output leaves on the window: cursor moves,
// clearing, cursor visibility and UTF-8 text, without line wrap.
class Window {
 public:
  // Each cell is a string rather than a char because one glyph can take up to four bytes of UTF-8.
  Window(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), " ") {}

  // Only the cells, cursor position and cursor visibility carry over between calls, so a sequence
  // or glyph must not be split across two calls.
  void apply(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
        // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7E ends the sequence:
        // "\x1b[12;5H" gives parameters "12;5" and final byte 'H'. A sequence cut off by the end
        // of the input passes '\0', which control() ignores.
        std::size_t end = at + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        control(bytes.substr(at + 2, end - at - 2), end < bytes.size() ? bytes[end] : '\0');
        at = end + 1;
        continue;
      }
      const auto lead = static_cast<unsigned char>(bytes[at]);
      // The lead byte gives the length of the glyph: 0xE2 starts three bytes, which together fill
      // one cell and move the cursor one column.
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (row_ <= rows_ && column_ <= columns_) cell(row_, column_) = bytes.substr(at, length);
      // At the last column the cursor stays put, so a further glyph overwrites that cell.
      if (column_ < columns_) ++column_;
      at += length;
    }
  }

  // The result is UTF-8, so it can hold more bytes than the window has columns.
  std::string line(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += cell(row, column);
    return text;
  }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

 private:
  std::string& cell(int row, int column) {
    // Rows and columns count from 1 as in the cursor sequences: in an 80-column window, row 2
    // column 1 is index 80.
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  const std::string& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }

  // Colours and the switch to the alternate screen fall through without effect; the tests look for
  // those in the raw bytes instead.
  void control(std::string_view parameters, char final_byte) {
    if (final_byte == 'H') {
      const auto semicolon = parameters.find(';');
      // "12;5" moves to row 12, column 5; empty parameters mean the top left corner, and a missing
      // column means column 1.
      row_ = parameters.empty() ? 1 : std::stoi(std::string(parameters.substr(0, semicolon)));
      column_ = semicolon == std::string_view::npos
                    ? 1
                    : std::stoi(std::string(parameters.substr(semicolon + 1)));
    } else if (final_byte == 'J' && parameters == "2") {
      // Clearing leaves the cursor where it was.
      std::fill(cells_.begin(), cells_.end(), " ");
    } else if (parameters == "?25" && (final_byte == 'h' || final_byte == 'l')) {
      cursor_visible_ = final_byte == 'h';
    }
  }

  int rows_;
  int columns_;
  std::vector<std::string> cells_;
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = true;
};

// The master side plays the user and the window, the slave side is what PosixTerminal gets as its
// input and output.
class PosixTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    // Taken before a PosixTerminal exists, as the state restored() compares with.
    ASSERT_EQ(::tcgetattr(slave_, &cooked_), 0);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }

  // All the terminal has written so far.
  std::string output() {
    std::string out;
    pollfd readable{master_, POLLIN, 0};
    // Reads until 50 ms pass in silence. This also drains the master, so the next call returns
    // only what was sent after this one.
    while (::poll(&readable, 1, 50) > 0) {
      char bytes[4096];
      const ssize_t count = ::read(master_, bytes, sizeof bytes);
      // A hangup keeps poll() returning at once, so a failed or empty read has to end the loop.
      if (count <= 0) break;
      out.append(bytes, static_cast<std::size_t>(count));
    }
    return out;
  }
  // The bytes pass through the terminal driver as if typed on a keyboard.
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The window changes size; the signal goes to the process that owns the terminal, which a
  // pseudo-terminal opened here has none of, so it is sent by hand.
  void resize(unsigned short rows, unsigned short columns) {
    // The size is set before the signal is raised, so a query made in answer to the signal finds
    // the new size.
    winsize size{rows, columns, 0, 0};
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
    ::raise(SIGWINCH);
  }
  bool restored() {
    termios now{};
    ::tcgetattr(slave_, &now);
    // Only the local, input and output flags are compared, not the control flags or special
    // characters.
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag &&
           now.c_oflag == cooked_.c_oflag;
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
};

Screen sample_screen() {
  Screen screen;
  screen.put(1, 1, "Tresk General Ledger", attribute_of(15, 1));
  screen.fill(2, 1, 80, 0xC4, 0x07);            // ─ all along
  screen.put(3, 1, "\x10 Post entries", 0x07);  // ►
  // Ten bytes from column 71 reach column 80, so the last cell of the window is used too. The 0x1b
  // here is a stored character that must arrive as a glyph, not as an escape.
  screen.put(25, 71, "F1=Help \x1b\x1a", attribute_of(14 + 16, 4));
  return screen;
}

TEST_F(PosixTerminalTest, FirstPresentSendsTheWholeScreenAsGlyphs) {
  PosixTerminal terminal(slave_, slave_, "xterm-256color");
  const Screen screen = sample_screen();
  terminal.present(screen);
  const std::string sent = output();

  Window window(25, 80);
  window.apply(sent);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(window.line(row), screen.row_text(row)) << row;
  EXPECT_NE(sent.find("\xe2\x94\x80"), std::string::npos);       // ─
  EXPECT_NE(sent.find("\xe2\x96\xba Post"), std::string::npos);  // ►
  // Stored bytes never reach the terminal as control characters: the only one sent is ESC.
  for (const char byte : sent) {
    // Where char is signed, UTF-8 bytes such as 0xE2 are negative and would count as control
    // characters without the cast.
    if (static_cast<unsigned char>(byte) < 0x20) {
      ASSERT_EQ(byte, '\x1b');
    }
  }
  // White on PC blue; blinking yellow on PC red.
  EXPECT_NE(sent.find("\x1b[0;97;44mTresk"), std::string::npos);
  // PC colours and terminal colours number red and blue the other way round: background 1 becomes
  // 44 and 4 becomes 41. Foreground 14 becomes 93, and the added 16 becomes the 5 for blinking.
  EXPECT_NE(sent.find("\x1b[0;93;41;5mF1=Help"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[?1049h"), std::string::npos);
  // A Window starts with its cursor visible, so this holds only if a hide sequence was sent.
  EXPECT_FALSE(window.cursor_visible());
}

TEST_F(PosixTerminalTest, LaterPresentsSendOnlyWhatChanged) {
  PosixTerminal terminal(slave_, slave_, "xterm");
  Screen screen = sample_screen();
  terminal.present(screen);
  Window window(25, 80);
  window.apply(output());

  screen.put(10, 20, "\xcd", 0x07);  // ═
  screen.set_cursor(12, 5);
  screen.show_cursor(true);
  terminal.present(screen);
  const std::string changed = output();
  EXPECT_EQ(changed.find("Tresk"), std::string::npos);
  // The full screen has 2000 cells, so a repaint could not fit in this bound.
  EXPECT_LT(changed.size(), 50U) << changed;
  window.apply(changed);
  EXPECT_EQ(window.line(10), screen.row_text(10));
  EXPECT_TRUE(window.cursor_visible());
  EXPECT_EQ(window.cursor_row(), 12);
  EXPECT_EQ(window.cursor_column(), 5);

  terminal.present(screen);
  EXPECT_EQ(output(), "");

  screen.show_cursor(false);
  terminal.present(screen);
  window.apply(output());
  EXPECT_FALSE(window.cursor_visible());
}

TEST_F(PosixTerminalTest, DestructionRestoresTheTerminal) {
  {
    PosixTerminal terminal(slave_, slave_, "xterm");
    EXPECT_FALSE(restored());
    termios raw{};
    ::tcgetattr(slave_, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0U);
    terminal.present(sample_screen());
    // Drains the drawing, so the sequences found after the block come from the destructor.
    output();
  }
  EXPECT_TRUE(restored());
  const std::string sent = output();
  EXPECT_NE(sent.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[0m"), std::string::npos);
}

TEST_F(PosixTerminalTest, OnlyOneAtATimeAndOnlyOnATerminal) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_THROW(PosixTerminal(pipe_ends[0], pipe_ends[1], "xterm"), std::runtime_error);
  {
    // This succeeds only if the refused construction on the pipe did not keep the single place
    // taken.
    PosixTerminal terminal(slave_, slave_, "xterm");
    EXPECT_THROW(PosixTerminal(slave_, slave_, "xterm"), std::runtime_error);
  }
  EXPECT_TRUE(restored());
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST_F(PosixTerminalTest, ReadsKeys) {
  PosixTerminal terminal(slave_, slave_, "xterm");
  // Three keys arrive in one burst; each read must take one and leave the rest for the next.
  type("\x1b[Aq\xc3\xa9");
  EXPECT_EQ(terminal.read_key(1s), key::of(Key::Up));
  EXPECT_EQ(terminal.read_key(1s), key::character('q'));
  // The two UTF-8 bytes come back as one character in code page 437, where é is 0x82.
  EXPECT_EQ(terminal.read_key(1s), key::character('\x82'));  // é

  // A lone Esc comes out once the escape wait has passed, not at the caller's timeout.
  constexpr auto kCallersTimeout = 30s;
  type("\x1b");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal.read_key(kCallersTimeout), key::kEsc);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, PosixTerminal::kEscapeWait);
  EXPECT_LT(waited, kCallersTimeout);

  // Nothing typed: empty after the timeout.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal.read_key(30ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  // A lone Esc still resolves when the caller only ever looks without waiting: once the escape
  // wait has passed, however long the looks take.
  type("\x1b");
  std::optional<KeyEvent> key;
  start = std::chrono::steady_clock::now();
  // The time limit turns an Esc that never resolves into a failure instead of an endless loop.
  while (!key && std::chrono::steady_clock::now() - start < kCallersTimeout) {
    key = terminal.read_key(0ms);
  }
  EXPECT_EQ(key, key::kEsc);
}

TEST_F(PosixTerminalTest, TwentyFourLinesLeaveOutTheRule) {
  PosixTerminal terminal(slave_, slave_, "xterm");
  Screen screen = sample_screen();
  screen.set_cursor(25, 3);
  screen.show_cursor(true);
  terminal.present(screen);
  output();

  resize(24, 80);
  EXPECT_EQ(terminal.read_key(0ms), std::nullopt);  // the resize is handled while waiting
  EXPECT_EQ(terminal.rows(), 24);
  Window window(24, 80);
  window.apply(output());
  EXPECT_EQ(window.line(1), screen.row_text(1));
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(window.line(row - 1), screen.row_text(row)) << row;
  EXPECT_EQ(window.cursor_row(), 24);
  EXPECT_EQ(window.cursor_column(), 3);

  // Changes go to the shifted lines too, and row 2 is never drawn.
  screen.put(5, 1, "changed", 0x07);
  screen.put(2, 1, "hidden", 0x07);
  terminal.present(screen);
  window.apply(output());
  EXPECT_EQ(window.line(4), screen.row_text(5));
  EXPECT_EQ(window.line(2), screen.row_text(3));
}

TEST_F(PosixTerminalTest, TooSmallAsksToGrowAndDropsKeys) {
  PosixTerminal terminal(slave_, slave_, "xterm");
  const Screen screen = sample_screen();
  terminal.present(screen);
  output();

  resize(20, 70);
  EXPECT_EQ(terminal.read_key(0ms), std::nullopt);
  Window small(20, 70);
  small.apply(output());
  // The message is 40 characters, centred in 70 columns with 15 spaces on each side, halfway down
  // the 20 rows.
  EXPECT_EQ(small.line(10),
            "               Please make this window at least 80 x 24               ");
  EXPECT_FALSE(small.cursor_visible());

  // Keys typed blind are not acted on; the screen waits for the window to grow.
  type("y\r");
  EXPECT_EQ(terminal.read_key(100ms), std::nullopt);
  terminal.present(screen);
  EXPECT_EQ(output(), "");

  resize(25, 80);
  // No present() follows the resize: the terminal repaints the screen it was last given.
  EXPECT_EQ(terminal.read_key(0ms), std::nullopt);
  Window window(25, 80);
  window.apply(output());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(window.line(row), screen.row_text(row)) << row;
  type("n");
  // Getting 'n' first shows that the earlier "y\r" was discarded, not queued.
  EXPECT_EQ(terminal.read_key(1s), key::character('n'));
}

using PosixTerminalDeathTest = PosixTerminalTest;

// EXPECT_EXIT runs its statement in a child process that shares the pseudo-terminal, so the parent
// can inspect what the dead child left behind.
TEST_F(PosixTerminalDeathTest, EndingSignalsRestoreTheTerminalFirst) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    EXPECT_EXIT(
        {
          PosixTerminal terminal(slave_, slave_, "xterm");
          terminal.present(sample_screen());
          ::raise(signal);
        },
        ::testing::KilledBySignal(signal), "")
        << signal;
    EXPECT_TRUE(restored()) << signal;
    // output() also empties the master, so each round sees only its own signal's sequences.
    EXPECT_NE(output().find("\x1b[?1049l"), std::string::npos) << signal;
  }
}

TEST_F(PosixTerminalDeathTest, CtrlCEndsTheProcess) {
  // Exit code 0 is reached only if no signal came, and it fails the KilledBySignal check.
  EXPECT_EXIT(
      {
        // Ctrl-C reaches only the processes of the terminal that controls them.
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        PosixTerminal terminal(slave_, slave_, "xterm");
        type("\x03");
        terminal.read_key(5s);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(restored());
}

TEST_F(PosixTerminalDeathTest, LostTerminalEndsTheProcess) {
  // The child opens its own pair: the parent keeps the fixture's master open, so closing the
  // child's copy would cause no hangup.
  EXPECT_EXIT(
      {
        int master = -1;
        int slave = -1;
        ::openpty(&master, &slave, nullptr, nullptr, nullptr);
        PosixTerminal terminal(slave, slave, "xterm");
        ::close(master);
        terminal.read_key(5s);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

TEST(PosixTerminalStandard, NoTerminalIsDetected) {
  // Standard input is replaced only in the child. Exit code 0 means no terminal was found, 1 that
  // one was, and 2 that the pipe failed.
  EXPECT_EXIT(
      {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) std::_Exit(2);
        ::dup2(pipe_ends[0], STDIN_FILENO);
        std::_Exit(PosixTerminal::open_standard() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tresk
