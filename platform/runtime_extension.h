// The run-time extension's file, lock and error routines: the indexed-file manager behind every
// data-file call, over the record store of the data directory.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/store/store.h"

namespace tresk {

enum class FileOperation : int {
  ResetLayer = -1,
  Open = 0,
  Close = 1,
  Insert = 2,
  Update = 3,
  Delete = 4,
  GetEqual = 5,
  GetNext = 6,
  GetPrevious = 7,
  GetGreaterOrEqual = 9,
  GetFirst = 12,
  GetLast = 13,
  Create = 14,
  BeginExclusive = 19,
  EndExclusive = 20,
  GetPosition = 22,
  GetDirect = 23,
  BeginSearch = 26,
  GetKey = 27,
};

// The status of a file call. Any other non-zero value is a failure of its own kind.
namespace FileStatus {
inline constexpr int Success = 0;
inline constexpr int NoSuchRecord = 1;  // plain files
inline constexpr int NotFound = 4;
inline constexpr int Duplicate = 5;
inline constexpr int NoCurrentRecord = 8;
inline constexpr int EndOfFile = 9;
inline constexpr int FileNotFound = 12;
inline constexpr int ChangedByOtherStation = 80;
}  // namespace FileStatus

// Errors that the extension hands back in `error_word`, for the program to raise.
namespace RuntimeError {
inline constexpr int FileNotOpen = 101;
inline constexpr int InputOutput = 102;
inline constexpr int DiskFull = 103;
inline constexpr int Damaged = 104;
inline constexpr int Misuse = 105;
inline constexpr int AccessRefused = 249;
}  // namespace RuntimeError

// The file-call variables: the caller fills the inputs, the extension the rest.
struct FileCallVariables {
  std::string file_name;
  FileOperation file_operation = FileOperation::Open;
  int file_handle = 0;
  int file_number = 0;
  int key_number = 0;
  int file_status = 0;
  int second_status = 0;
  int error_word = 0;
  int multi_user = 0;
  int lock_mode = 0;
  int field_file_number = 0;
  std::int64_t record_position = 0;
  int record_length = 0;
  std::string search_key;
  std::string position_key;
  // The record buffer of the file's block.
  std::span<char> record;
};

// What a failure of the record store or the disk under it means to a program: the run-time
// error it raises, the file it concerns, and what the user is told, remedy included; for a
// failure of the operating system also its error code.
struct StoreFailure {
  int error = RuntimeError::Misuse;
  std::string file;
  std::string text;
  int system_code = 0;
};
StoreFailure describe_store_failure(const std::exception& failure);

class RuntimeExtension {
 public:
  // `creation_block` is the 256-byte file-creation block that Create reads.
  RuntimeExtension(store::Store& store, std::span<const char, 256> creation_block);
  ~RuntimeExtension();
  RuntimeExtension(const RuntimeExtension&) = delete;
  RuntimeExtension& operator=(const RuntimeExtension&) = delete;

  void run_file_operation(FileCallVariables& call);
  // A free file number, or 0 when none is left.
  int get_free_file_number();
  void release_file_number(int number);
  // 0 when this station may use the file now: nobody else holds it for exclusive use.
  int check_file_access(bool read, int multi_user, int lock_mode, const std::string& file_name);

  // Network lock names: logged one by one, then locked together.
  int log_logical_record(const std::string& name);
  int lock_logged_records();
  int acquire_named_lock(const std::string& name);
  void release_named_lock(const std::string& name);

  // True when the indexed file exists (its index does), and when its data file does.
  bool file_exists(const std::string& name);
  bool data_exists(const std::string& name);
  // Builds a file's index afresh from its data, with the definition in the creation block.
  // Says why the index was not built, when it was not.
  store::RebuildOutcome rebuild_index(const std::string& name);

  // What the last failed call was, in plain words, for the error report.
  const std::string& last_error() const { return last_error_; }
  store::Store& store() { return store_; }

 private:
  struct OpenFile {
    std::unique_ptr<store::IndexedFile> file;
    int number = 0;
  };
  void open_file(FileCallVariables& call, bool create);
  void fail(FileCallVariables& call, int error, const std::string& text);
  void fail(FileCallVariables& call, const StoreFailure& failure);

  store::Store& store_;
  std::span<const char, 256> creation_block_;
  std::map<int, OpenFile> open_files_;
  int next_handle_ = 1;
  std::set<int> numbers_in_use_;
  std::set<std::string> logged_names_;
  std::set<std::string> exclusive_names_;
  std::string last_error_;
};

// The definition that a file-creation block describes; empty when the block holds no key.
std::optional<store::FileDefinition> definition_from_creation_block(
    std::span<const char, 256> block);

}  // namespace tresk
