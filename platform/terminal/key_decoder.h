// Turns the bytes a terminal sends for keys into key codes (see key_codes.h).
//
// It does no I/O: bytes are fed in as they arrive and whole keys are taken out. Bytes that may
// still be the start of something longer (a lone Esc, half an escape sequence, part of a UTF-8
// character) are held until more come or the caller says that none came in time.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tresk {

class KeyDecoder {
 public:
  // `term` is the TERM value; it settles the sequences that terminals disagree on.
  explicit KeyDecoder(std::string_view term);

  void feed(std::string_view bytes);
  // The next whole key, if one has come.
  std::optional<std::string> next();
  // Whether held bytes wait for the rest of a sequence; if so, the caller waits a short while
  // for more and then calls `timed_out`.
  bool waiting() const { return !held_.empty() || skipping_; }
  // No further byte came in time: a held Esc is the Esc key; a partial sequence is dropped.
  void timed_out();

 private:
  // Where Shift-F1 to Shift-F10 fall among the ESC [ n ~ codes.
  enum class Layout {
    kShiftAddsTen,  // Shift-Fn is F(n+10): 23~ is Shift-F1, ..., 34~ is Shift-F10
    kConsole,       // Shift-F1 to Shift-F8 are F13 to F20: 25~ is Shift-F1, ..., 34~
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
  void emit(std::string key) { keys_.push_back(std::move(key)); }

  Layout layout_;
  std::string held_;
  std::deque<std::string> keys_;
  bool after_return_ = false;  // the last byte was CR, so an LF right after it is the same Enter
  bool skipping_ = false;      // inside an overlong sequence, dropping it up to its final byte
};

}  // namespace tresk
