// The form of the activity transfer: the two accounts, the panels of their months between rows 7
// and 20, and the question.
#include "programs/acctmove/activity_transfer.h"

namespace tresk {
namespace {

std::string at_column(int column, const std::string& text) {
  return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Transfer Account Activity";
  // Form line k stands on screen row k + 2.
  form.lines.assign(22, "");
  form.lines[1] = at_column(21, "Transfer activity in account #  _______");
  std::string to_line = at_column(21, "to account #");
  to_line.resize(52, ' ');
  form.lines[2] = to_line + "_______";
  for (int row = 7; row <= 20; ++row)
    form.lines[static_cast<std::size_t>(row - 3)] = at_column(40, "\xba");
  std::string question = at_column(21, "Are you sure ?");
  question.resize(52, ' ');
  form.lines[19] = question + "_";
  form.fields = {
      {0, FieldType::Number, 7, 4, 53, 1, 2, 1, 1, 1, "", "0001.00", "9999.00", ""},
      {0, FieldType::Number, 7, 5, 53, 1, 2, 1, 1, 1, "", "0001.00", "9998.99", ""},
      {0, FieldType::Text, 1, 22, 53, 1, 0, 1, 1, 1, "N", "", "", "NY"},
  };
  return form;
}

}  // namespace

const FormDefinition& ActivityTransfer::form_definition() const {
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
