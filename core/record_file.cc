/*
 * Runs one operation on a file of fixed-length numbered records. Each call builds a Driver around
 * the caller's layer, description, state and buffer; dispatch picks the method, and what must last
 * until the next call is kept in PlainFileState. Reads fill the buffer and remember the bytes in
 * read_image, which a later Update or Delete on a network compares with the stored record to
 * notice another station's write. Writes run inside a Transaction, and an Open or Create must come
 * before the operations that touch records.
 */
#include "core/record_file.h"

#include <algorithm>
#include <cstring>

#include "core/file_services.h"

namespace tresk {
namespace {

bool is_empty(std::span<const char> record) {
  return std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; });
}

class Driver {
 public:
  Driver(DataLayer& layer, const PlainFileDescription& description, PlainFileState& state,
         std::span<char> record)
      : layer_(layer), description_(description), state_(state), record_(record) {}

  int run(FileOperation operation) {
    // ProgramError is itself a std::exception, so its handler must stand first to let numbered
    // errors through unchanged.
    try {
      return dispatch(operation);
    } catch (const ProgramError&) {
      throw;
    } catch (const std::exception& failure) {
      raise_store_failure(failure);
    }
  }

 private:
  int dispatch(FileOperation operation) {
    switch (operation) {
      case FileOperation::Open:
        return open(false);
      case FileOperation::Create:
        return open(true);
      case FileOperation::Close:
        return close();
      case FileOperation::Insert:
        return insert();
      case FileOperation::Update:
        return rewrite(false);
      case FileOperation::Delete:
        return rewrite(true);
      case FileOperation::GetEqual:
        return get_equal();
      case FileOperation::GetNext:
        return step(+1);
      case FileOperation::GetPrevious:
        return step(-1);
      case FileOperation::GetFirst:
        return get_first();
      case FileOperation::GetLast:
        return get_last();
      case FileOperation::BeginExclusive: {
        const std::string name = description_.name;
        // The list takes names with a length byte in front, 11 for TRTRANS.DAT. Without a list the
        // operation still succeeds.
        if (layer_.add_to_lock_list) {
          layer_.add_to_lock_list(std::string(1, static_cast<char>(name.size())) + name);
        }
        return PlainStatus::Success;
      }
      default:
        throw ProgramError(ErrorNumber::UnsupportedPlainOperation,
                           {description_.name, static_cast<int>(operation), 0, 0, {}});
    }
  }

  store::RecordFile& file() {
    if (!state_.file) {
      throw ProgramError(RuntimeError::FileNotOpen, {description_.name, 0, 0, 0, {}});
    }
    return *state_.file;
  }
  std::int64_t count() { return static_cast<std::int64_t>(file().record_count()); }
  // Numbers below 1 are refused before the cast, which would turn -1 into a huge record number.
  bool read(std::int64_t number, std::span<char> into) {
    return number >= 1 && file().read(static_cast<std::uint64_t>(number), into);
  }
  void write(std::int64_t number, std::span<const char> what) {
    file().write(static_cast<std::uint64_t>(number), what);
  }
  std::string empty_record() const { return std::string(description_.record_length, '\0'); }
  bool network() const { return layer_.multi_user_code() != 0; }

  int open(bool create) {
    check_write_access(layer_, description_.name);
    // A repeated Open keeps the number it holds instead of taking a second.
    if (state_.file_number == 0) state_.file_number = allocate_file_number(layer_);
    store::Store& store = layer_.store();
    if (create) {
      Transaction transaction(layer_);
      state_.file = store.open_record_file(description_.name, description_.record_length, true);
      // Record 1 starts out deleted, so the first Insert fills it.
      write(1, empty_record());
      transaction.commit();
    } else {
      state_.file = store.open_record_file(description_.name, description_.record_length, false);
      if (!state_.file) {
        // A missing file is made empty, once: under the writer's lock it is looked for again,
        // since stations that start together all find it missing, and a second creation would
        // empty what the first one's station wrote meanwhile.
        Transaction transaction(layer_);
        state_.file = store.open_record_file(description_.name, description_.record_length, false);
        if (!state_.file) {
          state_.file = store.open_record_file(description_.name, description_.record_length, true);
        }
        transaction.commit();
      }
    }
    std::fill(record_.begin(), record_.end(), ' ');
    // An opened file stands on its last record, deleted or not, a created one before the first.
    state_.record_position = create ? 0 : count();
    return PlainStatus::Success;
  }

  int close() {
    check_write_access(layer_, description_.name);
    if (state_.file_number == 0) return PlainStatus::Success;
    state_.file.reset();
    layer_.runtime().release_file_number(state_.file_number);
    state_.file_number = 0;
    return PlainStatus::Success;
  }

  // The search for a free record and its write happen under one lock, so two stations cannot
  // take the same record.
  int insert() {
    check_write_access(layer_, description_.name);
    Transaction transaction(layer_);
    std::string probe(description_.record_length, '\0');
    // Only deleted records at the end are used again. With records 2, 4 and 5 of 5 deleted, the
    // search stops at 3 and the new one becomes 4; the gap at 2 stays.
    std::int64_t last = count();
    while (last >= 1 && read(last, probe) && is_empty(probe)) --last;
    state_.record_position = last + 1;
    write(state_.record_position, record_);
    transaction.commit();
    // The station's own write becomes its image, so a later Update of this record does not mistake
    // it for another station's change.
    state_.read_image.assign(record_.data(), record_.size());
    return PlainStatus::Success;
  }

  // The unchanged check and the write happen under one lock.
  int rewrite(bool erase) {
    state_.record_position = state_.current_position;
    check_write_access(layer_, description_.name);
    Transaction transaction(layer_);
    if (network()) {
      std::string stored(description_.record_length, '\0');
      // A record past the end counts as deleted, so it passes only if this station's image is all
      // NULs too.
      if (!read(state_.record_position, stored)) stored = empty_record();
      if (stored != state_.read_image) {
        // The caller gets the other station's version in the buffer. read_image stays as it was,
        // so the record must be read again before a new Update can pass.
        std::memcpy(record_.data(), stored.data(), stored.size());
        return PlainStatus::ChangedByOtherStation;
      }
    }
    // Deleting overwrites with NULs and never shortens the file, so the other records keep their
    // numbers.
    const std::string written =
        erase ? empty_record() : std::string(record_.data(), record_.size());
    write(state_.record_position, written);
    transaction.commit();
    state_.read_image = written;
    return PlainStatus::Success;
  }

  int take(std::int64_t number) {
    // Reading into a separate string leaves the buffer, position and image untouched when the
    // record is not there.
    std::string found(description_.record_length, '\0');
    if (!read(number, found)) return PlainStatus::NoSuchRecord;
    std::memcpy(record_.data(), found.data(), found.size());
    state_.record_position = number;
    state_.read_image = found;
    return PlainStatus::Success;
  }

  // Uses record_position, where step and rewrite start from current_position.
  int get_equal() {
    check_read_access(layer_, description_.name);
    return take(state_.record_position);
  }

  // Moves by number alone: from 3, GetNext takes 4 even if it is deleted, and returns its NULs
  // with Success. get_first and get_last skip such records.
  int step(int direction) {
    state_.record_position = state_.current_position;
    check_read_access(layer_, description_.name);
    const std::int64_t next = state_.record_position + direction;
    if (next < 1 || next > count()) return PlainStatus::NoSuchRecord;
    return take(next);
  }

  int get_first() {
    check_read_access(layer_, description_.name);
    const std::int64_t total = count();
    std::string probe(description_.record_length, '\0');
    for (std::int64_t number = 1; number <= total; ++number) {
      if (read(number, probe) && !is_empty(probe)) return take(number);
    }
    return PlainStatus::NoSuchRecord;
  }

  int get_last() {
    check_read_access(layer_, description_.name);
    std::string probe(description_.record_length, '\0');
    for (std::int64_t number = count(); number >= 1; --number) {
      if (read(number, probe) && !is_empty(probe)) return take(number);
    }
    return PlainStatus::NoSuchRecord;
  }

  DataLayer& layer_;
  const PlainFileDescription& description_;
  PlainFileState& state_;
  std::span<char> record_;
};

}  // namespace

// The buffer must hold record_length bytes, since reads copy that many into it.
int call_record_file(DataLayer& layer, const PlainFileDescription& description,
                     PlainFileState& state, FileOperation operation, std::span<char> record) {
  return Driver(layer, description, state, record).run(operation);
}

}  // namespace tresk
