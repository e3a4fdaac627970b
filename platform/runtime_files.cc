/*
 * Turns a program's numbered file calls into calls on the record store and writes the outcome back
 * into the same FileCallVariables. An open or a create gives the file a handle and a file number;
 * later calls find the open file by that handle until a close gives it up. Lock names are first
 * logged, then taken together, and stay held until an EndExclusive call or the destructor.
 * run_file_operation turns the store's exceptions into error fields of the call, while the
 * routines that take locks return an error number instead.
 */
#include <cerrno>
#include <cstring>

#include "platform/plain_text.h"
#include "platform/runtime_extension.h"

namespace tresk {
namespace {

// get_free_file_number gives out 1 up to and including this number; 0 is left to mean that none is
// free.
constexpr int kHighestFileNumber = 255;

// The store's number reaches the program unchanged, so the values of store::Status have to agree
// with those in FileStatus.
int status_of(store::Status status) {
  return static_cast<int>(status);
}

// The key's segments taken from a record buffer; none when the buffer is too short for them.
std::optional<std::string> key_in_buffer(const store::FileDefinition& definition, int key,
                                         std::span<const char> record) {
  std::string text;
  // Segments are joined in the order of the definition, not of the record: with one at 10 of
  // length 3 and then one at 0 of length 2, the key is bytes 10 to 12 followed by bytes 0 and 1.
  for (const store::KeySegment& segment : definition.keys[static_cast<std::size_t>(key)].segments) {
    if (static_cast<std::size_t>(segment.start) + segment.length > record.size()) {
      return std::nullopt;
    }
    text.append(record.data() + segment.start, segment.length);
  }
  return text;
}

}  // namespace

// Positions in the block count from 1: the record length is at 52, and from 55 follow the keys,
// each a segment count and then three bytes a segment (start, low byte first, and length). The
// bytes 1, 5, 0, 6, 0 from 55 on give one key with one segment, start 4 and length 6; the last 0
// ends the list.
std::optional<store::FileDefinition> definition_from_creation_block(
    std::span<const char, 256> block) {
  // The unsigned cast keeps a byte above 127 from turning negative before word() joins it to its
  // neighbour.
  auto byte = [&](std::size_t position) { return static_cast<std::uint8_t>(block[position - 1]); };
  auto word = [&](std::size_t position) {
    return static_cast<std::uint16_t>(byte(position) | (byte(position + 1) << 8U));
  };
  store::FileDefinition definition;
  definition.record_length = word(52);
  std::size_t at = 55;
  // The list may run on without a closing 0. A segment count is taken at 250 at the latest, which
  // leaves 251 to 253 for one segment.
  while (at <= 250) {
    const int segments = byte(at++);
    if (segments == 0) break;
    store::KeyDefinition key;
    for (int s = 0; s < segments && at + 2 <= 253; ++s) {
      const std::uint16_t start = word(at);
      const std::uint8_t length = byte(at + 2);
      at += 3;
      // Starts are stored from 1, so 0 names no byte. The whole definition is refused, since key
      // numbers are indexes into `keys` and leaving one key out would shift those after it.
      if (start == 0) return std::nullopt;
      key.segments.push_back({static_cast<std::uint16_t>(start - 1), length});
    }
    definition.keys.push_back(std::move(key));
  }
  if (definition.keys.empty() || definition.record_length == 0) return std::nullopt;
  return definition;
}

RuntimeExtension::RuntimeExtension(store::Store& store, std::span<const char, 256> creation_block)
    : store_(store), creation_block_(creation_block) {}

RuntimeExtension::~RuntimeExtension() {
  // The program's files and its exclusive use end with it.
  if (!exclusive_names_.empty()) {
    // An exception that left a destructor would end the process. The files in open_files_ are
    // still open here, as members are destroyed after this body.
    try {
      store_.end_exclusive();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the locks die with the process anyway
    }
  }
}

int RuntimeExtension::get_free_file_number() {
  for (int number = 1; number <= kHighestFileNumber; ++number) {
    // insert() tells whether the number was new, so finding and taking it are one step. With 1 and
    // 3 in use, 2 is given.
    if (numbers_in_use_.insert(number).second) return number;
  }
  return 0;
}

void RuntimeExtension::release_file_number(int number) {
  numbers_in_use_.erase(number);
}

int RuntimeExtension::check_file_access(bool /*read*/, int multi_user, int lock_mode,
                                        const std::string& file_name) {
  // A station that holds its files, or that keeps the directory to itself, meets nobody.
  if (multi_user == 0 || lock_mode != 0) return 0;
  try {
    // A refusal arrives as a StoreError and becomes an error number here; other exceptions go on
    // to the caller.
    store_.wait_for_access(file_name);
  } catch (const store::StoreError& error) {
    last_error_ = error.what();
    return RuntimeError::AccessRefused;
  }
  return 0;
}

// Nothing is locked yet, and a name logged twice is kept once.
int RuntimeExtension::log_logical_record(const std::string& name) {
  logged_names_.insert(name);
  return 0;
}

// When the lock is refused the logged names stay, so the call can be repeated for the same set.
// When it is granted they move to exclusive_names_, by which the destructor knows that there is
// something to release.
int RuntimeExtension::lock_logged_records() {
  try {
    store_.begin_exclusive({logged_names_.begin(), logged_names_.end()});
  } catch (const store::StoreError& error) {
    last_error_ = error.what();
    return RuntimeError::AccessRefused;
  }
  exclusive_names_ = logged_names_;
  logged_names_.clear();
  return 0;
}

int RuntimeExtension::acquire_named_lock(const std::string& name) {
  try {
    store_.acquire_named_lock(name);
  } catch (const store::StoreError& error) {
    last_error_ = error.what();
    return RuntimeError::AccessRefused;
  }
  return 0;
}

void RuntimeExtension::release_named_lock(const std::string& name) {
  store_.release_named_lock(name);
}

// Names are looked up in capitals, the form in which open_file creates and opens them.
bool RuntimeExtension::file_exists(const std::string& name) {
  return store_.exists(upper(name));
}
bool RuntimeExtension::data_exists(const std::string& name) {
  return store_.data_exists(upper(name));
}

store::RebuildOutcome RuntimeExtension::rebuild_index(const std::string& name) {
  const std::optional<store::FileDefinition> definition =
      definition_from_creation_block(creation_block_);
  // There are no call variables here to carry an error, so a block without a usable definition is
  // reported by an exception, before the store touches the index.
  if (!definition) {
    throw store::StoreError(store::StoreError::Kind::Misuse, name,
                            "The definition of " + name + " describes no key.");
  }
  return store_.rebuild_index(upper(name), *definition);
}

// The error goes into both fields, so that a caller testing either one sees it. second_status
// keeps its 0 unless the overload for a StoreFailure fills it.
void RuntimeExtension::fail(FileCallVariables& call, int error, const std::string& text) {
  call.error_word = error;
  call.file_status = error;
  last_error_ = text;
}

void RuntimeExtension::fail(FileCallVariables& call, const StoreFailure& failure) {
  fail(call, failure.error, failure.text);
  call.second_status = failure.system_code;
}

void RuntimeExtension::open_file(FileCallVariables& call, bool create) {
  const std::string name = upper(call.file_name);
  if (create) {
    const std::optional<store::FileDefinition> definition =
        definition_from_creation_block(creation_block_);
    if (!definition) {
      fail(call, RuntimeError::Misuse, "The definition of " + name + " describes no key.");
      return;
    }
    // A new file is created first and then opened below like an existing one.
    store_.create(name, *definition);
  }
  std::unique_ptr<store::IndexedFile> file = store_.open(name);
  if (!file) {
    // A missing file is a plain status: error_word stays 0, so the program can test for it without
    // a run-time error being raised.
    call.file_status = FileStatus::FileNotFound;
    return;
  }
  // The number is taken only once the file is open, so a missing file uses none up. When none is
  // left, `file` goes out of scope and its IndexedFile with it.
  const int number = get_free_file_number();
  if (number == 0) {
    fail(call, RuntimeError::Misuse, "No file number is free for " + name + ".");
    return;
  }
  call.record_length = static_cast<int>(file->definition().record_length);
  // After an open this field carries the number of records, not a position.
  call.record_position = static_cast<std::int64_t>(file->record_count());
  // Handles count upward and are not given out again, even after ResetLayer, so one kept from a
  // closed file finds nothing rather than some other file.
  const int handle = next_handle_++;
  open_files_[handle] = {std::move(file), number};
  call.file_handle = handle;
  call.file_number = number;
  call.field_file_number = number;
  call.file_status = FileStatus::Success;
}

void RuntimeExtension::run_file_operation(FileCallVariables& call) {
  // Callers may pass the same variables again, so what the previous call left is cleared first.
  call.error_word = 0;
  call.second_status = 0;
  call.file_status = FileStatus::Success;
  try {
    // The operations that need no open file are done here and return; the others break out to the
    // handle lookup below.
    switch (call.file_operation) {
      case FileOperation::ResetLayer:
        open_files_.clear();
        // This also frees numbers that were taken directly through get_free_file_number.
        numbers_in_use_.clear();
        return;
      case FileOperation::Open:
        open_file(call, false);
        return;
      case FileOperation::Create:
        open_file(call, true);
        return;
      case FileOperation::Close: {
        auto found = open_files_.find(call.file_handle);
        // Closing a handle that is not open is no error; the variables are cleared all the same.
        if (found != open_files_.end()) {
          release_file_number(found->second.number);
          open_files_.erase(found);
        }
        call.file_number = 0;
        call.file_handle = 0;
        return;
      }
      case FileOperation::BeginExclusive:
        // The names were logged before; the lock is taken for the whole set at once.
        return;
      case FileOperation::EndExclusive:
        // Exclusive use ends for the whole set at the first file.
        if (store_.in_exclusive_use()) store_.end_exclusive();
        exclusive_names_.clear();
        return;
      default:
        break;
    }

    auto found = open_files_.find(call.file_handle);
    // Close sets both the handle and the number to 0, so variables used after it are caught here.
    if (found == open_files_.end() || call.file_number <= 0) {
      fail(call, RuntimeError::FileNotOpen,
           "The program used the file " + upper(call.file_name) + " without opening it.");
      return;
    }
    store::IndexedFile& file = *found->second.file;
    const int key = call.key_number;
    switch (call.file_operation) {
      case FileOperation::Insert:
        call.file_status = status_of(file.insert(call.record));
        break;
      case FileOperation::Update:
        call.file_status = status_of(file.update(call.record));
        break;
      case FileOperation::Delete:
        call.file_status = status_of(file.erase());
        break;
      case FileOperation::GetEqual:
        call.file_status = status_of(file.read(store::Read::Equal, key, call.record));
        break;
      case FileOperation::GetNext:
        call.file_status = status_of(file.read(store::Read::Next, key, call.record));
        break;
      case FileOperation::GetPrevious:
        call.file_status = status_of(file.read(store::Read::Previous, key, call.record));
        break;
      case FileOperation::GetGreaterOrEqual:
        call.file_status = status_of(file.read(store::Read::GreaterOrEqual, key, call.record));
        break;
      case FileOperation::GetFirst:
        call.file_status = status_of(file.read(store::Read::First, key, call.record));
        break;
      case FileOperation::GetLast:
        call.file_status = status_of(file.read(store::Read::Last, key, call.record));
        break;
      case FileOperation::GetPosition: {
        const auto position = file.current_position();
        const auto key_text = file.current_key(key);
        // GetDirect takes the position and its key as a pair, so neither field changes unless both
        // are known.
        if (!position || !key_text) {
          call.file_status = FileStatus::NoCurrentRecord;
          break;
        }
        call.record_position = static_cast<std::int64_t>(*position);
        call.position_key = *key_text;
        break;
      }
      case FileOperation::GetDirect:
        // A negative position would wrap when made unsigned, -1 to 18446744073709551615, so it is
        // passed as 0.
        call.file_status = status_of(file.read_position(
            key, static_cast<std::uint64_t>(std::max<std::int64_t>(call.record_position, 0)),
            call.position_key, call.record));
        break;
      case FileOperation::BeginSearch:
        call.file_status = status_of(file.begin_search(key, call.search_key));
        break;
      case FileOperation::GetKey: {
        // The key of the record in the buffer: the record read last, or the key as typed over
        // it while the record is being changed.
        const auto key_text = file.current_key(key);
        if (!key_text) {
          call.file_status = FileStatus::NoCurrentRecord;
          break;
        }
        // When the buffer is too short for a segment, the store's own key of the current record is
        // given instead.
        call.position_key = key_in_buffer(file.definition(), key, call.record).value_or(*key_text);
        break;
      }
      default:
        fail(call, RuntimeError::Misuse,
             "The file operation " + std::to_string(static_cast<int>(call.file_operation)) +
                 " is not one of the store's.");
    }
  } catch (const store::StoreError& error) {
    fail(call, describe_store_failure(error));
  } catch (const store::SystemError& error) {
    fail(call, describe_store_failure(error));
  }
}

// An exception of neither store type keeps the defaults: Misuse, its own text, and no file or
// system code.
StoreFailure describe_store_failure(const std::exception& failure) {
  StoreFailure described;
  described.text = failure.what();
  if (const auto* error = dynamic_cast<const store::StoreError*>(&failure)) {
    described.file = error->file();
    switch (error->kind()) {
      case store::StoreError::Kind::Io:
        described.error = RuntimeError::InputOutput;
        break;
      case store::StoreError::Kind::DiskFull:
        described.error = RuntimeError::DiskFull;
        break;
      case store::StoreError::Kind::Damaged:
        described.error = RuntimeError::Damaged;
        break;
      case store::StoreError::Kind::LockTimeout:
        // A lock that timed out gives the same error number that the lock routines above return.
        described.error = RuntimeError::AccessRefused;
        break;
      case store::StoreError::Kind::Misuse:
      case store::StoreError::Kind::InUse:
        described.error = RuntimeError::Misuse;
        break;
    }
  } else if (const auto* system = dynamic_cast<const store::SystemError*>(&failure)) {
    described.file = system->path();
    described.system_code = system->code();
    const bool full = system->code() == ENOSPC;
    // A refused link names its own remedy.
    const bool refused = system->code() == ELOOP || system->code() == ENOTDIR;
    described.error = full ? RuntimeError::DiskFull : RuntimeError::InputOutput;
    // The endings supply the full stop, so the text of a SystemError is expected to come without
    // one.
    described.text += full      ? ". The disk is full: make room and try again."
                      : refused ? "."
                                : ". Check the disk and try again.";
  }
  return described;
}

}  // namespace tresk
