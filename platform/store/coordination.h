// How the stations of one directory meet: the lock file TRSTORE.LCK, whose byte-range locks
// order them and whose first bytes, mapped by every station, hold what they must all see at once
// (the journal's state, a change counter per file, the files in exclusive use).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/store/file_system.h"
#include "platform/store/store.h"

namespace tresk::store {

inline constexpr std::size_t kVersionSlots = 4096;
inline constexpr std::size_t kExclusiveSlots = 64;

struct ExclusiveSlot {
  std::uint64_t name_hash;
  std::uint32_t station;
  std::uint32_t active;
};

// The mapped part of the lock file. Every field is read and written with atomic operations.
struct SharedState {
  char magic[8];
  char boot_id[40];
  std::uint64_t next_sequence;
  std::uint64_t applied_sequence;
  std::uint32_t journal_pending;  // a journal record may not be applied yet
  std::uint32_t applying;         // a writer is applying a record to the files
  std::uint64_t versions[kVersionSlots];
  ExclusiveSlot exclusive[kExclusiveSlots];
  // Moves on as a station begins changing the files and again as it ends: odd meanwhile. A
  // station that reads without a lock checks it before and after.
  std::uint64_t apply_count;
  // Where the journal's last record that counts ends: the next record is written there. While
  // `journal_uncut` is set, what lies beyond may be left by an append that failed; nobody reads
  // it, and it is cut away before anything is written after the end.
  std::uint64_t journal_end;
  std::uint32_t journal_uncut;
  // A sync of the files began and did not end well: what the journal holds may never reach the
  // disk until it is written again.
  std::uint32_t files_unsynced;
};

std::uint64_t name_hash(const std::string& name);

template <typename T>
T shared_load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load();
}
template <typename T>
void shared_store(T& field, T value) {
  std::atomic_ref<T>(field).store(value);
}

class Coordination {
 public:
  Coordination(FileSystem& file_system, const std::string& directory, const StoreOptions& options);
  ~Coordination();

  SharedState& shared() { return *shared_; }
  // True when no other station was alive when this one came: the shared state was laid anew and
  // `fresh_boot` tells whether the machine restarted since it was last written.
  bool initialised_shared() const { return initialised_; }
  bool fresh_boot() const { return fresh_boot_; }
  int station_number() const { return station_number_; }

  void lock_writer();
  void unlock_writer();
  bool try_writer();
  void lock_apply(LockKind kind);
  bool try_apply(LockKind kind);
  void unlock_apply();
  // Ends the first station's start-up: from now on others may come.
  void admit_others();
  // True when this is the only live station (the others have gone).
  bool alone();

  void lock_exclusive_file(std::uint64_t hash);
  void unlock_exclusive_file(std::uint64_t hash);
  // True while some live station holds the file's exclusive lock.
  bool exclusive_file_held(std::uint64_t hash);

  void lock_name(const std::string& name);
  bool try_name(const std::string& name);
  void unlock_name(const std::string& name);

  // Waits, with the notice, until `attempt` succeeds; fails after the wait limit.
  void wait_for(const char* what, const std::function<bool()>& attempt);

 private:
  void take(std::uint64_t offset, LockKind kind, const char* what);
  void take_counted(std::uint64_t offset, const char* what, bool wait, bool* taken);

  FileSystem& file_system_;
  std::string path_;
  StoreOptions options_;
  std::unique_ptr<File> file_;
  SharedState* shared_ = nullptr;
  bool initialised_ = false;
  bool fresh_boot_ = false;
  int station_number_ = 0;
  std::map<std::uint64_t, int> held_counts_;
};

}  // namespace tresk::store
