// A file system in memory that keeps, per file, what was synced apart from what was only
// written, and per directory the names as they were when it was last synced. What a failed sync
// was to write never reaches the disk, whatever later syncs say. Tests fail its n-th call with
// an error or a full disk, cut the power (what was not synced is then kept, dropped or torn at
// random, and a directory's creates, renames and removes since its last sync are undone), kill
// the station that uses it, or break the disk so that every call fails. A test may also have
// another station act at a chosen call, to see what a reader meets then.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/file_system.h"

namespace tresk::testing {

// Thrown by every call once the power is cut or the station was killed.
class PowerCut : public std::runtime_error {
 public:
  PowerCut() : std::runtime_error("the power is cut") {}
};

class MemoryFileSystem final : public store::FileSystem {
 public:
  // Broken: every call fails with an I/O error from then on, until cleared.
  enum class Fault { None, Error, DiskFull, PowerCut, Kill, Broken };

  MemoryFileSystem();
  ~MemoryFileSystem() override;
  // Another station on the same disk: it shares the files and the faults, and dies alone.
  std::unique_ptr<MemoryFileSystem> another_station();
  // An exact copy of the disk as it is now, every write synced.
  std::unique_ptr<MemoryFileSystem> copy() const;

  // Counting from now, call `call` (from 1) meets the fault. DiskFull lasts from then on; a
  // kill ends the station whose call met it.
  void fail_at(std::uint64_t call, Fault fault);
  void clear_fault();
  // Counting from now, call `call` (from 1) first runs `action` (another station's work, say),
  // once, and then goes on.
  void act_at(std::uint64_t call, std::function<void()> action);
  std::uint64_t calls() const;
  bool dead() const;
  // The file system as it is after the power came back.
  std::unique_ptr<MemoryFileSystem> after_power_cut(std::uint64_t seed) const;
  // Ends every open file of this station (its locks go); new opens work again.
  void kill();
  // Makes a kill end this station for good, as it ends a process: every call after it fails.
  void end_at_kill() { end_at_kill_ = true; }

  std::string contents(const std::string& path) const;
  void set_contents(const std::string& path, const std::string& data);

  std::unique_ptr<store::File> open(const std::string& path, store::OpenMode mode) override;
  bool exists(const std::string& path) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& directory) override;
  void make_directory(const std::string& path) override;
  std::vector<std::string> list_directory(const std::string& directory) override;
  std::string boot_id() override;

  struct Node;
  struct Disk;
  class MemoryFile;
  // Runs the fault check for one call; throws when it fails.
  void count_call(bool writes);

 private:
  explicit MemoryFileSystem(std::shared_ptr<Disk> disk);
  std::shared_ptr<Disk> disk_;
  int generation_ = 0;
  bool end_at_kill_ = false;
  bool ended_ = false;
};

}  // namespace tresk::testing
