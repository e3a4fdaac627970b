// The form of the period close: the close-through period and the confirmation.
#include "programs/prdshut/period_close.h"

namespace tresk {
namespace {

FormDefinition make_form() {
  FormDefinition form;
  form.title = "Close Accounting Periods";
  form.lines.assign(22, "");
  form.lines[11] = "      Close accounting periods up to and including         __-__";
  form.lines[19] = std::string(59, ' ') + "_";
  form.fields = {
      {0, FieldType::Month, 2, 14, 60, 1, 0, 0, 1, 1, "", "01", "12", ""},
      {0, FieldType::Year, 2, 14, 63, 1, 0, 0, 1, 1, "", "00", "99", ""},
      {0, FieldType::Text, 1, 22, 60, 1, 0, 1, 0, 1, "Y", "", "", "NY"},
  };
  return form;
}

}  // namespace

const FormDefinition& PeriodClose::form_definition() const {
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
