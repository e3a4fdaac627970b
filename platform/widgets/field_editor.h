// The field line editor and the entry checks of the run-time extension.
#pragma once

#include <string>
#include <vector>

#include "platform/widgets/console.h"
#include "platform/widgets/key_table.h"

namespace tresk {

enum class FieldType {
  Text = 1,
  Number = 2,
  Month = 3,
  Day = 4,
  Year = 5,
  DisplayOnly = 6,
  CurrentMonth = 7,
  CurrentDay = 8,
  CurrentYear = 9,
  CurrentHour = 10,
  CurrentMinute = 11,
};

inline bool is_entered(FieldType type) {
  return static_cast<int>(type) <= 5;
}

// The key code the editor hands back for the field-help key.
inline constexpr int kFieldHelpKey = '?';

struct EditorRequest {
  std::string listed_keys;  // the PC scan codes of the keys handed back as SpecialKey
  FieldType type = FieldType::Text;
  int length = 1;
  int row = 1;
  int column = 1;
  bool upper_case = false;
  bool no_echo = false;
  Attribute colours = 0x70;
  bool question = false;  // one key is the whole answer
};

struct EditorResult {
  EditorExit exit = EditorExit::Accepted;
  int key_code = EditorKey::None;
  int entered_length = 0;
  // The key that ended the entry.
  KeyEvent last_key;
};

// Edits `entry` (padded to the field's length) in place on the screen.
EditorResult edit_field_line(Console& console, const EditorRequest& request, std::string& entry);

// Text and number checks: brings a number into its form (zeros, decimals, justification) and
// refuses what does not fit. Returns 0 when accepted, 1 when refused.
struct EntryCheck {
  FieldType type = FieldType::Text;
  int decimals = 0;
  int length = 1;
  int zero_fill = 0;      // check option 1
  int right_justify = 0;  // check option 2
};
int validate_field_entry(const EntryCheck& check, std::string& entry, int& entered_length);

// Month, day and year checks. `month` and `year` are the form's month and year values when it
// has such fields (empty otherwise), so that a day its month lacks is refused.
int validate_date_field(const EntryCheck& check, const std::string& minimum,
                        const std::string& maximum, const std::string& month,
                        const std::string& year, std::string& entry, int& entered_length);

// The numeric value at the start of a text: blanks, a sign, digits with one point; else 0.
double numeric_value(const std::string& text);

}  // namespace tresk
