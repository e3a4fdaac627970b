// JECOMMIT: posts the work area's journal entries, and opens the months up to the period posted
// through. From the menu it asks through which period; as a step of the period close it takes
// the close-through period and asks nothing.
#pragma once

#include "forms/batch_program.h"

namespace tresk {

class JournalPosting final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;

 private:
  void show_refusal(const std::string& message);
};

}  // namespace tresk
