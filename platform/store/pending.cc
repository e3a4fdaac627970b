/*
 * Appends to a scratch file the bytes a transaction cannot keep in memory: put returns an offset,
 * and load and bytes_of read from it through get. The file opens on the first put. end_ marks how
 * much of it counts, so get refuses a range beyond it, and clear voids every earlier offset by
 * setting it to 0.
 */
#include "platform/store/pending.h"

#include "platform/store/store.h"

namespace tresk::store {

SpillFile::SpillFile(FileSystem& file_system, std::string path)
    : file_system_(file_system), path_(std::move(path)) {}

std::uint64_t SpillFile::put(std::string_view bytes) {
  if (!file_) file_ = file_system_.open(path_, OpenMode::Create);
  // Whatever an earlier transaction left is of no use.
  if (end_ == 0) file_->resize(0);
  const std::uint64_t at = end_;
  file_->write_at(at, {bytes.data(), bytes.size()});
  end_ += bytes.size();
  return at;
}

void SpillFile::get(std::uint64_t at, std::span<char> out) {
  if (!file_ || at + out.size() > end_ || file_->read_at(at, out) != out.size()) {
    throw StoreError(StoreError::Kind::Io, path_,
                     "The scratch file " + path_ + " lost what the transaction kept there.");
  }
}

void SpillFile::load(Unit& unit) {
  if (unit.in_memory()) return;
  unit.bytes.resize(unit.length);
  get(unit.spilled_at, unit.bytes);
}

std::string_view SpillFile::bytes_of(const Unit& unit, std::string& scratch) {
  if (unit.in_memory()) return unit.bytes;
  scratch.resize(unit.length);
  get(unit.spilled_at, scratch);
  // The view points into `scratch`, so it lasts only until that string changes.
  return scratch;
}

void SpillFile::clear() noexcept {
  if (end_ == 0) return;
  end_ = 0;
  try {
    file_->resize(0);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the next transaction that spills cuts it
  }
}

}  // namespace tresk::store
