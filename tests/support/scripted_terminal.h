// A terminal whose keys come from a script, for running programs in-process. Keys are written
// as text: plain characters, or names in angle brackets: <Enter> <Esc> <Tab> <S-Tab> <BS>
// <Up> <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn> <Ins> <Del> <F1>..<F10> <S-F1>..<S-F10>
// <F11> <F12>, <Idle>, which lets eight seconds pass without a key, and <Run:name>, which runs
// the action registered under that name (another station's work, say) and goes on.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/terminal/terminal.h"

namespace tresk::testing {

// Thrown when a program waits for a key and the script has none left.
struct KeysExhausted {};

class ScriptedTerminal final : public Terminal {
 public:
  void type(const std::string& script);
  void on(const std::string& name, std::function<void()> action) {
    actions_[name] = std::move(action);
  }
  bool keys_left() const { return !keys_.empty(); }

  void present(const Screen& screen) override { shown_ = screen; }
  std::optional<std::string> read_key(std::optional<std::chrono::milliseconds> timeout) override;
  void beep() override { ++beeps_; }
  std::chrono::steady_clock::time_point now() override { return now_; }

  const Screen& shown() const { return shown_; }
  int beeps() const { return beeps_; }

 private:
  std::deque<std::string> keys_;
  std::map<std::string, std::function<void()>> actions_;
  Screen shown_;
  int beeps_ = 0;
  std::chrono::steady_clock::time_point now_{};
};

}  // namespace tresk::testing
