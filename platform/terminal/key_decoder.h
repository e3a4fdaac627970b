// Turns the bytes a terminal sends for keys into key events (see key_event.h).
//
// It does no I/O: bytes are fed in as they arrive and whole keys are taken out. Bytes that may
// still be the start of something longer (a lone Esc, half an escape sequence, part of a UTF-8
// character) are held until more come or the caller says that none came in time.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/key_event.h"

namespace tresk {

class KeyDecoder {
 public:
  // `term` is the TERM value; it settles the sequences that terminals disagree on.
  explicit KeyDecoder(std::string_view term);

  void feed(std::string_view bytes);
  // The next whole key, if one has come.
  std::optional<KeyEvent> next();
  // Whether held bytes wait for the rest of a sequence; if so, the caller waits a short while
  // for more and then calls `timed_out`.
  bool waiting() const { return !held_.empty() || skipping_; }
  // No further byte came in time: a held Esc is the Esc key; a partial sequence is dropped.
  void timed_out();

 private:
  // What the ESC [ n ~ codes after F10 (23~ to 34~) are.
  enum class Layout {
    // xterm and its kin (tmux, screen, Konsole, PuTTY): 23~ and 24~ are F11 and F12, as these
    // send Shift-F1 as ESC [ 1 ; 2 P; 25~ to 34~ are what PuTTY sends for Shift-F3 to
    // Shift-F10 (PuTTY also sends Shift-F1 and Shift-F2 as F11 and F12).
    kFunctionKeysFirst,
    // rxvt: Shift-Fn is F(n+10), so 23~ is Shift-F1 and F11 alike, ..., 34~ is Shift-F10.
    kShiftAddsTen,
    // The Linux console: 23~ and 24~ are F11 and F12, Shift-F1 to Shift-F8 are 25~ to 34~.
    kConsole,
  };

  void decode(bool final);
  // Decodes the unit at the start of `in`; returns the bytes it used, 0 when it needs more.
  std::size_t step(std::string_view in, bool final);
  std::size_t escape(std::string_view in, bool final);
  std::size_t control_sequence(std::string_view in, bool final);
  std::size_t single_shift(std::string_view in, bool final);
  std::size_t utf8(std::string_view in, bool final);

  void control_sequence_key(std::string_view parameters, char final_byte);
  void single_shift_key(std::string_view parameters, char final_byte);
  void tilde_key(int code, bool shift);
  void modified_character(int character, int modifier);
  void emit(KeyEvent key) { keys_.push_back(key); }

  Layout layout_;
  std::string held_;
  std::deque<KeyEvent> keys_;
  bool after_return_ = false;  // the last byte was CR, so an LF right after it is the same Enter
  bool skipping_ = false;      // inside an overlong sequence, dropping it up to its final byte
};

}  // namespace tresk
