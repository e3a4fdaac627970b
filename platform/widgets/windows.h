// The windows of the run-time extension: the command bar, the help and look-up windows, the
// conflict messages and the error report.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/widgets/console.h"

namespace tresk {

// A command bar: braced words are the commands; returns their first letters.
struct CommandBarColours {
  Attribute text = 0x07;
  Attribute command = 0x0F;
  Attribute highlight = 0x70;
};
std::string show_command_bar(Console& console, const std::string& bar_text, int highlight,
                             const CommandBarColours& colours);
// Moves the highlight for Tab, Space, Backspace and the arrows (wrapping over the commands).
// Returns true when the key moved it; the key is then consumed.
bool move_command_highlight(const KeyEvent& key, int& highlight, int command_count);

// The help text of a program: sections named by number (0 the program, n field n), read from
// its .HLP file.
class HelpText {
 public:
  static std::optional<HelpText> load(const std::string& path);
  // The lines of a section; the program's own section when the field has none.
  std::vector<std::string> section(int field) const;
  std::vector<std::string> general() const { return section(0); }

 private:
  std::vector<std::pair<int, std::vector<std::string>>> sections_;
};

// What the help window says in place of a help file that cannot be read: where it was looked for.
std::vector<std::string> missing_help_text(const std::string& path);

// What a field's help says about the field itself, beside the help text.
struct FieldFacts {
  std::string type;  // "Text", "Number", ...
  int length = 0;
  int decimals = 0;
  bool required = false;
  std::string minimum;
  std::string maximum;
  std::string allowed;
};

// A list of values to choose from: the look-up window over a data file.
class LookupSource {
 public:
  virtual ~LookupSource() = default;
  // Up to `count` lines from the first whose key is >= `from` (or after it when `after`).
  virtual std::vector<std::pair<std::string, std::string>> lines_from(const std::string& from,
                                                                      bool after,
                                                                      std::size_t count) = 0;
  // Up to `count` lines before `key`, nearest last.
  virtual std::vector<std::pair<std::string, std::string>> lines_before(const std::string& key,
                                                                        std::size_t count) = 0;
};

// Up to `count` lines from the first whose key, as the list shows it without its leading blanks,
// begins with `typed`: what typing in a look-up list jumps to. None when no key does.
std::vector<std::pair<std::string, std::string>> lines_matching(LookupSource& source,
                                                                const std::string& typed,
                                                                std::size_t count);

// Shows a help window over the screen and waits until it is closed; with a look-up source the
// window offers its list and returns the value chosen with Enter.
std::optional<std::string> show_help_window(Console& console, const std::string& title,
                                            const std::vector<std::string>& text,
                                            const FieldFacts* facts, LookupSource* lookup,
                                            const std::string& start_value);

// The look-up list alone: scroll with the arrows and page keys, type to jump, Enter picks.
std::optional<std::string> show_lookup_list(Console& console, LookupSource& source,
                                            const std::string& start_value);

enum class FileConflictMessage {
  RecordChanged = 1,
  RecordGone = 2,
  EndOfFileForward = 3,
  StartOfFileBackward = 4,
};
// Shows the conflict message on row 25 in the colours given and waits for a key.
void show_file_conflict(Console& console, FileConflictMessage message, Attribute colours,
                        int status);

// The report of a run-time error: what failed, in which file, and what to do.
inline constexpr const char* kErrorGoesOn =
    "The program closes its files and goes on.  Press any key.";

struct ErrorReport {
  int number = 0;
  std::string program;
  std::string file_name;
  int operation = 0;
  int status = 0;
  int second_status = 0;
  std::string user_id;
  std::string explanation;
  // The last line, with the key it waits for.
  std::string closing = kErrorGoesOn;
};
void report_error(Console& console, const ErrorReport& report);
// The second-level message after a further error while leaving; returns the key pressed.
KeyEvent wait_error_key(Console& console);

}  // namespace tresk
