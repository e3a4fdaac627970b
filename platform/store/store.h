// The record store of one data directory: indexed files (NAME.DAT records back to back, NAME.IDX
// a B+tree per key), plain files read and written by record number, transactions across any
// number of files, and the locks by which several stations share the directory.
//
// Durability: a transaction's changes go to one checksummed journal (TRSTORE.JNL), which is
// synced before the files are touched; the files are synced, and the journal retired, at a
// checkpoint. Whoever comes along after a kill or a power cut replays the journal.
//
// Concurrency: one station writes at a time (it holds the writer lock for the whole transaction);
// the others see only committed data. Every lock is an open-file-description lock on
// TRSTORE.LCK and dies with its process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/file_system.h"

namespace tresk::store {

struct KeySegment {
  std::uint16_t start = 0;  // counted from 0
  std::uint16_t length = 0;
};

// Key 0 is unique. Other keys allow duplicates, which come in key-0 order.
struct KeyDefinition {
  std::vector<KeySegment> segments;
  std::uint32_t length() const;
};

struct FileDefinition {
  std::uint32_t record_length = 0;
  std::vector<KeyDefinition> keys;
};

enum class Status {
  Ok = 0,
  NotFound = 4,
  Duplicate = 5,
  NoCurrentRecord = 8,
  EndOfFile = 9,
  FileNotFound = 12,
  InvalidRecord = 22,
  ChangedByOtherStation = 80,
};

// A failure the caller cannot work around: the message names the file and what to do.
class StoreError : public std::runtime_error {
 public:
  enum class Kind { Io, DiskFull, Damaged, LockTimeout, Misuse, InUse };
  StoreError(Kind kind, std::string file, const std::string& message);
  Kind kind() const { return kind_; }
  const std::string& file() const { return file_; }

 private:
  Kind kind_;
  std::string file_;
};

struct StoreOptions {
  // Keeps the directory to this station alone: refused while others use it, and keeps them out.
  bool single_user = false;
  // How long a wait for another station's lock may last before it fails.
  std::chrono::milliseconds lock_wait_limit{60'000};
  // Called with true when a wait has lasted long enough to be noticed, and false when it ends.
  std::function<void(bool waiting)> on_wait;
  // Committed pages of the indexes, and 4 KiB blocks of the data files, kept in memory (16 MiB):
  // a posting into a ledger of a million lines touches a few thousand of them.
  std::size_t cache_pages = 4096;
  std::uint64_t checkpoint_bytes = std::uint64_t{8} << 20U;
  // The most a transaction keeps in memory of what it wrote (32 MiB): the rest waits in a
  // scratch file beside the journal, however much the transaction writes.
  std::size_t transaction_memory = std::size_t{32} << 20U;
  // What rebuilding an index sorts in memory at once (16 MiB); more goes in sorted runs to disk.
  std::size_t sort_memory = std::size_t{16} << 20U;
};

enum class Read { Equal, GreaterOrEqual, Next, Previous, First, Last };

// Why an index was not rebuilt: then the old index (or none) is left, and the data as it was.
struct RebuildOutcome {
  // The records (from 1) whose key 0 repeats an earlier record's.
  std::vector<std::uint64_t> repeated;
  // The last record when the file ends part way into it (0 when it does not), and its bytes.
  std::uint64_t short_record = 0;
  std::uint64_t short_length = 0;
  bool built() const { return repeated.empty() && short_record == 0; }
};

class IndexedFile;
class RecordFile;

class Store {
 public:
  Store(FileSystem& file_system, std::string directory, StoreOptions options = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& directory() const;
  FileSystem& file_system();
  // The lowest number from 1 that no live station of this directory holds.
  int station_number() const;

  // An indexed file exists when its index does.
  bool exists(const std::string& name);
  bool data_exists(const std::string& name);
  // False when the data file holds more or fewer records than its index counts places for: it
  // was written behind the index's back, by another module that hands it over, say. True when
  // they agree, or when either file is missing.
  bool index_in_step(const std::string& name);
  // Creates the file, or empties an existing one.
  void create(const std::string& name, const FileDefinition& definition);
  // nullptr when the file does not exist.
  std::unique_ptr<IndexedFile> open(const std::string& name);
  // Builds NAME.IDX afresh from NAME.DAT in a file of its own, in bounded memory, and puts it in
  // place at once: a crash leaves the old index or the new one. Outside a transaction only.
  // `progress` is told how much of the work is done, as a part of the whole, from time to time.
  RebuildOutcome rebuild_index(const std::string& name, const FileDefinition& definition,
                               const std::function<void(double done)>& progress = {});
  // Removes a file of the directory (name with extension), inside the current transaction.
  void remove_file(const std::string& file_name);
  // A plain file of fixed-length records numbered from 1 (name with extension).
  std::unique_ptr<RecordFile> open_record_file(const std::string& file_name,
                                               std::uint32_t record_length, bool create);

  // Exclusive use: the named indexed files become this station's alone until end_exclusive.
  // Other stations' calls on them wait; their writes to any file wait too.
  void begin_exclusive(const std::vector<std::string>& names);
  void end_exclusive();
  bool in_exclusive_use() const;
  // Whether a transaction scope of this store is open.
  bool in_transaction() const;
  // Waits while another station holds the named indexed file for exclusive use.
  void wait_for_access(const std::string& name);

  // A lock on any name, held until released or until the process ends.
  void acquire_named_lock(const std::string& name);
  void release_named_lock(const std::string& name);
  // Takes the named lock only when free; false when another station holds it.
  bool try_named_lock(const std::string& name);

  // Syncs every file and retires the journal.
  void checkpoint();

  class Impl;

 private:
  friend class Transaction;
  friend class IndexedFile;
  friend class RecordFile;
  std::unique_ptr<Impl> impl_;
};

// Makes every write inside its scope all-or-nothing. Leaving the scope without commit() undoes
// them. Scopes nest: an inner scope left without commit() undoes only its own writes. A write
// outside any scope commits by itself.
class Transaction {
 public:
  explicit Transaction(Store& store);
  explicit Transaction(Store::Impl& store);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Makes the writes durable (outermost scope) or hands them to the enclosing scope.
  void commit();

 private:
  Store::Impl& store_;
  bool done_ = false;
};

// An open indexed file with its own current record. The record last read or written is what
// Update and Delete compare against: status 80 when the stored record differs.
class IndexedFile {
 public:
  ~IndexedFile();
  IndexedFile(const IndexedFile&) = delete;
  IndexedFile& operator=(const IndexedFile&) = delete;

  const std::string& name() const { return name_; }
  const FileDefinition& definition() const { return definition_; }
  std::uint64_t record_count();

  // Insert makes its record current. Update may change any key.
  Status insert(std::span<const char> record);
  Status update(std::span<const char> record);
  Status erase();
  // Equal and GreaterOrEqual take the key from the record buffer. A failed read leaves the buffer
  // alone.
  Status read(Read how, int key, std::span<char> record);
  // Positions before the first record whose key begins at `prefix` (or is greater); Next then
  // reads it, Previous the one before.
  Status begin_search(int key, std::string_view prefix);
  std::optional<std::string> current_key(int key) const;
  // The current record's number, from 1.
  std::optional<std::uint64_t> current_position() const;
  // Reads the record at a position, provided it still carries the given key.
  Status read_position(int key, std::uint64_t position, std::string_view key_text,
                       std::span<char> record);
  // Of the keys of `key` that begin with `prefix`, as the index holds them (every key but key 0
  // followed by key 0), the distinct parts of `length` bytes at `at`, without reading a record.
  // Holds only the parts, however many keys there are. Leaves the current record alone.
  std::set<std::string> key_parts(int key, std::string_view prefix, std::size_t at,
                                  std::size_t length);

 private:
  friend class Store;
  IndexedFile(Store::Impl& store, std::string name, FileDefinition definition);
  struct Cursor;
  Store::Impl& store_;
  std::string name_;
  FileDefinition definition_;
  std::unique_ptr<Cursor> cursor_;
};

// A plain file of fixed-length records numbered from 1, read and written by number. Writes take
// part in the current transaction like any other.
class RecordFile {
 public:
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  std::uint32_t record_length() const { return record_length_; }
  std::uint64_t record_count();
  // False beyond the end of the file.
  bool read(std::uint64_t number, std::span<char> record);
  void write(std::uint64_t number, std::span<const char> record);

 private:
  friend class Store;
  RecordFile(Store::Impl& store, std::string file_name, std::uint32_t record_length);
  Store::Impl& store_;
  std::string file_name_;
  std::uint32_t record_length_;
};

}  // namespace tresk::store
