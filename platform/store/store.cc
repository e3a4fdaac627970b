#include "platform/store/store.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/store/btree.h"
#include "platform/store/bytes.h"
#include "platform/store/coordination.h"
#include "platform/store/crc32.h"
#include "platform/store/journal.h"

namespace tresk::store {

std::uint32_t KeyDefinition::length() const {
  std::uint32_t total = 0;
  for (const KeySegment& segment : segments) total += segment.length;
  return total;
}

StoreError::StoreError(Kind kind, std::string file, const std::string& message)
    : std::runtime_error(message), kind_(kind), file_(std::move(file)) {}

namespace {

constexpr char kIndexMagic[8] = {'T', 'R', 'S', 'K', 'I', 'D', 'X', '1'};
constexpr std::size_t kMaxKeys = 16;
constexpr std::uint32_t kMaxCompositeKey = 480;
constexpr std::size_t kSealOffset = kPageSize - 4;
constexpr int kFreePage = 3;

// Index header, page 0 of NAME.IDX.
constexpr std::size_t kRecordLengthAt = 8;
constexpr std::size_t kKeyCountAt = 12;
constexpr std::size_t kSlotCountAt = 16;
constexpr std::size_t kRecordCountAt = 24;
constexpr std::size_t kPageCountAt = 32;
constexpr std::size_t kFreePageAt = 36;
constexpr std::size_t kFreeSlotRootAt = 40;
constexpr std::size_t kRootsAt = 44;
constexpr std::size_t kKeyDefinitionsAt = kRootsAt + 4 * kMaxKeys;

constexpr std::uint32_t kFreeSlotKeyLength = 8;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool all_zero(std::span<const char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

void seal(char* page) {
  store_value(page + kSealOffset, crc32({page, kSealOffset}));
}
bool sealed(const char* page) {
  return load<std::uint32_t>(page + kSealOffset) == crc32({page, kSealOffset});
}

std::string slot_key(std::uint64_t slot) {
  std::string key(kFreeSlotKeyLength, '\0');
  for (int i = 7; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = static_cast<char>(slot & 0xFFU);
    slot >>= 8U;
  }
  return key;
}

// What the user can do: an index is built again from its data when it is missing at the start;
// a damaged data file has lost records that only a backup holds.
std::string damage_remedy(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  if (dot != std::string::npos && file.substr(dot) == ".IDX") {
    return " Remove " + file + " and start the ledger again: the index is built afresh from " +
           file.substr(0, dot) + ".DAT. If that fails, restore the ledger directory from a backup.";
  }
  return " Restore the ledger directory from a backup.";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Page cache: committed index pages of every file, least recently used out.

class PageCache {
 public:
  explicit PageCache(std::size_t capacity) : capacity_(capacity) {}

  const char* find(std::uint32_t file, std::uint32_t page) {
    auto found = entries_.find(key(file, page));
    if (found == entries_.end()) return nullptr;
    // Once a call is enough to count as use.
    if (found->second.call != call_) {
      order_.splice(order_.begin(), order_, found->second.position);
      found->second.call = call_;
    }
    return found->second.data.get();
  }

  const char* put(std::uint32_t file, std::uint32_t page, const char* data) {
    auto found = entries_.find(key(file, page));
    if (found != entries_.end()) {
      order_.splice(order_.begin(), order_, found->second.position);
      std::memcpy(found->second.data.get(), data, kPageSize);
      return found->second.data.get();
    }
    std::unique_ptr<char[]> buffer = spare();
    std::memcpy(buffer.get(), data, kPageSize);
    return adopt(file, page, std::move(buffer));
  }

  // A page-sized buffer, from those the cache let go of when it can.
  std::unique_ptr<char[]> spare() {
    if (spares_.empty()) return std::make_unique<char[]>(kPageSize);
    std::unique_ptr<char[]> buffer = std::move(spares_.back());
    spares_.pop_back();
    return buffer;
  }

  // Takes a page that is not cached yet.
  const char* adopt(std::uint32_t file, std::uint32_t page, std::unique_ptr<char[]> data) {
    const std::uint64_t k = key(file, page);
    order_.push_front(k);
    const char* kept = data.get();
    entries_.emplace(k, Entry{std::move(data), order_.begin(), call_});
    ++per_file_[file];
    return kept;
  }

  // A page just written: replaces the cached copy, or joins the cache while it has room.
  void refresh(std::uint32_t file, std::uint32_t page, const char* data) {
    auto found = entries_.find(key(file, page));
    if (found != entries_.end()) {
      std::memcpy(found->second.data.get(), data, kPageSize);
    } else if (entries_.size() < capacity_) {
      put(file, page, data);
    }
  }

  void forget(std::uint32_t file, std::uint32_t page) {
    auto found = entries_.find(key(file, page));
    if (found == entries_.end()) return;
    order_.erase(found->second.position);
    entries_.erase(found);
    auto count = per_file_.find(file);
    if (--count->second == 0) per_file_.erase(count);
  }

  void drop_file(std::uint32_t file) {
    auto count = per_file_.find(file);
    if (count == per_file_.end()) return;
    for (auto it = entries_.begin(); it != entries_.end() && count->second > 0;) {
      if (it->first >> 32U == file) {
        order_.erase(it->second.position);
        it = entries_.erase(it);
        --count->second;
      } else {
        ++it;
      }
    }
    per_file_.erase(count);
  }

  // Only between store calls, so that pages handed out during a call stay valid.
  void trim() {
    ++call_;
    while (entries_.size() > capacity_) {
      const std::uint64_t k = order_.back();
      auto count = per_file_.find(static_cast<std::uint32_t>(k >> 32U));
      if (--count->second == 0) per_file_.erase(count);
      auto found = entries_.find(k);
      if (spares_.size() < kSpares) spares_.push_back(std::move(found->second.data));
      entries_.erase(found);
      order_.pop_back();
    }
  }

 private:
  struct Entry {
    std::unique_ptr<char[]> data;
    std::list<std::uint64_t>::iterator position;
    std::uint64_t call = 0;  // the call that last used it
  };
  static std::uint64_t key(std::uint32_t file, std::uint32_t page) {
    return (std::uint64_t{file} << 32U) | page;
  }
  static constexpr std::size_t kSpares = 16;
  std::size_t capacity_;
  std::uint64_t call_ = 0;  // moves on between store calls
  std::vector<std::unique_ptr<char[]>> spares_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::list<std::uint64_t> order_;
  std::unordered_map<std::uint32_t, std::size_t> per_file_;  // pages cached, by file
};

// ---------------------------------------------------------------------------------------------

class Store::Impl {
 public:
  Impl(FileSystem& file_system, std::string directory, StoreOptions options);
  ~Impl();

  struct FileState {
    std::string name;  // with extension, upper case
    std::uint32_t id = 0;
    std::unique_ptr<File> handle;
    std::uint64_t known_version = 0;
    std::uint64_t* version = nullptr;  // its change counter in the shared state
    // This file's entry in pending_ (nullptr: none), valid while pending_generation matches.
    PendingFile* pending = nullptr;
    std::uint64_t pending_generation = 0;
  };

  // One store call: takes what the call needs and trims the cache when it ends.
  class Call {
   public:
    // A read may go without a lock (`unlocked`) when no station is changing the files; it is then
    // good only if confirmed() at its end.
    Call(Impl& store, const std::string& logical_name, bool writes, bool unlocked = false);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    void commit();
    bool unlocked() const { return unlocked_; }
    bool confirmed() const;

   private:
    Impl& store_;
    bool counted_ = false;
    bool reading_ = false;
    bool unlocked_ = false;
    std::uint64_t seen_ = 0;  // the apply count when the read began
    std::unique_ptr<Transaction> own_;
  };

  FileSystem& file_system_;
  std::string directory_;
  StoreOptions options_;
  Coordination coordination_;
  Journal journal_;
  PageCache cache_;
  std::unordered_map<std::string, FileState> files_;
  std::uint32_t next_file_id_ = 1;

  int depth_ = 0;  // transaction scopes open
  bool writer_held_ = false;
  PendingChanges pending_;
  std::uint64_t pending_generation_ = 1;  // moves on whenever pending_ loses an entry
  // What a nested scope changed, as it was before: the scope undoes it when left without commit.
  struct Undo {
    std::string file;
    std::uint64_t offset = 0;          // of a unit, or kFileFlags
    std::optional<Unit> unit;          // the unit as it was; none when there was none
    std::optional<PendingFile> flags;  // the file's flags (no writes); none when it had no entry
    std::uint32_t scope_before = 0;
  };
  static constexpr std::uint64_t kFileFlags = ~std::uint64_t{0};
  std::vector<std::vector<Undo>> savepoints_;  // one per nested scope, the innermost last
  SpillFile spill_;
  // The bytes the transaction holds in memory, counted when units come; exact after bound_memory.
  std::size_t held_ = 0;
  std::size_t next_bound_ = 0;  // held_ at which bound_memory looks again
  std::uint64_t call_ = 0;      // moves on with every store call
  int calls_open_ = 0;
  bool exclusive_ = false;
  std::vector<std::uint64_t> exclusive_hashes_;

  std::string path(const std::string& name) const { return directory_ + "/" + name; }
  FileState& state(const std::string& name);
  File* handle(FileState& file, bool create);
  void refresh(FileState& file);
  bool file_exists(const std::string& name);

  void begin_transaction();
  void commit_transaction();
  void abandon_transaction();
  void take_writer();
  void release_writer();
  void apply(const JournalOperation& operation);
  void apply_pending();
  void recover();
  void recover_if_needed();
  void checkpoint_locked();
  void sync_and_retire();
  bool in_transaction() const { return depth_ > 0; }
  void require_transaction() const;
  bool held_by_others(const std::string& logical_name);
  bool reader_must_recover();
  void recover_as_reader();
  std::unique_ptr<IndexedFile> open_indexed(const std::string& name);
  // The files are being changed between these two: readers without a lock read again.
  void begin_applying();
  void end_applying();
  // Runs a read, first without a lock and again with it when a change may have torn it. `work`
  // returns what it read and changes nothing the caller sees.
  template <typename Work>
  auto read_consistently(const std::string& logical_name, Work&& work) {
    {
      Call call(*this, logical_name, false, true);
      if (!call.unlocked()) return work();
      try {
        auto result = work();
        if (call.confirmed()) return result;
      } catch (const std::exception&) {
        if (call.confirmed()) throw;
      }
    }
    Call call(*this, logical_name, false);
    return work();
  }

  // Units: an index page or a record, read with the transaction's own writes over the file.
  bool read_unit(FileState& file, std::uint64_t offset, std::span<char> out);
  char* write_unit(FileState& file, std::uint64_t offset, std::size_t length, bool paged);
  // The unit at an offset, ready to be changed: in memory, its earlier state kept for the nested
  // scope. A new unit is zero-filled and sets `created`.
  Unit& writable_unit(const std::string& name, PendingFile& changes, std::uint64_t offset,
                      std::size_t length, bool* created);
  // Drops a file's units, as Create and removal do.
  void clear_writes(const std::string& name, PendingFile& changes);
  // Moves units to the spill file while the transaction holds more than its bound.
  void bound_memory();
  void undo_scope(std::vector<Undo>& undo);
  void merge_scope();
  const char* read_page(FileState& index, std::uint32_t number);
  char* write_page(FileState& index, std::uint32_t number, bool fresh = false);
  PendingFile& pending_file(FileState& file);
  // The transaction's changes to a file; nullptr outside a transaction or when it has none.
  PendingFile* find_pending(FileState& file);
  void reset_pending();
  std::uint64_t size_on_disk(FileState& file, PendingFile& changes);
  std::uint64_t file_size(FileState& file);

  [[noreturn]] void damaged(const std::string& file, const std::string& what);
};

namespace {

// The tree pages of one index, as the B+tree sees them.
class IndexPages final : public PageAccess {
 public:
  IndexPages(Store::Impl& store, Store::Impl::FileState& index) : store_(store), index_(index) {}
  const char* read_page(std::uint32_t number) override { return store_.read_page(index_, number); }
  char* write_page(std::uint32_t number) override { return store_.write_page(index_, number); }
  std::uint32_t allocate_page() override {
    char* header = store_.write_page(index_, 0);
    std::uint32_t number = load<std::uint32_t>(header + kFreePageAt);
    if (number != 0) {
      const char* free_page = store_.read_page(index_, number);
      if (static_cast<std::uint8_t>(free_page[0]) != kFreePage) {
        report_damage("the free-page list is broken");
      }
      store_value(header + kFreePageAt, load<std::uint32_t>(free_page + 4));
    } else {
      number = load<std::uint32_t>(header + kPageCountAt);
      store_value(header + kPageCountAt, number + 1);
    }
    char* page = store_.write_page(index_, number, true);
    std::memset(page, 0, kPageSize);
    return number;
  }
  void free_page(std::uint32_t number) override {
    char* header = store_.write_page(index_, 0);
    char* page = store_.write_page(index_, number);
    std::memset(page, 0, kPageSize);
    page[0] = static_cast<char>(kFreePage);
    store_value(page + 4, load<std::uint32_t>(header + kFreePageAt));
    store_value(header + kFreePageAt, number);
  }
  [[noreturn]] void report_damage(const std::string& what) override {
    store_.damaged(index_.name, what);
  }

 private:
  Store::Impl& store_;
  Store::Impl::FileState& index_;
};

}  // namespace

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
    SharedState& shared = coordination_.shared();
    const std::uint64_t after =
        coordination_.fresh_boot() ? 0 : shared_load(shared.applied_sequence);
    const std::uint64_t last =
        journal_.replay(after, [&](const JournalOperation& operation) { apply(operation); });
    shared_store(shared.next_sequence, std::max(shared_load(shared.next_sequence), last + 1));
    shared_store(shared.applied_sequence, last);
    shared_store(shared.journal_pending, 0U);
    shared_store(shared.applying, 0U);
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
      if (nested) savepoints_.back().push_back({file.name, kFileFlags, {}, {}, 0});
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
    savepoints_.back().push_back(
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
    if (depth >= 2) savepoints_.back().push_back({name, offset, {}, {}, 0});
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
    savepoints_.back().push_back({name, offset, std::move(before), {}, scope_before});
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
        savepoints_.back().push_back({name, offset, std::move(unit), {}, scope_before});
      }
    }
  }
  changes.writes.clear();
}

void Store::Impl::undo_scope(std::vector<Undo>& undo) {
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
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
  std::vector<Undo> inner = std::move(savepoints_.back());
  savepoints_.pop_back();
  const auto depth = static_cast<std::uint32_t>(depth_);
  const std::uint32_t outer = depth - 1;
  for (Undo& undo : inner) {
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
    if (outer >= 2 && undo.scope_before < outer) savepoints_.back().push_back(std::move(undo));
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
  for (std::vector<Undo>& scope : savepoints_) {
    for (Undo& undo : scope) {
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

bool Store::Impl::read_unit(FileState& file, std::uint64_t offset, std::span<char> out) {
  if (const PendingFile* changes = find_pending(file)) {
    auto write = changes->writes.find(offset);
    if (write != changes->writes.end() && write->second.length == out.size()) {
      if (write->second.in_memory()) {
        std::memcpy(out.data(), write->second.bytes.data(), out.size());
      } else {
        spill_.get(write->second.spilled_at, out);
      }
      return true;
    }
    if (changes->recreated || changes->removed) return false;
  }
  File* open = handle(file, false);
  if (open == nullptr) return false;
  // Committed records come through the cache, a 4 KiB block at a time.
  for (std::size_t done = 0; done < out.size();) {
    const std::uint64_t at = offset + done;
    const auto block = static_cast<std::uint32_t>(at / kPageSize);
    const std::size_t within = at % kPageSize;
    const std::size_t take = std::min(out.size() - done, kPageSize - within);
    const char* cached = cache_.find(file.id, block);
    if (cached == nullptr) {
      std::unique_ptr<char[]> page = cache_.spare();
      const std::size_t got =
          open->read_at(std::uint64_t{block} * kPageSize, {page.get(), kPageSize});
      if (got < kPageSize) {
        // The file's last block, not whole: read as it stands and not kept.
        if (within + take > got) return false;
        std::memcpy(out.data() + done, page.get() + within, take);
        done += take;
        continue;
      }
      cached = cache_.adopt(file.id, block, std::move(page));
    }
    std::memcpy(out.data() + done, cached + within, take);
    done += take;
  }
  return true;
}

char* Store::Impl::write_unit(FileState& file, std::uint64_t offset, std::size_t length,
                              bool paged) {
  require_transaction();
  PendingFile& changes = pending_file(file);
  changes.paged = changes.paged || paged;
  // A unit the file does not reach yet starts as zeros: nothing to read for it.
  const bool stored = changes.writes.find(offset) == changes.writes.end() && !changes.recreated &&
                      !changes.removed && offset < size_on_disk(file, changes);
  bool created = false;
  Unit& unit = writable_unit(file.name, changes, offset, length, &created);
  if (created && stored) {
    File* open = handle(file, false);
    if (open == nullptr || open->read_at(offset, unit.bytes) != length) {
      std::fill(unit.bytes.begin(), unit.bytes.end(), '\0');
    }
  }
  return unit.bytes.data();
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
  if (writer_held_) return;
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
  // The writer lock is held: a writer died between syncing its journal record and finishing it.
  SharedState& shared = coordination_.shared();
  begin_applying();
  try {
    const std::uint64_t last =
        journal_.replay(shared_load(shared.applied_sequence),
                        [&](const JournalOperation& operation) { apply(operation); });
    shared_store(shared.applied_sequence, last);
    shared_store(shared.next_sequence, std::max(shared_load(shared.next_sequence), last + 1));
    shared_store(shared.applying, 0U);
    shared_store(shared.journal_pending, 0U);
  } catch (...) {
    end_applying();
    throw;
  }
  end_applying();
  sync_and_retire();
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
  for (const std::string& name : journal_.file_names()) {
    if (std::unique_ptr<File> file = file_system_.open(path(name), OpenMode::ReadOnly))
      file->sync();
  }
  file_system_.sync_directory(directory_);
  journal_.retire();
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
    shared_store(shared.journal_pending, 1U);
    try {
      journal_.append(sequence, pending_, spill_);
    } catch (...) {
      shared_store(shared.journal_pending, 0U);
      throw;
    }
    // From here the transaction is committed: a failure below is finished by recovery, and
    // the caller is told that its work is done. The next call of any station applies it.
    shared_store(shared.next_sequence, sequence + 1);
    try {
      apply_pending();
      shared_store(shared.applied_sequence, sequence);
      shared_store(shared.journal_pending, 0U);
    } catch (const SystemError&) {
      // Under exclusive use the writer lock stays, and no recovery would come between this
      // transaction and the next: the failure is the caller's.
      if (exclusive_) throw;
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
  try {
    if (applied && journal_.size() > options_.checkpoint_bytes) checkpoint_locked();
  } catch (...) {
    release_writer();
    throw;
  }
  release_writer();
}

void Store::Impl::apply_pending() {
  SharedState& shared = coordination_.shared();
  begin_applying();
  shared_store(shared.applying, 1U);
  try {
    std::string run;
    std::string scratch;
    for (auto& [name, changes] : pending_) {
      FileState& file = state(name);
      if (changes.removed && !changes.recreated) {
        apply({JournalOperation::Kind::Remove, name, 0, {}});
        continue;
      }
      if (changes.recreated) file.handle.reset();
      File* open = handle(file, true);
      if (changes.recreated) open->resize(0);
      for_each_run(changes.writes,
                   [&](std::uint64_t offset, std::uint64_t /*length*/, auto first, auto last) {
                     if (std::next(first) == last) {
                       const std::string_view bytes = spill_.bytes_of((*first)->second, scratch);
                       open->write_at(offset, {bytes.data(), bytes.size()});
                       return;
                     }
                     run.clear();
                     for (auto it = first; it != last; ++it) {
                       run.append(spill_.bytes_of((*it)->second, scratch));
                     }
                     open->write_at(offset, run);
                   });
      if (changes.size) open->resize(*changes.size);
      std::uint64_t& version = *file.version;
      const std::uint64_t seen = shared_load(version);
      const bool cache_current = file.known_version == seen;
      shared_store(version, seen + 1);
      file.known_version = seen + 1;
      if (changes.paged && !changes.recreated && cache_current) {
        // The writer lock kept every other page as this station's cache has it.
        for (const auto& [offset, unit] : changes.writes) {
          const auto page = static_cast<std::uint32_t>(offset / kPageSize);
          if (unit.in_memory()) {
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
  if (store_.in_transaction() || store_.writer_held_) return;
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

// --- Store -------------------------------------------------------------------------------------

Store::Store(FileSystem& file_system, std::string directory, StoreOptions options)
    : impl_(std::make_unique<Impl>(file_system, std::move(directory), std::move(options))) {}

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

namespace {

void validate(const std::string& name, const FileDefinition& definition) {
  auto refuse = [&](const std::string& why) {
    throw StoreError(StoreError::Kind::Misuse, name, "The definition of " + name + " " + why + ".");
  };
  if (definition.record_length == 0 || definition.record_length > 65535)
    refuse("has no usable record length");
  if (definition.keys.empty() || definition.keys.size() > kMaxKeys) refuse("needs 1 to 16 keys");
  std::size_t header = kKeyDefinitionsAt;
  for (const KeyDefinition& key : definition.keys) {
    if (key.segments.empty()) refuse("has a key without segments");
    for (const KeySegment& segment : key.segments) {
      if (segment.length == 0 || segment.start + segment.length > definition.record_length) {
        refuse("has a key segment outside the record");
      }
    }
    header += 1 + 4 * key.segments.size();
  }
  if (definition.keys[0].length() * 2 > kMaxCompositeKey) refuse("has keys that are too long");
  for (const KeyDefinition& key : definition.keys) {
    if (key.length() + definition.keys[0].length() > kMaxCompositeKey)
      refuse("has keys that are too long");
  }
  if (header > kSealOffset) refuse("has too many key segments");
}

// An index's header page with no tree in it yet.
void write_header(char* page, const FileDefinition& definition) {
  std::memset(page, 0, kPageSize);
  std::memcpy(page, kIndexMagic, sizeof kIndexMagic);
  store_value(page + kRecordLengthAt, definition.record_length);
  store_value(page + kKeyCountAt, static_cast<std::uint32_t>(definition.keys.size()));
  store_value(page + kPageCountAt, std::uint32_t{1});
  std::size_t at = kKeyDefinitionsAt;
  for (const KeyDefinition& key : definition.keys) {
    page[at++] = static_cast<char>(key.segments.size());
    for (const KeySegment& segment : key.segments) {
      store_value(page + at, segment.start);
      store_value(page + at + 2, segment.length);
      at += 4;
    }
  }
}

std::string key_bytes_of(const FileDefinition& definition, std::size_t key,
                         std::span<const char> record) {
  std::string bytes;
  for (const KeySegment& segment : definition.keys[key].segments) {
    bytes.append(record.data() + segment.start, segment.length);
  }
  return bytes;
}

// A key's bytes as its tree holds them: every key but key 0 ends in key 0, so that it is unique.
std::string composite_of(const FileDefinition& definition, std::size_t key,
                         std::span<const char> record) {
  std::string bytes = key_bytes_of(definition, key, record);
  if (key != 0) bytes += key_bytes_of(definition, 0, record);
  return bytes;
}

// The index of one open file, with the key arithmetic every operation needs.
struct IndexContext {
  Store::Impl& store;
  Store::Impl::FileState& data;
  Store::Impl::FileState& index;
  const FileDefinition& definition;
  IndexPages pages;

  IndexContext(Store::Impl& s, const std::string& name, const FileDefinition& d)
      : IndexContext(s, s.state(name + ".DAT"), s.state(name + ".IDX"), d) {}
  IndexContext(Store::Impl& s, Store::Impl::FileState& data_file,
               Store::Impl::FileState& index_file, const FileDefinition& d)
      : store(s), data(data_file), index(index_file), definition(d), pages(s, index) {
    store.refresh(data);
    store.refresh(index);
  }

  const char* header() { return store.read_page(index, 0); }
  std::uint64_t slot_count() { return load<std::uint64_t>(header() + kSlotCountAt); }
  std::uint32_t root(std::size_t key) { return load<std::uint32_t>(header() + kRootsAt + 4 * key); }

  std::string key_bytes(std::size_t key, std::span<const char> record) const {
    return key_bytes_of(definition, key, record);
  }
  std::string composite(std::size_t key, std::span<const char> record) const {
    return composite_of(definition, key, record);
  }
  std::uint32_t composite_length(std::size_t key) const {
    return definition.keys[key].length() + (key != 0 ? definition.keys[0].length() : 0);
  }

  // Runs `work` on the tree of a key and stores its root again if it moved.
  template <typename Work>
  auto with_tree(std::size_t key, Work&& work) {
    std::uint32_t root_page = root(key);
    const std::uint32_t before = root_page;
    BTree tree(pages, composite_length(key), root_page, &root_page);
    auto result = work(tree);
    if (root_page != before)
      store_value(store.write_page(index, 0) + kRootsAt + 4 * key, root_page);
    return result;
  }
  template <typename Work>
  auto with_free_slots(Work&& work) {
    std::uint32_t root_page = load<std::uint32_t>(header() + kFreeSlotRootAt);
    const std::uint32_t before = root_page;
    BTree tree(pages, kFreeSlotKeyLength, root_page, &root_page);
    auto result = work(tree);
    if (root_page != before) store_value(store.write_page(index, 0) + kFreeSlotRootAt, root_page);
    return result;
  }

  bool read_record(std::uint64_t slot, std::span<char> out) {
    if (slot >= slot_count()) return false;
    if (!store.read_unit(data, slot * definition.record_length, out)) {
      store.damaged(data.name, "it is shorter than its index says; record " +
                                   std::to_string(slot + 1) + " is missing");
    }
    return true;
  }
  void write_record(std::uint64_t slot, std::span<const char> record) {
    char* unit =
        store.write_unit(data, slot * definition.record_length, definition.record_length, false);
    std::memcpy(unit, record.data(), record.size());
  }

  void add_counts(std::int64_t records) {
    char* page = store.write_page(index, 0);
    store_value(
        page + kRecordCountAt,
        static_cast<std::uint64_t>(
            static_cast<std::int64_t>(load<std::uint64_t>(page + kRecordCountAt)) + records));
  }

  std::uint64_t take_slot() {
    const std::optional<TreeEntry> free = with_free_slots([](BTree& tree) { return tree.first(); });
    if (free) {
      with_free_slots([&](BTree& tree) { return tree.erase(free->key); });
      return free->value;
    }
    char* page = store.write_page(index, 0);
    const std::uint64_t slot = load<std::uint64_t>(page + kSlotCountAt);
    store_value(page + kSlotCountAt, slot + 1);
    store.pending_file(data).size = (slot + 1) * definition.record_length;
    return slot;
  }
  void free_slot(std::uint64_t slot) {
    with_free_slots([&](BTree& tree) { return tree.insert(slot_key(slot), slot); });
  }

  // Writes a new, empty index for the definition.
  void lay_out() {
    PendingFile& changes = store.pending_file(index);
    changes.recreated = true;
    changes.removed = false;
    changes.paged = true;
    store.clear_writes(index.name, changes);
    changes.size.reset();
    write_header(store.write_page(index, 0, true), definition);
    for (std::size_t key = 0; key < definition.keys.size(); ++key) {
      const std::uint32_t root_page = BTree::create(pages);
      store_value(store.write_page(index, 0) + kRootsAt + 4 * key, root_page);
    }
    const std::uint32_t free_root = BTree::create(pages);
    store_value(store.write_page(index, 0) + kFreeSlotRootAt, free_root);
  }
};

FileDefinition read_definition(Store::Impl& store, Store::Impl::FileState& index) {
  const char* page = store.read_page(index, 0);
  if (std::memcmp(page, kIndexMagic, sizeof kIndexMagic) != 0) {
    store.damaged(index.name, "it is not an index of this store");
  }
  FileDefinition definition;
  definition.record_length = load<std::uint32_t>(page + kRecordLengthAt);
  const std::uint32_t key_count = load<std::uint32_t>(page + kKeyCountAt);
  if (key_count == 0 || key_count > kMaxKeys) store.damaged(index.name, "its header is corrupt");
  std::size_t at = kKeyDefinitionsAt;
  for (std::uint32_t k = 0; k < key_count; ++k) {
    KeyDefinition key;
    const int segments = static_cast<std::uint8_t>(page[at++]);
    for (int s = 0; s < segments && at + 4 <= kSealOffset; ++s) {
      key.segments.push_back({load<std::uint16_t>(page + at), load<std::uint16_t>(page + at + 2)});
      at += 4;
    }
    definition.keys.push_back(std::move(key));
  }
  try {
    validate(index.name, definition);
  } catch (const StoreError&) {
    store.damaged(index.name, "its header is corrupt");
  }
  return definition;
}

}  // namespace

void Store::create(const std::string& name, const FileDefinition& definition) {
  validate(name, definition);
  Impl::Call call(*impl_, name, true);
  IndexContext context(*impl_, name, definition);
  PendingFile& data = impl_->pending_file(context.data);
  data.recreated = true;
  data.removed = false;
  impl_->clear_writes(context.data.name, data);
  data.size = 0;
  context.lay_out();
  call.commit();
}

std::unique_ptr<IndexedFile> Store::open(const std::string& name) {
  return impl_->read_consistently(name, [&] { return impl_->open_indexed(name); });
}

std::unique_ptr<IndexedFile> Store::Impl::open_indexed(const std::string& name) {
  if (!file_exists(name + ".IDX")) return nullptr;
  Impl::FileState& index = state(name + ".IDX");
  Impl::FileState& data = state(name + ".DAT");
  refresh(index);
  refresh(data);
  FileDefinition definition = read_definition(*this, index);
  IndexContext context(*this, name, definition);
  if (!file_exists(name + ".DAT")) damaged(data.name, "it is missing beside its index");
  if (file_size(data) < context.slot_count() * definition.record_length) {
    damaged(data.name, "it is shorter than its index says");
  }
  return std::unique_ptr<IndexedFile>(new IndexedFile(*this, upper(name), std::move(definition)));
}

namespace {

// The pages of an index being built in a file of its own. Keys come in ascending order, so only
// the right edge of each tree is in use: a small window of pages is kept, the rest is written.
class BuildPages final : public PageAccess {
 public:
  BuildPages(File& file, std::string name, std::size_t window)
      : file_(file), name_(std::move(name)), window_pages_(std::max<std::size_t>(window, 8)) {}

  const char* read_page(std::uint32_t number) override { return page(number).bytes.get(); }
  char* write_page(std::uint32_t number) override {
    Page& held = page(number);
    held.dirty = true;
    return held.bytes.get();
  }
  std::uint32_t allocate_page() override {
    const std::uint32_t number = count_++;
    Page& held = window_[number];
    held.bytes = std::make_unique<char[]>(kPageSize);
    std::memset(held.bytes.get(), 0, kPageSize);
    held.dirty = true;
    held.used = ++clock_;
    return number;
  }
  void free_page(std::uint32_t /*number*/) override { report_damage("a page was freed"); }
  [[noreturn]] void report_damage(const std::string& what) override {
    throw StoreError(StoreError::Kind::Damaged, name_,
                     "The new index " + name_ + " could not be built (" + what + ").");
  }

  std::uint32_t page_count() const { return count_; }

  // Between insertions: writes the pages least used lately while the window is full.
  void trim() {
    if (window_.size() <= window_pages_) return;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_use;
    by_use.reserve(window_.size());
    for (const auto& [number, held] : window_) by_use.emplace_back(held.used, number);
    std::sort(by_use.begin(), by_use.end());
    for (std::size_t i = 0; i + window_pages_ / 2 < by_use.size(); ++i) {
      const std::uint32_t number = by_use[i].second;
      if (number == 0) continue;  // the header stays until the end
      auto found = window_.find(number);
      write_out(number, found->second);
      window_.erase(found);
    }
  }
  void write_all() {
    for (auto& [number, held] : window_) write_out(number, held);
  }

 private:
  struct Page {
    std::unique_ptr<char[]> bytes;
    bool dirty = false;
    std::uint64_t used = 0;
  };
  Page& page(std::uint32_t number) {
    auto found = window_.find(number);
    if (found == window_.end()) {
      if (number >= count_) report_damage("a page lies beyond its end");
      Page held;
      held.bytes = std::make_unique<char[]>(kPageSize);
      if (file_.read_at(std::uint64_t{number} * kPageSize, {held.bytes.get(), kPageSize}) !=
          kPageSize) {
        report_damage("a page written could not be read again");
      }
      found = window_.emplace(number, std::move(held)).first;
    }
    found->second.used = ++clock_;
    return found->second;
  }
  void write_out(std::uint32_t number, Page& held) {
    if (!held.dirty) return;
    seal(held.bytes.get());
    file_.write_at(std::uint64_t{number} * kPageSize, {held.bytes.get(), kPageSize});
    held.dirty = false;
  }

  File& file_;
  std::string name_;
  std::size_t window_pages_;
  std::unordered_map<std::uint32_t, Page> window_;
  std::uint32_t count_ = 0;
  std::uint64_t clock_ = 0;
};

// Entries of one key, (key bytes, slot), sorted in bounded memory: runs of what fits are sorted
// and written to a scratch file, then merged. Ties come in slot order.
class EntrySorter {
 public:
  EntrySorter(FileSystem& file_system, std::string path, std::size_t key_length, std::size_t memory)
      : file_system_(file_system),
        path_(std::move(path)),
        entry_length_(key_length + 8),
        capacity_(std::max<std::size_t>(memory / entry_length_, 16)) {}

  void add(std::string_view key, std::uint64_t slot) {
    if (buffer_.size() >= capacity_ * entry_length_) write_run();
    buffer_.append(key);
    char tail[8];
    for (int i = 7; i >= 0; --i) {
      tail[i] = static_cast<char>(slot & 0xFFU);
      slot >>= 8U;
    }
    buffer_.append(tail, sizeof tail);
  }

  // Calls `visit(key, slot)` for every entry in order.
  template <typename Visit>
  void merge(Visit&& visit) {
    if (runs_.empty()) {
      sort_buffer();
      for (std::size_t at = 0; at < buffer_.size(); at += entry_length_) emit(buffer_, at, visit);
      return;
    }
    if (!buffer_.empty()) write_run();
    std::string().swap(buffer_);
    struct Reader {
      std::uint64_t next;  // in the scratch file
      std::uint64_t end;
      std::string chunk;
      std::size_t at = 0;
    };
    const std::size_t chunk =
        std::max<std::size_t>(entry_length_ * 512, 64 * 1024) / entry_length_ * entry_length_;
    std::vector<Reader> readers;
    for (const auto& [start, end] : runs_) readers.push_back({start, end, {}, 0});
    auto refill = [&](Reader& reader) {
      const std::uint64_t length = std::min<std::uint64_t>(chunk, reader.end - reader.next);
      reader.chunk.resize(length);
      if (length != 0 && scratch_->read_at(reader.next, reader.chunk) != length) {
        throw StoreError(StoreError::Kind::Io, path_,
                         "The scratch file " + path_ + " lost the entries sorted into it.");
      }
      reader.next += length;
      reader.at = 0;
      return length != 0;
    };
    for (Reader& reader : readers) refill(reader);
    const auto entry = [&](const Reader& reader) {
      return std::string_view(reader.chunk).substr(reader.at, entry_length_);
    };
    auto later = [&](std::size_t a, std::size_t b) {
      return entry(readers[a]) > entry(readers[b]);
    };
    std::vector<std::size_t> heap;
    for (std::size_t i = 0; i < readers.size(); ++i) {
      if (!readers[i].chunk.empty()) heap.push_back(i);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      Reader& reader = readers[heap.back()];
      emit(reader.chunk, reader.at, visit);
      reader.at += entry_length_;
      if (reader.at < reader.chunk.size() || refill(reader)) {
        std::push_heap(heap.begin(), heap.end(), later);
      } else {
        heap.pop_back();
      }
    }
  }

 private:
  void sort_buffer() {
    const std::size_t count = buffer_.size() / entry_length_;
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    const auto at = [&](std::uint32_t i) {
      return std::string_view(buffer_).substr(i * entry_length_, entry_length_);
    };
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return at(a) < at(b); });
    std::string sorted;
    sorted.reserve(buffer_.size());
    for (const std::uint32_t i : order) sorted.append(at(i));
    buffer_.swap(sorted);
  }
  void write_run() {
    sort_buffer();
    if (!scratch_) {
      scratch_ = file_system_.open(path_, OpenMode::Create);
      scratch_->resize(0);
    }
    scratch_->write_at(written_, buffer_);
    runs_.emplace_back(written_, written_ + buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
  }
  template <typename Visit>
  void emit(const std::string& bytes, std::size_t at, Visit& visit) {
    std::uint64_t slot = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      slot = (slot << 8U) | static_cast<std::uint8_t>(bytes[at + entry_length_ - 8 + i]);
    }
    visit(std::string_view(bytes).substr(at, entry_length_ - 8), slot);
  }

  FileSystem& file_system_;
  std::string path_;
  std::size_t entry_length_;
  std::size_t capacity_;
  std::string buffer_;
  std::unique_ptr<File> scratch_;
  std::uint64_t written_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
};

}  // namespace

RebuildOutcome Store::rebuild_index(const std::string& name, const FileDefinition& definition) {
  validate(name, definition);
  Impl& store = *impl_;
  if (store.in_transaction()) {
    throw StoreError(StoreError::Kind::Misuse, name,
                     "The index of " + name + " is rebuilt outside a transaction.");
  }
  // The writer lock keeps the data as it is while the index is built beside it.
  store.take_writer();
  struct Release {
    Impl& store;
    ~Release() { store.release_writer(); }
  } release{store};
  Impl::FileState& data = store.state(name + ".DAT");
  Impl::FileState& index = store.state(name + ".IDX");
  store.refresh(data);
  const std::uint64_t length = definition.record_length;
  File* data_file = store.handle(data, false);
  const std::uint64_t size = data_file == nullptr ? 0 : data_file->size();
  RebuildOutcome outcome;
  if (size % length != 0) {
    outcome.short_record = size / length + 1;
    outcome.short_length = size % length;
    return outcome;
  }
  const std::uint64_t slots = size / length;
  const std::string building = store.path("TRSTORE.NEW");
  const std::string sorting = store.path("TRSTORE.SRT");
  std::unique_ptr<File> built = store.file_system_.open(building, OpenMode::Create);
  built->resize(0);
  // A quarter of the sort's memory holds the pages in use.
  BuildPages pages(*built, name + ".IDX", store.options_.sort_memory / 4 / kPageSize);
  const std::uint32_t header = pages.allocate_page();

  // One pass over the data per key: key 0 also finds the free slots and the repeated keys.
  std::vector<std::uint32_t> roots;
  std::uint32_t free_root = 0;
  std::uint64_t records = 0;
  std::string chunk;
  const std::uint64_t per_chunk = std::max<std::uint64_t>(1, (std::uint64_t{1} << 20U) / length);
  for (std::size_t k = 0; k < definition.keys.size(); ++k) {
    const std::uint32_t key_length =
        definition.keys[k].length() + (k != 0 ? definition.keys[0].length() : 0);
    EntrySorter sorter(store.file_system_, sorting, key_length, store.options_.sort_memory);
    std::uint32_t free_page = 0;
    std::optional<BTree> free_slots;
    if (k == 0) {
      free_page = BTree::create(pages);
      free_slots.emplace(pages, kFreeSlotKeyLength, free_page, &free_page);
    }
    for (std::uint64_t first = 0; first < slots; first += per_chunk) {
      const std::uint64_t count = std::min(per_chunk, slots - first);
      chunk.resize(count * length);
      if (data_file->read_at(first * length, chunk) != chunk.size()) {
        store.damaged(data.name, "it changed while its index was built");
      }
      for (std::uint64_t n = 0; n < count; ++n) {
        const std::span<const char> record(chunk.data() + n * length, length);
        if (all_zero(record)) {
          if (free_slots) {
            free_slots->insert(slot_key(first + n), first + n);
            pages.trim();
          }
          continue;
        }
        sorter.add(composite_of(definition, k, record), first + n);
      }
    }
    if (k == 0) free_root = free_page;
    std::uint32_t root = BTree::create(pages);
    BTree tree(pages, key_length, root, &root);
    std::string previous;
    bool first_entry = true;
    sorter.merge([&](std::string_view key, std::uint64_t slot) {
      if (k == 0 && !first_entry && key == previous) {
        outcome.repeated.push_back(slot + 1);
        return;
      }
      first_entry = false;
      if (k == 0) {
        previous.assign(key);
        ++records;
      }
      if (!outcome.repeated.empty()) return;  // it will not be kept: only the repeats count
      tree.insert(key, slot);
      pages.trim();
    });
    if (!outcome.repeated.empty()) break;
    roots.push_back(root);
  }
  store.file_system_.remove(sorting);
  if (!outcome.repeated.empty()) {
    std::sort(outcome.repeated.begin(), outcome.repeated.end());
    built.reset();
    store.file_system_.remove(building);
    return outcome;
  }
  char* page = pages.write_page(header);
  write_header(page, definition);
  for (std::size_t k = 0; k < roots.size(); ++k) store_value(page + kRootsAt + 4 * k, roots[k]);
  store_value(page + kFreeSlotRootAt, free_root);
  store_value(page + kSlotCountAt, slots);
  store_value(page + kRecordCountAt, records);
  store_value(page + kPageCountAt, pages.page_count());
  pages.write_all();
  built->sync();
  built.reset();

  // What the journal still holds for the old index must not be replayed over the new one.
  store.checkpoint_locked();
  store.begin_applying();
  try {
    index.handle.reset();
    store.file_system_.rename(building, store.path(index.name));
    store.file_system_.sync_directory(store.directory_);
  } catch (...) {
    store.end_applying();
    throw;
  }
  store.cache_.drop_file(index.id);
  std::uint64_t& version = *index.version;
  shared_store(version, shared_load(version) + 1);
  index.known_version = shared_load(version);
  store.end_applying();
  return outcome;
}

void Store::remove_file(const std::string& file_name) {
  Impl::Call call(*impl_, file_name, true);
  Impl::FileState& file = impl_->state(file_name);
  PendingFile& changes = impl_->pending_file(file);
  changes.removed = true;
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
    changes.size = 0;
    call.commit();
  } else {
    Impl::Call call(*impl_, file_name, false);
    if (!impl_->file_exists(file_name)) return nullptr;
  }
  return std::unique_ptr<RecordFile>(new RecordFile(*impl_, upper(file_name), record_length));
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
      hashes.push_back(hash);
    }
    impl_->coordination_.lock_apply(LockKind::Exclusive);
  } catch (...) {
    for (const std::uint64_t hash : hashes) impl_->coordination_.unlock_exclusive_file(hash);
    impl_->release_writer();
    throw;
  }
  SharedState& shared = impl_->coordination_.shared();
  const auto station = static_cast<std::uint32_t>(impl_->coordination_.station_number());
  for (const std::uint64_t hash : hashes) {
    for (ExclusiveSlot& slot : shared.exclusive) {
      // A slot is free when inactive, or left by a station that is gone.
      const bool usable = shared_load(slot.active) == 0 ||
                          (shared_load(slot.station) != station &&
                           !impl_->coordination_.exclusive_file_held(shared_load(slot.name_hash)));
      if (usable) {
        shared_store(slot.name_hash, hash);
        shared_store(slot.station, station);
        shared_store(slot.active, 1U);
        break;
      }
    }
  }
  impl_->coordination_.unlock_apply();
  impl_->exclusive_ = true;
  impl_->exclusive_hashes_ = hashes;
}

void Store::end_exclusive() {
  if (!impl_->exclusive_) return;
  SharedState& shared = impl_->coordination_.shared();
  const auto station = static_cast<std::uint32_t>(impl_->coordination_.station_number());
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

// --- IndexedFile -------------------------------------------------------------------------------

struct IndexedFile::Cursor {
  enum class Kind { None, Record, Deleted, Search };
  Kind kind = Kind::None;
  std::uint64_t slot = 0;
  std::string image;
  int search_key = 0;
  std::string search_prefix;
  // The file's two halves, looked up by name once.
  Store::Impl::FileState* data = nullptr;
  Store::Impl::FileState* index = nullptr;

  void place(std::uint64_t record_slot, std::string record_image) {
    kind = Kind::Record;
    slot = record_slot;
    image = std::move(record_image);
    search_key = 0;
    search_prefix.clear();
  }
  IndexContext context(Store::Impl& store, const std::string& name,
                       const FileDefinition& definition) {
    if (data == nullptr) {
      data = &store.state(name + ".DAT");
      index = &store.state(name + ".IDX");
    }
    return {store, *data, *index, definition};
  }
};

IndexedFile::IndexedFile(Store::Impl& store, std::string name, FileDefinition definition)
    : store_(store),
      name_(std::move(name)),
      definition_(std::move(definition)),
      cursor_(std::make_unique<Cursor>()) {}

IndexedFile::~IndexedFile() = default;

namespace {

Status check_key(const FileDefinition& definition, int key) {
  return key >= 0 && static_cast<std::size_t>(key) < definition.keys.size() ? Status::Ok
                                                                            : Status::InvalidRecord;
}

}  // namespace

std::uint64_t IndexedFile::record_count() {
  return store_.read_consistently(name_, [&] {
    IndexContext context = cursor_->context(store_, name_, definition_);
    return load<std::uint64_t>(context.header() + kRecordCountAt);
  });
}

Status IndexedFile::insert(std::span<const char> record) {
  if (record.size() != definition_.record_length || all_zero(record)) return Status::InvalidRecord;
  Store::Impl::Call call(store_, name_, true);
  IndexContext context = cursor_->context(store_, name_, definition_);
  const std::string key0 = context.composite(0, record);
  const bool taken = context.with_tree(0, [&](BTree& tree) {
    const std::optional<TreeEntry> found = tree.find_greater_or_equal(key0);
    return found && found->key == key0;
  });
  if (taken) return Status::Duplicate;
  const std::uint64_t slot = context.take_slot();
  context.write_record(slot, record);
  for (std::size_t k = 0; k < definition_.keys.size(); ++k) {
    context.with_tree(k,
                      [&](BTree& tree) { return tree.insert(context.composite(k, record), slot); });
  }
  context.add_counts(1);
  call.commit();
  cursor_->place(slot, std::string(record.data(), record.size()));
  return Status::Ok;
}

Status IndexedFile::update(std::span<const char> record) {
  if (record.size() != definition_.record_length || all_zero(record)) return Status::InvalidRecord;
  if (cursor_->kind != Cursor::Kind::Record) return Status::NoCurrentRecord;
  Store::Impl::Call call(store_, name_, true);
  IndexContext context = cursor_->context(store_, name_, definition_);
  std::string stored(definition_.record_length, '\0');
  if (!context.read_record(cursor_->slot, stored) || stored != cursor_->image) {
    return Status::ChangedByOtherStation;
  }
  const std::string old_key0 = context.composite(0, stored);
  const std::string new_key0 = context.composite(0, record);
  if (old_key0 != new_key0) {
    const bool taken = context.with_tree(0, [&](BTree& tree) {
      const std::optional<TreeEntry> found = tree.find_greater_or_equal(new_key0);
      return found && found->key == new_key0;
    });
    if (taken) return Status::Duplicate;
  }
  for (std::size_t k = 0; k < definition_.keys.size(); ++k) {
    const std::string before = context.composite(k, stored);
    const std::string after = context.composite(k, record);
    if (before == after) continue;
    context.with_tree(k, [&](BTree& tree) {
      if (!tree.erase(before)) context.store.damaged(context.index.name, "an entry is missing");
      return tree.insert(after, cursor_->slot);
    });
  }
  context.write_record(cursor_->slot, record);
  call.commit();
  cursor_->image.assign(record.data(), record.size());
  return Status::Ok;
}

Status IndexedFile::erase() {
  if (cursor_->kind != Cursor::Kind::Record) return Status::NoCurrentRecord;
  Store::Impl::Call call(store_, name_, true);
  IndexContext context = cursor_->context(store_, name_, definition_);
  std::string stored(definition_.record_length, '\0');
  if (!context.read_record(cursor_->slot, stored) || stored != cursor_->image) {
    return Status::ChangedByOtherStation;
  }
  for (std::size_t k = 0; k < definition_.keys.size(); ++k) {
    context.with_tree(k, [&](BTree& tree) {
      if (!tree.erase(context.composite(k, stored))) {
        context.store.damaged(context.index.name, "an entry is missing");
      }
      return true;
    });
  }
  context.write_record(cursor_->slot, std::string(definition_.record_length, '\0'));
  context.free_slot(cursor_->slot);
  context.add_counts(-1);
  call.commit();
  cursor_->kind = Cursor::Kind::Deleted;
  return Status::Ok;
}

Status IndexedFile::read(Read how, int key, std::span<char> record) {
  if (check_key(definition_, key) != Status::Ok || record.size() != definition_.record_length) {
    return Status::InvalidRecord;
  }
  struct Found {
    Status status = Status::Ok;
    std::uint64_t slot = 0;
    std::string stored;
  };
  Found result = store_.read_consistently(name_, [&]() -> Found {
    IndexContext context = cursor_->context(store_, name_, definition_);
    const auto k = static_cast<std::size_t>(key);
    std::optional<TreeEntry> found;
    std::string wanted;
    const bool positioned =
        cursor_->kind == Cursor::Kind::Record || cursor_->kind == Cursor::Kind::Deleted;
    context.with_tree(k, [&](BTree& tree) {
      switch (how) {
        case Read::Equal:
        case Read::GreaterOrEqual:
          wanted = context.key_bytes(k, record);
          found = tree.find_greater_or_equal(wanted);
          break;
        case Read::First:
          found = tree.first();
          break;
        case Read::Last:
          found = tree.last();
          break;
        case Read::Next:
          if (positioned) {
            found = tree.find_greater(context.composite(k, cursor_->image));
          } else if (cursor_->kind == Cursor::Kind::Search) {
            found = tree.find_greater_or_equal(cursor_->search_prefix);
          }
          break;
        case Read::Previous:
          if (positioned) {
            found = tree.find_less(context.composite(k, cursor_->image));
          } else if (cursor_->kind == Cursor::Kind::Search) {
            found = tree.find_less(cursor_->search_prefix);
          }
          break;
      }
      return 0;
    });
    if ((how == Read::Next || how == Read::Previous) && !positioned &&
        cursor_->kind != Cursor::Kind::Search) {
      return {Status::NoCurrentRecord, 0, {}};
    }
    if (how == Read::Equal && found && found->key.compare(0, wanted.size(), wanted) != 0)
      found.reset();
    if (!found) {
      return {
          how == Read::Equal || how == Read::GreaterOrEqual ? Status::NotFound : Status::EndOfFile,
          0,
          {}};
    }
    std::string stored(definition_.record_length, '\0');
    if (!context.read_record(found->value, stored) || context.composite(k, stored) != found->key) {
      store_.damaged(context.index.name, "it does not match its data file");
    }
    return {Status::Ok, found->value, std::move(stored)};
  });
  if (result.status != Status::Ok) return result.status;
  std::memcpy(record.data(), result.stored.data(), result.stored.size());
  cursor_->place(result.slot, std::move(result.stored));
  return Status::Ok;
}

Status IndexedFile::begin_search(int key, std::string_view prefix) {
  if (check_key(definition_, key) != Status::Ok) return Status::InvalidRecord;
  cursor_->kind = Cursor::Kind::Search;
  cursor_->search_key = key;
  cursor_->search_prefix.assign(prefix);
  return Status::Ok;
}

std::optional<std::string> IndexedFile::current_key(int key) const {
  if (check_key(definition_, key) != Status::Ok) return std::nullopt;
  if (cursor_->kind != Cursor::Kind::Record && cursor_->kind != Cursor::Kind::Deleted)
    return std::nullopt;
  std::string bytes;
  for (const KeySegment& segment : definition_.keys[static_cast<std::size_t>(key)].segments) {
    bytes.append(cursor_->image.data() + segment.start, segment.length);
  }
  return bytes;
}

std::optional<std::uint64_t> IndexedFile::current_position() const {
  if (cursor_->kind != Cursor::Kind::Record) return std::nullopt;
  return cursor_->slot + 1;
}

Status IndexedFile::read_position(int key, std::uint64_t position, std::string_view key_text,
                                  std::span<char> record) {
  if (check_key(definition_, key) != Status::Ok || record.size() != definition_.record_length ||
      position == 0) {
    return Status::NotFound;
  }
  std::optional<std::string> found = store_.read_consistently(name_, [&] {
    IndexContext context = cursor_->context(store_, name_, definition_);
    std::optional<std::string> stored(std::in_place, definition_.record_length, '\0');
    if (!context.read_record(position - 1, *stored) || all_zero(*stored) ||
        context.key_bytes(static_cast<std::size_t>(key), *stored) != key_text) {
      stored.reset();
    }
    return stored;
  });
  if (!found) return Status::NotFound;
  std::string stored = std::move(*found);
  std::memcpy(record.data(), stored.data(), stored.size());
  cursor_->place(position - 1, std::move(stored));
  return Status::Ok;
}

// --- RecordFile --------------------------------------------------------------------------------

RecordFile::RecordFile(Store::Impl& store, std::string file_name, std::uint32_t record_length)
    : store_(store), file_name_(std::move(file_name)), record_length_(record_length) {}

RecordFile::~RecordFile() = default;

std::uint64_t RecordFile::record_count() {
  return store_.read_consistently(file_name_, [&] {
    Store::Impl::FileState& file = store_.state(file_name_);
    store_.refresh(file);
    return store_.file_size(file) / record_length_;
  });
}

bool RecordFile::read(std::uint64_t number, std::span<char> record) {
  if (number == 0 || record.size() != record_length_) return false;
  std::string bytes(record_length_, '\0');
  const bool found = store_.read_consistently(file_name_, [&] {
    Store::Impl::FileState& file = store_.state(file_name_);
    store_.refresh(file);
    const std::uint64_t offset = (number - 1) * record_length_;
    if (offset + record_length_ > store_.file_size(file)) return false;
    return store_.read_unit(file, offset, bytes);
  });
  if (found) std::memcpy(record.data(), bytes.data(), bytes.size());
  return found;
}

void RecordFile::write(std::uint64_t number, std::span<const char> record) {
  if (number == 0 || record.size() != record_length_) {
    throw StoreError(StoreError::Kind::Misuse, file_name_, "A record was written out of bounds.");
  }
  Store::Impl::Call call(store_, file_name_, true);
  Store::Impl::FileState& file = store_.state(file_name_);
  store_.refresh(file);
  const std::uint64_t offset = (number - 1) * record_length_;
  const std::uint64_t size = store_.file_size(file);
  char* unit = store_.write_unit(file, offset, record_length_, false);
  std::memcpy(unit, record.data(), record.size());
  PendingFile& changes = store_.pending_file(file);
  changes.size = std::max(size, offset + record_length_);
  call.commit();
}

}  // namespace tresk::store
