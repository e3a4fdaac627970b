#include "platform/terminal/key_decoder.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/screen.h"

namespace tresk {
namespace {

constexpr char kEscape = '\x1b';
// A sequence body longer than this is garbage; the rest of it is skipped up to its final byte.
constexpr std::size_t kLongestBody = 32;

constexpr std::string_view kDigits = "1234567890";
// The digits with Shift on a US keyboard, so Alt-Shift-1 arrives as ESC !.
constexpr std::string_view kShiftedDigits = "!@#$%^&*()";

bool is_body_byte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool is_final_byte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// The numbers of a parameter string such as "1;2", empty fields as 0; nothing when it holds
// anything else (the private markers of reports that are not keys). Sub-parameters after ':'
// are ignored.
std::optional<std::vector<int>> parameters_of(std::string_view text) {
  std::vector<int> numbers(1, 0);
  bool in_sub_parameter = false;
  for (const char c : text) {
    if (c == ';') {
      numbers.push_back(0);
      in_sub_parameter = false;
    } else if (c == ':') {
      in_sub_parameter = true;
    } else if (c >= '0' && c <= '9') {
      if (!in_sub_parameter && numbers.back() < 100000)
        numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return numbers;
}

// xterm's modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
bool has_shift(int modifier) {
  return modifier >= 2 && ((modifier - 1) & 1) != 0;
}
bool has_alt(int modifier) {
  return modifier >= 2 && ((modifier - 1) & (2 | 8)) != 0;
}
bool has_ctrl(int modifier) {
  return modifier >= 2 && ((modifier - 1) & 4) != 0;
}

std::string function_key(int n, bool shift) {
  return shift ? keys::shift_function_key(n) : keys::function_key(n);
}

// Alt with a digit is a function key, as desktops take F1 and F10 for themselves.
std::optional<std::string> alt_function_key(int character) {
  if (character <= 0 || character > 0x7E) return std::nullopt;
  const auto c = static_cast<char>(character);
  if (const auto at = kDigits.find(c); at != std::string_view::npos) {
    return keys::function_key(static_cast<int>(at) + 1);
  }
  if (const auto at = kShiftedDigits.find(c); at != std::string_view::npos) {
    return keys::shift_function_key(static_cast<int>(at) + 1);
  }
  return std::nullopt;
}

}  // namespace

KeyDecoder::KeyDecoder(std::string_view term) {
  // Under screen or tmux the TERM may name the outer terminal too (screen.linux).
  for (const std::string_view prefix : {"screen.", "tmux."}) {
    if (term.starts_with(prefix)) term.remove_prefix(prefix.size());
  }
  layout_ = term.starts_with("linux") ? Layout::kConsole : Layout::kShiftAddsTen;
}

void KeyDecoder::feed(std::string_view bytes) {
  held_.append(bytes);
  decode(false);
}

std::optional<std::string> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::timed_out() {
  skipping_ = false;
  decode(true);
}

void KeyDecoder::decode(bool final) {
  std::size_t at = 0;
  while (at < held_.size()) {
    const std::size_t used = step(std::string_view(held_).substr(at), final);
    if (used == 0) break;
    at += used;
  }
  held_.erase(0, at);
}

std::size_t KeyDecoder::step(std::string_view in, bool final) {
  const auto byte = static_cast<unsigned char>(in[0]);
  const bool after_return = std::exchange(after_return_, false);
  if (skipping_) {
    if (is_body_byte(byte)) return 1;
    skipping_ = false;
    if (is_final_byte(byte)) return 1;
  }
  if (byte == kEscape) return escape(in, final);
  if (byte >= 0x80) return utf8(in, final);
  switch (byte) {
    case '\r':
      after_return_ = true;
      emit(std::string(1, keys::kEnter));
      break;
    case '\n':
      if (!after_return) emit(std::string(1, keys::kEnter));
      break;
    case 0x7F:
    case 0x08:
      emit(std::string(1, keys::kBackspace));
      break;
    case 0x00:
      // Ctrl-Space, or the NUL some links send after CR; as a key it would read as an
      // extended-key prefix.
      break;
    default:
      emit(std::string(1, static_cast<char>(byte)));
  }
  return 1;
}

std::size_t KeyDecoder::escape(std::string_view in, bool final) {
  if (in.size() == 1) {
    if (!final) return 0;
    emit(std::string(1, keys::kEsc));
    return 1;
  }
  const auto second = static_cast<unsigned char>(in[1]);
  if (second == '[') return control_sequence(in, final);
  if (second == 'O') return single_shift(in, final);
  if (second == kEscape) {
    // ESC ESC [ ... is Alt with a key that sends a sequence (rxvt): the key without the Alt.
    if (in.size() == 2 && !final) return 0;
    if (in.size() > 2 && (in[2] == '[' || in[2] == 'O')) return 1;
  } else if (auto key = alt_function_key(second)) {
    emit(std::move(*key));
    return 2;
  }
  // Alt with any other key, or Esc and then a key typed quickly (or carried in the same packet
  // over a slow link): the Esc key, and the next byte read on its own.
  emit(std::string(1, keys::kEsc));
  return 1;
}

std::size_t KeyDecoder::control_sequence(std::string_view in, bool final) {
  // A partial sequence that times out is dropped whole, like one nobody knows.
  if (in.size() == 2) return final ? 2 : 0;
  if (in[2] == '[') {
    // The console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (in.size() == 3) return final ? 3 : 0;
    const auto c = static_cast<unsigned char>(in[3]);
    if (c < 0x20 || c > 0x7E) return 3;
    if (c >= 'A' && c <= 'E') emit(keys::function_key(c - 'A' + 1));
    return 4;
  }
  std::size_t at = 2;
  // rxvt ends its Shift forms with '$' (ESC [ 2 $), which is otherwise an intermediate byte.
  while (at < in.size() && is_body_byte(static_cast<unsigned char>(in[at])) && in[at] != '$') {
    ++at;
  }
  if (at - 2 > kLongestBody) {
    skipping_ = true;
    return at;
  }
  if (at == in.size()) return final ? at : 0;
  const auto c = static_cast<unsigned char>(in[at]);
  if (c == '$' || is_final_byte(c)) {
    control_sequence_key(in.substr(2, at - 2), static_cast<char>(c));
    return at + 1;
  }
  // A control byte or a non-ASCII byte cuts the sequence short: what came is dropped and the
  // byte is read on its own.
  return at;
}

std::size_t KeyDecoder::single_shift(std::string_view in, bool final) {
  if (in.size() == 2) return final ? 2 : 0;
  std::size_t at = 2;
  while (at < in.size() && is_body_byte(static_cast<unsigned char>(in[at]))) ++at;
  if (at - 2 > kLongestBody) {
    skipping_ = true;
    return at;
  }
  if (at == in.size()) return final ? at : 0;
  const auto c = static_cast<unsigned char>(in[at]);
  if (!is_final_byte(c)) return at;
  single_shift_key(in.substr(2, at - 2), static_cast<char>(c));
  return at + 1;
}

std::size_t KeyDecoder::utf8(std::string_view in, bool final) {
  const auto lead = static_cast<unsigned char>(in[0]);
  std::size_t length = 0;
  char32_t character = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07U;
  } else {
    return 1;  // a stray continuation byte or one that never starts a character
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == in.size()) return final ? k : 0;
    const auto next = static_cast<unsigned char>(in[k]);
    if ((next & 0xC0U) != 0x80U) return k;
    character = (character << 6U) | (next & 0x3FU);
  }
  const bool overlong = (length == 3 && character < 0x800) || (length == 4 && character < 0x10000);
  // Only characters above ASCII are typed this way; one that lands on a glyph of a control
  // byte would read as a Ctrl key.
  const std::uint8_t glyph = overlong ? 0 : unicode_to_cp437(character);
  if (glyph >= 0x80) emit(std::string(1, static_cast<char>(glyph)));
  return length;
}

void KeyDecoder::control_sequence_key(std::string_view parameters, char final_byte) {
  const auto numbers = parameters_of(parameters);
  if (!numbers) return;
  const int first = (*numbers)[0];
  const int modifier = numbers->size() > 1 ? (*numbers)[1] : 1;
  switch (final_byte) {
    case 'A':
    case 'a':  // rxvt's Shift-arrows
      return emit(keys::extended(keys::scan::Up));
    case 'B':
    case 'b':
      return emit(keys::extended(keys::scan::Down));
    case 'C':
    case 'c':
      return emit(keys::extended(keys::scan::Right));
    case 'D':
    case 'd':
      return emit(keys::extended(keys::scan::Left));
    case 'H':
      return emit(keys::extended(keys::scan::Home));
    case 'F':
      return emit(keys::extended(keys::scan::End));
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return emit(function_key(final_byte - 'P' + 1, has_shift(modifier)));
    case 'Z':
      return emit(keys::extended(keys::scan::ShiftTab));
    case 'u':  // a character with its modifiers: ESC [ code ; modifier u
      return modified_character(first, modifier);
    case '~':
      if (first == 27 && numbers->size() > 2) {  // xterm's ESC [ 27 ; modifier ; code ~
        return modified_character((*numbers)[2], modifier);
      }
      return tilde_key(first, has_shift(modifier));
    case '$':  // rxvt: Shift, Ctrl, Ctrl-Shift
      return tilde_key(first, true);
    case '^':
      return tilde_key(first, false);
    case '@':
      return tilde_key(first, true);
    default:
      return;  // a sequence with no meaning here is dropped
  }
}

void KeyDecoder::single_shift_key(std::string_view parameters, char final_byte) {
  const auto numbers = parameters_of(parameters);
  if (!numbers) return;
  // Older forms put the modifier alone: ESC O 2 P is Shift-F1.
  const int modifier = numbers->size() > 1 ? (*numbers)[1] : (*numbers)[0];
  if (final_byte >= 'P' && final_byte <= 'S') {
    return emit(function_key(final_byte - 'P' + 1, has_shift(modifier)));
  }
  // The keypad in application mode.
  constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final_byte >= 'j' && final_byte <= 'y') {
    return emit(std::string(1, kKeypad[static_cast<std::size_t>(final_byte - 'j')]));
  }
  switch (final_byte) {
    case 'A':
    case 'a':  // rxvt's Ctrl-arrows
      return emit(keys::extended(keys::scan::Up));
    case 'B':
    case 'b':
      return emit(keys::extended(keys::scan::Down));
    case 'C':
    case 'c':
      return emit(keys::extended(keys::scan::Right));
    case 'D':
    case 'd':
      return emit(keys::extended(keys::scan::Left));
    case 'H':
      return emit(keys::extended(keys::scan::Home));
    case 'F':
      return emit(keys::extended(keys::scan::End));
    case 'M':
      return emit(std::string(1, keys::kEnter));
    case 'X':
      return emit("=");
    default:
      return;
  }
}

void KeyDecoder::tilde_key(int code, bool shift) {
  using namespace keys::scan;
  switch (code) {
    case 1:
    case 7:
      return emit(keys::extended(Home));
    case 4:
    case 8:
      return emit(keys::extended(End));
    case 2:
      return emit(keys::extended(Insert));
    case 3:
      return emit(keys::extended(Delete));
    case 5:
      return emit(keys::extended(PageUp));
    case 6:
      return emit(keys::extended(PageDown));
    default:
      break;
  }
  if (code >= 11 && code <= 15) return emit(function_key(code - 10, shift));
  if (code >= 17 && code <= 21) return emit(function_key(code - 11, shift));
  // The codes after F10 skip 22, 27 and 30.
  constexpr int kAfterTen[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (int n = 0; n < 10; ++n) {
    if (kAfterTen[n] != code) continue;
    // On the console F11 and F12 come first and mean nothing here.
    const int shifted = layout_ == Layout::kConsole ? n - 1 : n + 1;
    if (shifted >= 1) emit(keys::shift_function_key(shifted));
    return;
  }
}

void KeyDecoder::modified_character(int character, int modifier) {
  if (has_alt(modifier)) {
    if (auto key = alt_function_key(character)) return emit(std::move(*key));
  }
  switch (character) {
    case 9:
      return emit(has_shift(modifier) ? keys::extended(keys::scan::ShiftTab)
                                      : std::string(1, keys::kTab));
    case 13:
      return emit(std::string(1, keys::kEnter));
    case 27:
      return emit(std::string(1, keys::kEsc));
    case 8:
    case 127:
      return emit(std::string(1, keys::kBackspace));
    default:
      break;
  }
  if (character >= 'a' && character <= 'z') {
    if (has_ctrl(modifier)) return emit(std::string(1, static_cast<char>(character - 'a' + 1)));
    if (has_shift(modifier)) character -= 'a' - 'A';
  }
  if (character >= 0x20 && character < 0x7F)
    return emit(std::string(1, static_cast<char>(character)));
  const std::uint8_t glyph =
      character > 0x7F ? unicode_to_cp437(static_cast<char32_t>(character)) : 0;
  if (glyph >= 0x80) emit(std::string(1, static_cast<char>(glyph)));
}

}  // namespace tresk
