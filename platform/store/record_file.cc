// Plain files of fixed-length records, and removing a file of the directory.
#include "platform/store/store_internals.h"

namespace tresk::store {

// Only notes the removal among the pending changes. The commit at the end makes it final when this
// call opened its own transaction; inside an outer one it does nothing, and the outer commit
// decides.
void Store::remove_file(const std::string& file_name) {
  Impl::Call call(*impl_, file_name, true);
  Impl::FileState& file = impl_->state(file_name);
  PendingFile& changes = impl_->pending_file(file);
  changes.removed = true;
  // The last action wins: a file recreated earlier in the transaction and then removed must end up
  // removed, without its pending writes or size.
  changes.recreated = false;
  impl_->clear_writes(file.name, changes);
  changes.size.reset();
  call.commit();
}

std::unique_ptr<RecordFile> Store::open_record_file(const std::string& file_name,
                                                    std::uint32_t record_length, bool create) {
  if (record_length == 0) {
    throw StoreError(StoreError::Kind::Misuse, file_name, "A record file needs a record length.");
  }
  if (create) {
    Impl::Call call(*impl_, file_name, true);
    Impl::FileState& file = impl_->state(file_name);
    PendingFile& changes = impl_->pending_file(file);
    changes.recreated = true;
    changes.removed = false;
    impl_->clear_writes(file.name, changes);
    // A size of 0 hides the old records from the rest of the transaction even while the file on
    // disk still has them.
    changes.size = 0;
    call.commit();
  } else {
    Impl::Call call(*impl_, file_name, false);
    if (!impl_->file_exists(file_name)) return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(*impl_, upper(file_name), record_length));
}

// --- RecordFile --------------------------------------------------------------------------------

RecordFile::RecordFile(Store::Impl& store, std::string file_name, std::uint32_t record_length)
    : store_(store), file_name_(std::move(file_name)), record_length_(record_length) {}

RecordFile::~RecordFile() = default;

std::uint64_t RecordFile::record_count() {
  return store_.read_consistently(file_name_, [&] {
    Store::Impl::FileState& file = store_.state(file_name_);
    store_.refresh(file);
    // The division drops an incomplete last record: 250 bytes with records of 100 count as 2.
    return store_.file_size(file) / record_length_;
  });
}

bool RecordFile::read(std::uint64_t number, std::span<char> record) {
  if (number == 0 || record.size() != record_length_) return false;
  // Reading goes to a buffer of its own, so the caller's record stays untouched when the read
  // fails.
  std::string bytes(record_length_, '\0');
  const bool found = store_.read_consistently(file_name_, [&] {
    Store::Impl::FileState& file = store_.state(file_name_);
    store_.refresh(file);
    const std::uint64_t offset = (number - 1) * record_length_;
    // The whole record must lie within the file: with a length of 100, record 3 starts at 200 and
    // needs a size of at least 300.
    if (offset + record_length_ > store_.file_size(file)) return false;
    return store_.read_bytes(file, offset, bytes);
  });
  if (found) std::memcpy(record.data(), bytes.data(), bytes.size());
  return found;
}

void RecordFile::write(std::uint64_t number, std::span<const char> record) {
  if (number == 0 || record.size() != record_length_) {
    throw StoreError(StoreError::Kind::Misuse, file_name_, "A record was written out of bounds.");
  }
  // Opens a transaction unless one is open already; an exception before the commit then undoes the
  // write.
  Store::Impl::Call call(store_, file_name_, true);
  Store::Impl::FileState& file = store_.state(file_name_);
  store_.refresh(file);
  const std::uint64_t offset = (number - 1) * record_length_;
  store_.write_bytes(file, offset, record);
  call.commit();
}

}  // namespace tresk::store
