#include "platform/terminal/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tresk {
namespace {

constexpr char kEnterSequence[] =
    "\x1b[?1049h"  // the alternate screen
    "\x1b[?7l"     // no line wrap, so the last column of the last row does not scroll
    "\x1b[?25l"    // no cursor
    "\x1b[0m\x1b[H\x1b[2J";
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// The 16 PC colours in ANSI order: PC blue is 1, ANSI blue 4.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr const char* kNotice = "Please make this window at least 80 x 24";

// What the signal handlers need to put the terminal back; only async-signal-safe calls use it.
struct Restore {
  volatile std::sig_atomic_t open = 0;  // a PosixTerminal exists
  volatile std::sig_atomic_t raw = 0;   // the terminal is in its raw mode now
  int input = -1;
  int output = -1;
  int wake = -1;  // the write end of the self-pipe
  termios saved{};
  struct sigaction tstp_action {};
};
Restore restore_state;

// Puts the terminal back as it was found; safe in a signal handler, and a no-op when done.
void restore_terminal() noexcept {
  if (!restore_state.raw) return;
  restore_state.raw = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t written =
      ::write(restore_state.output, kLeaveSequence, sizeof kLeaveSequence - 1);
  ::tcsetattr(restore_state.input, TCSANOW, &restore_state.saved);
  errno = saved_errno;
}

void wake(char event) noexcept {
  const int saved_errno = errno;
  if (restore_state.wake >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(restore_state.wake, &event, 1);
  }
  errno = saved_errno;
}

// Ends the process by `signal` with its default action, after restoring the terminal.
[[noreturn]] void end_process(int signal) noexcept {
  restore_terminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

// The signals that end the process (from outside or from a crash), and what they did before.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                  SIGSEGV, SIGBUS,  SIGFPE, SIGILL};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction previous_actions[NSIG];
std::terminate_handler previous_terminate = nullptr;

void on_ending_signal(int signal) {
  restore_terminal();
  // Whatever the process did before (usually the default action) now happens.
  ::sigaction(signal, &previous_actions[signal], nullptr);
  ::raise(signal);
}

void on_stop(int) {
  restore_terminal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTSTP, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);  // stopped here until continued
  ::sigaction(SIGTSTP, &restore_state.tstp_action, nullptr);
  wake('C');
}

void on_continue(int) {
  wake('C');
}
void on_resize(int) {
  wake('W');
}

[[noreturn]] void on_terminate() {
  restore_terminal();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void restore_at_exit() {
  restore_terminal();
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, nullptr, &previous_actions[signal]);
  // A signal the process was told to ignore (nohup) stays ignored.
  if (previous_actions[signal].sa_handler == SIG_IGN && signal != SIGWINCH && signal != SIGCONT) {
    return;
  }
  if (signal == SIGTSTP) restore_state.tstp_action = action;
  ::sigaction(signal, &action, nullptr);
}

std::string move_to(int line, int column) {
  return "\x1b[" + std::to_string(line) + ';' + std::to_string(column) + 'H';
}

std::string colour_of(Attribute attribute, bool bold_for_bright) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  if (foreground >= 8 && bold_for_bright) {
    sgr += "1;" + std::to_string(30 + kAnsiColour[foreground - 8]);
  } else if (foreground >= 8) {
    sgr += std::to_string(90 + kAnsiColour[foreground - 8]);
  } else {
    sgr += std::to_string(30 + kAnsiColour[foreground]);
  }
  sgr += ';' + std::to_string(40 + kAnsiColour[background]);
  if ((attribute & 0x80) != 0) sgr += ";5";
  return sgr + 'm';
}

}  // namespace

PosixTerminal::PosixTerminal(int input, int output, std::string term)
    : input_(input),
      output_(output),
      term_(std::move(term)),
      bold_for_bright_(term_.starts_with("linux")),  // the console has no 90-97
      decoder_(term_) {
  if (restore_state.open) throw std::runtime_error("a terminal is already open");
  termios saved{};
  if (::tcgetattr(input_, &saved) != 0) throw std::runtime_error("no terminal on the input");
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  wake_read_ = pipe_ends[0];
  wake_write_ = pipe_ends[1];

  raw_ = saved;
  raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Ctrl-C stays a signal so it ends the process even in the middle of long work; the other
  // signal keys become plain keys.
  raw_.c_lflag |= ISIG;
  raw_.c_cc[VINTR] = 0x03;
  raw_.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw_.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;

  restore_state.input = input_;
  restore_state.output = output_;
  restore_state.wake = wake_write_;
  restore_state.saved = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  restore_state.open = 1;
  for (const int signal : kEndingSignals) install(signal, on_ending_signal);
  install(SIGWINCH, on_resize);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  previous_terminate = std::set_terminate(on_terminate);
  static const bool registered = std::atexit(restore_at_exit) == 0;
  (void)registered;

  enter();
  measure();
}

PosixTerminal::~PosixTerminal() {
  restore_terminal();
  for (const int signal : kEndingSignals) ::sigaction(signal, &previous_actions[signal], nullptr);
  for (const int signal : kOtherSignals) ::sigaction(signal, &previous_actions[signal], nullptr);
  std::set_terminate(previous_terminate);
  restore_state.wake = -1;
  restore_state.open = 0;
  ::close(wake_read_);
  ::close(wake_write_);
}

std::unique_ptr<PosixTerminal> PosixTerminal::open_standard() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return nullptr;
  const char* term = std::getenv("TERM");
  return std::make_unique<PosixTerminal>(STDIN_FILENO, STDOUT_FILENO, term ? term : "");
}

void PosixTerminal::enter() {
  restore_state.raw = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ::tcsetattr(input_, TCSANOW, &raw_);
  write_all(kEnterSequence);
  shown_valid_ = false;
  showing_notice_ = false;
  cursor_shown_ = false;
  attribute_ = -1;
  cursor_line_ = 1;
  cursor_column_ = 1;
}

void PosixTerminal::measure() {
  winsize size{};
  if (::ioctl(output_, TIOCGWINSZ, &size) == 0 || ::ioctl(input_, TIOCGWINSZ, &size) == 0) {
    if (size.ws_row > 0 && size.ws_col > 0) {
      rows_ = size.ws_row;
      columns_ = size.ws_col;
      return;
    }
  }
  rows_ = Screen::kRows;  // a terminal that does not say is taken to be big enough
  columns_ = Screen::kColumns;
}

// Acts on what the signal handlers noted: a resize, or a return from being stopped.
void PosixTerminal::handle_events() {
  bool resized = false;
  bool continued = false;
  char events[64];
  ssize_t count;
  while ((count = ::read(wake_read_, events, sizeof events)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      resized = resized || events[i] == 'W';
      continued = continued || events[i] == 'C';
    }
  }
  if (!resized && !continued) return;
  if (continued) enter();
  measure();
  // Terminals rearrange what they show when resized, so everything is sent again.
  shown_valid_ = false;
  showing_notice_ = false;
  if (wanted_) draw();
}

void PosixTerminal::present(const Screen& screen) {
  handle_events();
  wanted_ = screen;
  draw();
}

int PosixTerminal::line_of(int row) const {
  if (rows_ >= Screen::kRows || row == 1) return row;
  return row == Screen::kRuleRow ? 0 : row - 1;
}

void PosixTerminal::draw() {
  std::string out;
  if (too_small()) {
    if (!showing_notice_) draw_notice(out);
    write_all(out);
    return;
  }
  if (!shown_valid_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    attribute_ = -1;
    cursor_line_ = 1;
    cursor_column_ = 1;
  }
  const Screen& screen = *wanted_;
  for (int row = 1; row <= Screen::kRows; ++row) {
    const int line = line_of(row);
    if (line == 0) continue;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      Cell& shown = shown_[static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1)];
      if (shown_valid_ && shown == cell) continue;
      if (cursor_line_ != line || cursor_column_ != column) out += move_to(line, column);
      if (cell.attribute != attribute_) {
        out += colour_of(cell.attribute, bold_for_bright_);
        attribute_ = cell.attribute;
      }
      out += utf8_of(cp437_to_unicode(cell.glyph));
      shown = cell;
      cursor_line_ = line;
      // Without line wrap the cursor stays on the last column; better not to rely on it.
      cursor_column_ = column < Screen::kColumns ? column + 1 : 0;
    }
  }
  shown_valid_ = true;

  const int cursor_line = line_of(screen.cursor_row());
  if (screen.cursor_visible() && cursor_line != 0) {
    if (cursor_line_ != cursor_line || cursor_column_ != screen.cursor_column()) {
      out += move_to(cursor_line, screen.cursor_column());
      cursor_line_ = cursor_line;
      cursor_column_ = screen.cursor_column();
    }
    if (!cursor_shown_) out += "\x1b[?25h";
    cursor_shown_ = true;
  } else if (cursor_shown_) {
    out += "\x1b[?25l";
    cursor_shown_ = false;
  }
  write_all(out);
}

// The request to grow, centred, its words wrapped to the width there is.
void PosixTerminal::draw_notice(std::string& out) {
  out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
  const std::string_view notice = kNotice;
  const std::vector<std::string> lines =
      broken_lines(notice, static_cast<std::size_t>(std::max(columns_, 1)));
  const int top = std::max(1, (rows_ - static_cast<int>(lines.size())) / 2 + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int left = std::max(1, (columns_ - static_cast<int>(lines[i].size())) / 2 + 1);
    out += move_to(top + static_cast<int>(i), left);
    out += lines[i];
  }
  showing_notice_ = true;
  shown_valid_ = false;
  cursor_shown_ = false;
  attribute_ = -1;
  cursor_line_ = 0;
}

std::optional<KeyEvent> PosixTerminal::read_key(std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  const std::optional<Clock::time_point> deadline =
      timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
  // Past the deadline the input is still looked at once, so a zero timeout reads what came.
  bool last_look = false;
  for (;;) {
    handle_events();
    if (auto key = decoder_.next()) {
      if (too_small()) continue;  // typed blind: dropped
      return key;
    }
    const auto now = Clock::now();
    std::optional<Clock::time_point> wake_at = deadline;
    if (decoder_.waiting()) {
      const auto escape_deadline = last_input_ + kEscapeWait;
      if (now >= escape_deadline) {
        decoder_.timed_out();
        continue;
      }
      if (!wake_at || escape_deadline < *wake_at) wake_at = escape_deadline;
    }
    if (last_look) return std::nullopt;
    last_look = deadline && now >= *deadline;
    int wait = -1;
    if (wake_at) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now);
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd watched[2] = {{input_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    const int ready = ::poll(watched, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    char bytes[256];
    const ssize_t count = ::read(input_, bytes, sizeof bytes);
    if (count > 0) {
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
      last_input_ = Clock::now();
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      end_process(SIGHUP);  // the terminal is gone
    }
  }
}

void PosixTerminal::beep() {
  write_all("\a");
}

void PosixTerminal::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(output_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      pollfd writable{output_, POLLOUT, 0};
      ::poll(&writable, 1, -1);
    } else {
      end_process(SIGHUP);
    }
  }
}

}  // namespace tresk
