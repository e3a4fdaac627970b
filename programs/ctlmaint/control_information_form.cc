// The form of control information: the company, the ledger's settings, the required accounts,
// room for the period ruler, the balance indicator and the five statement heading lines.
#include "programs/ctlmaint/control_information.h"

namespace tresk {
namespace {

std::string label(const std::string& text, int field_column, int underscores) {
  std::string line = text;
  line.resize(static_cast<std::size_t>(field_column - 1), ' ');
  return line + std::string(static_cast<std::size_t>(underscores), '_');
}

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Maintain Control Information";
  form.lines = {
      label("      Company name", 48, 30),
      label("      # months to save journal entries", 48, 2),
      label("      Last month in fiscal year", 48, 2),
      label("      Current year Profit/Loss account number", 48, 7),
      label("      Retained Earnings account number", 48, 7),
      label("      Post wash account number", 48, 7),
      "      Profit/Loss contra account is  9999.00",
      "",
      "",
      "",
      "",
      "",
      "",
      " Balance indicator  _",
      " " + std::string(78, '_'),
      " " + std::string(78, '_'),
      "",
      " " + std::string(40, '_'),
      " " + std::string(78, '_'),
      " " + std::string(78, '_'),
      "                                ###############  %%%%%% ###############  %%%%%%",
      "",
  };
  auto add = [&](FieldType type, int length, int row, int column, int required, int decimals,
                 int editor, int check, const char* default_value, const char* minimum,
                 const char* maximum, const char* allowed) {
    form.fields.push_back({0, type, length, row, column, required, decimals, editor, check, check,
                           default_value, minimum, maximum, allowed});
  };
  add(FieldType::Text, 30, 3, 48, 1, 0, 0, 0, "", "", "", "");
  add(FieldType::Number, 2, 4, 48, 1, 0, 0, 1, "12", "01", "24", "");
  add(FieldType::Number, 2, 5, 48, 1, 0, 0, 1, "12", "01", "12", "");
  add(FieldType::Number, 7, 6, 48, 1, 2, 0, 1, "", "0001.00", "9998.99", "");
  add(FieldType::Number, 7, 7, 48, 0, 2, 0, 1, "", "0001.00", "9998.99", "");
  add(FieldType::Number, 7, 8, 48, 1, 2, 0, 1, "", "0001.00", "9998.99", "");
  add(FieldType::Text, 1, 16, 21, 1, 0, 1, 0, "N", "", "", "BN");
  add(FieldType::Text, 78, 17, 2, 0, 0, 0, 0, "", "", "", "");
  add(FieldType::Text, 78, 18, 2, 0, 0, 0, 0, "", "", "", "");
  add(FieldType::Text, 40, 20, 2, 1, 0, 0, 0, "", "", "", "");
  add(FieldType::Text, 78, 21, 2, 0, 0, 0, 0, "", "", "", "");
  add(FieldType::Text, 78, 22, 2, 0, 0, 0, 0, "", "", "", "");
  return form;
}

}  // namespace

const FormDefinition& ControlInformation::form_definition() const {
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
