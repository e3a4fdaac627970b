// The file dictionary TRIDX: the record length and keys with which each file of the ledger is
// created, and the file-creation block built from an entry before a Create.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/data_layer.h"
#include "core/file_blocks.h"
#include "core/records/suite.h"
#include "platform/store/store.h"

namespace tresk {

struct DictionaryKey {
  struct Segment {
    int start;  // from 1
    int length;
  };
  std::vector<Segment> segments;
};

struct DictionaryEntry {
  std::string name;
  int record_length = 0;
  std::vector<DictionaryKey> keys;
};

// The entries this ledger ships: every file it creates, under the file's own name, and the
// per-user layouts under their definition names (GLTMPJE, GLTMPAMT, GLTMPOMP, GLTMPPN,
// GLTMPACT, GLRPTOPT).
const std::vector<DictionaryEntry>& ledger_dictionary();
const DictionaryEntry* find_dictionary_entry(const std::string& name);

FileDefinitionRecord dictionary_record(const DictionaryEntry& entry);
store::FileDefinition store_definition(const DictionaryEntry& entry);
// The definition that a dictionary record describes; empty when it describes no key.
std::optional<store::FileDefinition> definition_of(const FileDefinitionRecord& record);

// Fills the file-creation block of the shared variables from the dictionary entry named
// `definition_name` (read from TRIDX through `dictionary`). Raises error 244 when the entry is
// missing, defines no key, or its keys do not fit the block.
void build_index_key_block(FileBlock<FileDefinitionRecord>& dictionary,
                           const std::string& definition_name, SharedCommon& common);

// What keeps a file's index from being rebuilt, naming the file and the records; empty when it
// was rebuilt.
std::string rebuild_problem(const std::string& name, const store::RebuildOutcome& outcome);

// Creates the named file from its dictionary entry when it is missing altogether, and builds
// its index afresh when only the index is missing (another module handed over its data). A
// key that repeats, or a last record cut short, is reported and nothing is dropped: the returned
// text says which records, and the file then stays without its index.
std::string prepare_file(DataLayer& layer, FileBlock<FileDefinitionRecord>& dictionary,
                         const std::string& name);

// The same for a file that another module writes: its index holds only what can be rebuilt, so
// it is also built afresh when the data file holds more or fewer records than the index counts.
std::string prepare_handed_over_file(DataLayer& layer, FileBlock<FileDefinitionRecord>& dictionary,
                                     const std::string& name);

// Creates TRIDX with this ledger's entries when it is missing, and adds to it those of this
// ledger's entries that it lacks.
void create_dictionary(DataLayer& layer);

// Opens a file, creating it from the dictionary entry `definition` when it is missing (the
// per-user work files, say). A failure raises a program error naming the file and the step.
template <typename Record>
void open_or_create(FileBlock<Record>& block, const char* definition) {
  DataLayer& layer = block.layer();
  if (layer.runtime().file_exists(block.name())) {
    const int status = block.open();
    if (status != FileStatus::Success) {
      raise_file_failure(block.name(), FileOperation::Open, status,
                         "The file could not be opened.");
    }
    return;
  }
  auto dictionary = file_dictionary(layer);
  dictionary.open();
  build_index_key_block(dictionary, definition, layer.common());
  dictionary.close();
  const int status = block.call(FileOperation::Create);
  if (status != FileStatus::Success) {
    raise_file_failure(block.name(), FileOperation::Create, status,
                       "The file could not be created.");
  }
}

}  // namespace tresk
