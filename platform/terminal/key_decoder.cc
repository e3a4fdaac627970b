#include "platform/terminal/key_decoder.h"

#include <optional>
#include <utility>
#include <vector>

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

// Alt with a digit is a function key, as desktops take F1 and F10 for themselves; Alt with a
// letter is that letter with Alt.
std::optional<KeyEvent> alt_key(int character) {
  if (character <= 0 || character > 0x7E) return std::nullopt;
  const auto c = static_cast<char>(character);
  if (const auto at = kDigits.find(c); at != std::string_view::npos) {
    return key::function(static_cast<int>(at) + 1);
  }
  if (const auto at = kShiftedDigits.find(c); at != std::string_view::npos) {
    return key::function(static_cast<int>(at) + 1, true);
  }
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return key::alt(c);
  return std::nullopt;
}

// The cursor keys by their final byte, the same after ESC [ and ESC O. rxvt sends the
// lower-case ones for Shift-arrows after ESC [ and for Ctrl-arrows after ESC O.
std::optional<KeyEvent> cursor_key(char final_byte) {
  switch (final_byte) {
    case 'A':
    case 'a':
      return key::of(Key::Up);
    case 'B':
    case 'b':
      return key::of(Key::Down);
    case 'C':
    case 'c':
      return key::of(Key::Right);
    case 'D':
    case 'd':
      return key::of(Key::Left);
    case 'H':
      return key::of(Key::Home);
    case 'F':
      return key::of(Key::End);
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyDecoder::KeyDecoder(std::string_view term) {
  // Under screen or tmux the TERM may name the outer terminal too (screen.linux).
  for (const std::string_view prefix : {"screen.", "tmux."}) {
    if (term.starts_with(prefix)) term.remove_prefix(prefix.size());
  }
  if (term.starts_with("linux")) {
    layout_ = Layout::kConsole;
  } else if (term.starts_with("rxvt")) {
    layout_ = Layout::kShiftAddsTen;
  } else {
    layout_ = Layout::kFunctionKeysFirst;
  }
}

void KeyDecoder::feed(std::string_view bytes) {
  held_.append(bytes);
  decode(false);
}

std::optional<KeyEvent> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const KeyEvent key = keys_.front();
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
      emit(key::kEnter);
      break;
    case '\n':
      if (!after_return) emit(key::kEnter);
      break;
    case '\t':
      emit(key::kTab);
      break;
    case 0x7F:
    case 0x08:
      emit(key::kBackspace);
      break;
    case 0x00:
      // Ctrl-Space, or the NUL some links send after CR; as a key it would read as an
      // extended-key prefix.
      break;
    default:
      emit(key::character(static_cast<char>(byte)));
  }
  return 1;
}

std::size_t KeyDecoder::escape(std::string_view in, bool final) {
  if (in.size() == 1) {
    if (!final) return 0;
    emit(key::kEsc);
    return 1;
  }
  const auto second = static_cast<unsigned char>(in[1]);
  if (second == '[') return control_sequence(in, final);
  if (second == 'O') return single_shift(in, final);
  if (second == kEscape) {
    // ESC ESC [ ... is Alt with a key that sends a sequence (rxvt): the key without the Alt.
    if (in.size() == 2 && !final) return 0;
    if (in.size() > 2 && (in[2] == '[' || in[2] == 'O')) return 1;
  } else if (const std::optional<KeyEvent> alt = alt_key(second)) {
    // Esc and then a letter or digit typed hard after it reads the same; the two keys would
    // come apart only by the time between them, which the escape wait already spends.
    emit(*alt);
    return 2;
  }
  // Alt with any other key, or Esc and then such a key typed quickly: the Esc key, and the next
  // byte read on its own.
  emit(key::kEsc);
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
    if (c >= 'A' && c <= 'E') emit(key::function(c - 'A' + 1));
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
  if (glyph >= 0x80) emit(key::character(static_cast<char>(glyph)));
  return length;
}

void KeyDecoder::control_sequence_key(std::string_view parameters, char final_byte) {
  const auto numbers = parameters_of(parameters);
  if (!numbers) return;
  const int first = (*numbers)[0];
  const int modifier = numbers->size() > 1 ? (*numbers)[1] : 1;
  if (const auto cursor = cursor_key(final_byte)) return emit(*cursor);
  switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return emit(key::function(final_byte - 'P' + 1, has_shift(modifier)));
    case 'Z':
      return emit(key::kShiftTab);
    case 'u':  // a character with its modifiers: ESC [ code ; modifier u
      return modified_character(first, modifier);
    case '~':
      if (first == 27 && numbers->size() > 2) {  // xterm's ESC [ 27 ; modifier ; code ~
        return modified_character((*numbers)[2], modifier);
      }
      return tilde_key(first, has_shift(modifier));
    case '$':  // rxvt: Shift, Ctrl, Ctrl-Shift (rxvt's Shift-F11 is ESC [ 23 $)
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
    return emit(key::function(final_byte - 'P' + 1, has_shift(modifier)));
  }
  // The keypad in application mode.
  constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final_byte >= 'j' && final_byte <= 'y') {
    return emit(key::character(kKeypad[static_cast<std::size_t>(final_byte - 'j')]));
  }
  if (const auto cursor = cursor_key(final_byte)) return emit(*cursor);
  switch (final_byte) {
    case 'M':
      return emit(key::kEnter);
    case 'X':
      return emit(key::character('='));
    default:
      return;
  }
}

void KeyDecoder::tilde_key(int code, bool shift) {
  switch (code) {
    case 1:
    case 7:
      return emit(key::of(Key::Home));
    case 4:
    case 8:
      return emit(key::of(Key::End));
    case 2:
      return emit(key::of(Key::Insert));
    case 3:
      return emit(key::of(Key::Delete));
    case 5:
      return emit(key::of(Key::PageUp));
    case 6:
      return emit(key::of(Key::PageDown));
    default:
      break;
  }
  if (code >= 11 && code <= 15) return emit(key::function(code - 10, shift));
  if (code >= 17 && code <= 21) return emit(key::function(code - 11, shift));
  // The codes after F10 skip 22, 27 and 30.
  constexpr int kAfterTen[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (int n = 0; n < 10; ++n) {
    if (kAfterTen[n] != code) continue;
    switch (layout_) {
      case Layout::kShiftAddsTen:
        return emit(key::function(n + 1, true));
      case Layout::kFunctionKeysFirst:
        // F11 and F12, then what PuTTY sends for Shift-F3 to Shift-F10.
        return emit(n < 2 ? key::function(n + 11, shift) : key::function(n + 1, true));
      case Layout::kConsole:
        return emit(n < 2 ? key::function(n + 11, shift) : key::function(n - 1, true));
    }
  }
}

void KeyDecoder::modified_character(int character, int modifier) {
  if (has_alt(modifier)) {
    if (const std::optional<KeyEvent> alt = alt_key(character)) {
      KeyEvent event = *alt;
      if (event.key == Key::Character && has_shift(modifier) && character >= 'a' &&
          character <= 'z') {
        event.character = static_cast<char>(character - 'a' + 'A');
      }
      return emit(event);
    }
  }
  switch (character) {
    case 9:
      return emit(has_shift(modifier) ? key::kShiftTab : key::kTab);
    case 13:
      return emit(key::kEnter);
    case 27:
      return emit(key::kEsc);
    case 8:
    case 127:
      return emit(key::kBackspace);
    default:
      break;
  }
  if (character >= 'a' && character <= 'z') {
    if (has_ctrl(modifier)) return emit(key::character(static_cast<char>(character - 'a' + 1)));
    if (has_shift(modifier)) character -= 'a' - 'A';
  }
  if (character >= 0x20 && character < 0x7F) {
    return emit(key::character(static_cast<char>(character)));
  }
  const std::uint8_t glyph =
      character > 0x7F ? unicode_to_cp437(static_cast<char32_t>(character)) : 0;
  if (glyph >= 0x80) emit(key::character(static_cast<char>(glyph)));
}

}  // namespace tresk
