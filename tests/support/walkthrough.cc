/*
 * Parses the fenced key blocks once, then hands them out by name and tracks which were asked for;
 * an unopened document yields no blocks, so keys() throws for every name.
 */
#include "tests/support/walkthrough.h"

#include <fstream>
#include <stdexcept>

namespace tresk::testing {

Walkthrough::Walkthrough() {
  std::ifstream file(TRESK_WALKTHROUGH);
  std::string* block = nullptr;
  for (std::string line; std::getline(file, line);) {
    if (block == nullptr) {
      // A repeated name appends to its earlier block. Key lines join without newlines: "AB  start"
      // then "C" gives "ABC".
      if (line.rfind("```keys ", 0) == 0) block = &blocks_[line.substr(8)];
    } else if (line.rfind("```", 0) == 0) {
      block = nullptr;
    } else {
      *block += line.substr(0, line.find("  "));
    }
  }
}

const std::string& Walkthrough::keys(const std::string& name) {
  pressed_.insert(name);
  const auto found = blocks_.find(name);
  if (found == blocks_.end()) throw std::runtime_error("no key block " + name);
  return found->second;
}

std::vector<std::string> Walkthrough::not_pressed() const {
  std::vector<std::string> names;
  for (const auto& [name, keys] : blocks_) {
    if (pressed_.count(name) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace tresk::testing
