// The initialization form: the initial accounting period, the first months of the current and
// the previous fiscal year, and the confirmation under the summary.
#include "programs/ledsetup/ledger_setup.h"

namespace tresk {
namespace {

FormDefinition make_form() {
  FormDefinition form;
  form.title = "General Ledger Initialization";
  // These lines begin at screen row 3: six blank ones bring the first question to row 9, where its
  // fields stand. A line added or removed here moves the text but not the fields.
  form.lines = {"", "", "", "", "", ""};
  form.lines.emplace_back("     What is your initial accounting period going to be ?     __-__");
  form.lines.emplace_back("     What is the first month of your CURRENT fiscal year ?    __-__");
  form.lines.emplace_back("     What is the first month of your PREVIOUS fiscal year ?   __-__");
  for (int row = 12; row <= 22; ++row) form.lines.emplace_back("");
  // Row 23, with the mark in column 44, under the one-character answer field.
  form.lines.push_back(std::string(43, ' ') + "_");
  form.lines.emplace_back("");
  auto add = [&](FieldType type, int length, int row, int column, const char* default_value,
                 const char* minimum, const char* maximum, const char* allowed, int editor) {
    form.fields.push_back({0, type, length, row, column, 1, 0, editor, 1, 1, default_value, minimum,
                           maximum, allowed});
  };
  // The calls follow the field constants 1 to 7 of LedgerSetup, month before year in each row, and
  // must keep that order.
  add(FieldType::Month, 2, 9, 63, "", "01", "12", "", 0);
  add(FieldType::Year, 2, 9, 66, "", "00", "99", "", 0);
  add(FieldType::Month, 2, 10, 63, "", "01", "12", "", 0);
  add(FieldType::Year, 2, 10, 66, "", "00", "99", "", 0);
  add(FieldType::Month, 2, 11, 63, "", "01", "12", "", 0);
  add(FieldType::Year, 2, 11, 66, "", "00", "99", "", 0);
  add(FieldType::Text, 1, 23, 44, "N", "", "", "NY", 1);
  return form;
}

}  // namespace

const FormDefinition& LedgerSetup::form_definition() const {
  // Built on the first call and kept, so the returned reference stays valid.
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
