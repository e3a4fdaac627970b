// MODESWAP: the last step of set-up. The ledger leaves set-up mode for operating mode: the
// set-up level becomes 99 and the open periods shrink to the last one. No screen, no questions.
#pragma once

#include "core/file_blocks.h"
#include "forms/batch_program.h"

namespace tresk {

class ModeChange final : public BatchProgram {
 public:
  explicit ModeChange(ProgramContext& context);

 protected:
  void run() override;
  // Closes the control file; the base then chains to the return program.
  void recover_from_error(int error_pass) override;

 private:
  FileBlock<ControlRecord> control_;
};

}  // namespace tresk
