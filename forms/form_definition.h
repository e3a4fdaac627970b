// A program's screen form, compiled into the program as data.
#pragma once

#include <string>
#include <vector>

#include "platform/widgets/field_editor.h"

namespace tresk {

struct FieldDefinition {
  int page = 0;
  FieldType type = FieldType::Text;
  int length = 1;
  int row = 0;  // 0: never displayed
  int column = 1;
  int required = 0;
  int decimals = 0;  // negative: free decimals, at most its magnitude; text: non-zero hides it
  int editor_option = 0;
  int check_option_1 = 0;
  int check_option_2 = 0;
  std::string default_value;  // "??": today's month, day or year for those types
  std::string minimum;
  std::string maximum;
  std::string allowed;  // the characters accepted in a one-character field
};

inline constexpr const char* kEndOfPage = "$$EOS";

struct FormDefinition {
  std::string title;
  std::vector<std::string> lines;  // one per screen line from row 3; "$$EOS" ends a page
  std::vector<FieldDefinition> fields;
};

}  // namespace tresk
