// The directory's journal, TRSTORE.JNL: one checksummed record per committed transaction, each
// holding the whole after-image of what it changed. Replaying records in order is always safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/store/file_system.h"
#include "platform/store/pending.h"

namespace tresk::store {

struct JournalOperation {
  enum class Kind : std::uint8_t { Write = 1, Resize = 2, Remove = 3 };
  Kind kind = Kind::Write;
  std::string file_name;
  std::uint64_t offset = 0;  // the new size for Resize
  std::string data;
};

class Journal {
 public:
  Journal(FileSystem& file_system, std::string directory);

  // Appends the record and syncs it. On failure the journal is cut back to where it was.
  void append(std::uint64_t sequence, const PendingChanges& changes, SpillFile& spill);
  // Calls `apply` for every operation of every record whose sequence is above `after`, in order.
  // A torn last record is left out: it was never committed. Returns the last sequence read.
  std::uint64_t replay(std::uint64_t after,
                       const std::function<void(const JournalOperation&)>& apply);
  // The files every record names, torn last record included (syncing one more file is harmless).
  // Reads only the records' headers and name lists, not their bodies.
  std::set<std::string> file_names();
  std::uint64_t size();
  void retire();

 private:
  File& file();
  struct RecordInfo {
    std::uint64_t sequence;
    std::uint64_t names_offset;
    std::uint64_t names_length;
    std::uint32_t names_crc;
    std::uint64_t body_offset;
    std::uint64_t body_length;
    std::uint32_t body_crc;
    std::uint64_t end() const { return body_offset + body_length; }
  };
  // The record's header, or nothing where the records end.
  std::optional<RecordInfo> read_header_at(std::uint64_t offset, std::uint64_t file_size);
  // Whether the bytes of a part of a record match their checksum.
  bool intact(std::uint64_t offset, std::uint64_t length, std::uint32_t expected);
  void for_each_operation(const RecordInfo& record,
                          const std::function<void(const JournalOperation&)>& visit);

  FileSystem& file_system_;
  std::string directory_;
  std::string path_;
  std::unique_ptr<File> file_;
};

}  // namespace tresk::store
