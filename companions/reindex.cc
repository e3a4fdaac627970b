/*
 * Works through a list of file names, rebuilding one index after another, and gathers the problems
 * as text so that one bad file does not keep the rest from their turn. Each name is looked up in
 * the file dictionary, whose entry supplies the keys for the rebuild. Progress comes back through
 * a callback that draws on the screen, and the problems are shown together at the end, before
 * control passes on.
 */
#include "companions/reindex.h"

#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "platform/terminal/screen.h"

namespace tresk {

std::string rebuild_listed_index(DataLayer& layer, const std::string& name,
                                 const std::function<void(double done)>& progress) {
  store::Store& store = layer.store();
  // A listed file without data has nothing to index and counts as no problem.
  if (!store.data_exists(name)) return "";
  auto dictionary = file_dictionary(layer);
  // Stays empty both when the dictionary does not open and when it has no entry for the name;
  // either way the same message is returned.
  std::optional<store::FileDefinition> definition;
  if (dictionary.open() == FileStatus::Success) {
    dictionary.record = blank_record<FileDefinitionRecord>();
    dictionary.record.definition_name.set(name);
    if (dictionary.get_equal() == FileStatus::Success)
      definition = definition_of(dictionary.record);
    dictionary.close();
  }
  if (!definition) {
    return name + ": the file dictionary gives it no keys; its index was not rebuilt.";
  }
  store::RebuildOutcome outcome;
  try {
    outcome = store.rebuild_index(name, *definition, progress);
  } catch (const std::exception& failure) {
    raise_store_failure(failure);
  }
  return rebuild_problem(name, outcome);
}

std::vector<std::string> Reindex::read_list() {
  std::vector<std::string> names;
  if (common.reindex_list_name.empty()) return names;
  store::FileSystem& file_system = layer.store().file_system();
  const std::unique_ptr<store::File> file =
      file_system.open(layer.path(common.reindex_list_name), store::OpenMode::ReadOnly);
  if (!file) return names;
  std::string text(file->size(), '\0');
  // Cuts the buffer to the bytes actually read, so a short read leaves no trailing zero bytes to
  // end up in a name.
  text.resize(file->read_at(0, {text.data(), text.size()}));
  std::string line;
  // Trims blanks and skips blank lines: " ABC  " has first 1 and last 3, which gives "ABC".
  const auto take = [&] {
    const std::size_t first = line.find_first_not_of(' ');
    const std::size_t last = line.find_last_not_of(' ');
    if (first != std::string::npos) names.push_back(line.substr(first, last - first + 1));
    line.clear();
  };
  for (char c : text) {
    if (c == '\n') {
      take();
    } else if (c != '\r') {
      line += c;
    }
  }
  // The last line may lack a newline; if it had one, the line is empty here and adds nothing.
  take();
  return names;
}

namespace {

// Where the screen says which file is being rebuilt, and how far it got.
constexpr int kFileRow = 12;
constexpr int kProgressRow = 14;
constexpr int kTextColumn = 10;
constexpr std::size_t kTextWidth = 60;

}  // namespace

void Reindex::run() {
  const std::string then = common.next_program;
  common.current_program = "KSLREIDX";
  common.form_title = "Rebuild Indexes";
  clear_screen_with_header();
  std::vector<std::string> problems;
  for (const std::string& name : read_list()) {
    print_at(kFileRow, kTextColumn, std::string(kTextWidth, ' '));
    // A name that does not fit is no file's name; the problem below says so in full.
    print_at(kFileRow, kTextColumn,
             ("Rebuilding the index of " + name + "...").substr(0, kTextWidth));
    console.present_now();
    // Starts below zero so that 0% is drawn too; after that only a new whole percent redraws,
    // 0.456 counting as 45.
    int shown = -1;
    std::string problem = rebuild_listed_index(layer, name, [&](double done) {
      const int percent = static_cast<int>(done * 100);
      if (percent == shown) return;
      shown = percent;
      print_at(kProgressRow, kTextColumn, std::to_string(percent) + "% done  ");
      console.present_now();
    });
    print_at(kProgressRow, kTextColumn, std::string(kTextWidth, ' '));
    if (!problem.empty()) problems.push_back(std::move(problem));
  }
  print_at(kFileRow, kTextColumn, std::string(kTextWidth, ' '));
  if (!problems.empty()) {
    use_message_colours();
    int row = 5;
    for (const std::string& problem : problems) {
      for (const std::string& line : broken_lines(problem, 76)) {
        // Problems use rows 5 to 21, at most 17 lines, which keeps them clear of the prompt on row
        // 24.
        if (row < 22) print_at(row++, 3, line);
      }
    }
    use_normal_colours();
    print_at(24, 3, "These indexes were not rebuilt.  Press any key.");
    console.beep();
    wait_key();
  }
  // Chaining to this program again would repeat the rebuild, so its own name is treated like an
  // empty one.
  chain_to(then.empty() || then == "KSLREIDX" ? common.return_program : then);
}

}  // namespace tresk
