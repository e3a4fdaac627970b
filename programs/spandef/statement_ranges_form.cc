// The form of the ranges: column headings, the entry row with its five fields, and room above
// and below it for the lines of the list.
#include "programs/spandef/statement_ranges.h"

namespace tresk {
namespace {

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Select Account Ranges";
  form.lines.push_back(" Title/                           Range    Normal");
  form.lines.push_back(" Total Description               Min  Max   Bal");
  // The first line pushed lands on screen row 3. Each run of dashes covers one column of the entry
  // row: 30 from column 2, four from 34, four from 39 and six from 44.
  form.lines.push_back(" " + std::string(30, '\xc4') + "  " + std::string(4, '\xc4') + " " +
                       std::string(4, '\xc4') + " " + std::string(6, '\xc4'));
  // Both loop counters are screen rows. Six blank lines fill rows 6 to 11, which puts the
  // underscores on row 12, where the fields are placed; one line more or fewer here would part the
  // fields from their underscores.
  for (int row = 6; row <= 11; ++row) form.lines.emplace_back(" ");
  form.lines.push_back(" ______________________________  ____ ____  __");
  for (int row = 13; row <= 24; ++row) form.lines.emplace_back(" ");

  auto add = [&](FieldType type, int length, int column, int required, int editor, int check_1,
                 int check_2, const char* default_value, const char* minimum, const char* maximum,
                 const char* allowed) {
    form.fields.push_back({0, type, length, 12, column, required, 0, editor, check_1, check_2,
                           default_value, minimum, maximum, allowed});
  };
  add(FieldType::Text, 30, 2, 1, 0, 0, 0, "", "", "", "");
  add(FieldType::Number, 4, 34, 0, 0, 1, 1, "", "0001", "9998", "");
  add(FieldType::Number, 4, 39, 0, 0, 1, 1, "", "0001", "9998", "");
  add(FieldType::Text, 1, 45, 0, 1, 0, 1, "", "", "", "CD");
  add(FieldType::Text, 1, 46, 0, 1, 0, 0, "N", "", "", "NY");
  return form;
}

}  // namespace

const FormDefinition& StatementRanges::form_definition() const {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
