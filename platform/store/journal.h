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

  // Reads to wherever the records end.
  static constexpr std::uint64_t kWhole = ~std::uint64_t{0};

  // Writes the record at `start` and syncs it; returns where it ends. On failure the bytes from
  // `start` on are not known: the caller cuts them away before writing there again.
  std::uint64_t append(std::uint64_t start, std::uint64_t sequence, const PendingChanges& changes,
                       SpillFile& spill);
  // Cuts the journal to `end` and syncs it. The cut is made afresh each time: after a failed
  // sync a second sync proves nothing of the first.
  void cut_back(std::uint64_t end);
  struct Replayed {
    std::uint64_t last_sequence;
    std::uint64_t end;  // of the last whole record
  };
  // Calls `apply` for every operation of every record before `limit` whose sequence is above
  // `after`, in order. A torn last record is left out: it was never committed.
  Replayed replay(std::uint64_t after, std::uint64_t limit,
                  const std::function<void(const JournalOperation&)>& apply);
  // The files every record before `limit` names, torn last record included (syncing one more
  // file is harmless). Reads only the records' headers and name lists, not their bodies.
  std::set<std::string> file_names(std::uint64_t limit);
  std::uint64_t size();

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
