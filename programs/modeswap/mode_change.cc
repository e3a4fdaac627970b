#include "programs/modeswap/mode_change.h"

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
  int result = FileStatus::ChangedByOtherStation;
  while (result == FileStatus::ChangedByOtherStation) {
    Transaction transaction(layer);
    if (control_.get_first() != FileStatus::Success) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {control_.name(), 12, control_.status(), 0,
                          "The ledger has no control record: set-up cannot be finished."});
    }
    ControlRecord& c = control_.record;
    // A ledger already in operating mode keeps its open periods: they hold posted months.
    if (c.setup_level.str() != kOperatingLevel) c.first_open_period = c.last_open_period;
    c.setup_level.set(kOperatingLevel);
    result = control_.update();
    if (result == FileStatus::Success) {
      transaction.commit();
    } else if (result != FileStatus::ChangedByOtherStation) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {control_.name(), 3, result, 0, "The control record was not written."});
    }
  }
  common.chain_parameters.set_setup_level(kOperatingLevel);
  common.chain_parameters.set_mode_letter('I');
  control_.close();
}

void ModeChange::recover_from_error(int error_pass) {
  control_.close();
  BatchProgram::recover_from_error(error_pass);
}

}  // namespace tresk
