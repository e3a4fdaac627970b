#include "platform/widgets/key_table.h"

#include <string_view>

namespace tresk {
namespace {

using E = EditorExit;
using C = Command;

struct Meaning {
  KeyEvent key;
  int scan_code;
  std::optional<EditorMove> editor;
  Command start_bar;
  Command record_bar;
  int highlight_step;
};

// The key does not end a field: the editor edits with it, or beeps.
constexpr std::optional<EditorMove> kStays = std::nullopt;
constexpr EditorMove accepted(int key_code = EditorKey::None) {
  return {E::Accepted, key_code};
}

// Keys without a row here do nothing but what the editor makes of a character.
constexpr Meaning kMeanings[] = {
    // key, PC scan code, in the field editor, on the start bar, on the record bar, highlight
    {key::kEnter, 0, accepted(), C::RunHighlighted, C::RunHighlighted, 0},
    {key::kTab, 0, accepted(), C::None, C::None, 1},
    {key::kShiftTab, 15, accepted(EditorKey::PreviousField), C::None, C::None, -1},
    {key::kEsc, 0, EditorMove{E::Escape, EditorKey::None}, C::Exit, C::Exit, 0},
    {key::kBackspace, 0, kStays, C::None, C::None, -1},
    {key::character(' '), 0, kStays, C::None, C::None, 1},
    {key::character('?'), 0, kStays, C::Help, C::Help, 0},
    {key::character('0'), 0, kStays, C::Add, C::None, 0},
    {key::character('.'), 0, kStays, C::None, C::Delete, 0},
    {key::of(Key::Home), 71, accepted(EditorKey::FirstField), C::None, C::None, 0},
    {key::of(Key::Up), 72, accepted(EditorKey::PreviousField), C::None, C::None, -1},
    {key::of(Key::PageUp), 73, accepted(EditorKey::PreviousPage), C::PreviousPage, C::PreviousPage,
     0},
    {key::of(Key::Left), 75, kStays, C::None, C::None, -1},
    {key::of(Key::Right), 77, kStays, C::None, C::None, 1},
    {key::of(Key::End), 79, kStays, C::Help, C::Help, 0},
    {key::of(Key::Down), 80, accepted(EditorKey::RestOfRow), C::None, C::None, 1},
    {key::of(Key::PageDown), 81, accepted(EditorKey::NextPage), C::NextPage, C::NextPage, 0},
    {key::of(Key::Insert), 82, kStays, C::Add, C::None, 0},
    {key::of(Key::Delete), 83, kStays, C::None, C::Delete, 0},
    {key::function(1), 59, kStays, C::Add, C::None, 0},
    {key::function(2), 60, kStays, C::None, C::Change, 0},
    {key::function(3), 61, kStays, C::None, C::Delete, 0},
    {key::function(4), 62, kStays, C::Search, C::None, 0},
    {key::function(5), 63, kStays, C::None, C::NextMatch, 0},
    {key::function(6), 64, kStays, C::None, C::PreviousMatch, 0},
    {key::function(7), 65, kStays, C::None, C::NextRecord, 0},
    {key::function(8), 66, kStays, C::SearchAll, C::PreviousRecord, 0},
    {key::function(9), 67, accepted(EditorKey::Complete), C::None, C::None, 0},
    {key::function(10), 68, EditorMove{E::Duplicate, EditorKey::None}, C::None, C::None, 0},
    // Shift-F1 to Shift-F4 and Shift-F10 end a field as Enter does; programs tell them by the
    // last key.
    {key::function(1, true), 84, accepted(), C::None, C::None, 0},
    {key::function(2, true), 85, accepted(), C::None, C::None, 0},
    {key::function(3, true), 86, accepted(), C::None, C::None, 0},
    {key::function(4, true), 87, accepted(), C::None, C::None, 0},
    {key::function(5, true), 88, kStays, C::None, C::None, 0},
    {key::function(6, true), 89, kStays, C::None, C::None, 0},
    {key::function(7, true), 90, kStays, C::None, C::None, 0},
    {key::function(8, true), 91, kStays, C::None, C::None, 0},
    {key::function(9, true), 92, kStays, C::None, C::None, 0},
    {key::function(10, true), 93, accepted(), C::None, C::None, 0},
    {key::function(11), 133, kStays, C::None, C::None, 0},
    {key::function(12), 134, kStays, C::None, C::None, 0},
};

const Meaning* meaning_of(const KeyEvent& key) {
  for (const Meaning& meaning : kMeanings) {
    if (meaning.key == key) return &meaning;
  }
  return nullptr;
}

// The PC keyboard's scan codes of the letters, which Alt with a letter sends.
constexpr std::string_view kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr int kLetterRowStarts[] = {16, 30, 44};

}  // namespace

std::optional<EditorMove> editor_move(const KeyEvent& key) {
  const Meaning* meaning = meaning_of(key);
  return meaning != nullptr ? meaning->editor : std::nullopt;
}

Command bar_command(CommandBar bar, const KeyEvent& key) {
  const Meaning* meaning = meaning_of(key);
  if (meaning == nullptr) return Command::None;
  return bar == CommandBar::StartBar ? meaning->start_bar : meaning->record_bar;
}

int highlight_step(const KeyEvent& key) {
  const Meaning* meaning = meaning_of(key);
  return meaning != nullptr ? meaning->highlight_step : 0;
}

int pc_scan_code(const KeyEvent& key) {
  if (key.key == Key::Character && key.alt) {
    const char letter = key.character >= 'a' && key.character <= 'z'
                            ? static_cast<char>(key.character - 'a' + 'A')
                            : key.character;
    for (std::size_t row = 0; row < 3; ++row) {
      const std::size_t at = kLetterRows[row].find(letter);
      if (at != std::string_view::npos) return kLetterRowStarts[row] + static_cast<int>(at);
    }
    return 0;
  }
  const Meaning* meaning = meaning_of(key);
  return meaning != nullptr ? meaning->scan_code : 0;
}

}  // namespace tresk
