// Transactions: the writer lock, the journal record of a commit and its apply to the files, the
// checkpoint that retires the journal, and recovery, at the first station's start or whenever a
// commit was left unfinished.
#include "platform/store/store_internals.h"

namespace tresk::store {

Store::Impl::Impl(FileSystem& file_system, std::string directory, StoreOptions options)
    : file_system_(file_system),
      directory_(std::move(directory)),
      options_(std::move(options)),
      coordination_(file_system_, directory_, options_),
      journal_(file_system_, directory_),
      cache_(options_.cache_pages),
      spill_(file_system_, directory_ + "/TRSTORE.SPL") {
  if (coordination_.initialised_shared()) {
    // Nobody else is here: bring the directory to its last committed state before anyone comes.
    // After a restart of the machine nothing is known of the journal but what it holds.
    SharedState& shared = coordination_.shared();
    const bool fresh = coordination_.fresh_boot();
    const Journal::Replayed replayed = journal_.replay(
        fresh ? 0 : shared_load(shared.applied_sequence), fresh ? Journal::kWhole : journal_limit(),
        [&](const JournalOperation& operation) { apply(operation); });
    finish_replay(replayed);
    checkpoint_locked();
  }
  coordination_.admit_others();
}

Store::Impl::~Impl() {
  try {
    if (exclusive_) {
      for (const std::uint64_t hash : exclusive_hashes_) coordination_.unlock_exclusive_file(hash);
    }
    // The last station to leave syncs the files and retires the journal, so that the directory
    // on its own is the whole ledger.
    if (!writer_held_ && coordination_.alone() && coordination_.try_writer()) {
      checkpoint_locked();
      coordination_.unlock_writer();
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): the next station recovers
  }
}

void Store::Impl::take_writer() {
  if (writer_held_) {
    // Held on under exclusive use: a commit that was not finished is finished first.
    recover_if_needed();
    return;
  }
  coordination_.lock_writer();
  writer_held_ = true;
  try {
    recover_if_needed();
  } catch (...) {
    coordination_.unlock_writer();
    writer_held_ = false;
    throw;
  }
}

void Store::Impl::release_writer() {
  if (!writer_held_ || exclusive_ || depth_ > 0) return;
  coordination_.unlock_writer();
  writer_held_ = false;
}

void Store::Impl::recover_if_needed() {
  SharedState& shared = coordination_.shared();
  if (shared_load(shared.journal_pending) != 0 || shared_load(shared.applying) != 0) recover();
}

void Store::Impl::recover() {
  // The writer lock is held: a writer died, or failed, between syncing its journal record and
  // finishing it.
  const SharedState& shared = coordination_.shared();
  begin_applying();
  try {
    finish_replay(journal_.replay(shared_load(shared.applied_sequence), journal_limit(),
                                  [&](const JournalOperation& operation) { apply(operation); }));
  } catch (...) {
    end_applying();
    throw;
  }
  end_applying();
  sync_and_retire();
}

std::uint64_t Store::Impl::journal_limit() {
  const SharedState& shared = coordination_.shared();
  // A record being appended lies beyond the end, and counts if it is whole; else nothing there
  // does.
  return shared_load(shared.journal_pending) != 0 ? Journal::kWhole
                                                  : shared_load(shared.journal_end);
}

void Store::Impl::finish_replay(const Journal::Replayed& replayed) {
  SharedState& shared = coordination_.shared();
  shared_store(shared.applied_sequence, replayed.last_sequence);
  shared_store(shared.next_sequence,
               std::max(shared_load(shared.next_sequence), replayed.last_sequence + 1));
  // A torn record may lie beyond the last whole one.
  if (journal_.size() > replayed.end) shared_store(shared.journal_uncut, 1U);
  shared_store(shared.journal_end, replayed.end);
  shared_store(shared.applying, 0U);
  shared_store(shared.journal_pending, 0U);
}

void Store::Impl::apply(const JournalOperation& operation) {
  FileState& file = state(operation.file_name);
  switch (operation.kind) {
    case JournalOperation::Kind::Remove:
      file.handle.reset();
      file_system_.remove(path(file.name));
      break;
    case JournalOperation::Kind::Resize:
      if (operation.offset == 0) file.handle.reset();
      handle(file, true)->resize(operation.offset);
      break;
    case JournalOperation::Kind::Write:
      handle(file, true)->write_at(operation.offset, operation.data);
      break;
  }
  cache_.drop_file(file.id);
  std::uint64_t& version = *file.version;
  shared_store(version, shared_load(version) + 1);
  file.known_version = shared_load(version);
}

void Store::Impl::checkpoint_locked() {
  const SharedState& shared = coordination_.shared();
  if (shared_load(shared.journal_pending) != 0 || shared_load(shared.applying) != 0) {
    recover();
  } else {
    sync_and_retire();
  }
}

void Store::Impl::sync_and_retire() {
  SharedState& shared = coordination_.shared();
  const std::uint64_t end = shared_load(shared.journal_end);
  if (shared_load(shared.files_unsynced) != 0) {
    // A sync that failed may have let go of what it was to write, and a second one would then
    // succeed without it: the records are written again first.
    begin_applying();
    try {
      journal_.replay(0, end, [&](const JournalOperation& operation) { apply(operation); });
    } catch (...) {
      end_applying();
      throw;
    }
    end_applying();
  }
  shared_store(shared.files_unsynced, 1U);
  for (const std::string& name : journal_.file_names(end)) {
    if (std::unique_ptr<File> file = file_system_.open(path(name), OpenMode::ReadOnly))
      file->sync();
  }
  file_system_.sync_directory(directory_);
  shared_store(shared.files_unsynced, 0U);
  // The files hold every record now: from here none of them is read again, cut or not.
  shared_store(shared.journal_end, std::uint64_t{0});
  if (shared_load(shared.journal_uncut) == 0 && journal_.size() == 0) return;
  shared_store(shared.journal_uncut, 1U);
  journal_.cut_back(0);
  shared_store(shared.journal_uncut, 0U);
}

std::uint64_t Store::Impl::append_to_journal(std::uint64_t sequence) {
  SharedState& shared = coordination_.shared();
  const std::uint64_t start = shared_load(shared.journal_end);
  // What an append that failed may have left goes before anything is written after the end.
  if (shared_load(shared.journal_uncut) != 0) {
    journal_.cut_back(start);
    shared_store(shared.journal_uncut, 0U);
  }
  shared_store(shared.journal_uncut, 1U);
  shared_store(shared.journal_pending, 1U);
  std::uint64_t end = 0;
  try {
    end = journal_.append(start, sequence, pending_, spill_);
  } catch (...) {
    shared_store(shared.journal_pending, 0U);
    try {
      journal_.cut_back(start);
      shared_store(shared.journal_uncut, 0U);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the next append cuts it first
    }
    throw;
  }
  shared_store(shared.journal_end, end);
  shared_store(shared.journal_uncut, 0U);
  return end;
}

void Store::Impl::begin_transaction() {
  if (depth_ == 0) {
    take_writer();
    reset_pending();
  } else {
    savepoints_.emplace_back();
  }
  ++depth_;
}

void Store::Impl::abandon_transaction() {
  if (depth_ > 1) {
    undo_scope(savepoints_.back());
    savepoints_.pop_back();
    --depth_;
    return;
  }
  depth_ = 0;
  reset_pending();
  release_writer();
}

void Store::Impl::commit_transaction() {
  if (depth_ > 1) {
    merge_scope();
    --depth_;
    return;
  }
  if (pending_.empty()) {
    depth_ = 0;
    release_writer();
    return;
  }
  bool applied = true;
  try {
    for (auto& [name, file] : pending_) {
      // A link or a device at a file's name is refused before anything is journalled: it
      // could not be applied.
      if (!file.removed || file.recreated) handle(state(name), false);
      if (!file.paged) continue;
      for (auto& [offset, page] : file.writes) {
        if (page.in_memory() && page.length == kPageSize) seal(page.bytes.data());
      }
    }
    SharedState& shared = coordination_.shared();
    const std::uint64_t sequence = shared_load(shared.next_sequence);
    append_to_journal(sequence);
    // From here the transaction is committed, and the caller is told that its work is done: a
    // failure below is finished by recovery, at once or at the next call of any station.
    shared_store(shared.next_sequence, sequence + 1);
    try {
      apply_pending();
      shared_store(shared.applied_sequence, sequence);
      shared_store(shared.journal_pending, 0U);
    } catch (const SystemError&) {
      applied = false;
    } catch (const StoreError&) {
      applied = false;
    }
  } catch (...) {
    reset_pending();
    depth_ = 0;
    release_writer();
    throw;
  }
  reset_pending();
  depth_ = 0;
  if (!applied) {
    finish_at_once();
  } else if (shared_load(coordination_.shared().journal_end) > options_.checkpoint_bytes) {
    try {
      checkpoint_locked();
    } catch (...) {
      release_writer();
      throw;
    }
  }
  release_writer();
}

void Store::Impl::finish_at_once() {
  // The writer lock is still held, so nobody has seen the files half changed: finish them now.
  // Should that fail too, the transaction stays in the journal, and whoever comes next (this
  // station under exclusive use included) finishes it before anything else.
  try {
    recover();
  } catch (const SystemError&) {  // NOLINT(bugprone-empty-catch): finished by the next call
  } catch (const StoreError&) {   // NOLINT(bugprone-empty-catch): finished by the next call
  }
}

void Store::Impl::apply_pending() {
  SharedState& shared = coordination_.shared();
  begin_applying();
  shared_store(shared.applying, 1U);
  try {
    std::string run;
    for (auto& [name, changes] : pending_) {
      FileState& file = state(name);
      if (changes.removed && !changes.recreated) {
        apply({JournalOperation::Kind::Remove, name, 0, {}});
        continue;
      }
      if (changes.recreated) file.handle.reset();
      File* open = handle(file, true);
      if (changes.recreated) open->resize(0);
      for_each_run(changes.writes, written_end(changes),
                   [&](std::uint64_t offset, std::uint64_t length, auto first, auto last) {
                     run.clear();
                     for_each_piece(spill_, first, last, length,
                                    [&](std::string_view bytes) { run.append(bytes); });
                     open->write_at(offset, run);
                   });
      if (changes.size) open->resize(*changes.size);
      std::uint64_t& version = *file.version;
      const std::uint64_t seen = shared_load(version);
      const bool cache_current = file.known_version == seen;
      shared_store(version, seen + 1);
      file.known_version = seen + 1;
      // A data file's last block, not whole, is not cached.
      const std::uint64_t whole_to = written_end(changes);
      const bool shrank =
          changes.size && changes.size_on_disk && *changes.size < *changes.size_on_disk;
      if (!changes.recreated && !shrank && cache_current) {
        // The writer lock kept every other page as this station's cache has it.
        for (const auto& [offset, unit] : changes.writes) {
          const auto page = static_cast<std::uint32_t>(offset / kPageSize);
          if (unit.in_memory() && offset + kPageSize <= whole_to) {
            cache_.refresh(file.id, page, unit.bytes.data());
          } else {
            cache_.forget(file.id, page);
          }
        }
      } else {
        cache_.drop_file(file.id);
      }
    }
  } catch (...) {
    end_applying();
    throw;
  }
  shared_store(shared.applying, 0U);
  end_applying();
}

void Store::Impl::begin_applying() {
  coordination_.lock_apply(LockKind::Exclusive);
  std::uint64_t& count = coordination_.shared().apply_count;
  shared_store(count, shared_load(count) + 1);
}

void Store::Impl::end_applying() {
  std::uint64_t& count = coordination_.shared().apply_count;
  shared_store(count, shared_load(count) + 1);
  coordination_.unlock_apply();
}

// --- Transaction -------------------------------------------------------------------------------

Transaction::Transaction(Store& store) : Transaction(*store.impl_) {}

Transaction::Transaction(Store::Impl& store) : store_(store) {
  store_.begin_transaction();
}

Transaction::~Transaction() {
  if (!done_) store_.abandon_transaction();
}

void Transaction::commit() {
  if (done_) return;
  done_ = true;
  store_.commit_transaction();
}

}  // namespace tresk::store
