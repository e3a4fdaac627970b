// The form of the chart of accounts: the account's five fields above the panel of ranges.
#include "programs/acctchrt/chart_of_accounts.h"

namespace tresk {
namespace {

// The order of the fields gives their numbers, 1 for the account to 5 for the department, as the
// constants of ChartOfAccounts expect.
FormDefinition make_form() {
  FormDefinition form;
  form.title = "Enter/Change Chart of Accounts";
  form.lines = {
      " ",
      "   Account Number      _______",
      "   Type                _",
      "   Description         ____________________________",
      "   Office              ____",
      "   Department          ___",
      " ",
      "---------------------------- ACCOUNT NUMBER RANGES ----------------------------",
  };
  // The eight lines above take rows 3 to 10, so the fields stand on rows 4 to 8; these blank ones
  // cover rows 11 to 24, where the panel is printed.
  for (int i = 0; i < 14; ++i) form.lines.emplace_back(" ");
  form.fields = {
      {0, FieldType::Number, 7, 4, 24, 1, 2, 0, 1, 1, "", "0000.00", "9998.99", ""},
      {0, FieldType::Text, 1, 5, 24, 0, 0, 1, 0, 0, "N", "", "", "NMG"},
      {0, FieldType::Text, 30, 6, 24, 1, 0, 0, 0, 0, "", "", "", ""},
      {0, FieldType::Text, 4, 7, 24, 0, 0, 1, 1, 1, "", "", "", ""},
      {0, FieldType::Text, 3, 8, 24, 0, 0, 1, 0, 1, "", "", "", ""},
  };
  return form;
}

}  // namespace

const FormDefinition& ChartOfAccounts::form_definition() const {
  // Built on the first call and kept, so the reference stays valid.
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
