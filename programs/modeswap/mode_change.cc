/*
 * Ends set-up without a screen: run() reads the control record, changes it inside one transaction
 * and, after the commit, puts the new level and mode into the chain parameters. A missing record
 * or a failed write raises a ProgramError before the commit, so the chain parameters then keep
 * their old level.
 */
#include "programs/modeswap/mode_change.h"

#include "core/record_writes.h"

namespace tresk {
namespace {

constexpr const char* kOperatingLevel = "99";

}  // namespace

ModeChange::ModeChange(ProgramContext& context)
    : BatchProgram(context), control_(ledger_control_file(layer)) {}

void ModeChange::run() {
  common.current_program = "MODESWAP";
  common.next_program = common.return_program;
  common.form_title = "CHANGE MODES";
  control_.open();
  Transaction transaction(layer);
  bool read = false;
  const int result = apply_to_current(
      control_, [this] { return control_.get_first(); },
      [&read](ControlRecord& c) {
        // The change runs only on a record that was read, so this flag tells the failures apart
        // below: still false means the read failed, true means the write did.
        read = true;
        // A ledger already in operating mode keeps its open periods: they hold posted months.
        if (c.setup_level.str() != kOperatingLevel) c.first_open_period = c.last_open_period;
        c.setup_level.set(kOperatingLevel);
      });
  if (result != FileStatus::Success) {
    throw ProgramError(
        ErrorNumber::FileStepFailed,
        {control_.name(), static_cast<int>(read ? FileOperation::Update : FileOperation::GetFirst),
         result, 0,
         read ? "The control record was not written."
              : "The ledger has no control record: set-up cannot be finished."});
  }
  transaction.commit();
  common.chain_parameters.set_setup_level(kOperatingLevel);
  common.chain_parameters.set_mode_letter('I');
  control_.close();
}

void ModeChange::recover_from_error(int error_pass) {
  control_.close();
  BatchProgram::recover_from_error(error_pass);
}

}  // namespace tresk
