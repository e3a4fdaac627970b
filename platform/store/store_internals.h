// The record store's parts as its own files see them: the station's hold on the directory
// (Store::Impl: its files, transactions, locks and cache), the layout of an index, and the key
// arithmetic of an open file. Nothing outside platform/store includes it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/btree.h"
#include "platform/store/bytes.h"
#include "platform/store/coordination.h"
#include "platform/store/crc32.h"
#include "platform/store/journal.h"
#include "platform/store/page_cache.h"
#include "platform/store/pending.h"
#include "platform/store/store.h"

namespace tresk::store {

inline constexpr char kIndexMagic[8] = {'T', 'R', 'S', 'K', 'I', 'D', 'X', '1'};
inline constexpr std::size_t kMaxKeys = 16;
inline constexpr std::uint32_t kMaxCompositeKey = 480;
inline constexpr std::size_t kSealOffset = kPageSize - 4;
inline constexpr int kFreePage = 3;

// Index header, page 0 of NAME.IDX.
inline constexpr std::size_t kRecordLengthAt = 8;
inline constexpr std::size_t kKeyCountAt = 12;
inline constexpr std::size_t kSlotCountAt = 16;
inline constexpr std::size_t kRecordCountAt = 24;
inline constexpr std::size_t kPageCountAt = 32;
inline constexpr std::size_t kFreePageAt = 36;
inline constexpr std::size_t kFreeSlotRootAt = 40;
inline constexpr std::size_t kRootsAt = 44;
inline constexpr std::size_t kKeyDefinitionsAt = kRootsAt + 4 * kMaxKeys;

inline constexpr std::uint32_t kFreeSlotKeyLength = 8;

inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

inline bool all_zero(std::span<const char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

inline void seal(char* page) {
  store_value(page + kSealOffset, crc32({page, kSealOffset}));
}
inline bool sealed(const char* page) {
  return load<std::uint32_t>(page + kSealOffset) == crc32({page, kSealOffset});
}

inline std::string slot_key(std::uint64_t slot) {
  std::string key(kFreeSlotKeyLength, '\0');
  for (int i = 7; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = static_cast<char>(slot & 0xFFU);
    slot >>= 8U;
  }
  return key;
}

// What the user can do: an index is built again from its data when it is missing at the start;
// a damaged data file has lost records that only a backup holds.
inline std::string damage_remedy(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  if (dot != std::string::npos && file.substr(dot) == ".IDX") {
    return " Remove " + file + " and start the ledger again: the index is built afresh from " +
           file.substr(0, dot) + ".DAT. If that fails, restore the ledger directory from a backup.";
  }
  return " Restore the ledger directory from a backup.";
}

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
    // What the call takes before it runs: a transaction of its own, or what a read needs.
    void take(const std::string& logical_name, bool writes, bool unlocked);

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
  // A unit that a nested scope made afresh: undoing drops it. Only noted, so that a scope that
  // writes a million units keeps a few bytes for each.
  struct Created {
    const std::string* file;  // the name in files_, which never lets an entry go
    std::uint64_t offset;
  };
  struct Savepoint {
    std::vector<Created> created;
    std::vector<Undo> kept;
  };
  std::vector<Savepoint> savepoints_;  // one per nested scope, the innermost last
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
  // Recovers a commit whose apply failed, while the writer lock is held; leaves it to the next
  // call when that fails too.
  void finish_at_once();
  // How far the journal may be read: to its end, or on to a record being appended.
  std::uint64_t journal_limit();
  // The shared state after a replay of the journal.
  void finish_replay(const Journal::Replayed& replayed);
  // Writes the transaction's record at the journal's end, first cutting away what an append
  // that failed left there. Returns the new end.
  std::uint64_t append_to_journal(std::uint64_t sequence);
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

  // Bytes of a data file, read with the transaction's own writes over the file: false when the
  // file does not reach them. A data file's units are its 4 KiB blocks, as an index's are its
  // pages, so that what a transaction keeps grows with the blocks it writes, not the records.
  bool read_bytes(FileState& file, std::uint64_t offset, std::span<char> out);
  void write_bytes(FileState& file, std::uint64_t offset, std::span<const char> bytes);
  // A committed block of a data file, from the cache or the file; `got` says how much of it the
  // file holds. A last block that is not whole is read into `scratch` and not cached.
  const char* committed_block(FileState& file, std::uint32_t block, char* scratch,
                              std::size_t* got);
  // The unit at an offset, ready to be changed: in memory, its earlier state kept for the nested
  // scope. A new unit is zero-filled and sets `created`.
  Unit& writable_unit(const std::string& name, PendingFile& changes, std::uint64_t offset,
                      std::size_t length, bool* created);
  // Drops a file's units, as Create and removal do.
  void clear_writes(const std::string& name, PendingFile& changes);
  // Moves units to the spill file while the transaction holds more than its bound.
  void bound_memory();
  void undo_scope(Savepoint& undo);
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

inline void validate(const std::string& name, const FileDefinition& definition) {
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
inline void write_header(char* page, const FileDefinition& definition) {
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

inline std::string key_bytes_of(const FileDefinition& definition, std::size_t key,
                                std::span<const char> record) {
  std::string bytes;
  for (const KeySegment& segment : definition.keys[key].segments) {
    bytes.append(record.data() + segment.start, segment.length);
  }
  return bytes;
}

// A key's bytes as its tree holds them: every key but key 0 ends in key 0, so that it is unique.
inline std::string composite_of(const FileDefinition& definition, std::size_t key,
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
    if (!store.read_bytes(data, slot * definition.record_length, out)) {
      store.damaged(data.name, "it is shorter than its index says; record " +
                                   std::to_string(slot + 1) + " is missing");
    }
    return true;
  }
  void write_record(std::uint64_t slot, std::span<const char> record) {
    store.write_bytes(data, slot * definition.record_length, record);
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

inline FileDefinition read_definition(Store::Impl& store, Store::Impl::FileState& index) {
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

}  // namespace tresk::store
