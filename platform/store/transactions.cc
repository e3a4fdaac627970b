// Transactions, their memory, the journal's commit and recovery, and the store calls.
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

void Store::Impl::damaged(const std::string& file, const std::string& what) {
  throw StoreError(StoreError::Kind::Damaged, file,
                   "The file " + file + " is damaged (" + what + ")." + damage_remedy(file));
}

Store::Impl::FileState& Store::Impl::state(const std::string& name) {
  const std::string key = upper(name);
  auto found = files_.find(key);
  if (found == files_.end()) {
    FileState file;
    file.name = key;
    file.id = next_file_id_++;
    file.version = &coordination_.shared().versions[name_hash(key) % kVersionSlots];
    file.known_version = shared_load(*file.version);
    found = files_.emplace(key, std::move(file)).first;
  }
  return found->second;
}

void Store::Impl::refresh(FileState& file) {
  const std::uint64_t version = shared_load(*file.version);
  if (version != file.known_version) {
    cache_.drop_file(file.id);
    file.handle.reset();
    file.known_version = version;
  }
}

File* Store::Impl::handle(FileState& file, bool create) {
  if (!file.handle) {
    file.handle =
        file_system_.open(path(file.name), create ? OpenMode::Create : OpenMode::Existing);
  }
  return file.handle.get();
}

bool Store::Impl::file_exists(const std::string& name) {
  FileState& file = state(name);
  if (const PendingFile* changes = find_pending(file)) {
    if (changes->recreated) return true;
    if (changes->removed) return false;
  }
  refresh(file);
  return file_system_.exists(path(file.name));
}

std::uint64_t Store::Impl::file_size(FileState& file) {
  if (PendingFile* changes = find_pending(file)) {
    if (changes->size) return *changes->size;
    if (changes->recreated || changes->removed) return 0;
    return size_on_disk(file, *changes);
  }
  File* open = handle(file, false);
  return open == nullptr ? 0 : open->size();
}

std::uint64_t Store::Impl::size_on_disk(FileState& file, PendingFile& changes) {
  if (!changes.size_on_disk) {
    File* open = handle(file, false);
    changes.size_on_disk = open == nullptr ? 0 : open->size();
  }
  return *changes.size_on_disk;
}

namespace {

// What a unit costs beyond its bytes: its node in the hash map and its bookkeeping.
constexpr std::size_t kUnitOverhead = 96;

}  // namespace

PendingFile& Store::Impl::pending_file(FileState& file) {
  const bool nested = depth_ >= 2;
  if (file.pending_generation != pending_generation_ || file.pending == nullptr) {
    auto found = pending_.find(file.name);
    if (found == pending_.end()) {
      if (nested) savepoints_.back().kept.push_back({file.name, kFileFlags, {}, {}, 0});
      found = pending_.emplace(file.name, PendingFile{}).first;
      found->second.saved_scope = static_cast<std::uint32_t>(depth_);
    }
    file.pending = &found->second;
    file.pending_generation = pending_generation_;
  }
  PendingFile& changes = *file.pending;
  if (nested && changes.saved_scope < static_cast<std::uint32_t>(depth_)) {
    PendingFile flags;
    flags.removed = changes.removed;
    flags.recreated = changes.recreated;
    flags.paged = changes.paged;
    flags.size = changes.size;
    flags.size_on_disk = changes.size_on_disk;
    flags.saved_scope = changes.saved_scope;
    savepoints_.back().kept.push_back(
        {file.name, kFileFlags, {}, std::move(flags), changes.saved_scope});
    changes.saved_scope = static_cast<std::uint32_t>(depth_);
  }
  return changes;
}

PendingFile* Store::Impl::find_pending(FileState& file) {
  if (!in_transaction()) return nullptr;
  if (file.pending_generation != pending_generation_) {
    auto found = pending_.find(file.name);
    file.pending = found == pending_.end() ? nullptr : &found->second;
    file.pending_generation = pending_generation_;
  }
  return file.pending;
}

void Store::Impl::reset_pending() {
  pending_.clear();
  savepoints_.clear();
  spill_.clear();
  held_ = 0;
  next_bound_ = options_.transaction_memory;
  ++pending_generation_;
}

Unit& Store::Impl::writable_unit(const std::string& name, PendingFile& changes,
                                 std::uint64_t offset, std::size_t length, bool* created) {
  const auto depth = static_cast<std::uint32_t>(depth_);
  auto found = changes.writes.find(offset);
  *created = found == changes.writes.end();
  if (*created) {
    if (depth >= 2) {
      savepoints_.back().created.push_back({&name, offset});
      held_ += sizeof(Created);
    }
    Unit unit;
    unit.length = static_cast<std::uint32_t>(length);
    unit.bytes.assign(length, '\0');
    unit.saved_scope = depth;
    held_ += length + kUnitOverhead;
    found = changes.writes.emplace(offset, std::move(unit)).first;
  } else if (depth >= 2 && found->second.saved_scope < depth) {
    // A spilled unit is kept by where it lies: what is spilled is never written over.
    Unit before = found->second;
    held_ += before.bytes.size() + kUnitOverhead;
    const std::uint32_t scope_before = before.saved_scope;
    savepoints_.back().kept.push_back({name, offset, std::move(before), {}, scope_before});
    found->second.saved_scope = depth;
  }
  Unit& unit = found->second;
  if (!unit.in_memory()) {
    spill_.load(unit);
    held_ += unit.length;
  }
  unit.spilled_at = kNotSpilled;  // about to change: the spilled copy is old
  unit.used = call_;
  return unit;
}

void Store::Impl::clear_writes(const std::string& name, PendingFile& changes) {
  if (depth_ >= 2) {
    for (auto& [offset, unit] : changes.writes) {
      const std::uint32_t scope_before = unit.saved_scope;
      if (scope_before < static_cast<std::uint32_t>(depth_)) {
        savepoints_.back().kept.push_back({name, offset, std::move(unit), {}, scope_before});
      }
    }
  }
  changes.writes.clear();
}

void Store::Impl::undo_scope(Savepoint& undo) {
  // What the scope made afresh goes first; what it changed then comes back, the latest first.
  for (const Created& created : undo.created) {
    auto file = pending_.find(*created.file);
    if (file != pending_.end()) file->second.writes.erase(created.offset);
  }
  for (auto it = undo.kept.rbegin(); it != undo.kept.rend(); ++it) {
    auto file = pending_.find(it->file);
    if (file == pending_.end()) continue;
    PendingFile& changes = file->second;
    if (it->offset == kFileFlags) {
      if (!it->flags) {
        pending_.erase(file);
        continue;
      }
      changes.removed = it->flags->removed;
      changes.recreated = it->flags->recreated;
      changes.paged = it->flags->paged;
      changes.size = it->flags->size;
      changes.size_on_disk = it->flags->size_on_disk;
      changes.saved_scope = it->flags->saved_scope;
    } else if (it->unit) {
      changes.writes.insert_or_assign(it->offset, std::move(*it->unit));
    } else {
      changes.writes.erase(it->offset);
    }
  }
  ++pending_generation_;
}

void Store::Impl::merge_scope() {
  Savepoint inner = std::move(savepoints_.back());
  savepoints_.pop_back();
  const auto depth = static_cast<std::uint32_t>(depth_);
  const std::uint32_t outer = depth - 1;
  for (const Created& created : inner.created) {
    auto file = pending_.find(*created.file);
    if (file == pending_.end()) continue;
    auto unit = file->second.writes.find(created.offset);
    if (unit != file->second.writes.end() && unit->second.saved_scope == depth) {
      unit->second.saved_scope = outer;
    }
    // Made afresh in the outer scope too, when that one is nested.
    if (outer >= 2) savepoints_.back().created.push_back(created);
  }
  for (Undo& undo : inner.kept) {
    auto file = pending_.find(undo.file);
    if (file != pending_.end()) {
      if (undo.offset == kFileFlags) {
        if (file->second.saved_scope == depth) file->second.saved_scope = outer;
      } else {
        auto unit = file->second.writes.find(undo.offset);
        if (unit != file->second.writes.end() && unit->second.saved_scope == depth) {
          unit->second.saved_scope = outer;
        }
      }
    }
    // What the outer scope kept already is older: the inner copy is not needed.
    if (outer >= 2 && undo.scope_before < outer) savepoints_.back().kept.push_back(std::move(undo));
  }
}

void Store::Impl::bound_memory() {
  if (held_ <= next_bound_) return;
  struct Held {
    Unit* unit;
    bool paged;
  };
  std::vector<Held> units;
  std::size_t held = 0;
  for (auto& [name, changes] : pending_) {
    for (auto& [offset, unit] : changes.writes) {
      held += kUnitOverhead;
      if (unit.length == 0 || !unit.in_memory()) continue;
      held += unit.length;
      units.push_back({&unit, changes.paged});
    }
  }
  for (Savepoint& scope : savepoints_) {
    held += scope.created.size() * sizeof(Created);
    for (Undo& undo : scope.kept) {
      held += kUnitOverhead;
      if (!undo.unit || undo.unit->length == 0 || !undo.unit->in_memory()) continue;
      held += undo.unit->length;
      auto file = pending_.find(undo.file);
      units.push_back({&*undo.unit, file != pending_.end() && file->second.paged});
    }
  }
  const std::size_t bound = options_.transaction_memory;
  if (held > bound) {
    // The least recently used go first, down to three quarters of the bound.
    std::sort(units.begin(), units.end(),
              [](const Held& a, const Held& b) { return a.unit->used < b.unit->used; });
    for (const Held& each : units) {
      if (held <= bound / 4 * 3) break;
      Unit& unit = *each.unit;
      if (unit.spilled_at == kNotSpilled) {
        if (each.paged && unit.length == kPageSize) seal(unit.bytes.data());
        unit.spilled_at = spill_.put(unit.bytes);
      }
      held -= unit.length;
      std::string().swap(unit.bytes);
    }
  }
  held_ = held;
  next_bound_ = std::max(bound, held + bound / 4);
}

void Store::Impl::require_transaction() const {
  if (!in_transaction()) {
    throw StoreError(StoreError::Kind::Misuse, "", "A write was attempted outside a transaction.");
  }
}

const char* Store::Impl::committed_block(FileState& file, std::uint32_t block, char* scratch,
                                         std::size_t* got) {
  if (const char* cached = cache_.find(file.id, block)) {
    *got = kPageSize;
    return cached;
  }
  File* open = handle(file, false);
  if (open == nullptr) {
    *got = 0;
    return scratch;
  }
  std::unique_ptr<char[]> page = cache_.spare();
  *got = open->read_at(std::uint64_t{block} * kPageSize, {page.get(), kPageSize});
  if (*got < kPageSize) {
    // The file's last block, not whole: read as it stands and not kept.
    std::memcpy(scratch, page.get(), *got);
    return scratch;
  }
  return cache_.adopt(file.id, block, std::move(page));
}

bool Store::Impl::read_bytes(FileState& file, std::uint64_t offset, std::span<char> out) {
  const PendingFile* changes = find_pending(file);
  std::unique_ptr<char[]> scratch;
  for (std::size_t done = 0; done < out.size();) {
    const std::uint64_t at = offset + done;
    const std::uint64_t block_at = at / kPageSize * kPageSize;
    const std::size_t within = at - block_at;
    const std::size_t take = std::min(out.size() - done, kPageSize - within);
    if (changes != nullptr) {
      auto write = changes->writes.find(block_at);
      if (write != changes->writes.end()) {
        const Unit& unit = write->second;
        if (unit.in_memory()) {
          std::memcpy(out.data() + done, unit.bytes.data() + within, take);
        } else {
          spill_.get(unit.spilled_at + within, {out.data() + done, take});
        }
        done += take;
        continue;
      }
      if (changes->recreated || changes->removed) return false;
    }
    // Committed records come through the cache, a 4 KiB block at a time.
    if (!scratch) scratch = std::make_unique<char[]>(kPageSize);
    std::size_t got = 0;
    const char* block = committed_block(file, static_cast<std::uint32_t>(block_at / kPageSize),
                                        scratch.get(), &got);
    if (within + take > got) return false;
    std::memcpy(out.data() + done, block + within, take);
    done += take;
  }
  return true;
}

void Store::Impl::write_bytes(FileState& file, std::uint64_t offset, std::span<const char> bytes) {
  require_transaction();
  PendingFile& changes = pending_file(file);
  const bool fresh = changes.recreated || changes.removed;
  const std::uint64_t on_disk = fresh ? 0 : size_on_disk(file, changes);
  const std::uint64_t size = changes.size ? *changes.size : on_disk;
  // Blocks are written whole; the size cuts the last one back to where the records end.
  changes.size = std::max(size, offset + bytes.size());
  for (std::size_t done = 0; done < bytes.size();) {
    const std::uint64_t at = offset + done;
    const std::uint64_t block_at = at / kPageSize * kPageSize;
    const std::size_t within = at - block_at;
    const std::size_t take = std::min(bytes.size() - done, kPageSize - within);
    // A block the file does not reach yet starts as zeros, and one written whole needs no
    // reading either.
    const bool stored = !fresh && take < kPageSize &&
                        changes.writes.find(block_at) == changes.writes.end() && block_at < on_disk;
    bool created = false;
    Unit& unit = writable_unit(file.name, changes, block_at, kPageSize, &created);
    if (created && stored) {
      std::size_t got = 0;
      const char* block = committed_block(file, static_cast<std::uint32_t>(block_at / kPageSize),
                                          unit.bytes.data(), &got);
      if (block != unit.bytes.data()) std::memcpy(unit.bytes.data(), block, got);
      std::fill(unit.bytes.begin() + static_cast<std::ptrdiff_t>(got), unit.bytes.end(), '\0');
    }
    std::memcpy(unit.bytes.data() + within, bytes.data() + done, take);
    done += take;
  }
}

const char* Store::Impl::read_page(FileState& index, std::uint32_t number) {
  const std::uint64_t offset = std::uint64_t{number} * kPageSize;
  if (PendingFile* changes = find_pending(index)) {
    auto write = changes->writes.find(offset);
    if (write != changes->writes.end()) {
      Unit& unit = write->second;
      if (!unit.in_memory()) {
        spill_.load(unit);
        held_ += unit.length;
      }
      unit.used = call_;
      return unit.bytes.data();
    }
    if (changes->recreated || changes->removed) {
      damaged(index.name, "page " + std::to_string(number) + " is missing");
    }
  }
  if (const char* cached = cache_.find(index.id, number)) return cached;
  File* open = handle(index, false);
  if (open == nullptr) damaged(index.name, "the index file has gone");
  std::unique_ptr<char[]> page = cache_.spare();
  if (open->read_at(offset, {page.get(), kPageSize}) != kPageSize) {
    damaged(index.name, "page " + std::to_string(number) + " lies beyond its end");
  }
  if (!sealed(page.get())) {
    damaged(index.name, "page " + std::to_string(number) + " fails its checksum");
  }
  return cache_.adopt(index.id, number, std::move(page));
}

char* Store::Impl::write_page(FileState& index, std::uint32_t number, bool fresh) {
  const std::uint64_t offset = std::uint64_t{number} * kPageSize;
  require_transaction();
  PendingFile& changes = pending_file(index);
  changes.paged = true;
  const char* committed = nullptr;
  if (!fresh && !changes.recreated && changes.writes.find(offset) == changes.writes.end()) {
    committed = read_page(index, number);
  }
  bool created = false;
  Unit& unit = writable_unit(index.name, changes, offset, kPageSize, &created);
  if (created && committed != nullptr) std::memcpy(unit.bytes.data(), committed, kPageSize);
  return unit.bytes.data();
}

// --- transactions ------------------------------------------------------------------------------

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
  for (const std::string& name : journal_.file_names(shared_load(shared.journal_end))) {
    if (std::unique_ptr<File> file = file_system_.open(path(name), OpenMode::ReadOnly))
      file->sync();
  }
  file_system_.sync_directory(directory_);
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
