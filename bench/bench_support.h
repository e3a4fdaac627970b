// What the ledger's benchmarks share: the heap's peak (every C++ allocation of the process is
// counted), wall-clock seconds, and a real terminal whose output is read and dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include "platform/terminal/posix_terminal.h"

namespace tresk::bench {

constexpr double kMiB = 1024.0 * 1024.0;

using Steady = std::chrono::steady_clock;
double seconds_since(Steady::time_point start);

// The most the heap grew above where it stood when the window opened. Windows do not nest.
class HeapWindow {
 public:
  HeapWindow();
  double peak_mib() const;
  std::size_t peak_bytes() const;

 private:
  std::size_t base_;
};

// A pseudo-terminal of 80 x 25 whose screen output is read and dropped by a thread.
class DiscardedTerminal {
 public:
  DiscardedTerminal();
  ~DiscardedTerminal();
  DiscardedTerminal(const DiscardedTerminal&) = delete;
  DiscardedTerminal& operator=(const DiscardedTerminal&) = delete;
  PosixTerminal& terminal() { return *terminal_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::unique_ptr<PosixTerminal> terminal_;
};

}  // namespace tresk::bench
