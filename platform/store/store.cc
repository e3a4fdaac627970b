/*
 * Passes most calls on to Impl and carries out exclusive use itself. begin_exclusive takes the
 * writer lock, a lock for each name and then the apply lock, and enters the names in slots of the
 * shared state. Other stations find a name in the slots, and the lock on it proves that its holder
 * is still alive. The apply lock is held only while slots change; the writer and name locks stay
 * until end_exclusive gives them back.
 */
#include "platform/store/store.h"

#include "platform/store/store_internals.h"

namespace tresk::store {

// The segments' lengths added up: segments of 6 and 4 bytes make a key of 10, wherever they lie in
// the record.
std::uint32_t KeyDefinition::length() const {
  std::uint32_t total = 0;
  for (const KeySegment& segment : segments) total += segment.length;
  return total;
}

StoreError::StoreError(Kind kind, std::string file, const std::string& message)
    : std::runtime_error(message), kind_(kind), file_(std::move(file)) {}

// --- Store -------------------------------------------------------------------------------------

Store::Store(FileSystem& file_system, std::string directory, StoreOptions options)
    : impl_(std::make_unique<Impl>(file_system, std::move(directory), std::move(options))) {}

// Defined here because the unique_ptr can destroy Impl only where its type is complete.
Store::~Store() = default;

const std::string& Store::directory() const {
  return impl_->directory_;
}
FileSystem& Store::file_system() {
  return impl_->file_system_;
}
int Store::station_number() const {
  return impl_->coordination_.station_number();
}

bool Store::exists(const std::string& name) {
  return impl_->read_consistently(name, [&] { return impl_->file_exists(name + ".IDX"); });
}

bool Store::data_exists(const std::string& name) {
  return impl_->read_consistently(name, [&] { return impl_->file_exists(name + ".DAT"); });
}

void Store::begin_exclusive(const std::vector<std::string>& names) {
  if (impl_->exclusive_) {
    throw StoreError(StoreError::Kind::Misuse, "", "Exclusive use has begun already.");
  }
  impl_->take_writer();
  std::vector<std::uint64_t> hashes;
  try {
    for (const std::string& name : names) {
      const std::uint64_t hash = name_hash(upper(name));
      impl_->coordination_.lock_exclusive_file(hash);
      // Noted only once the lock is held, so that the handler below releases just the locks that
      // were taken.
      hashes.push_back(hash);
    }
    // Waits until readers that hold the apply lock shared are done, and keeps new ones from taking
    // it while the slots change.
    impl_->coordination_.lock_apply(LockKind::Exclusive);
  } catch (...) {
    for (const std::uint64_t hash : hashes) impl_->coordination_.unlock_exclusive_file(hash);
    impl_->release_writer();
    throw;
  }
  SharedState& shared = impl_->coordination_.shared();
  const auto station = static_cast<std::uint32_t>(impl_->coordination_.station_number());
  // This station holds no exclusive use: what its number still shows, a station before it left.
  for (ExclusiveSlot& slot : shared.exclusive) {
    if (shared_load(slot.station) == station) shared_store(slot.active, 0U);
  }
  for (const std::uint64_t hash : hashes) {
    ExclusiveSlot* free = nullptr;
    for (ExclusiveSlot& slot : shared.exclusive) {
      // A slot is free when inactive, or left by a station that is gone.
      if (shared_load(slot.active) == 0 ||
          (shared_load(slot.station) != station &&
           !impl_->coordination_.exclusive_file_held(shared_load(slot.name_hash)))) {
        // The slot of a station that died still shows active, but its lock went with the process,
        // so it can be taken over.
        free = &slot;
        break;
      }
    }
    if (free == nullptr) {
      // Others would not see the rest as held: nothing is held.
      for (ExclusiveSlot& slot : shared.exclusive) {
        if (shared_load(slot.station) == station) shared_store(slot.active, 0U);
      }
      impl_->coordination_.unlock_apply();
      for (const std::uint64_t taken : hashes) impl_->coordination_.unlock_exclusive_file(taken);
      impl_->release_writer();
      throw StoreError(StoreError::Kind::Misuse, "",
                       "No more than " + std::to_string(kExclusiveSlots) +
                           " files can be in exclusive use at once.");
    }
    shared_store(free->name_hash, hash);
    shared_store(free->station, station);
    // Set last, because held_by_others looks at this flag first: the name and station must be in
    // place before the slot counts.
    shared_store(free->active, 1U);
  }
  impl_->coordination_.unlock_apply();
  impl_->exclusive_ = true;
  impl_->exclusive_hashes_ = hashes;
}

void Store::end_exclusive() {
  if (!impl_->exclusive_) return;
  SharedState& shared = impl_->coordination_.shared();
  const auto station = static_cast<std::uint32_t>(impl_->coordination_.station_number());
  // The slots are cleared before the name locks are released, and the writer lock goes last, so
  // other stations cannot write until all of it is undone.
  impl_->coordination_.lock_apply(LockKind::Exclusive);
  for (ExclusiveSlot& slot : shared.exclusive) {
    if (shared_load(slot.active) != 0 && shared_load(slot.station) == station) {
      shared_store(slot.active, 0U);
    }
  }
  impl_->coordination_.unlock_apply();
  for (const std::uint64_t hash : impl_->exclusive_hashes_) {
    impl_->coordination_.unlock_exclusive_file(hash);
  }
  impl_->exclusive_hashes_.clear();
  impl_->exclusive_ = false;
  impl_->release_writer();
}

bool Store::in_transaction() const {
  return impl_->in_transaction();
}

bool Store::in_exclusive_use() const {
  return impl_->exclusive_;
}

void Store::wait_for_access(const std::string& name) {
  // Building the call does the waiting, and its destructor lets go at once. Nothing is reserved:
  // another station may take the file right afterwards. Inside a transaction, or while this
  // station holds the writer lock, it does not wait.
  Impl::Call call(*impl_, upper(name), false);
}

void Store::acquire_named_lock(const std::string& name) {
  impl_->coordination_.lock_name(name);
}
void Store::release_named_lock(const std::string& name) {
  impl_->coordination_.unlock_name(name);
}
bool Store::try_named_lock(const std::string& name) {
  return impl_->coordination_.try_name(name);
}

void Store::checkpoint() {
  // Under exclusive use or in a transaction the writer lock is held already and must outlast the
  // checkpoint, so it is released here only when this call took it.
  const bool held = impl_->writer_held_;
  impl_->take_writer();
  try {
    impl_->checkpoint_locked();
  } catch (...) {
    if (!held) impl_->release_writer();
    throw;
  }
  if (!held) impl_->release_writer();
}

}  // namespace tresk::store
