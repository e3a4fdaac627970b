// Store calls: what a call takes before it reads (nothing, when nobody is changing the files),
// and the recovery that a reader does when a writer died part way into its commit.
#include "platform/store/store_internals.h"

namespace tresk::store {

bool Store::Impl::held_by_others(const std::string& logical_name) {
  if (exclusive_ || options_.single_user) return false;
  const SharedState& shared = coordination_.shared();
  const std::uint64_t hash = name_hash(logical_name);
  const auto station = static_cast<std::uint32_t>(coordination_.station_number());
  for (const ExclusiveSlot& slot : shared.exclusive) {
    if (shared_load(slot.active) != 0 && shared_load(slot.name_hash) == hash &&
        shared_load(slot.station) != station && coordination_.exclusive_file_held(hash)) {
      return true;
    }
  }
  return false;
}

// Called with the apply lock shared: no live writer can be applying now.
bool Store::Impl::reader_must_recover() {
  const SharedState& shared = coordination_.shared();
  if (shared_load(shared.applying) != 0) return true;
  if (shared_load(shared.journal_pending) == 0 || !coordination_.try_writer()) return false;
  coordination_.unlock_writer();
  return true;
}

void Store::Impl::recover_as_reader() {
  if (!coordination_.try_writer()) return;
  writer_held_ = true;
  try {
    recover_if_needed();
  } catch (...) {
    writer_held_ = false;
    coordination_.unlock_writer();
    throw;
  }
  writer_held_ = false;
  coordination_.unlock_writer();
}

Store::Impl::Call::Call(Impl& store, const std::string& logical_name, bool writes, bool unlocked)
    : store_(store) {
  // Between calls no unit is in use: the transaction's memory may be bounded now.
  if (store_.calls_open_ == 0 && store_.in_transaction()) store_.bound_memory();
  ++store_.call_;
  ++store_.calls_open_;
  counted_ = true;
  try {
    take(logical_name, writes, unlocked);
  } catch (...) {
    // No destructor follows a constructor that throws: the call is not open.
    --store_.calls_open_;
    throw;
  }
}

void Store::Impl::Call::take(const std::string& logical_name, bool writes, bool unlocked) {
  if (writes) {
    if (!store_.in_transaction()) own_ = std::make_unique<Transaction>(store_);
    return;
  }
  if (store_.in_transaction()) return;
  if (store_.writer_held_) {
    // Under exclusive use nobody else changes the files, but a commit of this station may have
    // been left to finish. Pages of an outer call stay as they are.
    if (store_.calls_open_ == 1) store_.recover_if_needed();
    return;
  }
  Coordination& coordination = store_.coordination_;
  if (unlocked) {
    // Nobody is changing the files, nor left them half changed: read them as they stand.
    const SharedState& shared = coordination.shared();
    seen_ = shared_load(shared.apply_count);
    if (seen_ % 2 == 0 && shared_load(shared.journal_pending) == 0 &&
        shared_load(shared.applying) == 0 && !store_.held_by_others(logical_name)) {
      unlocked_ = true;
      return;
    }
  }
  coordination.wait_for("the ledger files", [&] {
    if (!coordination.try_apply(LockKind::Shared)) return false;
    if (store_.reader_must_recover()) {
      // A writer died in the middle of its commit: finish it before reading.
      coordination.unlock_apply();
      store_.recover_as_reader();
      return false;
    }
    if (store_.held_by_others(logical_name)) {
      coordination.unlock_apply();
      return false;
    }
    return true;
  });
  reading_ = true;
}

Store::Impl::Call::~Call() {
  if (counted_) --store_.calls_open_;
  if (reading_) store_.coordination_.unlock_apply();
  own_.reset();
  store_.cache_.trim();
}

void Store::Impl::Call::commit() {
  if (own_) own_->commit();
}

bool Store::Impl::Call::confirmed() const {
  return !unlocked_ || shared_load(store_.coordination_.shared().apply_count) == seen_;
}

}  // namespace tresk::store
