#include "platform/store/coordination.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace tresk::store {
namespace {

constexpr char kMagic[8] = {'T', 'R', 'S', 'K', 'S', 'H', 'M', '2'};
constexpr std::size_t kMappedLength = 64 * 1024;
static_assert(sizeof(SharedState) <= kMappedLength);

// Lock bytes lie beyond the mapped part.
constexpr std::uint64_t kWriterByte = std::uint64_t{1} << 20U;
constexpr std::uint64_t kApplyByte = kWriterByte + 1;
constexpr std::uint64_t kLivenessByte = kWriterByte + 2;
// Held by a single-user station for as long as it keeps the directory.
constexpr std::uint64_t kSingleUserByte = kWriterByte + 3;
constexpr std::uint64_t kStationBase = std::uint64_t{2} << 20U;
constexpr int kHighestStation = 999;
constexpr std::uint64_t kNameBase = std::uint64_t{3} << 20U;
constexpr std::uint64_t kExclusiveBase = std::uint64_t{4} << 20U;
constexpr std::uint64_t kLockSlots = 65536;

}  // namespace

std::uint64_t name_hash(const std::string& name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) {
    hash ^= static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c)));
    hash *= 1099511628211ULL;
  }
  return hash;
}

Coordination::Coordination(FileSystem& file_system, const std::string& directory,
                           const StoreOptions& options)
    : file_system_(file_system), path_(directory + "/TRSTORE.LCK"), options_(options) {
  file_ = file_system_.open(path_, OpenMode::Create);
  shared_ = reinterpret_cast<SharedState*>(file_->map_shared(kMappedLength));

  // The first station alive lays the shared state anew; it holds the liveness byte exclusively
  // until it has recovered the directory, so nobody sees the state half laid. A single-user
  // station holds it for good, and says so with a byte of its own: nothing will come of waiting
  // for that one.
  wait_for("the ledger directory", [&] {
    if (file_->try_lock(kLivenessByte, 1, LockKind::Exclusive)) {
      initialised_ = true;
      return true;
    }
    if (options_.single_user) {
      throw StoreError(StoreError::Kind::InUse, path_,
                       "The ledger directory is in use by another station; a single-user "
                       "station needs it to itself.");
    }
    if (file_->try_lock(kLivenessByte, 1, LockKind::Shared)) return true;
    if (!file_->try_lock(kSingleUserByte, 1, LockKind::Shared)) {
      throw StoreError(StoreError::Kind::InUse, path_,
                       "The ledger directory is kept by a single-user station until it ends.");
    }
    file_->unlock(kSingleUserByte, 1);
    return false;
  });
  // A newcomer that tries the byte holds it for a moment only.
  while (options_.single_user && !file_->try_lock(kSingleUserByte, 1, LockKind::Exclusive)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  if (initialised_) {
    const std::string boot = file_system_.boot_id().substr(0, sizeof shared_->boot_id - 1);
    const bool known = std::memcmp(shared_->magic, kMagic, sizeof kMagic) == 0;
    fresh_boot_ =
        !known || std::strncmp(shared_->boot_id, boot.c_str(), sizeof shared_->boot_id) != 0;
    if (fresh_boot_) {
      std::memset(static_cast<void*>(shared_), 0, sizeof(SharedState));
      std::memcpy(shared_->magic, kMagic, sizeof kMagic);
      std::strncpy(shared_->boot_id, boot.c_str(), sizeof shared_->boot_id - 1);
      shared_->next_sequence = 1;
    }
    // Nobody else is alive: the exclusive-use table holds only leftovers.
    for (ExclusiveSlot& slot : shared_->exclusive) shared_store(slot.active, 0U);
  }

  for (int number = 1; number <= kHighestStation; ++number) {
    if (file_->try_lock(kStationBase + static_cast<std::uint64_t>(number), 1,
                        LockKind::Exclusive)) {
      station_number_ = number;
      break;
    }
  }
  if (station_number_ == 0) {
    throw StoreError(StoreError::Kind::InUse, path_, "Every station number is in use.");
  }
}

Coordination::~Coordination() = default;

void Coordination::admit_others() {
  if (initialised_ && !options_.single_user) {
    // Turning the exclusive lock into a shared one is atomic: nobody slips in between.
    file_->try_lock(kLivenessByte, 1, LockKind::Shared);
  }
}

bool Coordination::alone() {
  if (options_.single_user) return true;
  if (!file_->try_lock(kLivenessByte, 1, LockKind::Exclusive)) return false;
  file_->try_lock(kLivenessByte, 1, LockKind::Shared);
  return true;
}

void Coordination::wait_for(const char* what, const std::function<bool()>& attempt) {
  if (attempt()) return;
  // The notice goes however the wait ends, an attempt that throws included.
  struct Notice {
    const std::function<void(bool)>& on_wait;
    bool shown = false;
    void show() {
      shown = true;
      if (on_wait) on_wait(true);
    }
    ~Notice() {
      if (shown && on_wait) on_wait(false);
    }
  } notice{options_.on_wait};
  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::microseconds(200);
  while (true) {
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
    if (attempt()) return;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!notice.shown && waited > std::chrono::milliseconds(500)) notice.show();
    if (waited > options_.lock_wait_limit) {
      throw StoreError(StoreError::Kind::LockTimeout, path_,
                       std::string("Another station has held ") + what +
                           " for too long. Try again when it has finished.");
    }
  }
}

void Coordination::take(std::uint64_t offset, LockKind kind, const char* what) {
  wait_for(what, [&] { return file_->try_lock(offset, 1, kind); });
}

void Coordination::lock_writer() {
  take(kWriterByte, LockKind::Exclusive, "the ledger files");
}
void Coordination::unlock_writer() {
  file_->unlock(kWriterByte, 1);
}
bool Coordination::try_writer() {
  return file_->try_lock(kWriterByte, 1, LockKind::Exclusive);
}

void Coordination::lock_apply(LockKind kind) {
  take(kApplyByte, kind, "the ledger files");
}
void Coordination::unlock_apply() {
  file_->unlock(kApplyByte, 1);
}
bool Coordination::try_apply(LockKind kind) {
  return file_->try_lock(kApplyByte, 1, kind);
}

void Coordination::take_counted(std::uint64_t offset, const char* what, bool wait, bool* taken) {
  // A count stands only for a lock this station holds: a lock it failed to take leaves none,
  // or `exclusive_file_held` would take another station's lock for its own.
  const auto held = held_counts_.find(offset);
  if (held != held_counts_.end()) {
    ++held->second;
    *taken = true;
    return;
  }
  if (wait) {
    take(offset, LockKind::Exclusive, what);
  } else if (!file_->try_lock(offset, 1, LockKind::Exclusive)) {
    *taken = false;
    return;
  }
  held_counts_[offset] = 1;
  *taken = true;
}

void Coordination::lock_exclusive_file(std::uint64_t hash) {
  bool taken = false;
  take_counted(kExclusiveBase + hash % kLockSlots, "a file in exclusive use", true, &taken);
}

void Coordination::unlock_exclusive_file(std::uint64_t hash) {
  const std::uint64_t offset = kExclusiveBase + hash % kLockSlots;
  auto found = held_counts_.find(offset);
  if (found == held_counts_.end()) return;
  if (--found->second == 0) {
    file_->unlock(offset, 1);
    held_counts_.erase(found);
  }
}

bool Coordination::exclusive_file_held(std::uint64_t hash) {
  const std::uint64_t offset = kExclusiveBase + hash % kLockSlots;
  if (held_counts_.count(offset) != 0) return false;
  if (!file_->try_lock(offset, 1, LockKind::Shared)) return true;
  file_->unlock(offset, 1);
  return false;
}

void Coordination::lock_name(const std::string& name) {
  bool taken = false;
  take_counted(kNameBase + name_hash(name) % kLockSlots, "a lock of the ledger", true, &taken);
}

bool Coordination::try_name(const std::string& name) {
  bool taken = false;
  take_counted(kNameBase + name_hash(name) % kLockSlots, "a lock of the ledger", false, &taken);
  return taken;
}

void Coordination::unlock_name(const std::string& name) {
  const std::uint64_t offset = kNameBase + name_hash(name) % kLockSlots;
  auto found = held_counts_.find(offset);
  if (found == held_counts_.end()) return;
  if (--found->second == 0) {
    file_->unlock(offset, 1);
    held_counts_.erase(found);
  }
}

}  // namespace tresk::store
