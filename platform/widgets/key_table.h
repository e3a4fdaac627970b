// What each key does: in the field editor, on the two command bars, and the PC scan code by
// which the chain parameters name the keys that the editor hands back (the help and look-up
// keys). This is the one place where a key becomes a command.
#pragma once

#include <optional>

#include "platform/terminal/key_event.h"

namespace tresk {

// How the editor was left.
enum class EditorExit { Accepted = 0, Escape = 1, Duplicate = 2, Continue = 99, SpecialKey = 100 };

// Where entry goes next.
namespace EditorKey {
inline constexpr int None = 0;
inline constexpr int FirstField = 1;
inline constexpr int PreviousField = 2;
inline constexpr int Complete = 3;
inline constexpr int NextPage = 4;
inline constexpr int PreviousPage = 5;
inline constexpr int RestOfRow = 6;
}  // namespace EditorKey

// A key that ends a field: how the editor is left and where entry goes.
struct EditorMove {
  EditorExit exit = EditorExit::Accepted;
  int key_code = EditorKey::None;
};
// Nothing for keys that edit the field (characters, Left, Right, Backspace, Del, Ins) or that
// have no meaning there.
std::optional<EditorMove> editor_move(const KeyEvent& key);

// The two command bars, and what a key commands on them.
enum class CommandBar { RecordBar = 0, StartBar = 1 };
enum class Command {
  None,
  RunHighlighted,  // Enter: the command under the highlight
  Add,
  Search,
  SearchAll,  // F8 on the start bar: a search that does not restore the highlight
  Change,
  Delete,
  NextMatch,
  PreviousMatch,
  NextRecord,
  PreviousRecord,
  Help,
  Exit,
  NextPage,
  PreviousPage,
};
Command bar_command(CommandBar bar, const KeyEvent& key);
// How far a key moves the highlight over a bar's commands: +1, -1, or 0 for a key that does not.
int highlight_step(const KeyEvent& key);

// The key's PC scan code, as the chain parameters store the editor's keys (F1 59, F11 133,
// Alt-H 35); 0 for a key that has none.
int pc_scan_code(const KeyEvent& key);

}  // namespace tresk
