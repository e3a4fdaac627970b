// The two ways a write meets a record that another station changed since this one read it
// (status 80), each written once:
//
// - A change computed from the stored record (a counter, a balance, an activity slot) is applied
//   to the record as it is now: apply_to_current reads it again and applies the change again.
// - A value that a user saw on screen is written only if nothing changed since, and never tried
//   again: write_if_unchanged says what became of it, and the caller shows the other station's
//   version.
#pragma once

#include <string>
#include <type_traits>

#include "core/data_layer.h"

namespace tresk {

// What became of a write of what a user saw.
enum class WriteOutcome {
  Stored,
  // Another station changed the record since this one read it; nothing was written.
  Changed,
  // The record is no longer there.
  Gone,
  // Another record holds the unique key.
  Duplicate,
};

// The outcome of a write from its file status. Any other failure raises the program error that
// names the file and the step.
WriteOutcome outcome_of_write(int status, const std::string& file, FileOperation operation);

// Writes (Insert, Update or Delete) the block's record, as the user saw it, over the record this
// station last read of the file: once, whatever the outcome.
template <typename Record>
WriteOutcome write_if_unchanged(FileBlock<Record>& block, FileOperation write) {
  return outcome_of_write(block.call(write), block.name(), write);
}

// What apply_to_current does when the record is not there.
enum class WhenMissing {
  // Returns the status of the read.
  Refuse,
  // Applies the change to the buffer as the read left it (the key set by `read`) and inserts it;
  // should another station insert it meanwhile, the record is read and changed again.
  Insert,
};

namespace detail {
// Runs `attempt` (a read and a write, returning the write's status) until no other station wrote
// between them. The one loop on status 80: a computed change is always applied to what is stored.
template <typename Attempt>
int until_unchanged(Attempt&& attempt) {
  int status = FileStatus::ChangedByOtherStation;
  while (status == FileStatus::ChangedByOtherStation) status = attempt();
  return status;
}
}  // namespace detail

// Applies a change computed from stored values to the record as it is now. `read()` reads the
// record into the block and returns its status; `change(Record&)` changes it, and may return
// false when there is nothing to write. When another station wrote the record between the read
// and the write, it is read and changed again. Returns the status of the failed read, or of the
// write; Success when there was nothing to write.
template <typename Record, typename Read, typename Change>
int apply_to_current(FileBlock<Record>& block, Read&& read, Change&& change,
                     WhenMissing missing = WhenMissing::Refuse) {
  return detail::until_unchanged([&]() -> int {
    const int found = read();
    const bool inserting = found == FileStatus::NotFound && missing == WhenMissing::Insert;
    if (found != FileStatus::Success && !inserting) return found;
    if constexpr (std::is_same_v<std::invoke_result_t<Change&, Record&>, bool>) {
      if (!change(block.record)) return FileStatus::Success;
    } else {
      change(block.record);
    }
    if (!inserting) return block.update();
    const int inserted = block.insert();
    // Another station inserted it meanwhile: read it and change it as it is.
    return inserted == FileStatus::Duplicate ? FileStatus::ChangedByOtherStation : inserted;
  });
}

// Deletes a record read earlier in the transaction. A change by another station meanwhile is read
// again first; a record that is gone already is no error; any other failure raises.
template <typename Record>
void erase_read_record(FileBlock<Record>& block, const Record& record,
                       const std::string& explanation) {
  const int status = detail::until_unchanged([&]() -> int {
    block.record = record;
    if (block.get_equal() != FileStatus::Success) return FileStatus::Success;
    return block.erase();
  });
  if (status != FileStatus::Success) {
    raise_file_failure(block.name(), FileOperation::Delete, status, explanation);
  }
}

}  // namespace tresk
