// The budget form: account and fiscal year above twelve months of actuals beside twelve budgets.
#include "programs/budgets/budget_entry.h"

namespace tresk {
namespace {

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Maintain Budgets";
  form.lines = {
      "Account     _______",
      " ",
      "Fiscal year __   Distribution  _         %___    $____________",
      " ",
      "              Previous actuals                         Budgets",
      " ",
  };
  for (int m = 0; m < kBudgetMonths; ++m) {
    form.lines.emplace_back("                  ____________                    ____________");
  }
  form.lines.emplace_back(" ");
  form.lines.emplace_back(" Prev. Yr. Total                    Budget Total");
  // Account, fiscal year, distribution, percent and annual amount.
  form.fields = {
      {0, FieldType::Number, 7, 3, 13, 1, 2, 1, 1, 1, "", "0001.00", "9998.99", ""},
      {0, FieldType::Number, 2, 5, 13, 0, 0, 0, 1, 1, "", "00", "99", ""},
      {0, FieldType::Text, 1, 5, 32, 1, 0, 1, 0, 0, "E", "", "", "EIP"},
      {0, FieldType::Number, 3, 5, 43, 0, 0, 0, 0, 1, "", "1", "100", ""},
      {0, FieldType::Number, 12, 5, 51, 0, 2, 0, 0, 1, "", "", "", ""},
  };
  for (int m = 0; m < kBudgetMonths; ++m) {
    form.fields.push_back({0, FieldType::Number, 12, BudgetEntry::kFirstMonthRow + m, 51, 0, 2, 0,
                           0, 1, "", "", "", ""});
  }
  for (int m = 0; m < kBudgetMonths; ++m) {
    form.fields.push_back({0, FieldType::DisplayOnly, 12, BudgetEntry::kFirstMonthRow + m, 19, 0, 2,
                           0, 0, 1, "", "", "", ""});
  }
  return form;
}

}  // namespace

const FormDefinition& BudgetEntry::form_definition() const {
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
