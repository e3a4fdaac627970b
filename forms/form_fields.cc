/*
 * Runs the entry of a form field by field. enter_form_fields moves field_index from the starting
 * field until it passes field_count: get_field_value fills entry_value, validate_field judges it,
 * set_value stores it and advance_to_next_field picks the next field. The steps pass their results
 * through shared members (entry_value with entered_length, key_code, exit_status, status), so
 * their order matters. The editor's special keys lead to help and look-up lists, and a value
 * chosen there replaces the typed one. At the end status is Proceed when the walk was completed
 * and Refused when Esc ended it.
 */
#include "forms/form_program.h"

#include <algorithm>
#include <cstring>

#include "core/file_services.h"
#include "forms/form_internal.h"

namespace tresk {

using namespace form_internal;  // NOLINT(google-build-using-namespace)

// --- field entry -------------------------------------------------------------------------------

FieldType FormProgram::effective_type(int number) const {
  const FieldType type = field(number).type;
  // In a search the parts of a date are typed as plain numbers, so validate_field sends them
  // through validate_text_or_number and not through the date check.
  if (form_mode == FormMode::Search &&
      (type == FieldType::Month || type == FieldType::Day || type == FieldType::Year)) {
    return FieldType::Number;
  }
  return type;
}

void FormProgram::show_key_line() {
  use_normal_colours();
  // Blanking the line first removes the tail of a longer text that stood there before.
  print_at(24, 1, blanks(79));
  use_notice_colours();
  print_at(24, 1, key_line_in_use);
  use_normal_colours();
}

int FormProgram::choose_first_field() const {
  // With form_option 0, a form whose first two fields are Month and Day starts at field 2, so the
  // month keeps the value it already holds. The previous-field key still reaches it.
  if (start.form_option == 0 && field_count >= 2 && field(1).type == FieldType::Month &&
      field(2).type == FieldType::Day) {
    return 2;
  }
  return 1;
}

void FormProgram::enter_form_fields() {
  show_key_line();
  // start_field is a request for one entry only. It is cleared as it is used, so the next entry
  // starts from choose_first_field again.
  if (start_field != 0) {
    field_index = start_field;
    start_field = 0;
  } else {
    field_index = choose_first_field();
  }
  // These three skip modes let fields keep their values without typing: for the rest of the form,
  // of the page, and of the row whose number row_mode_ holds. They are cleared here so that none
  // carries over from an earlier entry.
  complete_mode_ = false;
  page_mode_ = false;
  row_mode_ = 0;
  while (field_index <= field_count) {
    status = HookStatus::Proceed;
    FieldDefinition& d = field(field_index);
    // Stepping onto a field of another page repaints the screen for that page and ends the page
    // and row skips. A form without page marks has page_count 0 and never switches.
    if (page_count > 0 && d.page != current_page) {
      current_page = d.page;
      paint_screen_page();
      show_page_fields();
      show_key_line();
      page_mode_ = false;
      row_mode_ = 0;
    }
    // A row skip set on row 5 lasts through the other fields of row 5 and ends at the first field
    // on row 6 or below. A field with row 0 does not end it.
    if (row_mode_ != 0 && row_mode_ < field(field_index).row) row_mode_ = 0;
    // A field that is entered again starts here, with its value read afresh.
    bool escaped_and_kept = false;
    while (true) {
      raise_event(FormEvent::BeforeField);
      message_text = value(field_index);
      entry_value = value(field_index);
      get_field_value();
      if (exit_status == EditorExit::Escape) {
        raise_event(FormEvent::FieldEscape);
        // The program may answer the Esc itself and keep the entry going.
        if (exit_status != EditorExit::Accepted) {
          // This return passes by the copy into the previous values at the end, so an abandoned
          // entry does not change what the duplicate key repeats.
          status = HookStatus::Refused;
          return;
        }
        escaped_and_kept = true;
        break;
      }
      if (key_code == EditorKey::Complete) complete_mode_ = true;
      if (key_code == EditorKey::NextPage) page_mode_ = true;
      if (key_code == EditorKey::RestOfRow) row_mode_ = field(field_index).row;
      // The editor works on text padded to the field's width. Cutting at entered_length gives back
      // what was entered: "AB" in a ten-character field with length 2 becomes "AB" again. The
      // clamp keeps a length outside the text from reaching substr.
      entry_value =
          entry_value.substr(0, static_cast<std::size_t>(std::clamp(
                                    entered_length, 0, static_cast<int>(entry_value.size()))));
      validate_field();
      // The new value is stored even when it was refused, so it stays on the screen to be
      // corrected. The old one is kept first and goes to the hooks below in message_text.
      const std::string old_value = value(field_index);
      set_value(field_index, entry_value);
      use_normal_colours();
      message_text = old_value;
      if (status == HookStatus::Proceed) {
        if (form_mode == FormMode::Add) after_field_added();
        if (form_mode == FormMode::Change) after_field_changed();
      }
      show_field();
      // Outside an event, a page key is given to the program's handler and does not move the walk.
      // A negative key_code makes the loop enter the same field again, and the page skip set above
      // is taken back.
      if ((key_code == EditorKey::NextPage || key_code == EditorKey::PreviousPage) &&
          event_word == FormEvent::Idle) {
        raise_event(FormEvent::PageKey);
        page_mode_ = false;
        if (key_code >= 0) key_code = -1;
      }
      if (key_code < 0) continue;
      break;
    }
    // The text typed before Esc is dropped, since neither validation nor set_value was reached.
    // The outer loop goes on with field_index as it now stands.
    if (escaped_and_kept) continue;
    if (status == HookStatus::Proceed) {
      advance_to_next_field();
    } else {
      beep_on_refusal();
      // A refusal ends the skips. Otherwise the refused value would be kept without typing and
      // refused again on each pass.
      complete_mode_ = false;
      page_mode_ = false;
      row_mode_ = 0;
      if (!is_entered(effective_type(field_index))) {
        // A refused field that cannot be typed into: back to one that can.
        key_code = EditorKey::PreviousField;
        // The NextField handler called from here sees Proceed, then the refusal is put back.
        status = HookStatus::Proceed;
        advance_to_next_field();
        status = HookStatus::Refused;
      } else if (key_code == EditorKey::FirstField || key_code == EditorKey::PreviousField ||
                 key_code == EditorKey::PreviousPage) {
        // A refused field may still be left backwards. With other keys field_index stays, and the
        // same field is entered again.
        advance_to_next_field();
      }
    }
    // In a search the complete key ends the walk at once. In the other modes the walk goes on
    // through the remaining fields, so their kept values are still validated.
    if (form_mode == FormMode::Search && complete_mode_) field_index = field_count + 1;
  }
  // Remembered for the duplicate key, which repeats a field's value from the last completed entry.
  for (int i = 1; i <= field_count; ++i) previous_value(i) = value(i);
  status = HookStatus::Proceed;
}

void FormProgram::get_field_value() {
  status = HookStatus::Proceed;
  exit_status = EditorExit::Accepted;
  key_code = EditorKey::None;
  // The clock types below yield two characters and leave this length as it is.
  entered_length = 2;
  const FieldType type = effective_type(field_index);
  const CalendarDate today = context_.clock.today();
  const TimeOfDay now = context_.clock.now();
  switch (type) {
    case FieldType::Text:
    case FieldType::Number:
    case FieldType::Month:
    case FieldType::Day:
    case FieldType::Year:
      input_field_value();
      break;
    case FieldType::DisplayOnly:
      keep_field_value();
      break;
    case FieldType::CurrentMonth:
      // The date is read once, at the month field, and the day and year fields take their parts
      // from the same string: "03-15-24" gives "03", "15" and "24". The month field must therefore
      // come before them in the form.
      clock_date_ = printed_date(today, '-');
      entry_value = clock_date_.substr(0, 2);
      break;
    case FieldType::CurrentDay:
      entry_value = clock_date_.substr(3, 2);
      break;
    case FieldType::CurrentYear:
      entry_value = clock_date_.substr(clock_date_.size() - 2);
      break;
    case FieldType::CurrentHour:
      // The hour and minute share one reading in the same way, so the hour field must come first.
      clock_time_ = printed_time(now);
      entry_value = clock_time_.substr(0, 2);
      break;
    case FieldType::CurrentMinute:
      entry_value = clock_time_.substr(3, 2);
      break;
  }
}

void FormProgram::keep_field_value() {
  entry_value = value(field_index);
  // The full width counts as entered, so a kept value is not cut. A kept blank still fails a
  // required field, because validate_field also tests for blanks.
  entered_length = field(field_index).length;
  last_key = {};
}

void FormProgram::input_field_value() {
  // A page or row skip stops at the last field, which is still edited. Only the complete mode
  // passes that one by too.
  if (complete_mode_ || (field_index < field_count && (page_mode_ || row_mode_ != 0))) {
    keep_field_value();
    return;
  }
  page_mode_ = false;
  row_mode_ = 0;
  edit_field();
  if (exit_status == EditorExit::Escape) return;
  if (exit_status == EditorExit::Duplicate) {
    entry_value = previous_value(field_index);
    entered_length = static_cast<int>(entry_value.size());
  }
}

void FormProgram::edit_field() {
  if (!editor_initialised_) {
    editor_initialised_ = true;
    return;
  }
  const FieldDefinition& d = field(field_index);
  const ChainParameters& chain = common.chain_parameters;
  EditorRequest request;
  request.listed_keys = chain.editor_keys();
  request.type = d.type;
  request.length = d.length;
  // A field that is never displayed has no place of its own, so it is typed on the message row.
  request.row = d.row == 0 ? Screen::kMessageRow : d.row;
  request.column = d.column;
  request.upper_case = d.editor_option != 0;
  request.no_echo = effective_type(field_index) == FieldType::Text && d.decimals != 0;
  request.colours = attribute_of(common.data_colours.foreground, common.data_colours.background);
  request.question = question_flag;
  // Pads or cuts the text to exactly the field's width before the editor gets it.
  entry_value.resize(static_cast<std::size_t>(d.length), ' ');
  exit_status = EditorExit::Continue;
  // After a special key the editor opens again on the same text, unless accept_chosen_value has
  // set exit_status to Accepted, which ends the loop with the chosen value.
  while (exit_status == EditorExit::Continue || exit_status == EditorExit::SpecialKey) {
    key_code = EditorKey::None;
    const EditorResult result = edit_field_line(console, request, entry_value);
    exit_status = result.exit;
    key_code = result.key_code;
    entered_length = result.entered_length;
    last_key = result.last_key;
    if (exit_status == EditorExit::SpecialKey) handle_field_key();
  }
  use_normal_colours();
}

void FormProgram::handle_field_key() {
  const ChainParameters& chain = common.chain_parameters;
  if (chain.is_lookup_key(key_code)) {
    // The look-up keys open the same list as the field's help.
    help_field = field_index;
    // Cleared before the hook runs, so that a null pointer afterwards means this field has no
    // list, and not that an older one was left over.
    help_lookup = nullptr;
    before_help();
    if (help_lookup != nullptr) {
      if (std::optional<std::string> chosen =
              show_lookup_list(console, *help_lookup, entry_value)) {
        accept_chosen_value(*chosen);
      }
    } else {
      beep();
    }
    return;
  }
  show_help(chain.is_general_help_key(key_code));
}

// A value chosen from a list is the field's value as if it had been typed, without the list's
// padding.
void FormProgram::accept_chosen_value(std::string chosen) {
  // A choice of "  CASH " becomes "CASH" with length 4. For an all-blank choice the search finds
  // nothing and the whole text is erased, leaving an empty value.
  chosen.erase(0, chosen.find_first_not_of(' '));
  while (!chosen.empty() && chosen.back() == ' ') chosen.pop_back();
  entry_value = chosen;
  entered_length = static_cast<int>(chosen.size());
  exit_status = EditorExit::Accepted;
  key_code = EditorKey::None;
}

HelpText* FormProgram::help_text() {
  // A failed load is remembered as well, so a missing help file is tried once and not at each key
  // press. The pointer returned leads into help_ and ends when close_and_chain resets it.
  if (!help_tried_) {
    help_tried_ = true;
    help_ = HelpText::load(help_path());
  }
  return help_ ? &*help_ : nullptr;
}

std::string FormProgram::help_path() const {
  return context_.help_directory + "/" + common.current_program + ".HLP";
}

void FormProgram::show_help(bool general) {
  const Screen::Image saved = console.screen().save();
  help_field = field_index;
  help_lookup = nullptr;
  before_help();
  // before_help may have pointed help_field at another section, so the number is brought into
  // range after the hook and not before it.
  const int number = std::clamp(help_field, 0, kHelpFieldLimit);
  HelpText* help = help_text();
  std::vector<std::string> text = missing_help_text(help_path());
  if (help != nullptr) text = general ? help->general() : help->section(number);
  std::optional<std::string> chosen;
  // General help, or help asked for outside a field, shows no field facts and offers no list.
  if (general || field_index < 1 || field_index > field_count) {
    chosen = show_help_window(console, common.form_title, text, nullptr, nullptr, "");
  } else {
    const FieldDefinition& d = field(field_index);
    // Indexed by the numeric value of FieldType, so the names must stay in the order of that
    // enumeration.
    static constexpr const char* kTypeNames[] = {"",      "Text",  "Number",     "Month",
                                                 "Day",   "Year",  "Shown only", "Today",
                                                 "Today", "Today", "Now",        "Now"};
    FieldFacts facts{kTypeNames[static_cast<int>(d.type)],
                     d.length,
                     std::abs(d.decimals),
                     d.required != 0,
                     d.minimum,
                     d.maximum,
                     d.allowed};
    chosen = show_help_window(console, common.form_title, text, &facts, help_lookup, entry_value);
  }
  console.screen().restore(saved);
  if (chosen) accept_chosen_value(*chosen);
  // Help from a field shows that field again; it never touches another one.
  if (field_index >= 1 && field_index <= field_count) {
    set_value(field_index, entry_value);
    show_field();
  }
}

void FormProgram::open_field_help(bool /*from_command*/) {
  const int remembered = field_index;
  // before_help works on a current field. When there is none, field 1 is lent to it, or 0 in a
  // form without fields, and the old index is put back at the end.
  if (field_index < 1 || field_index > field_count) field_index = field_count >= 1 ? 1 : 0;
  const Screen::Image saved = console.screen().save();
  help_field = field_index;
  help_lookup = nullptr;
  before_help();
  HelpText* help = help_text();
  // From a command bar the help is the program's; no field's value is read or written.
  show_help_window(console, common.form_title,
                   help != nullptr ? help->general() : missing_help_text(help_path()), nullptr,
                   nullptr, "");
  console.screen().restore(saved);
  field_index = remembered;
}

bool FormProgram::is_lookup_key(const KeyEvent& key) const {
  const int scan = pc_scan_code(key);
  // A key without a positive scan code is never taken for a look-up key.
  return scan > 0 && common.chain_parameters.is_lookup_key(scan);
}

// A look-up key on a command bar shows the current field's list to read; what is picked there
// goes into no field.
void FormProgram::lookup_from_command_bar() {
  const int remembered = field_index;
  if (field_index < 1 || field_index > field_count) field_index = field_count >= 1 ? 1 : 0;
  help_field = field_index;
  help_lookup = nullptr;
  before_help();
  if (help_lookup == nullptr) {
    beep();
  } else {
    show_lookup_list(console, *help_lookup, "");
  }
  help_lookup = nullptr;
  field_index = remembered;
}

void FormProgram::validate_field() {
  const FieldType type = effective_type(field_index);
  // A field that cannot be typed into has nothing to check and passes.
  if (!is_entered(type)) {
    status = HookStatus::Proceed;
    return;
  }
  const FieldDefinition& d = field(field_index);
  const bool blank = entered_length == 0 || all_blank(entry_value);
  // A search may leave required fields blank. Elsewhere blank_required_ tells beep_on_refusal why
  // the field was refused.
  if (form_mode != FormMode::Search && d.required != 0 && blank) {
    status = HookStatus::Refused;
    blank_required_ = true;
    return;
  }
  if (type == FieldType::Month || type == FieldType::Day || type == FieldType::Year) {
    std::string month;
    std::string year;
    // A date part is checked against the form's first Month and first Year field, as stored. The
    // entry being judged is not among them yet, since set_value runs after validation.
    for (int i = 1; i <= field_count; ++i) {
      if (field(i).type == FieldType::Month && month.empty()) month = value(i);
      if (field(i).type == FieldType::Year && year.empty()) year = value(i);
    }
    EntryCheck check{type, std::abs(d.decimals), d.length, d.check_option_1, d.check_option_2};
    const bool refused = validate_date_field(check, d.minimum, d.maximum, month, year, entry_value,
                                             entered_length) != 0;
    status = refused ? HookStatus::Refused : HookStatus::Proceed;
    return;
  }
  validate_text_or_number();
}

// Tries a text on a field as if it had been typed there, then restores the entry state, so it can
// be called in the middle of another field's entry.
bool FormProgram::field_accepts(int number, const std::string& text) {
  const int saved_index = field_index;
  const std::string saved_entry = entry_value;
  const int saved_length = entered_length;
  const HookStatus saved_status = status;
  const bool saved_blank_required = blank_required_;
  FieldDefinition& d = field(number);
  const FieldType saved_type = d.type;
  // The type comes from the compiled form, since the working copy may have been changed to one
  // that is not typed into, which would pass without a check. Field numbers start at 1, the
  // compiled list at 0.
  d.type = form_definition().fields[static_cast<std::size_t>(number - 1)].type;
  field_index = number;
  entry_value = text;
  entered_length = static_cast<int>(text.size());
  validate_field();
  const bool accepted = status == HookStatus::Proceed;
  d.type = saved_type;
  field_index = saved_index;
  entry_value = saved_entry;
  entered_length = saved_length;
  status = saved_status;
  blank_required_ = saved_blank_required;
  return accepted;
}

// Works out how many decimals to check when the definition leaves them free. With -4, "12.50" has
// its point at index 2 of 5 characters, so 5 - 2 - 1 gives 2. Without a point the answer is 4.
int FormProgram::count_free_decimals(int decimals) const {
  const int n = -decimals;
  if (entry_value.find('.') == std::string::npos) return n;
  std::string copy;
  for (const char c : entry_value) {
    if (c != ' ') copy += c;
  }
  if (copy.empty()) return n;
  const int after = static_cast<int>(copy.size() - copy.find('.') - 1);
  if (after >= field(field_index).length - 1 || after < 0) return n;
  return after;
}

void FormProgram::validate_text_or_number() {
  const FieldDefinition& d = field(field_index);
  const FieldType type = effective_type(field_index);
  int decimals = d.decimals;
  if (decimals < 0) decimals = count_free_decimals(decimals);
  if (type == FieldType::Text) decimals = 0;
  // A blank entry passes here. validate_field has already refused it where the field is required.
  if (entered_length == 0 || all_blank(entry_value)) {
    status = HookStatus::Proceed;
    return;
  }
  EntryCheck check{type, decimals, d.length, d.check_option_1, d.check_option_2};
  if (validate_field_entry(check, entry_value, entered_length) != 0) {
    status = HookStatus::Refused;
    return;
  }
  if (!d.allowed.empty()) {
    std::string entry = entry_value;
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    // Only trailing blanks are ignored: with "YN" allowed, "Y " passes, while "YN" and " Y" are
    // refused.
    if (entry.size() != 1 || d.allowed.find(entry[0]) == std::string::npos) {
      status = HookStatus::Refused;
      return;
    }
  }
  // A single byte 255 is what read_form_definition puts in place of an empty maximum, and it means
  // no upper limit.
  const bool has_maximum =
      !(d.maximum.size() == 1 && static_cast<unsigned char>(d.maximum[0]) == 255);
  if (type == FieldType::Text) {
    std::string entry = entry_value;
    entry.resize(static_cast<std::size_t>(d.length), ' ');
    if ((!d.minimum.empty() && entry < d.minimum) || (has_maximum && entry > d.maximum))
      status = HookStatus::Refused;
    return;
  }
  if (has_maximum) {
    const double number = numeric_value(entry_value);
    if (number < numeric_value(d.minimum) || number > numeric_value(d.maximum)) {
      status = HookStatus::Refused;
      return;
    }
  }
  status = HookStatus::Proceed;
}

void FormProgram::advance_to_next_field() {
  const int code = key_code;
  // Unless a key says otherwise the walk moves one field on. After the last field this gives
  // field_count + 1, which ends the entry loop.
  int next = field_index + 1;
  if (code == EditorKey::FirstField) {
    next = 1;
  } else if (code == EditorKey::PreviousField) {
    // Going back skips fields that cannot be typed into. When there is none before this one, the
    // index stays where it is.
    next = field_index;
    for (int i = field_index - 1; i >= 1; --i) {
      if (is_entered(effective_type(i))) {
        next = i;
        break;
      }
    }
  } else if (code == EditorKey::PreviousPage) {
    next = 1;
    // Finds the first field that lies on the same page as the current one.
    for (int i = 1; i <= field_count; ++i) {
      if (field(i).page == field(field_index).page) {
        next = i;
        break;
      }
    }
  }
  field_index = next;
  // Raised after the move, so the handler sees the new field_index.
  raise_event(FormEvent::NextField);
}

void FormProgram::beep_on_refusal() {
  if (status == HookStatus::RefusedWithMessage) return;
  if (!blank_required_) {
    beep();
    return;
  }
  // The flag serves one refusal only. A required day or year left blank is refused without a beep.
  blank_required_ = false;
  const FieldType type = effective_type(field_index);
  if (type != FieldType::Day && type != FieldType::Year) beep();
}

}  // namespace tresk
