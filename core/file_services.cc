/*
 * Wraps runtime, store and operating-system calls for the programs, turning most refusals into
 * program errors, while the existence check and the handle limit answer with status numbers. The
 * handle limit remembers the process's earlier value so that it can be put back.
 */
#include "core/file_services.h"

#include <sys/resource.h>

#include <algorithm>

namespace tresk {

int allocate_file_number(DataLayer& layer) {
  const int number = layer.runtime().get_free_file_number();
  if (number == 0) throw ProgramError(ErrorNumber::NoFileNumber, {});
  return number;
}

void verify_file_access(DataLayer& layer, bool read, const std::string& file_name) {
  const int status =
      layer.runtime().check_file_access(read, layer.multi_user_code(), layer.lock_mode, file_name);
  if (status != 0) {
    throw ProgramError(ErrorNumber::AccessRefused,
                       {file_name, 0, status, 0, layer.runtime().last_error()});
  }
}

void check_read_access(DataLayer& layer, const std::string& file_name) {
  verify_file_access(layer, true, file_name);
}

void check_write_access(DataLayer& layer, const std::string& file_name) {
  verify_file_access(layer, false, file_name);
}

// Asks the store's file system about the path within the data directory and opens nothing.
int check_file_exists(DataLayer& layer, const std::string& name) {
  return layer.store().file_system().exists(layer.store().directory() + "/" + name) ? 0 : 2;
}

void reset_disk(DataLayer& layer) {
  try {
    layer.store().checkpoint();
  } catch (const std::exception& failure) {
    raise_store_failure(failure);
  }
}

int FileHandleLimit::set(int count) {
  if (count != 0 && (count < 20 || count > 255)) return 2;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
  // A restore forgets the saved value, so a second one in a row returns 3.
  if (count == 0) {
    if (!saved_) return 3;
    limit.rlim_cur = *saved_;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    saved_.reset();
    return 0;
  }
  // Only the first raise saves the limit, so one restore undoes several raises.
  if (!saved_) saved_ = limit.rlim_cur;
  // The limit is never lowered: with 1024 in force, a count of 255 keeps 1024. The hard limit caps
  // the result.
  const rlim_t wanted = std::max<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(count));
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  return 0;
}

RaisedFileHandleLimit::RaisedFileHandleLimit(int count) {
  if (const int status = limit_.set(count); status != 0) {
    throw ProgramError(ErrorNumber::HandleLimitRefused,
                       {"", 0, status, 0, "The process may not open more files."});
  }
}

}  // namespace tresk
