// The data layer of one program: the generic data-file call, and one file block per data file
// that runs the pending operation and maps the record into its named fields.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/program_error.h"
#include "core/shared_common.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/runtime_extension.h"

namespace tresk {

// The module a file block belongs to; its block does nothing while the module is not installed.
enum class Module {
  Always,
  Ledger,
  Receivables,
  Payables,
  Production,
  ProductionControl,  // Production Billing, or chain parameter 161 is "1"
  LedgerAndProduction,
  Media,
  Checkbook,
};

class DataLayer {
 public:
  DataLayer(store::Store& store, SharedCommon& common, Clock& clock);

  RuntimeExtension& runtime() { return runtime_; }
  store::Store& store() { return runtime_.store(); }
  SharedCommon& common() { return common_; }
  Clock& clock() { return clock_; }
  std::string user_id() const { return common_.chain_parameters.user_id(); }
  int multi_user_code() const { return common_.chain_parameters.multi_user_code(); }
  bool installed(Module module) const;
  // A plain file's name in the data directory.
  std::string path(const std::string& name) const { return common_.data_path + name; }

  // Runs one operation through the run-time extension; a returned error word is raised as the
  // program error of that number, with what the extension said about it.
  void call_data_file(FileCallVariables& call);

  // 0 normally; 1 while this station holds its files for exclusive use.
  int lock_mode = 0;
  // A copy of the key returned by the last GetKey.
  std::string key_result;
  // Run for BeginExclusive with the length-prefixed name (the station registry's lock list).
  std::function<void(const std::string&)> add_to_lock_list;

 private:
  SharedCommon& common_;
  Clock& clock_;
  RuntimeExtension runtime_;
};

// One data file: its name, its saved handle and file number, and the record's named fields.
template <typename Record>
class FileBlock {
 public:
  // Block-specific steps: one wrapped around the call (it runs `call` itself) and one after it.
  struct Steps {
    std::function<void(FileBlock&, FileOperation, const std::function<void()>& call)> around;
    std::function<void(FileBlock&, FileOperation)> after;
  };

  FileBlock(DataLayer& layer, std::string name, Module module, Steps steps = {})
      : record(blank_record<Record>()),
        layer_(layer),
        name_(std::move(name)),
        module_(module),
        steps_(std::move(steps)) {}
  // A block owns its open file: the file is closed when the block goes, however its scope is
  // left, and a moved block hands the file over.
  ~FileBlock() {
    if (!is_open()) return;
    try {
      close();
    } catch (...) {  // NOLINT(bugprone-empty-catch): closing gives back a handle, nothing else
    }
  }
  FileBlock(FileBlock&& other) noexcept
      : record(other.record),
        record_position(other.record_position),
        position_key(std::move(other.position_key)),
        search_key(std::move(other.search_key)),
        layer_(other.layer_),
        name_(std::move(other.name_)),
        module_(other.module_),
        steps_(std::move(other.steps_)),
        handle_(std::exchange(other.handle_, 0)),
        file_number_(std::exchange(other.file_number_, 0)),
        record_length_(other.record_length_),
        status_(other.status_) {}
  FileBlock(const FileBlock&) = delete;
  FileBlock& operator=(const FileBlock&) = delete;
  FileBlock& operator=(FileBlock&&) = delete;

  Record record;
  // Out of GetPosition, in for GetDirect; after Open the file's number of records.
  std::int64_t record_position = 0;
  std::string position_key;
  std::string search_key;

  // Runs the operation and returns its FileStatus; also kept in status().
  int call(FileOperation operation, int key_number = 0) {
    if (!layer_.installed(module_)) {
      status_ = FileStatus::Success;
      return status_;
    }
    FileCallVariables call;
    call.file_name = name_;
    call.file_operation = operation;
    call.file_handle = handle_;
    call.file_number = file_number_;
    call.key_number = key_number;
    call.multi_user = layer_.multi_user_code();
    call.lock_mode = layer_.lock_mode;
    call.record_position = record_position;
    call.position_key = position_key;
    call.search_key = search_key;
    call.record = {record_bytes(record), sizeof(Record)};
    if (steps_.around) {
      steps_.around(*this, operation, [&] { layer_.call_data_file(call); });
    } else {
      layer_.call_data_file(call);
    }
    handle_ = call.file_handle;
    file_number_ = call.file_number;
    record_position = call.record_position;
    position_key = call.position_key;
    status_ = call.file_status;
    if ((operation == FileOperation::Open || operation == FileOperation::Create) &&
        status_ == FileStatus::Success) {
      record_length_ = call.record_length;
    }
    if (steps_.after) steps_.after(*this, operation);
    return status_;
  }

  int open() { return call(FileOperation::Open); }
  int close() { return call(FileOperation::Close); }
  int insert(int key = 0) { return call(FileOperation::Insert, key); }
  int update(int key = 0) { return call(FileOperation::Update, key); }
  int erase(int key = 0) { return call(FileOperation::Delete, key); }
  int get_equal(int key = 0) { return call(FileOperation::GetEqual, key); }
  int get_next(int key = 0) { return call(FileOperation::GetNext, key); }
  int get_previous(int key = 0) { return call(FileOperation::GetPrevious, key); }
  int get_greater_or_equal(int key = 0) { return call(FileOperation::GetGreaterOrEqual, key); }
  int get_first(int key = 0) { return call(FileOperation::GetFirst, key); }
  int get_last(int key = 0) { return call(FileOperation::GetLast, key); }

  int status() const { return status_; }
  bool is_open() const { return file_number_ > 0; }
  const std::string& name() const { return name_; }
  int record_length() const { return record_length_; }
  char* image() { return record_bytes(record); }
  DataLayer& layer() { return layer_; }

 private:
  DataLayer& layer_;
  std::string name_;
  Module module_;
  Steps steps_;
  int handle_ = 0;
  int file_number_ = 0;
  int record_length_ = 0;
  int status_ = 0;
};

// Makes every write of its scope, across any files, all-or-nothing; leaving the scope without
// commit() undoes them. Scopes nest. A failure of the store becomes a program error.
class Transaction {
 public:
  explicit Transaction(DataLayer& layer);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  std::unique_ptr<store::Transaction> scope_;
};

// A file step that had to succeed failed: the program error that says which and why.
[[noreturn]] void raise_file_failure(const std::string& file, FileOperation operation, int status,
                                     const std::string& explanation);

// Turns a failure of the store into the program error that reports it.
[[noreturn]] void raise_store_failure(const std::exception& failure);

// The text that a failed look-up leaves in a name field.
inline constexpr const char* kNotInFile = "*** Not in file ***";

}  // namespace tresk
