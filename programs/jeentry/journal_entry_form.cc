// The form of journal entry: the header, a window of 13 lines of account, debit and credit,
// the totals line and two description lines.
#include "programs/jeentry/journal_entry.h"

namespace tresk {
namespace {

// Comes to 77 characters: three blanks, a border, 72 fill characters and a border. The rows
// between the two box lines use the same measure, so their side borders meet the corners.
std::string box_line(char left, char fill, char right) {
  return "   " + std::string(1, left) + std::string(72, fill) + std::string(1, right);
}

std::string window_line() {
  std::string line = "   \xb3" + std::string(72, ' ') + "\xb3";
  // String offsets count from 0 and field columns from 1, so offset 5 is column 6, 48 is 49 and 63
  // is 64. Each replacement is as long as what it replaces; another length would shift the right
  // border.
  line.replace(5, 7, "_______");
  line.replace(48, 12, "____________");
  line.replace(63, 12, "____________");
  return line;
}

// Pushes the painted lines from top to bottom, then the fields that lie over them. The first line
// is screen row 3, which puts window row 1 on row 6 and the totals on kTotalsRow, 20. A line added
// or removed here moves everything below it, so the field rows and row constants must follow.
FormDefinition make_form() {
  FormDefinition form;
  form.title = "Enter/Change Journal Entries";
  form.lines.push_back(
      " ______   Jrn # ____     __/__/__    Period __-__    Type _               __-__");
  form.lines.push_back(box_line('\xda', '\xc4', '\xbf'));
  std::string headings = "   \xb3" + std::string(72, ' ') + "\xb3";
  headings.replace(5, 7, "Acct. #");
  headings.replace(14, 19, "Account Description");
  headings.replace(55, 5, "Debit");
  headings.replace(69, 6, "Credit");
  form.lines.push_back(headings);
  for (int row = 0; row < JournalEntry::kWindowRows; ++row) form.lines.push_back(window_line());
  std::string rule = "   \xb3" + std::string(72, ' ') + "\xb3";
  rule.replace(48, 12, std::string(12, '\xc4'));
  rule.replace(63, 12, std::string(12, '\xc4'));
  form.lines.push_back(rule);
  std::string totals = "   \xb3" + std::string(72, ' ') + "\xb3";
  // The zeros end at offsets 60 and 75, flush with the debit and credit columns above.
  totals.replace(5, 70, "Difference          0.00      Entry totals         0.00           0.00");
  form.lines.push_back(totals);
  form.lines.push_back(box_line('\xc0', '\xc4', '\xd9'));
  form.lines.push_back("Description  ______________________________");
  form.lines.push_back(std::string(13, ' ') + std::string(30, '_'));
  form.lines.push_back(" ");

  auto add = [&](FieldType type, int length, int row, int column, int required, int decimals,
                 int editor, int check_1, int check_2, const char* default_value,
                 const char* minimum, const char* maximum, const char* allowed) {
    form.fields.push_back({0, type, length, row, column, required, decimals, editor, check_1,
                           check_2, default_value, minimum, maximum, allowed});
  };
  // The order of these calls must match the field constants: serial is 1, recur-to year is 10.
  add(FieldType::DisplayOnly, 6, 3, 2, 0, 0, 1, 1, 1, "", "000001", "999999", "");
  add(FieldType::Text, 4, 3, 17, 1, 0, 1, 0, 0, "", "", "", "");
  add(FieldType::Month, 2, 3, 26, 1, 0, 0, 1, 1, "", "01", "12", "");
  add(FieldType::Day, 2, 3, 29, 1, 0, 0, 1, 1, "", "01", "31", "");
  add(FieldType::Year, 2, 3, 32, 1, 0, 0, 1, 1, "", "00", "99", "");
  add(FieldType::Month, 2, 3, 45, 1, 0, 0, 1, 1, "", "01", "12", "");
  add(FieldType::Year, 2, 3, 48, 1, 0, 0, 1, 1, "", "00", "99", "");
  add(FieldType::Text, 1, 3, 59, 1, 0, 1, 1, 1, "N", "", "", "CEMNVY");
  add(FieldType::DisplayOnly, 2, 3, 75, 1, 0, 0, 1, 1, "", "01", "12", "");
  add(FieldType::DisplayOnly, 2, 3, 78, 1, 0, 0, 1, 1, "", "00", "99", "");
  // Three fields a row, in the order account, debit, credit, as account_field() and row_of()
  // assume. Row 1 takes fields 11 to 13, row 13 takes 47 to 49.
  for (int row = 0; row < JournalEntry::kWindowRows; ++row) {
    add(FieldType::Number, 7, 6 + row, 6, 0, 2, 1, 1, 1, "", "0001.00", "9998.99", "");
    add(FieldType::Number, 12, 6 + row, 49, 0, 2, 1, 0, 1, "", "", "", "");
    add(FieldType::Number, 12, 6 + row, 64, 0, 2, 1, 0, 1, "", "", "", "");
  }
  add(FieldType::Text, 30, 22, 14, 0, 0, 0, 0, 0, "", "", "", "");
  add(FieldType::Text, 30, 23, 14, 0, 0, 0, 0, 0, "", "", "", "");
  return form;
}

}  // namespace

const FormDefinition& JournalEntry::form_definition() const {
  // Built on the first call and then shared by every JournalEntry, hence const.
  static const FormDefinition form = make_form();
  return form;
}

}  // namespace tresk
