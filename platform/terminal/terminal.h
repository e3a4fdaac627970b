// The terminal the screen is shown on and the keys come from.
//
// Keys come as key events (see key_event.h), decoded from what the terminal sends.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/terminal/key_event.h"
#include "platform/terminal/screen.h"

namespace tresk {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends what changed on the screen since the last call.
  virtual void present(const Screen& screen) = 0;
  // The next key, waiting at most `timeout` (forever without one); empty when none came.
  virtual std::optional<KeyEvent> read_key(std::optional<std::chrono::milliseconds> timeout) = 0;
  // The terminal's bell.
  virtual void beep() = 0;
  // For measuring waits (the idle hint); a test terminal moves it on by itself.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
};

}  // namespace tresk
