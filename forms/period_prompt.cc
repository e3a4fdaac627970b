/*
 * Asks for a month and year, or a one-key answer, at a given place on the console. Both questions
 * hand an editor request to edit_field_line and loop until an answer passes or Esc returns an
 * empty optional. The period question holds month and year as two separate strings, so moving
 * between the fields keeps what was typed, and joins them only after the field just edited has
 * passed its check.
 */
#include "forms/period_prompt.h"

#include <string>

#include "platform/plain_text.h"
#include "platform/widgets/field_editor.h"

namespace tresk {
namespace {

// The length of 2 suits a month or a year; ask_yes_no narrows it to 1.
EditorRequest field_request(const SharedCommon& common, FieldType type, int row, int column) {
  EditorRequest request;
  request.type = type;
  request.length = 2;
  request.row = row;
  request.column = column;
  request.colours = attribute_of(common.data_colours.foreground, common.data_colours.background);
  return request;
}

}  // namespace

std::optional<Period> ask_period(Console& console, const SharedCommon& common,
                                 const PeriodQuestion& question) {
  const int row = question.row;
  const int column = question.column;
  std::string month = question.offered ? two_digits(question.offered->month()) : "  ";
  std::string year = question.offered ? two_digits(question.offered->year()) : "  ";
  console.print_at(row, column + 2, "-");
  console.set_colours(common.data_colours.foreground, common.data_colours.background);
  console.print_at(row, column, month);
  console.print_at(row, column + 3, year);
  console.set_colours(common.normal_colours.foreground, common.normal_colours.background);
  int field = 0;
  while (true) {
    const bool on_month = field == 0;
    std::string& entry = on_month ? month : year;
    EditorRequest request = field_request(common, on_month ? FieldType::Month : FieldType::Year,
                                          row, on_month ? column : column + 3);
    if (question.help) {
      request.listed_keys = common.chain_parameters.general_help_keys();
    }
    const EditorResult result = edit_field_line(console, request, entry);
    if (result.exit == EditorExit::Escape) return std::nullopt;
    // A key the help function handled reopens the same field silently; one it turns down falls
    // through to the test below and beeps.
    if (result.exit == EditorExit::SpecialKey && question.help &&
        question.help(result.key_code, field + 1)) {
      continue;
    }
    if (result.exit != EditorExit::Accepted || entry.find_first_not_of(' ') == std::string::npos) {
      console.beep();
      continue;
    }
    EntryCheck check;
    check.type = request.type;
    check.length = 2;
    int entered = result.entered_length;
    if (validate_date_field(check, on_month ? "01" : "00", on_month ? "12" : "99", "", "", entry,
                            entered) != 0) {
      console.beep();
      continue;
    }
    // The value as the check brought it into form ("5" becomes "05").
    console.set_colours(common.data_colours.foreground, common.data_colours.background);
    console.print_at(request.row, request.column, entry);
    console.set_colours(common.normal_colours.foreground, common.normal_colours.background);
    // This comes after the check, so a blank or invalid year must be put right before the user can
    // go back to the month.
    if (!on_month && result.key_code == EditorKey::PreviousField) {
      field = 0;
      continue;
    }
    // Complete on the month skips the year field and takes the year as it stands.
    if (on_month && result.key_code != EditorKey::Complete) {
      field = 1;
      continue;
    }
    // The year goes first: month 05 and year 24 give "2405". When no period results, field is
    // unchanged and the same one is edited again.
    if (const auto period = Period::from_yymm(year + month)) return period;
    console.beep();
  }
}

std::optional<bool> ask_yes_no(Console& console, const SharedCommon& common, int row, int column) {
  EditorRequest request = field_request(common, FieldType::Text, row, column);
  request.length = 1;
  request.upper_case = true;
  request.question = true;
  while (true) {
    // Blanked on each pass, so a rejected letter is not offered again.
    std::string answer = " ";
    const EditorResult result = edit_field_line(console, request, answer);
    if (result.exit == EditorExit::Escape) return std::nullopt;
    if (answer == "Y") return true;
    if (answer == "N") return false;
    console.beep();
  }
}

}  // namespace tresk
