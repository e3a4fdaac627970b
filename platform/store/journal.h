// The directory's journal, TRSTORE.JNL: one checksummed record per committed transaction, each
// holding the whole after-image of what it changed. Replaying records in order is always safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/file_system.h"

namespace tresk::store {

// A transaction's units of one file by offset: found by hashing, put in order when written out.
using Writes = std::unordered_map<std::uint64_t, std::string>;

// What a transaction does to one file of the directory.
struct PendingFile {
  bool removed = false;    // the file goes (unless recreated afterwards)
  bool recreated = false;  // the file starts empty
  bool paged = false;      // an index: its pages are sealed with a checksum
  std::optional<std::uint64_t> size;
  Writes writes;
  // Not journalled: the file's size on disk, as first looked up in the transaction (which holds
  // the writer lock, so nobody else changes it).
  std::optional<std::uint64_t> size_on_disk;
};

using PendingChanges = std::map<std::string, PendingFile>;

// The most bytes one write of adjacent units gathers (a longer unit makes a run of its own).
inline constexpr std::size_t kRunLimit = std::size_t{1} << 20U;

// Calls `visit(offset, length, first, last)` for each run [first, last) of units that lie back
// to back, in offset order; the iterators lead to pointers to the units.
template <typename Visit>
void for_each_run(const Writes& writes, Visit&& visit) {
  std::vector<const Writes::value_type*> units;
  units.reserve(writes.size());
  for (const Writes::value_type& unit : writes) units.push_back(&unit);
  std::sort(units.begin(), units.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  for (auto first = units.begin(); first != units.end();) {
    const std::uint64_t offset = (*first)->first;
    std::uint64_t end = offset + (*first)->second.size();
    auto last = std::next(first);
    while (last != units.end() && (*last)->first == end &&
           end - offset + (*last)->second.size() <= kRunLimit) {
      end += (*last)->second.size();
      ++last;
    }
    visit(offset, end - offset, first, last);
    first = last;
  }
}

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
  void append(std::uint64_t sequence, const PendingChanges& changes);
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
