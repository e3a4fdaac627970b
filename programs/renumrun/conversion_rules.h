// The rules of the chart conversion, apart from the screen: the pairs of old and new accounts,
// the renumbering of every listed file, the chart's new accounts, and the batches of indexes
// rebuilt afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/data_layer.h"
#include "platform/store/store.h"
#include "programs/renumrun/conversion_files.h"

namespace tresk {

struct AccountPair {
  std::string old_account;
  std::string new_account;
};

inline constexpr std::size_t kMostPairs = 250;

// Marks every pair of the conversion table as taken by the run ("I") and returns the pairs in
// the order of their old accounts; empty when there is no table. Error 99 beyond 250 pairs.
std::vector<AccountPair> take_account_pairs(DataLayer& layer);

// Replaces, at each listed position in turn, the old account of a pair by its new account:
// each position at most once, in the record as it stands by then; a position that does not fit
// the record is passed over. A protected journal line keeps its checksum in step. Returns the
// new accounts written, in order; empty when the record is unchanged.
std::vector<std::string> renumber_record(std::span<char> record, const ListedFile& file,
                                         const std::vector<AccountPair>& pairs);

// A listed file as it stands in the data directory.
struct FileToConvert {
  const ListedFile* listed = nullptr;
  std::vector<std::string> names;  // the data files, without extension: a pattern's every match
  std::uint32_t record_length = 0;
  std::optional<store::FileDefinition> keys;  // as the dictionary gives them
};

// Looks every record length up before anything is changed. A listed file that is not there is
// passed over, known to the dictionary or not; one that is there, without a length in the list
// or an entry in the dictionary, is error 99 naming it.
std::vector<FileToConvert> find_files_to_convert(DataLayer& layer,
                                                 const std::vector<ListedFile>& list);

struct ConversionProgress {
  std::string file;
  std::uint64_t record = 0;
  std::uint64_t records = 0;
  std::uint64_t updates = 0;
  // The files are done: the chart of accounts takes the new accounts.
  bool updating_chart = false;
};
using ShowProgress = std::function<void(const ConversionProgress&)>;

// The whole conversion in one transaction: the pairs read again, every listed file renumbered,
// the pending new accounts made real and the old ones deleted, and the table emptied. An indexed
// file of the list that the dictionary describes loses its index, which the re-index batches
// build again afterwards (and the menu, should the run end before); one that it does not
// describe keeps its indexes in step. A new account that would repeat a unique key raises error 99
// naming the file and the account; then, as after any failure or a kill, the books keep their old
// numbers entirely. Returns the number of pairs converted.
std::size_t convert_books(DataLayer& layer, const std::vector<ListedFile>& list,
                          const ShowProgress& show);

// The indexed files of one re-index batch: from list entry `first_entry` (from 1), those whose
// data file exists, at most 30. `next_entry` is where the next batch starts, or kNoBatchLeft.
struct ReindexBatch {
  std::vector<std::string> names;
  int next_entry = 0;
};
inline constexpr int kNoBatchLeft = 255;
inline constexpr std::size_t kBatchFiles = 30;
ReindexBatch next_reindex_batch(DataLayer& layer, const std::vector<ListedFile>& list,
                                int first_entry);

// The re-index list in the data directory: one bare file name a line.
void write_reindex_list(DataLayer& layer, const std::string& list_name,
                        const std::vector<std::string>& names);

// The re-index marker of the shared variables: "RENUMRUN", the byte 1, the number of listed
// files and the list entry at which the next batch starts.
std::string reindex_marker(std::size_t files, int next_entry);
// The entry the marker names; nothing when the marker is not the conversion run's.
std::optional<int> reindex_marker_entry(const std::string& marker);

inline constexpr const char* kReindexListName = "RENUMRUN.CTL";

}  // namespace tresk
