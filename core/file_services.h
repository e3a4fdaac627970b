// Small services of the data layer: file numbers, access checks, the handle limit and the
// operating-system routines the programs call by name.
#pragma once

#include <optional>
#include <string>

#include "core/data_layer.h"

namespace tresk {

// A free file number; error 246 when none is left.
int allocate_file_number(DataLayer& layer);
// Error 249 unless this station may use the file now.
void check_read_access(DataLayer& layer, const std::string& file_name);
void check_write_access(DataLayer& layer, const std::string& file_name);
void verify_file_access(DataLayer& layer, bool read, const std::string& file_name);

// 0 when the named file (in the data directory) exists, else 2 (file not found).
int check_file_exists(DataLayer& layer, const std::string& name);
// Flushes what was written to the disk.
void reset_disk(DataLayer& layer);

// The process's limit of open files, raised while a program works with many files at once.
class FileHandleLimit {
 public:
  // Status: 0 done, 2 when `count` is neither 0 nor within 20 to 255, 3 for a restore (count 0)
  // before any enlargement. (1, an operating system too old, cannot happen here.)
  int set(int count);

 private:
  std::optional<unsigned long> saved_;
};

// Holds a raised limit while it lives and gives it back at its end, also when the program
// chains away; a refusal is program error 111.
class RaisedFileHandleLimit {
 public:
  explicit RaisedFileHandleLimit(int count);
  ~RaisedFileHandleLimit() { limit_.set(0); }
  RaisedFileHandleLimit(const RaisedFileHandleLimit&) = delete;
  RaisedFileHandleLimit& operator=(const RaisedFileHandleLimit&) = delete;

 private:
  FileHandleLimit limit_;
};

}  // namespace tresk
