/*
 * Holds the record length and keys of each ledger file and brings the files on disk into line with
 * them. The built-in entries take their positions from the record types, are stored as records of
 * the file TRIDX, and are read back from there when a file has to be created or its index rebuilt.
 * That step goes through the creation block in the shared common area, which has to be filled for
 * the right file just before the run-time extension uses it. The dictionary file itself is the
 * exception: its block comes straight from the built-in entry.
 */
#include "core/dictionary.h"

#include <cstdio>
#include <cstring>

#include "core/file_blocks.h"

namespace tresk {
namespace {

using Segment = DictionaryKey::Segment;

DictionaryKey key(std::initializer_list<Segment> segments) {
  return DictionaryKey{segments};
}

// The part of a record that `pick` chooses, as the segment of a key: its position from 1 and its
// length, measured on the record type itself.
template <typename Record, typename Pick>
Segment part(Pick pick) {
  // The position is the distance between two addresses, so `pick` must return a reference into the
  // probe it is given; a copy would lie elsewhere and give a meaningless offset. A field at the
  // very start of the record gets position 1.
  const Record probe{};
  const auto& field = pick(probe);
  const auto offset = reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&probe);
  return {static_cast<int>(offset) + 1, static_cast<int>(sizeof field)};
}

// A member pointer names only a direct member of the record. Fields inside a nested struct, or one
// element of an array, need the form with `pick`.
template <typename Record, typename Field>
Segment part(Field Record::*member) {
  return part<Record>([member](const Record& record) -> const Field& { return record.*member; });
}

// The members from `first` to `last` as one segment.
template <typename Record, typename First, typename Last>
Segment span(First Record::*first, Last Record::*last) {
  // The segment covers all bytes between the two members as well, so `first` must lie before
  // `last` in the record. With `first` at position 1 and `last` at position 9 with 4 bytes, the
  // result is start 1 and length 12. Moving or inserting a member in between changes the key.
  const Segment from = part(first);
  const Segment to = part(last);
  return {from.start, to.start + to.length - from.start};
}

// Length and keys both follow the record type, so a change to its layout changes the definition of
// the file. Entries already stored in a dictionary are not rewritten by create_dictionary.
template <typename Record>
DictionaryEntry entry(const char* name, std::vector<DictionaryKey> keys) {
  return {name, static_cast<int>(sizeof(Record)), std::move(keys)};
}

// Reads a number field of the dictionary record. Blanks are skipped wherever they stand and a
// blank field is 0, while any other character that is not a digit gives -1. Callers use both
// results: 0 ends a list, and a value below 1 is refused as a length or position.
int number_of(const Text<4>& text) {
  int value = 0;
  bool any = false;
  for (const char c : text.view()) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    any = true;
  }
  return any ? value : 0;
}

}  // namespace

const std::vector<DictionaryEntry>& ledger_dictionary() {
  // Built on the first call and kept until the program ends, so pointers to its entries, as
  // find_dictionary_entry returns them, stay valid.
  static const std::vector<DictionaryEntry> entries = [] {
    // The lines of an entry, by serial, unposted flag and line number; by period and account; by
    // account (and, posted, serial).
    const Segment line = span(&JournalLine::serial, &JournalLine::line_number);
    const DictionaryKey by_period = key({part(&JournalLine::period), part(&JournalLine::account)});
    // The other modules' interface files, by account and period.
    const DictionaryKey by_account_month =
        key({span(&ModulePostingRecord::account, &ModulePostingRecord::month)});
    // The order of the keys within an entry matters: it is carried into the dictionary record, the
    // creation block and the store's definition, and the file blocks choose a key by number. A new
    // key belongs after the existing ones.
    return std::vector<DictionaryEntry>{
        entry<ControlRecord>("GLCTL", {key({part(&ControlRecord::record_flag)})}),
        entry<AccountRecord>("GLACCTNN", {key({part(&AccountRecord::account)})}),
        entry<ActivityRecord>("GLACTVTY",
                              {key({span(&ActivityRecord::account, &ActivityRecord::sub_key)})}),
        entry<PostedEntryHeader>(
            "GLPSTJE",
            {key({span(&PostedEntryHeader::serial, &PostedEntryHeader::unposted_flag)})}),
        entry<PostedEntryLine>("GLPSTAMT",
                               {key({line}), by_period,
                                key({part(&JournalLine::account), part(&JournalLine::serial)})}),
        entry<WorkEntryHeader>(
            "GLWRKJE", {key({span(&WorkEntryHeader::serial, &WorkEntryHeader::unposted_flag)})}),
        entry<WorkEntryLine>("GLWRKAMT",
                             {key({line}), by_period, key({part(&JournalLine::account)})}),
        entry<TempEntryHeader>(
            "GLTMPJE", {key({span(&TempEntryHeader::serial, &TempEntryHeader::unposted_flag)})}),
        entry<TempEntryLine>("GLTMPAMT",
                             {key({span(&TempEntryLine::serial, &TempEntryLine::line_number)}),
                              key({part(&TempEntryLine::line_number)})}),
        entry<TempPostingRecord>(
            "GLTMPOMP", {key({span(&TempPostingRecord::account, &TempPostingRecord::period)})}),
        entry<PayrollNoteRecord>("GLTMPPN",
                                 {key({span(&PayrollNoteRecord::note, &PayrollNoteRecord::part)})}),
        entry<TempActivityRecord>(
            "GLTMPACT", {key({span(&TempActivityRecord::account, &TempActivityRecord::sub_key)})}),
        entry<ReportOptionsRecord>(
            "GLRPTOPT",
            {key({span(&ReportOptionsRecord::report_year, &ReportOptionsRecord::report_month)})}),
        entry<StatementRangeRecord>("GLRANGE",
                                    {key({part(&StatementRangeRecord::range_number)}),
                                     key({part(&StatementRangeRecord::statement_position)})}),
        entry<BudgetRecord>("GLBUDGET",
                            {key({span(&BudgetRecord::account, &BudgetRecord::period)})}),
        entry<ConversionRecord>("GLCONV", {key({part(&ConversionRecord::old_account)}),
                                           key({part(&ConversionRecord::new_account)})}),
        entry<OfficeRecord>("TROFFICE", {key({part(&OfficeRecord::office_code)})}),
        entry<DepartmentRecord>("TRDEPT", {key({part(&DepartmentRecord::department_code)})}),
        entry<FileDefinitionRecord>("TRIDX", {key({part(&FileDefinitionRecord::definition_name)})}),
        entry<ModulePostingRecord>("AR2GL", {by_account_month}),
        entry<ModulePostingRecord>("AP2GL", {by_account_month}),
        entry<ModulePostingRecord>("PB2GL", {by_account_month}),
        entry<ModulePostingRecord>("CB2GL", {by_account_month}),
        entry<PayrollPostingRecord>(
            "PA2GL", {key({span(&PayrollPostingRecord::account, &PayrollPostingRecord::period)})}),
        entry<MediaPostingRecord>(
            "MB2GL", {key({span(&MediaPostingRecord::account, &MediaPostingRecord::period)})}),
        // The payroll transfer files imported into PA2GL, by the name they were claimed under.
        entry<PayrollImportRecord>("GLPAIMP", {key({part(&PayrollImportRecord::claimed_name)})}),
        // The other modules' control files, one record each, keyed on their first character.
        entry<ReceivablesControlRecord>("ARCTL", {key({part(&ReceivablesControlRecord::field_1)})}),
        entry<PayablesControlRecord>(
            "APACCTCN", {key({part<PayablesControlRecord>([
            ](const PayablesControlRecord& r) -> const auto& { return r.a.field_1; })})}),
        entry<ProductionControlRecord>("PBCONTRL",
                                       {key({part(&ProductionControlRecord::field_1)})}),
        entry<MediaControlRecord>(
            "MBCTL", {key({part<MediaControlRecord>([](const MediaControlRecord& r) -> const auto& {
              return r.a.flags[0];
            })})}),
    };
  }();
  return entries;
}

// The name must match exactly; an unknown one gives a null pointer. The entry still belongs to the
// static list.
const DictionaryEntry* find_dictionary_entry(const std::string& name) {
  for (const DictionaryEntry& entry : ledger_dictionary()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Writes the keys as one run of numbers: for each key the count of its segments, then start and
// length of each, and a 0 after the last key. A key with the segments (1, 4) and (9, 6) becomes 2
// 1 4 9 6. The readers below depend on just this order.
FileDefinitionRecord dictionary_record(const DictionaryEntry& entry) {
  FileDefinitionRecord record = blank_record<FileDefinitionRecord>();
  record.definition_name.set(entry.name);
  record.record_length.set_right(std::to_string(entry.record_length));
  record.option.set("Y");
  std::size_t item = 0;
  // The whole run has to fit the 80 items that the readers look at. GLPSTAMT, with one, two and
  // two segments, takes 3 + 5 + 5 items and the closing 0, which makes 14.
  auto put = [&](int value) { record.key_definitions[item++].set_right(std::to_string(value)); };
  for (const DictionaryKey& k : entry.keys) {
    put(static_cast<int>(k.segments.size()));
    for (const Segment& segment : k.segments) {
      put(segment.start);
      put(segment.length);
    }
  }
  put(0);
  return record;
}

// Takes the built-in entry directly, without the detour through a stored record. The store counts
// offsets from 0 and the dictionary positions from 1, so start 11 becomes offset 10.
store::FileDefinition store_definition(const DictionaryEntry& entry) {
  store::FileDefinition definition;
  definition.record_length = static_cast<std::uint32_t>(entry.record_length);
  for (const DictionaryKey& k : entry.keys) {
    store::KeyDefinition key_definition;
    for (const Segment& segment : k.segments) {
      key_definition.segments.push_back({static_cast<std::uint16_t>(segment.start - 1),
                                         static_cast<std::uint16_t>(segment.length)});
    }
    definition.keys.push_back(std::move(key_definition));
  }
  return definition;
}

// Reads a stored record back into the store's form, the reverse of dictionary_record. A record
// length below 1, a bad segment or a list without keys gives an empty result, not a partial
// definition.
std::optional<store::FileDefinition> definition_of(const FileDefinitionRecord& record) {
  store::FileDefinition definition;
  const int length = number_of(record.record_length);
  if (length <= 0) return std::nullopt;
  definition.record_length = static_cast<std::uint32_t>(length);
  std::size_t item = 0;
  // Past the last item this gives 0, so a list that lacks its closing 0 still ends. If the items
  // run out inside a key, the missing start or length reads as 0 and the whole definition is
  // refused.
  auto next = [&]() { return item < 80 ? number_of(record.key_definitions[item++]) : 0; };
  // A count that is not a number reads as -1 and ends the list just as 0 does; the keys read up to
  // there stand.
  for (int count = next(); count > 0; count = next()) {
    store::KeyDefinition key_definition;
    for (int s = 0; s < count; ++s) {
      const int start = next();
      const int segment_length = next();
      if (start <= 0 || segment_length <= 0) return std::nullopt;
      key_definition.segments.push_back(
          {static_cast<std::uint16_t>(start - 1), static_cast<std::uint16_t>(segment_length)});
    }
    definition.keys.push_back(std::move(key_definition));
  }
  if (definition.keys.empty()) return std::nullopt;
  return definition;
}

namespace {

// The 256-byte block that Create reads; empty when the entry's keys do not fit it.
std::optional<std::array<char, 256>> creation_block_of(const FileDefinitionRecord& entry) {
  // The block starts as all zeros, so whatever is not written below stays 0, including the byte
  // after the last key.
  std::array<char, 256> block{};
  auto put_byte = [&](std::size_t position, int value) {
    // Positions count from 1 here, as in the dictionary, while the array counts from 0.
    block[position - 1] = static_cast<char>(value & 0xFF);
  };
  // The low byte comes first: a record length of 300 is stored as 44 and then 1.
  auto put_word = [&](std::size_t position, int value) {
    put_byte(position, value & 0xFF);
    put_byte(position + 1, (value >> 8) & 0xFF);
  };
  put_byte(50, 176);
  put_byte(51, 1);
  put_byte(254, 2);
  put_byte(255, 253);
  put_word(52, number_of(entry.record_length));
  put_byte(54, entry.option == "Y" ? 0 : 1);

  // The key list starts at byte 55. Each key takes one byte for its count and three for each
  // segment, so the three keys of GLPSTAMT with five segments take 18 bytes and end at byte 72.
  std::size_t at = 55;
  bool fits = true;
  auto advance = [&](std::size_t width) {
    at += width;
    // Once false, `fits` stays false and both loops stop. The test comes after the writing, but a
    // segment is begun only at byte 250 or before, so its three bytes end at 252 at the latest and
    // leave bytes 254 and 255 alone.
    fits = fits && at <= 250;
  };
  int keys = 0;
  int longest = 0;
  std::size_t item = 0;
  auto next = [&]() { return item < 80 ? number_of(entry.key_definitions[item++]) : 0; };
  for (int count = next(); count > 0 && fits; count = next()) {
    ++keys;
    put_byte(at, count);
    advance(1);
    int sum = 0;
    for (int s = 0; s < count && fits; ++s) {
      const int start = next();
      const int length = next();
      sum += length;
      put_word(at, start);
      advance(2);
      put_byte(at, length);
      advance(1);
    }
    // Lengths are added up over the segments of a key: segments of 4 and 6 bytes make a key of 10,
    // and if that is the longest, 11 goes into the word at byte 6.
    longest = std::max(longest, sum);
  }
  if (!fits || keys == 0 || longest == 0) return std::nullopt;
  put_word(6, longest + 1);
  return block;
}

}  // namespace

void build_index_key_block(FileBlock<FileDefinitionRecord>& dictionary,
                           const std::string& definition_name, SharedCommon& common) {
  // The look-up needs the name in the record. When it succeeds, the record holds the definition
  // found, and prepare_file goes on to read it from there.
  dictionary.record = blank_record<FileDefinitionRecord>();
  dictionary.record.definition_name.set(definition_name);
  const bool found = dictionary.get_equal(0) == FileStatus::Success;
  const std::optional<std::array<char, 256>> block =
      found ? creation_block_of(dictionary.record) : std::nullopt;
  if (!block) {
    throw ProgramError(
        ErrorNumber::BadFileDefinition,
        {"TRIDX", static_cast<int>(FileOperation::GetEqual), dictionary.status(), 0,
         "The file definition " + definition_name +
             (found ? " defines no key that a file can hold" : " is missing from the dictionary") +
             ". Run the menu again: it restores the dictionary."});
  }
  // Replaced only when a complete block was built; on an error the earlier contents remain. Each
  // call overwrites the block of the file before, so the creation or rebuild has to follow before
  // the next file is looked up.
  common.file_creation_block = *block;
}

// An empty text means that the rebuild went well. A record cut short is reported before repeated
// keys, and on its own.
std::string rebuild_problem(const std::string& name, const store::RebuildOutcome& outcome) {
  if (outcome.short_record != 0) {
    return name + ": record " + std::to_string(outcome.short_record) + " is cut short (" +
           std::to_string(outcome.short_length) + (outcome.short_length == 1 ? " byte" : " bytes") +
           " where a whole record belongs); the index was left as it was and the file was not " +
           "changed. Correct the file and start again.";
  }
  if (outcome.repeated.empty()) return "";
  std::string records;
  const std::vector<std::uint64_t>& repeated = outcome.repeated;
  // At most eight record numbers are listed: eleven repeats give eight numbers and " and 3 more".
  for (std::size_t i = 0; i < repeated.size() && i < 8; ++i) {
    records += (i == 0 ? "" : ", ") + std::to_string(repeated[i]);
  }
  if (repeated.size() > 8) records += " and " + std::to_string(repeated.size() - 8) + " more";
  return name + ": record " + records + " repeats the key of an earlier record; the index was " +
         "left as it was and no record was dropped. Correct the file and start again.";
}

// Returns an empty text when the file is ready, otherwise the text that says why not. A file that
// the run-time extension finds is left alone, one without data is created empty, and one whose
// data is there gets its index rebuilt from the data.
std::string prepare_file(DataLayer& layer, FileBlock<FileDefinitionRecord>& dictionary,
                         const std::string& name) {
  RuntimeExtension& runtime = layer.runtime();
  try {
    if (runtime.file_exists(name)) return "";
    build_index_key_block(dictionary, name, layer.common());
    if (!runtime.data_exists(name)) {
      const std::optional<store::FileDefinition> definition = definition_of(dictionary.record);
      // Create learns the record length from the size of this buffer, which `call.record` only
      // refers to, so the buffer has to live until the call is done.
      std::string buffer(definition ? definition->record_length : 1, ' ');
      FileCallVariables call;
      call.file_name = name;
      call.file_operation = FileOperation::Create;
      call.record = buffer;
      layer.call_data_file(call);
      FileCallVariables close;
      close.file_name = name;
      close.file_operation = FileOperation::Close;
      // Create leaves the new file open. The handle and number it gave are passed on by hand,
      // since no file block owns this file and would close it.
      close.file_handle = call.file_handle;
      close.file_number = call.file_number;
      layer.call_data_file(close);
      return "";
    }
    return rebuild_problem(name, runtime.rebuild_index(name));
  } catch (const store::StoreError& error) {
    return error.what();
  } catch (const store::SystemError& error) {
    return name + ": " + error.what();
  }
}

std::string prepare_handed_over_file(DataLayer& layer, FileBlock<FileDefinitionRecord>& dictionary,
                                     const std::string& name) {
  store::Store& store = layer.store();
  try {
    // prepare_file is content with any file that the run-time extension finds and does not compare
    // index and data. A file that exists with its index out of step therefore has to be caught
    // here and rebuilt; the other cases take the usual way.
    if (!store.exists(name) || store.index_in_step(name)) {
      return prepare_file(layer, dictionary, name);
    }
    build_index_key_block(dictionary, name, layer.common());
    return rebuild_problem(name, layer.runtime().rebuild_index(name));
  } catch (const store::StoreError& error) {
    return error.what();
  } catch (const store::SystemError& error) {
    return name + ": " + error.what();
  }
}

void create_dictionary(DataLayer& layer) {
  FileBlock<FileDefinitionRecord> dictionary = file_dictionary(layer);
  const bool exists = dictionary.open() == FileStatus::Success;
  // A dictionary written before this ledger knew a file gains its entry; those on file stay.
  std::vector<const DictionaryEntry*> missing;
  for (const DictionaryEntry& entry : ledger_dictionary()) {
    dictionary.record = dictionary_record(entry);
    // Without a dictionary file there is nothing to look up, so every entry counts as missing.
    if (!exists || dictionary.get_equal() != FileStatus::Success) missing.push_back(&entry);
  }
  if (missing.empty()) {
    dictionary.close();
    return;
  }
  // Creation and all inserts take effect together. Declared after the file block, the transaction
  // goes first when an exception leaves the function, so the writes are undone before the block
  // closes its file.
  Transaction transaction(layer);
  if (!exists) {
    // The dictionary cannot describe itself before it exists: its own entry is built in.
    layer.common().file_creation_block =
        *creation_block_of(dictionary_record(*find_dictionary_entry("TRIDX")));
    // Create goes through the file block, which keeps the handle and number, so the inserts below
    // need no separate open.
    dictionary.call(FileOperation::Create);
  }
  for (const DictionaryEntry* entry : missing) {
    // The record has to be filled anew, because the look-ups above left it with another entry.
    dictionary.record = dictionary_record(*entry);
    const int status = dictionary.insert();
    // Another station that added it meanwhile did the same.
    if (status != FileStatus::Success && status != FileStatus::Duplicate) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {"TRIDX", static_cast<int>(FileOperation::Insert), status, 0,
                          "The dictionary entry " + entry->name + " could not be stored."});
    }
  }
  dictionary.close();
  transaction.commit();
}

}  // namespace tresk
