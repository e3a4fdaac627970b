/*
 * Hands out the next serial by raising the counter in the control record, and starts over from a
 * fresh read when the update reports a change by another station.
 */
#include "programs/jeentry/journal_number.h"

#include <cstdlib>

#include "core/start_up.h"

namespace tresk {

std::string next_journal_number(FileBlock<ControlRecord>& control) {
  std::string handed_out;
  int status = FileStatus::ChangedByOtherStation;
  while (status == FileStatus::ChangedByOtherStation) {
    if (control.get_first() != FileStatus::Success) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {"GLCTL", static_cast<int>(FileOperation::GetFirst), control.status(), 0,
                          "The control record could not be read for the next serial number."});
    }
    // Worked out anew on each pass, since the counter may have moved. A counter of 41 hands out 42
    // and stores 42.
    long number = std::atol(control.record.last_entry_number.str().c_str()) + 1;
    handed_out = number_text(static_cast<double>(number));
    // Comes after handed_out is set, so 999999 is still given out while the counter goes back to
    // 1.
    if (number >= 999999) number = 1;
    control.record.last_entry_number.set_right(number_text(static_cast<double>(number)));
    status = control.update();
    if (status != FileStatus::Success && status != FileStatus::ChangedByOtherStation) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {"GLCTL", static_cast<int>(FileOperation::Update), status, 0,
                          "The serial number counter could not be written."});
    }
  }
  while (handed_out.size() < 6) handed_out.insert(0, "0");
  return handed_out;
}

}  // namespace tresk
