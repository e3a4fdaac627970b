// The form of the conversion table: the current account, with its description beside it, and
// the new account below.
#include "programs/renumdef/conversion_table.h"

namespace tresk {
namespace {

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Convert Tresk Chart of Accounts";
  form.lines.assign(22, " ");
  form.lines[3] = "     Current account       _______";
  form.lines[9] = "     New account           _______";
  // Both fields take only what the table may hold: no negative numbers, nothing above
  // kHighestAccount.
  form.fields = {
      {0, FieldType::Number, 7, 6, 28, 1, 2, 0, 1, 1, "", "0000.00", kHighestAccount, ""},
      {0, FieldType::Number, 7, 12, 28, 1, 2, 0, 1, 1, "", "0000.00", kHighestAccount, ""},
  };
  return form;
}

}  // namespace

const FormDefinition& ConversionTable::form_definition() const {
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
