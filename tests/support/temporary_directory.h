// A directory of its own on the real file system, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tresk::testing {

class TemporaryDirectory {
 public:
  // `in_memory` puts it on the memory-backed file system where there is one: the same calls,
  // without waiting for the disk at every sync.
  explicit TemporaryDirectory(bool in_memory = false) {
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path parent = in_memory && std::filesystem::is_directory(memory)
                                             ? memory
                                             : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "tresk-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tresk::testing
