/*
 * Replaces old account numbers by new ones throughout the data files, as one transaction that
 * either commits as a whole or is left by an exception before its commit. take_account_pairs first
 * marks the pairs as taken in a transaction of its own; convert_books then reads them again, finds
 * the files, sends each to one of three conversion routines, updates the chart and removes the
 * table. All three routines change records through renumber_record and stop at a repeated key.
 * Indexes dropped on the way are rebuilt outside this code, from the batches that
 * next_reindex_batch hands out.
 */
#include "programs/renumrun/conversion_rules.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "core/amount_protection.h"
#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "core/record_writes.h"
#include "platform/plain_text.h"

namespace tresk {
namespace {

// The width compared and replaced at each listed position: a number at position 40 fills bytes 40
// to 46.
constexpr std::size_t kAccountLength = 7;

// The data files a listed name stands for, without extension. A pattern's "?" stands for any
// characters from there on.
std::vector<std::string> data_files_of(DataLayer& layer, const ListedFile& file) {
  store::Store& store = layer.store();
  if (!file.is_pattern()) {
    if (store.data_exists(file.name)) return {file.name};
    return {};
  }
  // Names are compared in upper case because a directory may list them in either. "MBLOG?" gives
  // the prefix MBLOG, so mblog03.dat is returned as MBLOG03. The length test keeps ".DAT" from
  // overlapping the prefix, and MBLOG.DAT itself still matches.
  const std::string prefix = upper(file.name.substr(0, file.name.find('?')));
  std::vector<std::string> names;
  for (const std::string& found : store.file_system().list_directory(store.directory())) {
    const std::string name = upper(found);
    if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".DAT") != 0) {
      continue;
    }
    names.push_back(name.substr(0, name.size() - 4));
  }
  // Sorting makes the order of conversion independent of the order in which the directory lists
  // its files.
  std::sort(names.begin(), names.end());
  return names;
}

// Joins the key's segments in their defined order into one string, so that keys can be compared
// without the index. Segment starts count from 0, unlike the listed positions, which count from 1.
std::string key_of(const store::KeyDefinition& key, std::string_view record) {
  std::string text;
  for (const store::KeySegment& segment : key.segments) {
    text += record.substr(segment.start, segment.length);
  }
  return text;
}

// The promise in the message holds because the exception leaves convert_books before its commit.
// Callers must therefore stay inside that transaction.
[[noreturn]] void raise_repeated_key(const std::string& file, const std::string& account,
                                     int status) {
  throw ProgramError(ErrorNumber::FileStepFailed,
                     {file, static_cast<int>(FileOperation::Insert), status, 0,
                      "The new account " + account + " would repeat a key that " + file +
                          " holds already.  Nothing was converted: the books keep their old "
                          "account numbers."});
}

[[noreturn]] void raise_store_step(const std::string& file, FileOperation operation,
                                   store::Status status) {
  raise_file_failure(file, operation, static_cast<int>(status),
                     "A record of " + file + " could not be renumbered; nothing was converted.");
}

// Holds the caller's callback by reference, so it must not outlive the call to convert_books. An
// empty callback is allowed and turns reporting off.
struct Progress {
  const ShowProgress& show;
  ConversionProgress state;
  void report() {
    if (show) show(state);
  }
};

// A file with an index that the dictionary cannot build again: every record is read first, then
// the changed ones are taken out and put back renumbered, so that the indexes follow and a key
// that only moves is never counted as a repeat.
void convert_indexed_file(store::Store& store, const std::string& name, const ListedFile& listed,
                          const std::vector<AccountPair>& pairs, Progress& progress) {
  std::unique_ptr<store::IndexedFile> file = store.open(name);
  if (!file) return;
  const std::uint32_t length = file->definition().record_length;
  progress.state.records = file->record_count();
  struct Change {
    std::string before;
    std::string after;
    std::string account;
  };
  // Changes are collected during the scan and applied after it, since deleting and inserting while
  // reading in key order could skip records or meet them twice.
  std::vector<Change> changes;
  std::string record(length, '\0');
  for (store::Status status = file->read(store::Read::First, 0, record);
       status == store::Status::Ok; status = file->read(store::Read::Next, 0, record)) {
    ++progress.state.record;
    std::string renumbered = record;
    const std::vector<std::string> written = renumber_record(renumbered, listed, pairs);
    if (!written.empty()) {
      changes.push_back({record, renumbered, written.front()});
      ++progress.state.updates;
    }
    progress.report();
  }
  // All deletions come before the first insertion. If 1000.00 became 2000.00 while 2000.00 became
  // 3000.00, inserting at once would collide with a record that is about to move.
  for (Change& change : changes) {
    // The read finds the record by its old first key and makes it the current one for erase. It
    // works on a copy because the read fills the buffer it is given.
    std::string current = change.before;
    store::Status status = file->read(store::Read::Equal, 0, current);
    if (status == store::Status::Ok) status = file->erase();
    if (status != store::Status::Ok) raise_store_step(name, FileOperation::Delete, status);
  }
  for (const Change& change : changes) {
    const store::Status status = file->insert(change.after);
    // With all changed records taken out, a duplicate here is a real one: the key belongs to an
    // unchanged record or to one already put back.
    if (status == store::Status::Duplicate) {
      raise_repeated_key(name, change.account, static_cast<int>(status));
    }
    if (status != store::Status::Ok) raise_store_step(name, FileOperation::Insert, status);
  }
}

// A file whose index the dictionary can build again: the records are renumbered in place, in
// the order they are stored, and the index goes, to be rebuilt once the run is over. Before
// anything is written the old index tells whether a new first key would repeat one that stays.
void convert_and_drop_index(store::Store& store, const std::string& name, const FileToConvert& file,
                            const std::vector<AccountPair>& pairs, Progress& progress) {
  // The old index serves twice: it supplies the record length and keys, and later it is asked who
  // holds a key. The data file is opened beside it for access by record number.
  std::unique_ptr<store::IndexedFile> index = store.open(name);
  if (!index) return;
  const store::FileDefinition definition = index->definition();
  std::unique_ptr<store::RecordFile> data =
      store.open_record_file(name + ".DAT", definition.record_length, false);
  if (!data) return;
  const store::KeyDefinition& first_key = definition.keys.front();
  const std::uint64_t count = data->record_count();
  progress.state.records = count;
  struct Change {
    std::uint64_t number;
    std::string after;
    std::string account;
  };
  std::vector<Change> changes;
  std::set<std::string> keys_left;   // first keys that renumbered records leave
  std::set<std::string> keys_taken;  // and those they take
  std::string record(definition.record_length, '\0');
  for (std::uint64_t number = 1; number <= count; ++number) {
    progress.state.record = number;
    if (!data->read(number, record)) break;
    // A record of nothing but zero bytes is a free slot and holds no account.
    if (std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; })) continue;
    std::string renumbered = record;
    const std::vector<std::string> written = renumber_record(renumbered, *file.listed, pairs);
    if (!written.empty()) {
      const std::string before = key_of(first_key, record);
      const std::string after = key_of(first_key, renumbered);
      // A record whose account lies outside the first key keeps that key and needs no test for
      // repeats.
      if (before != after) {
        keys_left.insert(before);
        // A failed insertion into the set means that two renumbered records would end with the
        // same first key, for instance when two old accounts merge into one.
        if (!keys_taken.insert(after).second) {
          raise_repeated_key(name, written.front(), static_cast<int>(store::Status::Duplicate));
        }
      }
      changes.push_back({number, std::move(renumbered), written.front()});
      ++progress.state.updates;
    }
    progress.report();
  }
  for (const Change& change : changes) {
    const std::string key = key_of(first_key, change.after);
    // Only a key that is taken and not also left is looked up. The old index still shows records
    // at their old keys, so a key on both lists would find the record that is moving away.
    if (keys_taken.count(key) == 0 || keys_left.count(key) != 0) continue;
    std::string holder = change.after;
    if (index->read(store::Read::Equal, 0, holder) == store::Status::Ok) {
      raise_repeated_key(name, change.account, static_cast<int>(store::Status::Duplicate));
    }
  }
  // The index is released before the data changes behind it and its file is removed. By now both
  // tests for repeats are over, so a refusal has written nothing to this file.
  index.reset();
  for (const Change& change : changes) data->write(change.number, change.after);
  store.remove_file(name + ".IDX");
}

// A data file without an index: renumbered record by record. When the dictionary gives it
// keys, a renumbered record that would repeat another's first key stops the run here, since
// its index could not be built afterwards.
void convert_plain_file(store::Store& store, const std::string& name, const FileToConvert& file,
                        const std::vector<AccountPair>& pairs, Progress& progress) {
  std::unique_ptr<store::RecordFile> data =
      store.open_record_file(name + ".DAT", file.record_length, false);
  if (!data) return;
  const std::uint64_t count = data->record_count();
  progress.state.records = count;
  // Counts each first key as it stands after renumbering, changed and unchanged records alike.
  // Without an index to ask, repeats are known only once the whole file has been read.
  std::map<std::string, int> first_keys;
  std::vector<std::pair<std::string, std::string>> renumbered_keys;
  std::string record(file.record_length, '\0');
  for (std::uint64_t number = 1; number <= count; ++number) {
    progress.state.record = number;
    if (!data->read(number, record)) break;
    const bool free_slot =
        std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; });
    std::vector<std::string> written;
    if (!free_slot) written = renumber_record(record, *file.listed, pairs);
    if (!written.empty()) {
      // The record is written before the keys are judged; a repeat found later relies on the
      // exception leaving the transaction uncommitted.
      data->write(number, record);
      ++progress.state.updates;
    }
    if (!free_slot && file.keys && !file.keys->keys.empty()) {
      const std::string key = key_of(file.keys->keys.front(), record);
      ++first_keys[key];
      if (!written.empty()) renumbered_keys.emplace_back(key, written.front());
    }
    progress.report();
  }
  for (const auto& [key, account] : renumbered_keys) {
    // Only keys of renumbered records are judged, so a repeat among untouched records does not
    // stop the run. If one record moves to a key that another holds, the count is 2 and the run
    // stops.
    if (first_keys[key] > 1) {
      raise_repeated_key(name, account, static_cast<int>(store::Status::Duplicate));
    }
  }
}

template <typename Record>
void update_with_retry(FileBlock<Record>& block, const std::function<void(Record&)>& change,
                       const std::string& explanation) {
  // The copy keeps the key of the wanted record, because block.record may hold something else by
  // the time apply_to_current asks again. The first pass trusts what the caller has just read;
  // later passes fetch the record afresh before the change is applied.
  const Record wanted = block.record;
  bool first = true;
  const int status = apply_to_current(
      block,
      [&] {
        // The first pass changes the record as the caller read it.
        if (std::exchange(first, false)) return static_cast<int>(FileStatus::Success);
        block.record = wanted;
        const int found = block.get_equal();
        if (found != FileStatus::Success) {
          raise_file_failure(block.name(), FileOperation::GetEqual, found, explanation);
        }
        return found;
      },
      change);
  if (status != FileStatus::Success) {
    raise_file_failure(block.name(), FileOperation::Update, status, explanation);
  }
}

// The new accounts become real, the old ones go. A new account that the table's program did not
// create is made from the old one, so that no account of the books is lost.
void update_chart(DataLayer& layer, const std::vector<AccountPair>& pairs) {
  auto chart = account_file(layer);
  if (chart.open() != FileStatus::Success) {
    raise_file_failure("GLACCTNN", FileOperation::Open, chart.status(),
                       "The chart of accounts could not be opened; nothing was converted.");
  }
  const std::string explanation =
      "The chart of accounts could not be updated; nothing was "
      "converted.";
  for (const AccountPair& pair : pairs) {
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(pair.old_account);
    // Stays empty when the chart has no such old account. In that case a missing new account is
    // not created either, as there is nothing to make it from.
    std::optional<AccountRecord> old_account;
    if (chart.get_equal() == FileStatus::Success) {
      old_account = chart.record;
      erase_read_record(chart, *old_account, explanation);
    }
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(pair.new_account);
    if (chart.get_equal() == FileStatus::Success) {
      // A pending account becomes real when its type letter is raised, "a" to "A" for example. An
      // account that is not pending is left as it stands.
      if (is_pending(chart.record)) {
        update_with_retry<AccountRecord>(
            chart,
            [](AccountRecord& account) {
              account.type.bytes[0] = static_cast<char>(
                  std::toupper(static_cast<unsigned char>(account.type.bytes[0])));
            },
            explanation);
      }
    } else if (old_account) {
      // Everything but the number is carried over from the old account, which was erased above.
      chart.record = *old_account;
      chart.record.account.set(pair.new_account);
      if (chart.insert() != FileStatus::Success) {
        raise_file_failure("GLACCTNN", FileOperation::Insert, chart.status(), explanation);
      }
    }
  }
  chart.close();
}

std::vector<AccountPair> read_pairs(FileBlock<ConversionRecord>& table) {
  std::vector<AccountPair> pairs;
  for (int status = table.get_first(); status == FileStatus::Success; status = table.get_next()) {
    // The test comes before the pair is added, so 250 pairs are accepted and the 251st raises the
    // error.
    if (pairs.size() == kMostPairs) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {"GLCONV", static_cast<int>(FileOperation::GetNext), 0, 0,
                          "The conversion table holds more than 250 pairs."});
    }
    pairs.push_back({table.record.old_account.str(), table.record.new_account.str()});
  }
  return pairs;
}

}  // namespace

// Marks each pair as taken and returns the pairs once the marks are committed. A table that cannot
// be opened gives an empty list, not an error. The scan is finished before the updates, so that
// reading a pair again by key cannot disturb it.
std::vector<AccountPair> take_account_pairs(DataLayer& layer) {
  Transaction transaction(layer);
  auto table = conversion_file(layer);
  if (table.open() != FileStatus::Success) return {};
  std::vector<AccountPair> pairs = read_pairs(table);
  for (const AccountPair& pair : pairs) {
    table.record = blank_record<ConversionRecord>();
    table.record.old_account.set(pair.old_account);
    if (table.get_equal() != FileStatus::Success) {
      raise_file_failure("GLCONV", FileOperation::GetEqual, table.status(),
                         "A pair of the conversion table could not be read again.");
    }
    update_with_retry<ConversionRecord>(
        table, [](ConversionRecord& record) { record.status.set("I"); },
        "A pair of the conversion table could not be marked as taken.");
  }
  table.close();
  transaction.commit();
  return pairs;
}

// Changes the record in place and returns the new account once for each position replaced, in the
// order of the positions. An empty result means that the record is unchanged; callers rely on this
// to skip the write, and name the first entry in their messages.
std::vector<std::string> renumber_record(std::span<char> record, const ListedFile& file,
                                         const std::vector<AccountPair>& pairs) {
  std::vector<std::string> written;
  for (int position : file.positions) {
    // A position whose seven characters do not fit is passed over: position 40 needs a record of
    // at least 39 + 7 = 46 bytes.
    if (position < 1 || static_cast<std::size_t>(position) - 1 + kAccountLength > record.size()) {
      continue;
    }
    const std::span<char> field =
        record.subspan(static_cast<std::size_t>(position) - 1, kAccountLength);
    const std::string_view current(field.data(), field.size());
    for (const AccountPair& pair : pairs) {
      if (current != pair.old_account) continue;
      // For protected journal lines the checksum is shifted while the old number is still in the
      // record, before the copy below overwrites it.
      if (file.protected_lines) shift_amount_checksum(record, pair.old_account, pair.new_account);
      std::copy(pair.new_account.begin(), pair.new_account.end(), field.begin());
      written.push_back(pair.new_account);
      // One replacement for each position. The view now shows the new number, so going on could
      // match a later pair and turn 1000.00 into 2000.00 and then into 3000.00.
      break;
    }
  }
  return written;
}

// Each result points into the list it was given, so the list must outlive the results. An unknown
// record length is raised here, before convert_books has changed any file.
std::vector<FileToConvert> find_files_to_convert(DataLayer& layer,
                                                 const std::vector<ListedFile>& list) {
  std::vector<FileToConvert> files;
  auto dictionary = file_dictionary(layer);
  const bool dictionary_open = dictionary.open() == FileStatus::Success;
  for (const ListedFile& listed : list) {
    FileToConvert file;
    file.listed = &listed;
    file.names = data_files_of(layer, listed);
    // Files of modules not in use are dropped before the dictionary is asked, so they need no
    // entry there.
    if (file.names.empty()) continue;
    bool known = false;
    if (dictionary_open) {
      dictionary.record = blank_record<FileDefinitionRecord>();
      dictionary.record.definition_name.set(listed.name);
      if (dictionary.get_equal() == FileStatus::Success) {
        std::string length = dictionary.record.record_length.trimmed();
        // Leading blanks go first, and a field of blanks becomes empty. "  512" gives 512, while
        // an empty field or "12A" leaves the length unknown.
        length.erase(0, length.find_first_not_of(' '));
        known = !length.empty() && std::all_of(length.begin(), length.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        if (known) file.record_length = static_cast<std::uint32_t>(std::stoul(length));
        file.keys = definition_of(dictionary.record);
      }
    }
    // A length given in the list wins over the dictionary: "NAME*128" is read with 128 bytes
    // whatever the entry says.
    if (listed.record_length > 0) {
      file.record_length = static_cast<std::uint32_t>(listed.record_length);
      known = true;
    }
    if (!known || file.record_length == 0) {
      if (dictionary_open) dictionary.close();
      throw ProgramError(
          ErrorNumber::FileStepFailed,
          {file.names.front(), static_cast<int>(FileOperation::GetEqual), dictionary.status(), 0,
           file.names.front() + " has no entry in the file dictionary, so its "
                                "record length is unknown.  Nothing was "
                                "converted."});
    }
    files.push_back(std::move(file));
  }
  if (dictionary_open) dictionary.close();
  return files;
}

// Returns the number of pairs converted, or 0 without a commit when the table cannot be opened or
// is empty. Everything else runs in the one transaction, up to the commit at the end.
std::size_t convert_books(DataLayer& layer, const std::vector<ListedFile>& list,
                          const ShowProgress& show) {
  Transaction transaction(layer);
  auto table = conversion_file(layer);
  if (table.open() != FileStatus::Success) return 0;
  const std::vector<AccountPair> pairs = read_pairs(table);
  if (pairs.empty()) {
    table.close();
    return 0;
  }
  const std::vector<FileToConvert> files = find_files_to_convert(layer, list);
  store::Store& store = layer.store();
  for (const FileToConvert& file : files) {
    for (const std::string& name : file.names) {
      Progress progress{show, {name, 0, 0, 0}};
      progress.report();
      try {
        // The index is dropped only if the dictionary supplies keys and the re-index batches will
        // cover the file, as for GLACTVTY. Any other file with an index keeps it up to date
        // through deletes and inserts, and the rest are treated as plain data.
        if (store.exists(name) && file.keys && file.listed->reindexed()) {
          convert_and_drop_index(store, name, file, pairs, progress);
        } else if (store.exists(name)) {
          convert_indexed_file(store, name, *file.listed, pairs, progress);
        } else {
          convert_plain_file(store, name, file, pairs, progress);
        }
      } catch (const ProgramError&) {
        throw;
      } catch (const std::exception& failure) {
        raise_store_failure(failure);
      }
    }
  }
  if (show) show({"GLACCTNN", 0, 0, 0, true});
  // The chart comes after the files, so old accounts leave it once the records that named them are
  // renumbered.
  update_chart(layer, pairs);
  // The table is done with: it goes with the rest of the run.
  table.close();
  try {
    store.remove_file(table.name() + ".DAT");
    store.remove_file(table.name() + ".IDX");
  } catch (const std::exception& failure) {
    raise_store_failure(failure);
  }
  transaction.commit();
  return pairs.size();
}

// Collects up to kBatchFiles names of files that need a new index, starting at an entry counted
// from 1; zero or less starts at the first. Entries that are not rebuilt or have no data are
// passed over without taking a place.
ReindexBatch next_reindex_batch(DataLayer& layer, const std::vector<ListedFile>& list,
                                int first_entry) {
  ReindexBatch batch;
  batch.next_entry = kNoBatchLeft;
  for (std::size_t i = static_cast<std::size_t>(std::max(first_entry, 1)) - 1; i < list.size();
       ++i) {
    const ListedFile& listed = list[i];
    if (!listed.reindexed()) continue;
    if (!layer.store().data_exists(listed.name)) continue;
    batch.names.push_back(listed.name);
    if (batch.names.size() == kBatchFiles) {
      // i counts from 0 and entries from 1, so the entry after this one is i + 2: a batch filled
      // at i = 4 continues at entry 6. The batch that follows can turn out empty if no later entry
      // qualifies.
      if (i + 1 < list.size()) batch.next_entry = static_cast<int>(i) + 2;
      break;
    }
  }
  return batch;
}

void write_reindex_list(DataLayer& layer, const std::string& list_name,
                        const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  store::FileSystem& file_system = layer.store().file_system();
  const std::unique_ptr<store::File> file =
      file_system.open(layer.path(list_name), store::OpenMode::Create);
  // The file is emptied first, so that no names of a longer earlier list remain behind the new
  // text.
  file->resize(0);
  file->write_at(0, text);
}

// Builds eleven bytes: the eight letters, a byte of 1, the number of files and the next entry.
// Each number keeps its low eight bits, so 12 files and entry 21 end in the bytes 12 and 21; a
// list of at most 100 entries fits.
std::string reindex_marker(std::size_t files, int next_entry) {
  std::string marker = "RENUMRUN";
  marker += '\x01';
  marker += static_cast<char>(files & 0xFF);
  marker += static_cast<char>(next_entry & 0xFF);
  return marker;
}

// Reads back the next entry from a marker made by reindex_marker, or nothing when the text does
// not begin like one. The file count is not returned.
std::optional<int> reindex_marker_entry(const std::string& marker) {
  if (marker.size() < 11 || marker.compare(0, 8, "RENUMRUN") != 0 || marker[8] != '\x01') {
    return std::nullopt;
  }
  // The cast keeps values above 127 from turning negative where char is signed.
  return static_cast<unsigned char>(marker.back());
}

}  // namespace tresk
