// The plain random-file driver: fixed-length records numbered from 1, without an index, with the
// calling convention of the indexed files. A deleted record is all NUL characters.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "core/data_layer.h"

namespace tresk {

// Compiled into the program: which plain file, and its record length.
struct PlainFileDescription {
  std::string name;  // with extension, e.g. "TRTRANS.DAT"
  std::uint32_t record_length;
};

// What the caller keeps per plain file between calls.
struct PlainFileState {
  int file_number = 0;
  std::int64_t record_position = 0;   // the current record
  std::int64_t current_position = 0;  // handed in for Update, Delete, GetNext, GetPrevious
  std::string read_image;             // the record as last read or written
  std::unique_ptr<store::RecordFile> file;
};

namespace PlainStatus {
inline constexpr int Success = 0;
inline constexpr int NoSuchRecord = 1;
inline constexpr int ChangedByOtherStation = 80;
}  // namespace PlainStatus

// Runs one operation on the described file. Supported: Open, Close, Insert, Update, Delete,
// GetEqual (the record numbered record_position), GetNext, GetPrevious, GetFirst, GetLast and
// Create; BeginExclusive goes to the lock list; anything else raises error 252.
int call_record_file(DataLayer& layer, const PlainFileDescription& description,
                     PlainFileState& state, FileOperation operation, std::span<char> record);

}  // namespace tresk
