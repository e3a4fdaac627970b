#include "tests/support/scripted_terminal.h"

#include <map>

#include "platform/terminal/key_codes.h"

namespace tresk::testing {
namespace {

std::string named_key(const std::string& name) {
  static const std::map<std::string, std::string> names = {
      {"Enter", "\r"},
      {"Esc", "\x1b"},
      {"Tab", "\t"},
      {"BS", "\b"},
      {"S-Tab", keys::extended(keys::scan::ShiftTab)},
      {"Up", keys::extended(keys::scan::Up)},
      {"Down", keys::extended(keys::scan::Down)},
      {"Left", keys::extended(keys::scan::Left)},
      {"Right", keys::extended(keys::scan::Right)},
      {"Home", keys::extended(keys::scan::Home)},
      {"End", keys::extended(keys::scan::End)},
      {"PgUp", keys::extended(keys::scan::PageUp)},
      {"PgDn", keys::extended(keys::scan::PageDown)},
      {"Ins", keys::extended(keys::scan::Insert)},
      {"Del", keys::extended(keys::scan::Delete)},
      {"F11", keys::extended(133)},
      {"F12", keys::extended(134)},
      {"Idle", "<Idle>"},
  };
  if (name.rfind("Run:", 0) == 0) return "<" + name + ">";
  auto found = names.find(name);
  if (found != names.end()) return found->second;
  if (name.rfind("S-F", 0) == 0) return keys::shift_function_key(std::stoi(name.substr(3)));
  if (name.rfind("F", 0) == 0) return keys::function_key(std::stoi(name.substr(1)));
  throw std::invalid_argument("unknown key <" + name + ">");
}

}  // namespace

void ScriptedTerminal::type(const std::string& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '<') {
      const std::size_t end = script.find('>', i);
      if (end != std::string::npos && end > i + 1) {
        keys_.push_back(named_key(script.substr(i + 1, end - i - 1)));
        i = end;
        continue;
      }
    }
    keys_.emplace_back(1, script[i]);
  }
}

std::optional<std::string> ScriptedTerminal::read_key(
    std::optional<std::chrono::milliseconds> timeout) {
  // Nothing is ever typed ahead: a look at the keyboard without waiting finds no key.
  if (timeout && timeout->count() == 0) return std::nullopt;
  if (keys_.empty()) throw KeysExhausted{};
  std::string key = keys_.front();
  while (key.rfind("<Run:", 0) == 0) {
    keys_.pop_front();
    auto action = actions_.find(key.substr(5, key.size() - 6));
    if (action != actions_.end()) action->second();
    if (keys_.empty()) throw KeysExhausted{};
    key = keys_.front();
  }
  if (key == "<Idle>") {
    keys_.pop_front();
    now_ += std::chrono::seconds(8);
    return std::nullopt;
  }
  keys_.pop_front();
  now_ += std::chrono::milliseconds(100);
  return key;
}

}  // namespace tresk::testing
