// The form of the account history: the Go-to field, twelve grid rows whose middle cells are the
// fields, the "History balances" row and the totals of the account under the cursor.
#include "programs/acthstry/account_history.h"

namespace tresk {
namespace {

std::string cell_runs(std::string head) {
  head.resize(34, ' ');
  const std::string run(kCellWidth, '_');
  return head + run + "  " + run + "  " + run;
}

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Maintain Account History";
  form.lines.push_back("Go to   _______");
  form.lines.push_back("Account description");
  for (int row = 0; row < AccountHistory::kGridRows; ++row) form.lines.push_back(cell_runs(""));
  form.lines.push_back(" ");
  form.lines.push_back(cell_runs("History balances"));
  form.lines.push_back(std::string(77, '\xc4'));
  form.lines.push_back(
      "Current account totals         Closed Prd total   Open Beg Bal     Difference");
  form.lines.push_back(cell_runs(""));
  form.lines.push_back(" ");

  form.fields.push_back(
      {0, FieldType::DisplayOnly, 7, 3, 9, 0, 2, 1, 1, 1, "", "0001.00", "9998.99", ""});
  for (int row = 0; row < AccountHistory::kGridRows; ++row) {
    form.fields.push_back({0, FieldType::Number, static_cast<int>(kCellWidth), 5 + row, 50, 0,
                           AccountHistory::kCellDecimals, 0, 0, 1, "", "", "", ""});
  }
  return form;
}

}  // namespace

const FormDefinition& AccountHistory::form_definition() const {
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
