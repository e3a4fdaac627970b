// Companions of other-module posting: the posting list of the temporary journal, and Production
// Billing's mid-month accrual run, which this ledger has nothing to accrue for.
#pragma once

#include "forms/batch_program.h"

namespace tresk {

// XMODRPT: lists the temporary journal and the payroll transfer files that were not imported,
// then empties its files.
class OtherModulePostingList final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// HALFMNTH: has nothing to accrue, and returns as finished.
class MidMonthAccruals final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

}  // namespace tresk
