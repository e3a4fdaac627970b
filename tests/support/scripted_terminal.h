// A terminal whose keys come from a script, for running programs in-process.
//
// A script is text: plain characters, and names in angle brackets: <Enter> <Esc> <Tab> <S-Tab>
// <BS> <Up> <Down> <Left> <Right> <Home> <End> <PgUp> <PgDn> <Ins> <Del> <F1>..<F12>
// <S-F1>..<S-F10>, <A-x> for Alt with the key x. Each key reaches the program as the bytes that
// the terminal named by TERM sends for it (xterm unless set_term says otherwise), through the
// real key decoder; so a key that terminal cannot send cannot be typed either.
//
// Keys are typed one at a time, each when the program waits for one: a look at the keyboard
// without waiting finds none. Keys between <Ahead> and </Ahead> are typed all at once, when the
// program first waits, as a user types ahead of a program that is busy: the program then finds
// the rest of them waiting, also while it works. Inside it, Esc and a letter are one Alt key, as
// they are from a terminal when they come together.
//
// <Idle> lets eight seconds pass without a key; <Run:name> runs the action registered under
// that name (another station's work, say) and goes on.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"

namespace tresk::testing {

// Thrown when a program waits for a key and the script has none left.
struct KeysExhausted {};

class ScriptedTerminal final : public Terminal {
 public:
  explicit ScriptedTerminal(std::string term = "xterm");

  // The terminal whose bytes the keys typed from now on are; keys already typed stay.
  void set_term(const std::string& term);
  void type(const std::string& script);
  void on(const std::string& name, std::function<void()> action) {
    actions_[name] = std::move(action);
  }
  bool keys_left() const { return !script_.empty() || !decoded_.empty(); }

  // Called with every screen the program sends, also those sent while it works.
  void on_present(std::function<void(const Screen&)> watch) { watch_ = std::move(watch); }

  void present(const Screen& screen) override {
    shown_ = screen;
    if (watch_) watch_(screen);
  }
  std::optional<KeyEvent> read_key(std::optional<std::chrono::milliseconds> timeout) override;
  void beep() override { ++beeps_; }
  // Each look at the clock finds this much time gone, as on a machine busy with long work.
  void pass_time_at_each_look(std::chrono::milliseconds step) { step_ = step; }
  std::chrono::steady_clock::time_point now() override { return now_ += step_; }

  const Screen& shown() const { return shown_; }
  int beeps() const { return beeps_; }

 private:
  // What the user does next: typed bytes (one key, or a run of keys typed ahead), a pause, or
  // another station's work.
  struct Step {
    enum class Kind { Bytes, Idle, Run } kind = Kind::Bytes;
    std::string text;  // the bytes, or the action's name
  };
  std::string bytes_of(const std::string& name) const;

  std::string term_;
  KeyDecoder decoder_;
  std::deque<Step> script_;
  std::deque<KeyEvent> decoded_;  // keys that arrived and wait to be read
  std::map<std::string, std::function<void()>> actions_;
  Screen shown_;
  std::function<void(const Screen&)> watch_;
  int beeps_ = 0;
  std::chrono::steady_clock::time_point now_{};
  std::chrono::milliseconds step_{0};
};

}  // namespace tresk::testing
