// A transaction's units: the bytes of the data files and the pages of the indexes as a station
// reads them through its transaction and changes them in it, the files they lie in, and the bound
// on the memory they take.
#include "platform/store/store_internals.h"

namespace tresk::store {

// Never returns: read_page calls this after a failed check and then uses the pointer or page as if
// the check had passed.
void Store::Impl::damaged(const std::string& file, const std::string& what) {
  throw StoreError(StoreError::Kind::Damaged, file,
                   "The file " + file + " is damaged (" + what + ")." + damage_remedy(file));
}

// Names are keyed in upper case, so "Orders" and "ORDERS" share one entry, with one id for the
// cache and one open handle.
Store::Impl::FileState& Store::Impl::state(const std::string& name) {
  const std::string key = upper(name);
  auto found = files_.find(key);
  if (found == files_.end()) {
    FileState file;
    file.name = key;
    file.id = next_file_id_++;
    // The hash is cut down to a fixed number of slots, so two files may share a version counter. A
    // change to one then makes refresh drop the blocks of both, which costs a second reading but
    // never leaves old bytes in use.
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
    // Stores the value loaded before the drop, not a newer one: if the counter moves on meanwhile,
    // the next refresh sees a difference and drops the file again.
    file.known_version = version;
  }
}

// A failed open leaves null in the handle, so callers must test the result, and the next call
// tries the open again. The create flag counts only while no handle is open.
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
    // Asked before removed, so that a file with both flags set counts as existing.
    if (changes->recreated) return true;
    if (changes->removed) return false;
  }
  refresh(file);
  return file_system_.exists(path(file.name));
}

// The transaction's own size comes first. A file it recreated or removed without a size yet counts
// as empty, whatever still lies on disk.
std::uint64_t Store::Impl::file_size(FileState& file) {
  if (PendingFile* changes = find_pending(file)) {
    if (changes->size) return *changes->size;
    if (changes->recreated || changes->removed) return 0;
    return size_on_disk(file, *changes);
  }
  File* open = handle(file, false);
  return open == nullptr ? 0 : open->size();
}

// Asks the disk once and keeps the answer in the pending entry, so later writes to the same file
// need no further call. A file that cannot be opened counts as 0 bytes.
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

// Gives the file's pending entry, making it if needed, and in a nested scope first records in the
// innermost savepoint how it stood. Every change to the entry's flags or size must come after this
// call, or the savepoint would hold the new values.
PendingFile& Store::Impl::pending_file(FileState& file) {
  const bool nested = depth_ >= 2;
  // The generation alone is not enough: find_pending also remembers a null for the current
  // generation when the file had no entry.
  if (file.pending_generation != pending_generation_ || file.pending == nullptr) {
    auto found = pending_.find(file.name);
    if (found == pending_.end()) {
      // A record without flags says that the file had no entry before this scope; the one pushed
      // further down carries the old flags.
      if (nested) savepoints_.back().kept.push_back({file.name, kFileFlags, {}, {}, 0});
      found = pending_.emplace(file.name, PendingFile{}).first;
      found->second.saved_scope = static_cast<std::uint32_t>(depth_);
    }
    file.pending = &found->second;
    file.pending_generation = pending_generation_;
  }
  PendingFile& changes = *file.pending;
  if (nested && changes.saved_scope < static_cast<std::uint32_t>(depth_)) {
    // The writes are left out of the copy, since writable_unit and clear_writes keep the units one
    // by one.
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
  // The entries that each FileState points to have just been destroyed; the new generation makes
  // find_pending and pending_file look them up again.
  ++pending_generation_;
}

// Gives the unit at this offset in memory and ready to change; a new one is all zeros. The
// savepoint stores the address of name, not a copy, so the string must outlive the scope; callers
// here pass the FileState's own name.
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
    // A unit is saved once per scope. If it was last saved at depth 1 and is written at depth 3,
    // its old state is kept with scope 1 and the unit is marked 3; a second write at depth 3
    // copies nothing.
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
      // Units already marked with this depth were created or saved in this scope, so its savepoint
      // can undo them without another copy. The others are moved, not copied, because the map is
      // cleared next.
      if (scope_before < static_cast<std::uint32_t>(depth_)) {
        savepoints_.back().kept.push_back({name, offset, std::move(unit), {}, scope_before});
      }
    }
  }
  changes.writes.clear();
}

// Recounts what is held and spills units once the running estimate passes the limit. It empties
// the bytes of units, so pointers got earlier from read_page or write_page must not be used after
// it.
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
      // An empty or already spilled unit has no bytes to give up; only its overhead counts.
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
      // With a bound of 1000 bytes, spilling starts above 1000 and stops at 750 or less, so the
      // next few writes do not set it off again.
      if (held <= bound / 4 * 3) break;
      Unit& unit = *each.unit;
      // A unit with a spill position has not changed since it was put there, as writable_unit
      // clears the position, so its bytes can be dropped without writing them again. An index page
      // gets its checksum first, because the spilled copy is not altered later.
      if (unit.spilled_at == kNotSpilled) {
        if (each.paged && unit.length == kPageSize) seal(unit.bytes.data());
        unit.spilled_at = spill_.put(unit.bytes);
      }
      held -= unit.length;
      std::string().swap(unit.bytes);
    }
  }
  held_ = held;
  // Leaves a quarter of the bound as room before the next recount, even when overhead alone keeps
  // the total high. With a bound of 1000 and 900 still held, the next recount waits until the
  // estimate passes 1150.
  next_bound_ = std::max(bound, held + bound / 4);
}

void Store::Impl::require_transaction() const {
  if (!in_transaction()) {
    throw StoreError(StoreError::Kind::Misuse, "", "A write was attempted outside a transaction.");
  }
}

// The result points either into the cache or at scratch, which must hold kPageSize bytes; got says
// how many of them are real. A missing file gives 0.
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

// Goes block by block, taking the transaction's own unit before the committed one. With 4096-byte
// blocks, 200 bytes at offset 4000 come as 96 from the first block and 104 from the second. On
// false, the front of out may already be filled.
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
      // The old contents no longer belong to this file, so a block not written in the transaction
      // must not be sought on disk.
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
      // The new unit serves as the scratch space, so a short last block lands in place and only a
      // cached one needs copying. For a 5000-byte file, block 4096 gives 904 bytes and the rest is
      // zeroed.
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
  // Checked when the page comes from disk, before the cache takes it; later finds in the cache
  // skip the check.
  if (!sealed(page.get())) {
    damaged(index.name, "page " + std::to_string(number) + " fails its checksum");
  }
  return cache_.adopt(index.id, number, std::move(page));
}

// The caller changes the page through the returned pointer. With fresh set, the committed page is
// not read, and a page new to the transaction starts as zeros.
char* Store::Impl::write_page(FileState& index, std::uint32_t number, bool fresh) {
  const std::uint64_t offset = std::uint64_t{number} * kPageSize;
  require_transaction();
  PendingFile& changes = pending_file(index);
  changes.paged = true;
  const char* committed = nullptr;
  if (!fresh && !changes.recreated && changes.writes.find(offset) == changes.writes.end()) {
    // Read before writable_unit makes the unit, since read_page would otherwise find the new
    // zeroed unit and return that.
    committed = read_page(index, number);
  }
  bool created = false;
  Unit& unit = writable_unit(index.name, changes, offset, kPageSize, &created);
  if (created && committed != nullptr) std::memcpy(unit.bytes.data(), committed, kPageSize);
  return unit.bytes.data();
}

}  // namespace tresk::store
