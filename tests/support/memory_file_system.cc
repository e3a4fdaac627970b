/*
 * Keeps files in memory as two states, what programs see and what the disk would hold after a
 * power cut, and injects faults at a chosen call. Stations made by another_station share one Disk,
 * with its names, contents, call counter and armed fault, while each has its own generation and
 * can be killed alone. Most operations pass through count_call, which numbers the call and throws
 * when a fault is due; only then is the change made. A write reaches the durable side when its
 * file is synced, and a name when its directory is. After a power cut the old disk stays dead, and
 * after_power_cut builds the one to go on with.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace tresk::testing {

using store::LockKind;
using store::OpenMode;
using store::SystemError;

// A node is a file's content apart from its name. Open files and both name tables share it, so it
// lives on after its name is removed.
struct MemoryFileSystem::Node {
  struct Unsynced {
    bool resize = false;
    std::uint64_t offset = 0;
    std::string data;
  };
  struct Lock {
    const void* owner;
    const MemoryFileSystem* station;
    std::uint64_t offset;
    std::uint64_t length;
    LockKind kind;
  };
  // `current` is what reads see, `durable` what the last syncs made lasting, and `unsynced` the
  // changes in between, in the order they were made.
  std::string current;
  std::string durable;
  std::vector<Unsynced> unsynced;
  // A sync failed: `current` holds writes that never reach the disk.
  bool lost = false;
  std::vector<Lock> locks;
  // Shared memory belongs to neither content, so copy and after_power_cut leave it behind.
  std::unique_ptr<char[]> mapping;
  std::size_t mapping_length = 0;
};

struct MemoryFileSystem::Disk {
  std::map<std::string, std::shared_ptr<Node>> nodes;
  // The names as the disk holds them for good: a directory's creates, renames and removes
  // reach it when the directory is synced.
  std::map<std::string, std::shared_ptr<Node>> durable_names;
  std::uint64_t calls = 0;
  std::uint64_t fault_call = 0;
  Fault fault = Fault::None;
  bool disk_full = false;
  bool broken = false;
  std::uint64_t action_call = 0;
  std::function<void()> action;
  bool dead = false;
  int boot = 0;
};

namespace {

// For a resize, `offset` is the new size and `length` is not used. For a write, only the first
// `length` bytes are put in, which is how a torn write is made; a gap before the offset is filled
// with zero bytes.
void apply_change(std::string& content, const MemoryFileSystem::Node::Unsynced& change,
                  std::size_t length) {
  if (change.resize) {
    content.resize(change.offset);
    return;
  }
  if (content.size() < change.offset + length) content.resize(change.offset + length);
  std::memcpy(content.data() + change.offset, change.data.data(), length);
}

void apply_change(std::string& content, const MemoryFileSystem::Node::Unsynced& change) {
  apply_change(content, change, change.data.size());
}

}  // namespace

class MemoryFileSystem::MemoryFile final : public store::File {
 public:
  MemoryFile(MemoryFileSystem& owner, std::shared_ptr<Node> node, std::string path, bool read_only)
      : owner_(owner),
        node_(std::move(node)),
        path_(std::move(path)),
        read_only_(read_only),
        generation_(owner.generation_) {}
  // A closed file gives up its locks even after a power cut or kill, since this path does not ask
  // whether the station lives.
  ~MemoryFile() override { release_locks(); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void release_locks() {
    auto& locks = node_->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const Node::Lock& lock) { return lock.owner == this; }),
                locks.end());
  }

  std::size_t read_at(std::uint64_t offset, std::span<char> out) override {
    live();
    // The call is counted before the content is looked at, so an action armed with act_at can
    // change the file first and this read sees the change.
    owner_.count_call(false);
    if (offset >= node_->current.size()) return 0;
    const std::size_t n = std::min<std::size_t>(out.size(), node_->current.size() - offset);
    std::memcpy(out.data(), node_->current.data() + offset, n);
    return n;
  }

  void write_at(std::uint64_t offset, std::span<const char> data) override {
    live();
    if (read_only_) throw SystemError(EBADF, path_, "cannot write");
    // Only a write that makes the file longer meets a full disk; overwriting existing bytes still
    // works.
    owner_.count_call(offset + data.size() > node_->current.size());
    if (node_->current.size() < offset + data.size()) node_->current.resize(offset + data.size());
    std::memcpy(node_->current.data() + offset, data.data(), data.size());
    node_->unsynced.push_back({false, offset, std::string(data.data(), data.size())});
  }

  void sync() override {
    live();
    try {
      owner_.count_call(false);
    } catch (const SystemError&) {
      // As a kernel does when it cannot write them back: what the sync was to write is marked
      // clean and kept only in memory. A later sync does not write it, and a power cut loses it.
      node_->lost = true;
      node_->unsynced.clear();
      throw;
    }
    // After a failed sync `durable` cannot be copied from `current`, which still shows the lost
    // bytes. Only changes made since are applied: if "AA" at 0 was lost from an empty file and
    // "BB" at 2 is synced later, `durable` is two zero bytes and then "BB".
    if (node_->lost) {
      for (const Node::Unsynced& change : node_->unsynced) apply_change(node_->durable, change);
    } else {
      node_->durable = node_->current;
    }
    node_->unsynced.clear();
  }

  std::uint64_t size() override {
    live();
    owner_.count_call(false);
    return node_->current.size();
  }

  void resize(std::uint64_t size) override {
    live();
    owner_.count_call(size > node_->current.size());
    node_->current.resize(size);
    node_->unsynced.push_back({true, size, {}});
  }

  bool try_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) override {
    live();
    for (const Node::Lock& lock : node_->locks) {
      if (lock.owner == this) continue;
      // The ranges are half open: bytes 0 to 9 and a lock starting at 10 do not overlap.
      const bool overlap = lock.offset < offset + length && offset < lock.offset + lock.length;
      if (overlap && (kind == LockKind::Exclusive || lock.kind == LockKind::Exclusive))
        return false;
    }
    // The file's own locks within the range are replaced, so a shared lock can become exclusive.
    // This comes after the check, so a refused request leaves them as they were.
    unlock(offset, length);
    node_->locks.push_back({this, &owner_, offset, length, kind});
    return true;
  }

  void unlock(std::uint64_t offset, std::uint64_t length) override {
    auto& locks = node_->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const Node::Lock& lock) {
                                 // Only a lock that lies wholly within the range is removed.
                                 return lock.owner == this && lock.offset >= offset &&
                                        lock.offset + lock.length <= offset + length;
                               }),
                locks.end());
  }

  char* map_shared(std::size_t length) override {
    live();
    // The first call makes the memory and clears it. Later ones get the same address, so stations
    // that map the file see each other's changes.
    if (!node_->mapping) {
      node_->mapping = std::make_unique<char[]>(length);
      std::memset(node_->mapping.get(), 0, length);
      node_->mapping_length = length;
    }
    return node_->mapping.get();
  }

 private:
  void live() const {
    // A file remembers the generation in which it was opened; once its station is killed the
    // numbers differ and the file is unusable for good.
    if (owner_.disk_->dead || generation_ != owner_.generation_) throw PowerCut();
  }

  MemoryFileSystem& owner_;
  std::shared_ptr<Node> node_;
  std::string path_;
  bool read_only_;
  int generation_;
};

MemoryFileSystem::MemoryFileSystem() : disk_(std::make_shared<Disk>()) {}
MemoryFileSystem::MemoryFileSystem(std::shared_ptr<Disk> disk) : disk_(std::move(disk)) {}
MemoryFileSystem::~MemoryFileSystem() = default;

// The new station starts with a generation and kill state of its own, but a fault armed on either
// one is met by whichever makes the call.
std::unique_ptr<MemoryFileSystem> MemoryFileSystem::another_station() {
  return std::unique_ptr<MemoryFileSystem>(new MemoryFileSystem(disk_));
}

std::uint64_t MemoryFileSystem::calls() const {
  return disk_->calls;
}
bool MemoryFileSystem::dead() const {
  return disk_->dead;
}
// The name changes with a power cut but not with a kill, nor in a plain copy.
std::string MemoryFileSystem::boot_id() {
  return "boot-" + std::to_string(disk_->boot);
}

void MemoryFileSystem::fail_at(std::uint64_t call, Fault fault) {
  // The call is counted from now: after 100 calls, fail_at(3) strikes at call 103.
  disk_->fault_call = disk_->calls + call;
  disk_->fault = fault;
}

// Ends a full or broken disk, but does not bring back one that a power cut left dead.
void MemoryFileSystem::clear_fault() {
  disk_->fault = Fault::None;
  disk_->disk_full = false;
  disk_->broken = false;
}

void MemoryFileSystem::act_at(std::uint64_t call, std::function<void()> action) {
  disk_->action_call = disk_->calls + call;
  disk_->action = std::move(action);
}

void MemoryFileSystem::count_call(bool writes) {
  Disk& disk = *disk_;
  if (disk.dead || ended_) throw PowerCut();
  const std::uint64_t call = ++disk.calls;
  if (disk.action && call == disk.action_call) {
    // The action is taken out before it runs, because it may make calls of its own that come
    // through here. `call` keeps this call's number, so the fault below is still matched against
    // it.
    const std::function<void()> action = std::move(disk.action);
    disk.action = nullptr;
    action();
  }
  if (disk.fault != Fault::None && call == disk.fault_call) {
    switch (disk.fault) {
      case Fault::Error:
        throw SystemError(EIO, "memory", "injected failure of");
      case Fault::DiskFull:
        // The flag outlasts this call. The call itself fails below only if it needs room.
        disk.disk_full = true;
        break;
      case Fault::Broken:
        disk.broken = true;
        break;
      case Fault::PowerCut:
        disk.dead = true;
        throw PowerCut();
      case Fault::Kill:
        disk.fault = Fault::None;
        // The station that meets the kill dies, whichever station armed it.
        kill();
        // With end_at_kill set, this station refuses all further calls; otherwise only the files
        // it had open are dead and it can open new ones.
        ended_ = end_at_kill_;
        throw PowerCut();
      case Fault::None:
        break;
    }
  }
  if (disk.broken) throw SystemError(EIO, "memory", "injected failure of a broken disk at");
  if (disk.disk_full && writes) throw SystemError(ENOSPC, "memory", "injected full disk at");
}

void MemoryFileSystem::kill() {
  // Written data stays, synced or not, because the machine itself keeps running; only this
  // station's open files and locks end.
  ++generation_;
  for (auto& [path, node] : disk_->nodes) {
    auto& locks = node->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const Node::Lock& lock) { return lock.station == this; }),
                locks.end());
  }
}

std::unique_ptr<MemoryFileSystem> MemoryFileSystem::copy() const {
  auto next = std::make_unique<MemoryFileSystem>();
  next->disk_->boot = disk_->boot;
  for (const auto& [path, node] : disk_->nodes) {
    auto fresh = std::make_shared<Node>();
    fresh->current = node->current;
    // The copy counts everything as synced, names included, and takes no locks, faults or call
    // count along.
    fresh->durable = node->current;
    next->disk_->nodes[path] = fresh;
    next->disk_->durable_names[path] = fresh;
  }
  return next;
}

std::unique_ptr<MemoryFileSystem> MemoryFileSystem::after_power_cut(std::uint64_t seed) const {
  auto next = std::make_unique<MemoryFileSystem>();
  next->disk_->boot = disk_->boot + 1;
  std::mt19937_64 random(seed);
  // Going by the durable names, a file created without a directory sync is gone, and one renamed
  // or removed without it is back under its old name.
  for (const auto& [path, node] : disk_->durable_names) {
    auto fresh = std::make_shared<Node>();
    std::string content = node->durable;
    // Each write that was never synced may have reached the disk, not at all, or in part.
    for (const Node::Unsynced& change : node->unsynced) {
      const auto fate = random() % 3;
      if (fate == 0) continue;
      std::size_t length = change.data.size();
      // A write of up to 512 bytes lands whole or not at all. A longer one can stop at a 512-byte
      // boundary: 2048 bytes keep 0, 512, 1024 or 1536.
      if (fate == 2 && length > 512) length = (random() % (length / 512)) * 512;
      apply_change(content, change, length);
    }
    fresh->current = content;
    fresh->durable = content;
    next->disk_->nodes[path] = fresh;
    next->disk_->durable_names[path] = fresh;
  }
  return next;
}

std::string MemoryFileSystem::contents(const std::string& path) const {
  auto found = disk_->nodes.find(path);
  return found == disk_->nodes.end() ? std::string() : found->second->current;
}

// Both content and name last at once, with no sync and no counted call. The node is changed in
// place, so files already open see the new data.
void MemoryFileSystem::set_contents(const std::string& path, const std::string& data) {
  auto& node = disk_->nodes[path];
  if (!node) node = std::make_shared<Node>();
  node->current = data;
  node->durable = data;
  node->unsynced.clear();
  node->lost = false;
  disk_->durable_names[path] = node;
}

std::unique_ptr<store::File> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  count_call(false);
  auto& nodes = disk_->nodes;
  auto found = nodes.find(path);
  if (found == nodes.end()) {
    // Only Create makes a missing file, and it leaves an existing one's content as it is. The new
    // name is not durable until its directory is synced.
    if (mode != OpenMode::Create) return nullptr;
    found = nodes.emplace(path, std::make_shared<Node>()).first;
  }
  return std::make_unique<MemoryFile>(*this, found->second, path, mode == OpenMode::ReadOnly);
}

bool MemoryFileSystem::exists(const std::string& path) {
  count_call(false);
  return disk_->nodes.count(path) != 0;
}

void MemoryFileSystem::remove(const std::string& path) {
  count_call(false);
  // Files already open keep the node, and the durable name stays until the directory is synced.
  disk_->nodes.erase(path);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  count_call(false);
  auto& nodes = disk_->nodes;
  auto found = nodes.find(from);
  if (found == nodes.end()) throw SystemError(ENOENT, from, "cannot rename");
  // An existing target is replaced. Inserting into a map leaves `found` valid, so it can still be
  // erased afterwards.
  nodes[to] = found->second;
  nodes.erase(found);
}

namespace {

// With the prefix "d/", "d/a" is directly in the folder and "d/e/a" is not.
bool directly_in(const std::string& path, const std::string& prefix) {
  return path.rfind(prefix, 0) == 0 && path.find('/', prefix.size()) == std::string::npos;
}

}  // namespace

void MemoryFileSystem::sync_directory(const std::string& directory) {
  count_call(false);
  const std::string prefix = directory + "/";
  auto& durable = disk_->durable_names;
  // The old durable names are dropped first so that removes and renames last as well as creates.
  // File contents are not synced here: a new file whose own sync is missing can come back empty.
  for (auto it = durable.begin(); it != durable.end();) {
    it = directly_in(it->first, prefix) ? durable.erase(it) : std::next(it);
  }
  for (const auto& [path, node] : disk_->nodes) {
    if (directly_in(path, prefix)) durable[path] = node;
  }
}

// Folders are not stored; they exist only as the front part of file paths.
void MemoryFileSystem::make_directory(const std::string& /*path*/) {
  count_call(false);
}

std::vector<std::string> MemoryFileSystem::list_directory(const std::string& directory) {
  count_call(false);
  std::vector<std::string> names;
  const std::string prefix = directory + "/";
  // The map gives the names in sorted order, and a folder without files gives an empty list.
  for (const auto& [path, node] : disk_->nodes) {
    if (directly_in(path, prefix)) names.push_back(path.substr(prefix.size()));
  }
  return names;
}

}  // namespace tresk::testing
