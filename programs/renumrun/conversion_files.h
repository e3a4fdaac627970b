// The files of the suite that hold account numbers, and where: the list the conversion run
// works through, compiled in as data.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace tresk {

// One entry as it is written in the list. A name that begins with "." holds its accounts
// outside every index key; "NAME*n" gives the record length n for a file without a dictionary
// entry; a "?" makes the name a pattern for every file that begins as it does.
struct ListEntry {
  const char* name;
  std::vector<int> positions;  // from 1, where a seven-character account stands
};

// One listed file, read.
struct ListedFile {
  std::string name;       // without the leading "." or the "*n"; a pattern keeps its "?"
  bool indexed = false;   // its index keys hold an account: its indexes are rebuilt afterwards
  int record_length = 0;  // given in the list; 0 when the dictionary gives it
  bool protected_lines = false;  // journal lines under the amount-record protection
  std::vector<int> positions;
  bool is_pattern() const { return name.find('?') != std::string::npos; }
  // The re-index batches rebuild its index after the run.
  bool reindexed() const { return indexed && record_length == 0 && !is_pattern(); }
};

// The ledger's own files and those of the other modules, in the order they are converted.
std::span<const ListEntry> conversion_file_list();

// Reads a list: error 91 beyond 100 files, 92 for an entry without a position.
std::vector<ListedFile> read_file_list(std::span<const ListEntry> entries);

inline constexpr std::size_t kMostListedFiles = 100;

}  // namespace tresk
