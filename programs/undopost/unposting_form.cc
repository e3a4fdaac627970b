// The form of unposting: the serial to unpost on row 4, and the confirmation on row 23.
#include "programs/undopost/unposting.h"

namespace tresk {
namespace {

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Unpost Journal Entry";
  form.lines.emplace_back(" ");
  form.lines.emplace_back("   Posted journal entry serial number to unpost.    ______");
  for (int line = 3; line <= 20; ++line) form.lines.emplace_back(" ");
  form.lines.push_back(std::string(52, ' ') + "_");
  form.lines.emplace_back(" ");
  form.fields.push_back(
      {0, FieldType::Number, 6, 4, 53, 0, 0, 1, 1, 1, "", "000001", "999999", ""});
  form.fields.push_back({0, FieldType::Text, 1, 23, 53, 1, 0, 1, 0, 0, "N", "", "", "NY"});
  return form;
}

}  // namespace

const FormDefinition& Unposting::form_definition() const {
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
