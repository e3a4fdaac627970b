// The key blocks of the walk through the set-up, the first month and the first close in
// docs/walkthrough.md, by name, for the tests that press them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tresk::testing {

class Walkthrough {
 public:
  // Reads the document's blocks. A line of a block is its keys, then after two spaces or more
  // what they are for.
  Walkthrough();

  // The keys of the block; raises an error when the document has no such block.
  const std::string& keys(const std::string& name);

  // The blocks that no step pressed.
  std::vector<std::string> not_pressed() const;

 private:
  std::map<std::string, std::string> blocks_;
  std::set<std::string> pressed_;
};

}  // namespace tresk::testing
