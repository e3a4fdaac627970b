// A file system in memory that keeps, per file, what was synced apart from what was only
// written. Tests fail its n-th call with an error or a full disk, cut the power (what was not
// synced is then kept, dropped or torn at random), or kill the station that uses it.
#pragma once

#include <cstdint>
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
  enum class Fault { None, Error, DiskFull, PowerCut, Kill };

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Counting from now, call `call` (from 1) meets the fault. DiskFull lasts from then on.
  void fail_at(std::uint64_t call, Fault fault);
  void clear_fault();
  std::uint64_t calls() const { return calls_; }
  bool dead() const { return dead_; }
  // The file system as it is after the power came back.
  std::unique_ptr<MemoryFileSystem> after_power_cut(std::uint64_t seed) const;
  // Ends every open file of the killed station (its locks go); new opens work again.
  void kill();

  std::string contents(const std::string& path) const;
  void set_contents(const std::string& path, const std::string& data);

  std::unique_ptr<store::File> open(const std::string& path, store::OpenMode mode) override;
  bool exists(const std::string& path) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& directory) override;
  void make_directory(const std::string& path) override;
  std::vector<std::string> list_directory(const std::string& directory) override;
  std::string boot_id() override { return "boot-" + std::to_string(boot_); }

  struct Node;
  class MemoryFile;
  // Runs the fault check for one call; throws when it fails.
  void count_call(bool writes);

 private:
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::uint64_t calls_ = 0;
  std::uint64_t fault_call_ = 0;
  Fault fault_ = Fault::None;
  bool disk_full_ = false;
  bool dead_ = false;
  int generation_ = 0;
  int boot_ = 0;
};

}  // namespace tresk::testing
