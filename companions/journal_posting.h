// JECOMMIT: posts the work area's journal entries, and opens the months up to the period posted
// through. From the menu it asks through which period; as a step of the period close it takes
// the close-through period and asks nothing.
#pragma once

#include <string>
#include <vector>

#include "forms/batch_program.h"

namespace tresk {

class JournalPosting final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;

 private:
  void show_refusal(const std::string& message);
  // Says why the posting's list is missing, and where to see what was posted.
  void tell_list_not_written(const std::vector<std::string>& why);
};

}  // namespace tresk
