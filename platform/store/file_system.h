// The one seam between the record store and the operating system. Everything the store asks of
// the disk goes through these two interfaces, so that a test can fail any single call, fill the
// disk, or cut the power and keep only what was synced.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tresk::store {

// A failure of the operating system. `code` is the errno value (ENOSPC for a full disk).
class SystemError : public std::runtime_error {
 public:
  SystemError(int code, std::string path, const std::string& what);
  // With the reason in words of its own in place of the system's text for the code.
  SystemError(int code, std::string path, const std::string& what, const std::string& reason);
  int code() const { return code_; }
  const std::string& path() const { return path_; }

 private:
  int code_;
  std::string path_;
};

enum class LockKind { Shared, Exclusive };

// An open file. Locks are open-file-description locks: they belong to this object, conflict with
// every other File (also in the same process) and vanish when it is destroyed or its process dies.
class File {
 public:
  virtual ~File() = default;
  // Reads up to out.size() bytes; returns how many there were before the end of the file.
  virtual std::size_t read_at(std::uint64_t offset, std::span<char> out) = 0;
  virtual void write_at(std::uint64_t offset, std::span<const char> data) = 0;
  virtual void sync() = 0;
  virtual std::uint64_t size() = 0;
  virtual void resize(std::uint64_t size) = 0;
  // Takes a byte-range lock without waiting; false when another holder has a conflicting one.
  virtual bool try_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) = 0;
  virtual void unlock(std::uint64_t offset, std::uint64_t length) = 0;
  // Maps the first `length` bytes, shared with every other mapping of the file. Lives as long as
  // the File. The file is extended to `length` when shorter.
  virtual char* map_shared(std::size_t length) = 0;
};

enum class OpenMode { Existing, Create, ReadOnly };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Returns nullptr when the file does not exist (and mode is not Create).
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
  virtual bool exists(const std::string& path) = 0;
  // Removing a missing file is harmless.
  virtual void remove(const std::string& path) = 0;
  virtual void rename(const std::string& from, const std::string& to) = 0;
  virtual void sync_directory(const std::string& directory) = 0;
  virtual void make_directory(const std::string& path) = 0;
  // Names (not paths) of the regular files in a directory.
  virtual std::vector<std::string> list_directory(const std::string& directory) = 0;
  // Changes whenever the machine starts afresh: what was not synced before may be gone.
  virtual std::string boot_id() = 0;
};

// The real file system of this machine.
FileSystem& system_file_system();

}  // namespace tresk::store
