/*
 * Sorts a write's file status into what a caller can act on and raises everything else as an
 * error.
 */
#include "core/record_writes.h"

namespace tresk {

WriteOutcome outcome_of_write(int status, const std::string& file, FileOperation operation) {
  switch (status) {
    case FileStatus::Success:
      return WriteOutcome::Stored;
    case FileStatus::ChangedByOtherStation:
      return WriteOutcome::Changed;
    // A caller need not know which of the two statuses reported the missing record.
    case FileStatus::NotFound:
    case FileStatus::NoCurrentRecord:
      return WriteOutcome::Gone;
    case FileStatus::Duplicate:
      return WriteOutcome::Duplicate;
    default:
      raise_file_failure(file, operation, status, "A record of " + file + " could not be written.");
  }
}

}  // namespace tresk
