// What a transaction has written and not yet committed: per file, its units (index pages and
// 4 KiB blocks of data files) by offset. A unit's bytes stay in memory while the transaction
// holds little; past its bound they wait in the spill file TRSTORE.SPL and come back when used.
// The spill file is scratch: nothing after a crash reads it, because a commit copies everything
// into the journal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store/file_system.h"

namespace tresk::store {

inline constexpr std::uint64_t kNotSpilled = ~std::uint64_t{0};

struct Unit {
  std::string bytes;                       // empty while the unit lies only in the spill file
  std::uint64_t spilled_at = kNotSpilled;  // a copy in the spill file that is still current
  std::uint32_t length = 0;
  std::uint32_t saved_scope = 0;  // the innermost nested scope that kept its earlier state
  std::uint64_t used = 0;         // the store call that last used it
  bool in_memory() const { return bytes.size() == length; }
};

// A transaction's units of one file by offset: found by hashing, put in order when written out.
using Writes = std::unordered_map<std::uint64_t, Unit>;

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
  std::uint32_t saved_scope = 0;  // as for a unit: the flags above were kept by that scope
};

using PendingChanges = std::map<std::string, PendingFile>;

// Where what a transaction wrote to a file ends: an index's pages are whole, a data file's last
// block is cut at the file's size.
inline std::uint64_t written_end(const PendingFile& file) {
  return file.paged || !file.size ? ~std::uint64_t{0} : *file.size;
}

// The scratch file beside the journal, written only by the station that holds the writer lock.
class SpillFile {
 public:
  SpillFile(FileSystem& file_system, std::string path);
  // Appends the bytes and returns where they lie.
  std::uint64_t put(std::string_view bytes);
  void get(std::uint64_t at, std::span<char> out);
  // Brings a spilled unit's bytes back into memory.
  void load(Unit& unit);
  // The unit's bytes, from memory or read into `scratch`.
  std::string_view bytes_of(const Unit& unit, std::string& scratch);
  // Forgets everything spilled (at the end of a transaction).
  void clear() noexcept;

 private:
  FileSystem& file_system_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::uint64_t end_ = 0;
};

// The most bytes one write of adjacent units gathers (a longer unit makes a run of its own).
inline constexpr std::size_t kRunLimit = std::size_t{1} << 20U;

// Calls `visit(offset, length, first, last)` for each run [first, last) of units that lie back
// to back, in offset order; the iterators lead to pointers to the units. Runs are cut at `end`:
// a data file's last block is held whole, but only what lies before the file's end is written.
template <typename Visit>
void for_each_run(const Writes& writes, std::uint64_t end, Visit&& visit) {
  std::vector<const Writes::value_type*> units;
  units.reserve(writes.size());
  for (const Writes::value_type& unit : writes) {
    if (unit.first < end) units.push_back(&unit);
  }
  std::sort(units.begin(), units.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  for (auto first = units.begin(); first != units.end();) {
    const std::uint64_t offset = (*first)->first;
    std::uint64_t run_end = offset + (*first)->second.length;
    auto last = std::next(first);
    while (last != units.end() && (*last)->first == run_end &&
           run_end - offset + (*last)->second.length <= kRunLimit) {
      run_end += (*last)->second.length;
      ++last;
    }
    visit(offset, std::min(run_end, end) - offset, first, last);
    first = last;
  }
}

// Hands the first `length` bytes of a run's units to `sink`, a unit at a time.
template <typename Iterator, typename Sink>
void for_each_piece(SpillFile& spill, Iterator first, Iterator last, std::uint64_t length,
                    Sink&& sink) {
  std::string scratch;
  for (auto it = first; it != last && length > 0; ++it) {
    std::string_view bytes = spill.bytes_of((*it)->second, scratch);
    if (bytes.size() > length) bytes = bytes.substr(0, length);
    sink(bytes);
    length -= bytes.size();
  }
}

}  // namespace tresk::store
