/*
 * Turns a key script into a queue of steps and plays them to a program as key events. type()
 * translates each name at once into the bytes the current terminal sends; read_key() takes steps
 * off the queue when the program really waits and passes their bytes through the KeyDecoder, which
 * is set up for the same terminal. Time is the script's own: it moves with keys read, pauses and
 * looks at the clock, not with the real clock.
 */
#include "tests/support/scripted_terminal.h"

#include <map>
#include <string_view>

#include "platform/terminal/screen.h"

namespace tresk::testing {
namespace {

// Terminals grouped by what they send for function keys, Home and End; the other named keys are
// the same for all of them.
enum class Family { Xterm, ScreenOrTmux, Rxvt, Console };

// Under screen or tmux, TERM may name the outer terminal after a dot: screen.xterm is
// ScreenOrTmux, but screen.linux is Console and tmux.rxvt is Rxvt. A name that matches nothing
// counts as Xterm.
Family family_of(std::string_view term) {
  for (const std::string_view prefix : {"screen.", "tmux."}) {
    if (term.starts_with(prefix)) {
      term.remove_prefix(prefix.size());
      if (!term.starts_with("linux") && !term.starts_with("rxvt")) return Family::ScreenOrTmux;
    }
  }
  if (term.starts_with("linux")) return Family::Console;
  if (term.starts_with("rxvt")) return Family::Rxvt;
  if (term.starts_with("screen") || term.starts_with("tmux")) return Family::ScreenOrTmux;
  return Family::Xterm;
}

const std::string kCsi = "\x1b[";

// ESC [ n ~ for F5 to F12 (the numbers skip 16 and 22).
std::string tilde_function_key(int n) {
  constexpr int kCodes[] = {15, 17, 18, 19, 20, 21, 23, 24};
  return std::to_string(kCodes[n - 5]);
}

std::string function_key_bytes(Family family, int n) {
  // The console's own form reaches to F5, the others' short forms only to F4, so F5 is ESC [ [ E
  // here and ESC [ 15 ~ elsewhere.
  if (family == Family::Console && n <= 5) return kCsi + "[" + static_cast<char>('A' + n - 1);
  if (family == Family::Rxvt && n <= 4) return kCsi + std::to_string(10 + n) + "~";
  if (n <= 4) return std::string("\x1bO") + static_cast<char>('P' + n - 1);
  return kCsi + tilde_function_key(n) + "~";
}

std::string shift_function_key_bytes(Family family, int n, const std::string& term) {
  // The console and rxvt send Shift-Fn as a function key beyond F12; the console has no
  // Shift-F9 or Shift-F10.
  constexpr int kAfterTen[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  // The table starts at F11, so Shift-F1 on rxvt sends 23, the same bytes as F11. The console
  // starts two places later, at F13: Shift-F1 sends 25 and Shift-F8 the last entry, 34.
  if (family == Family::Rxvt) return kCsi + std::to_string(kAfterTen[n - 1]) + "~";
  if (family == Family::Console) {
    if (n > 8) throw std::invalid_argument(term + " sends nothing for Shift-F" + std::to_string(n));
    return kCsi + std::to_string(kAfterTen[n + 1]) + "~";
  }
  if (n <= 4) return kCsi + "1;2" + static_cast<char>('P' + n - 1);
  return kCsi + tilde_function_key(n) + ";2~";
}

// A character of the script: ASCII as it stands, UTF-8 as it stands, and a lone byte above
// ASCII as the code page 437 character it is on screen.
std::size_t script_character(const std::string& script, std::size_t at, std::string& bytes) {
  // Appends one character to `bytes` and returns how many script bytes it used. A byte that cannot
  // begin a UTF-8 character, or whose continuation bytes are missing or cut off by the end of the
  // script, counts as code page 437: a lone 0x81 becomes the two UTF-8 bytes of ü, and one script
  // byte is used.
  const auto lead = static_cast<unsigned char>(script[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  bool utf8 = lead < 0x80 || length > 1;
  for (std::size_t k = 1; utf8 && k < length; ++k) {
    utf8 = at + k < script.size() && (static_cast<unsigned char>(script[at + k]) & 0xC0U) == 0x80U;
  }
  if (!utf8) {
    bytes += utf8_of(cp437_to_unicode(lead));
    return 1;
  }
  bytes += script.substr(at, length);
  return length;
}

}  // namespace

// The decoder is built from the member, since the parameter has been moved from; term_ has to stay
// declared before decoder_.
ScriptedTerminal::ScriptedTerminal(std::string term) : term_(std::move(term)), decoder_(term_) {}

// Steps already queued keep the old terminal's bytes, but it is the new decoder that will read
// them.
void ScriptedTerminal::set_term(const std::string& term) {
  term_ = term;
  decoder_ = KeyDecoder(term_);
}

std::string ScriptedTerminal::bytes_of(const std::string& name) const {
  const Family family = family_of(term_);
  const bool screen = family == Family::ScreenOrTmux || family == Family::Console;
  static const std::map<std::string, std::string> kSame = {
      {"Enter", "\r"},     {"Esc", "\x1b"},     {"Tab", "\t"},       {"BS", "\x7f"},
      {"S-Tab", "\x1b[Z"}, {"Up", "\x1b[A"},    {"Down", "\x1b[B"},  {"Right", "\x1b[C"},
      {"Left", "\x1b[D"},  {"PgUp", "\x1b[5~"}, {"PgDn", "\x1b[6~"}, {"Ins", "\x1b[2~"},
      {"Del", "\x1b[3~"},
  };
  if (auto found = kSame.find(name); found != kSame.end()) return found->second;
  if (name == "Home") return family == Family::Rxvt ? "\x1b[7~" : screen ? "\x1b[1~" : "\x1b[H";
  if (name == "End") return family == Family::Rxvt ? "\x1b[8~" : screen ? "\x1b[4~" : "\x1b[F";
  if (name.starts_with("A-") && name.size() > 2) {
    std::string bytes = "\x1b";
    script_character(name, 2, bytes);
    return bytes;
  }
  // Takes the whole rest of the name as a number from 1 to `last`. Text, trailing characters and a
  // number too large for an int all end as an unknown key, as <F13> does.
  const auto number = [&](std::size_t from, int last) {
    std::size_t used = 0;
    int n = 0;
    try {
      n = std::stoi(name.substr(from), &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || from + used != name.size() || n < 1 || n > last) {
      throw std::invalid_argument("unknown key <" + name + ">");
    }
    return n;
  };
  if (name.starts_with("S-F")) return shift_function_key_bytes(family, number(3, 10), term_);
  if (name.starts_with("F")) return function_key_bytes(family, number(1, 12));
  throw std::invalid_argument("unknown key <" + name + ">");
}

void ScriptedTerminal::type(const std::string& script) {
  bool ahead = false;
  for (std::size_t i = 0; i < script.size();) {
    std::string bytes;
    if (script[i] == '<') {
      const std::size_t end = script.find('>', i);
      // A < with no > after it, or with one directly after it, is typed as a plain character.
      if (end != std::string::npos && end > i + 1) {
        const std::string name = script.substr(i + 1, end - i - 1);
        i = end + 1;
        if (name == "Ahead" || name == "/Ahead") {
          // The two sides are equal when a run is opened inside another or closed without being
          // open.
          if (ahead == (name == "Ahead")) throw std::invalid_argument("unbalanced <" + name + ">");
          ahead = name == "Ahead";
          // Keys up to </Ahead> are appended to this step through script_.back(). A pause or an
          // action would push a step of its own behind it, which is why both are refused inside a
          // run.
          if (ahead) script_.push_back({Step::Kind::Bytes, ""});
          continue;
        }
        if (name == "Idle" || name.starts_with("Run:")) {
          if (ahead) throw std::invalid_argument("<" + name + "> inside <Ahead>");
          script_.push_back(name == "Idle" ? Step{Step::Kind::Idle, ""}
                                           : Step{Step::Kind::Run, name.substr(4)});
          continue;
        }
        bytes = bytes_of(name);
      }
    }
    // Still empty means no key name was read; a name has already moved i past its >.
    if (bytes.empty()) i += script_character(script, i, bytes);
    if (ahead) {
      script_.back().text += bytes;
    } else {
      script_.push_back({Step::Kind::Bytes, bytes});
    }
  }
  if (ahead) throw std::invalid_argument("<Ahead> without </Ahead>");
}

std::optional<KeyEvent> ScriptedTerminal::read_key(
    std::optional<std::chrono::milliseconds> timeout) {
  while (decoded_.empty()) {
    // Only keys typed ahead are waiting; the next one is typed when the program waits.
    if (timeout && timeout->count() == 0) return std::nullopt;
    if (script_.empty()) throw KeysExhausted{};
    const Step step = script_.front();
    script_.pop_front();
    if (step.kind == Step::Kind::Run) {
      // The loop goes on to the next step afterwards, so the caller sees no sign of the action. A
      // name without a registered action is passed over.
      auto action = actions_.find(step.text);
      if (action != actions_.end()) action->second();
      continue;
    }
    if (step.kind == Step::Kind::Idle) {
      // The pause ends the wait without a key whatever the timeout was, even for a caller that set
      // none.
      now_ += std::chrono::seconds(8);
      return std::nullopt;
    }
    // What was typed arrived at once, and nothing follows it in time.
    decoder_.feed(step.text);
    // The byte of a lone <Esc> could also begin a longer sequence. Settling it here makes it a key
    // of its own instead of letting it join the next step's bytes.
    if (decoder_.waiting()) decoder_.timed_out();
    while (std::optional<KeyEvent> key = decoder_.next()) decoded_.push_back(*key);
  }
  const KeyEvent key = decoded_.front();
  decoded_.pop_front();
  // Keys typed ahead cost this tenth of a second too, one by one as they are read.
  now_ += std::chrono::milliseconds(100);
  return key;
}

}  // namespace tresk::testing
