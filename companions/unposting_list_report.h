// UNDORPT: prints the user's unposting list, then deletes it.
#pragma once

#include "forms/batch_program.h"

namespace tresk {

class UnpostingListReport final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

}  // namespace tresk
