/*
 * Edits the account ranges through a list of statement lines, of which one at a time is open in
 * the five form fields. load_statement_lines builds list_ from the records and keeps their raw
 * bytes; after_field_changed then checks a field, stores the fields and moves to another line or
 * runs a command. Code that leaves a line stores it with store_line_fields first, and code that
 * sets current_line_ redraws with show_current_line and redraw_statement_list. A save runs from
 * before_rewrite, which opens the transaction and verifies the list, to write_record_set, which
 * writes the ranges and fills the control record.
 */
#include "programs/spandef/statement_ranges.h"
#include "platform/plain_text.h"

#include <algorithm>
#include <map>

namespace tresk {
namespace {

// The line being edited sits on this row, with kShownAbove rows of list above it (6 to 11) and the
// following lines below it (13 to 22). These four numbers must change together.
constexpr int kEntryRow = 12;
// Row of the messages in the right-hand part of the screen, from kPanelColumn on.
// Screen::kMessageRow is a different row, which takes the full-width notices.
constexpr int kMessageRow = 13;
constexpr int kHintRow = 14;
// The list takes columns 1 to 49, so text printed from column 50 on the same rows does not touch
// it.
constexpr int kPanelColumn = 50;
constexpr int kFirstListRow = 6;
constexpr int kLastListRow = 22;
constexpr int kShownAbove = 6;
constexpr KeyEvent kShiftF1 = key::function(1, true);
constexpr KeyEvent kShiftF2 = key::function(2, true);
constexpr int kPanelWidth = 28;
// Stands for the Shift key in the hints of the line panel, whose commands are run by kShiftF1 and
// kShiftF2.
constexpr const char* kArrow = "\x18";

// Characters of code 0 in the sub-range fields read as blanks.
void blank_nuls(StatementRangeRecord& record) {
  auto clean = [](auto& texts) {
    for (auto& text : texts) std::replace(text.bytes, text.bytes + text.size(), '\0', ' ');
  };
  clean(record.subrange_titles);
  clean(record.subrange_total_titles);
  clean(record.subrange_minimums);
  clean(record.subrange_maximums);
}

// Does not return: the exception leaves the scope of the caller, so the commit that would follow
// is not reached.
[[noreturn]] void raise_write_failure(const std::string& file, int operation, int status) {
  throw ProgramError(ErrorNumber::PositionFailed,
                     {file, operation, status, 0,
                      "A record of " + file + " could not be written; nothing was changed."});
}

// Writes a range as the list shows it. The save found the ranges as the form loaded them, inside
// its transaction, and no other station writes while it lasts: a range not stored is a fault.
void write_range(FileBlock<StatementRangeRecord>& ranges, FileOperation write) {
  if (write_if_unchanged(ranges, write) != WriteOutcome::Stored) {
    raise_write_failure(ranges.name(), static_cast<int>(write), ranges.status());
  }
}

// True when the record was made; another station that made it first did the same.
bool insert_range(FileBlock<StatementRangeRecord>& ranges) {
  // Duplicate is a normal outcome here, reported as false; any other status but Success throws.
  const int inserted = ranges.insert();
  if (inserted != FileStatus::Success && inserted != FileStatus::Duplicate) {
    raise_write_failure(ranges.name(), 2, inserted);
  }
  return inserted == FileStatus::Success;
}

// The length is given explicitly, so bytes of code 0 inside the record are kept and two records
// compare equal only when every byte does.
std::string bytes_of(const StatementRangeRecord& record) {
  return {record_bytes(record), sizeof record};
}

// Ranges are bounded by the first four characters of an account number: 1999.99 belongs to prefix
// 1999.
std::string prefix_of(const AccountRecord& account) {
  return account.account.str().substr(0, 4);
}

}  // namespace

// Only sets up the file blocks; nothing is opened or read before open_files.
StatementRanges::StatementRanges(ProgramContext& context)
    : FormProgram(context),
      ranges_(statement_range_file(layer)),
      control_(ledger_control_file(layer)),
      accounts_(account_file(layer)) {}

// --- the hooks ---------------------------------------------------------------------------------

void StatementRanges::set_up() {
  // The ranges are the ledger's own: the program reaches them whatever the menu handed over.
  common.ledger_installed = 1;
  common.current_program = "SPANDEF";
  common.next_program = common.return_program;
  direct_mode = true;
  current_line_ = 1;
  parent_range_line_ = 1;
  lines_changed_ = false;
  editing_complete_ = false;
  event_word = FormEvent::Idle;
  status = HookStatus::Proceed;
}

void StatementRanges::open_files() {
  // The order matters: && stops at the first failure, and the control record can be read only once
  // its file is open. An empty control file ends here too, with files_open_ still false.
  const bool opened = ranges_.open() == FileStatus::Success &&
                      control_.open() == FileStatus::Success &&
                      control_.get_first() == FileStatus::Success;
  if (!opened) {
    clear_message_lines();
    print_at(Screen::kMessageRow, 1,
             "The ledger has no control record yet: maintain the control information first.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  bind_record_image({control_.image(), sizeof(ControlRecord)});
  accounts_.open();
  // From here on save_question may offer to save; while this is false it lets the user leave
  // without asking.
  files_open_ = true;
  load_statement_lines();
  status = HookStatus::Proceed;
}

void StatementRanges::close_files() {
  control_.close();
  ranges_.close();
  accounts_.close();
  files_open_ = false;
  status = HookStatus::Proceed;
}

// The form's own record is the control record, so file operations asked for by the framework go to
// control_. The range records are read and written by this class itself.
int StatementRanges::perform_file_operation(FileOperation operation) {
  return perform_on(control_, operation);
}

void StatementRanges::before_change() {
  current_line_ = 1;
  show_current_line();
  redraw_statement_list();
  status = HookStatus::Proceed;
}

// Runs around the editing of a field. Before a field it shows the help for that field, on escape
// it asks about saving, and in the remaining cases it repaints the display-only fields.
void StatementRanges::on_event() {
  const StatementLine& line = list_.line(current_line_);
  // The flag has two uses. Y or N is the percent answer of a report total; otherwise it is the
  // letter printed after the balance, so balance D with flag R reads DR.
  if (line.flag != "N" && line.flag != "Y") {
    // Completes "DR" or "CR" beside the balance field.
    use_data_colours();
    print_at(kEntryRow, 46, line.flag.view());
    use_normal_colours();
  }
  if (event_word == FormEvent::BeforeField) {
    // The title has no help text of its own, so the line panel stays visible while it is edited.
    if (field_index != kTitleField && is_entered(field(field_index).type)) show_field_panel();
    status = HookStatus::Proceed;
    return;
  }
  if (event_word == FormEvent::FieldEscape) {
    // False means the user pressed Esc at the question or the save did not go through. The editor
    // is then sent back to the title field instead of leaving the form.
    if (!save_question()) {
      // Editing goes on, on the line shown.
      exit_status = EditorExit::Accepted;
      key_code = EditorKey::FirstField;
      field_index = kTitleField;
    }
    return;
  }
  for (int n = kTitleField; n <= kPercentField; ++n) {
    if (n != field_index && field(n).type == FieldType::DisplayOnly) show_field(n);
  }
  // load_line_fields puts a blank in the percent field when the flag is R, so the letter has to be
  // printed from the list line itself.
  if (field(kPercentField).type == FieldType::DisplayOnly) {
    use_data_colours();
    print_at(kEntryRow, 46, list_.line(current_line_).flag.view());
    use_normal_colours();
  }
  status = HookStatus::Proceed;
}

// Decides what follows each field. The order is: check and store the field, then Shift-F1 and
// Shift-F2, then the movement keys; a refused field returns before any movement, so the user stays
// on the line.
void StatementRanges::after_field_changed() {
  status = HookStatus::Proceed;
  // Once F9 has been taken, later calls leave the list alone. before_rewrite clears the flag when
  // verification fails, which opens the fields for correction again.
  if (editing_complete_) return;
  // Only F9 completes: Enter takes every line field by field, the last one too, so that the
  // percent base of the last report total can be set.
  if (key_code == EditorKey::Complete) editing_complete_ = true;
  use_normal_colours();
  for (int row = 20; row <= 23; ++row) print_at(row, kPanelColumn, std::string(30, ' '));
  // Display-only fields cannot have been changed by the user. For the others the values go into
  // the list even when the check has just refused the maximum; before_rewrite verifies the whole
  // list again before a write.
  if (field(field_index).type != FieldType::DisplayOnly) {
    check_range_field();
    store_line_fields();
  }
  // Line commands are accepted from the title field only; in another field the key is refused and
  // the list stays as it is.
  const bool shift_key = last_key == kShiftF1 || last_key == kShiftF2;
  if (status == HookStatus::Proceed && shift_key && key_code == EditorKey::None) {
    if (field_index != kTitleField) {
      status = HookStatus::Refused;
      return;
    }
    store_line_fields();
    run_line_command();
    return;
  }
  if (status != HookStatus::Proceed) return;
  const int last = list_.last_line();
  if (key_code == EditorKey::NextPage) {
    if (current_line_ >= last) {
      status = HookStatus::Refused;
      return;
    }
    store_line_fields();
    // Steps at least once, then stops at the next range line, at a sub-range that still lacks a
    // minimum or maximum, or at the last line. Complete sub-ranges and total lines are passed
    // over.
    do {
      ++current_line_;
      const StatementLine& line = list_.line(current_line_);
      if (line.kind() == LineKind::SubRange && (line.minimum.is_blank() || line.maximum.is_blank()))
        break;
    } while (current_line_ < last && list_.line(current_line_).kind() != LineKind::Range);
    show_current_line();
    redraw_statement_list();
    key_code = EditorKey::FirstField;
    end_page_and_row_modes();
    return;
  }
  if (key_code == EditorKey::PreviousPage) {
    if (current_line_ <= 1) {
      status = HookStatus::Refused;
      return;
    }
    store_line_fields();
    current_line_ = list_.parent_range_line(current_line_ - 1);
    show_current_line();
    redraw_statement_list();
    key_code = EditorKey::FirstField;
    return;
  }
  if (field_index == kTitleField && key_code == EditorKey::PreviousField && current_line_ > 1) {
    store_line_fields();
    --current_line_;
    if (current_line_ > 1 && list_.line(current_line_).kind() == LineKind::None) --current_line_;
    show_current_line();
    redraw_statement_list();
    return;
  }
  // A plain Enter in the percent field, which is the last one, ends the line just as the
  // rest-of-row key does.
  if (key_code == EditorKey::RestOfRow ||
      (key_code == EditorKey::None && field_index == kPercentField)) {
    move_to_next_line();
    return;
  }
  // Help text for the field has covered the line panel, so the line is drawn anew from the list,
  // which already holds the values stored above.
  if ((field_index == kMinimumField || field_index == kPercentField) &&
      key_code == EditorKey::PreviousField) {
    show_current_line();
  }
}

void StatementRanges::move_to_next_line() {
  field(kPercentField).type = FieldType::DisplayOnly;
  // Must come before current_line_ changes, because the fields are stored into whichever line that
  // number names.
  store_line_fields();
  const int last = list_.last_line();
  current_line_ = current_line_ >= last ? 1 : current_line_ + 1;
  if (current_line_ < last && list_.line(current_line_).kind() == LineKind::None) ++current_line_;
  show_current_line();
  redraw_statement_list();
  key_code = EditorKey::FirstField;
  end_page_and_row_modes();
}

// Works in three steps: plan_command says what the key means on this line, a deletion is
// confirmed, and only then does apply change the list. A refusal at any step leaves the current
// line where it was.
void StatementRanges::run_line_command() {
  const LineKind kind = list_.line(current_line_).kind();
  if (kind == LineKind::None || kind == LineKind::SubRangeTotal) {
    status = HookStatus::Refused;
    return;
  }
  // The minimum is passed as it stands in the field. Shift-F1 and Shift-F2 are told apart by the
  // flag, and their meaning depends on the kind of line, as the panel hints show.
  const CommandPlan plan =
      list_.plan_command(current_line_, last_key == kShiftF1, value(kMinimumField));
  if (plan.command == LineCommand::Refused) {
    // A plan may be refused without a text; the key is then turned down with no message.
    if (!plan.refusal.text.empty()) show_message(plan.refusal);
    status = HookStatus::Refused;
    return;
  }
  const bool deletion = plan.command == LineCommand::DeleteRange ||
                        plan.command == LineCommand::DeleteSubrange ||
                        plan.command == LineCommand::DeleteReportTotal;
  if (deletion && !confirm_deletion()) {
    status = HookStatus::RefusedWithMessage;
    return;
  }
  const CommandResult result = list_.apply(plan);
  if (!result.done) {
    show_message(result.refusal);
    status = HookStatus::Refused;
    return;
  }
  // The list may have grown or shrunk, so the line to show comes from the result and not from the
  // old number.
  current_line_ = result.current_line;
  key_code = EditorKey::FirstField;
  lines_changed_ = true;
  show_current_line();
  redraw_statement_list();
}

// Returns true for Y alone; N and Esc both keep the line.
bool StatementRanges::confirm_deletion() {
  use_normal_colours();
  print_at(kMessageRow, kPanelColumn, "Are you sure ?   (Y/N) ");
  use_blinking_data_colours();
  print_at(kMessageRow, 65, "\xdb");
  use_normal_colours();
  // Keys typed ahead are dropped, so that they cannot answer a question the user has not yet seen.
  flush_keyboard();
  KeyEvent key;
  while (key.upper() != 'Y' && key.upper() != 'N' && key != key::kEsc) key = wait_key();
  print_at(kMessageRow, kPanelColumn, std::string(30, ' '));
  return key.upper() == 'Y';
}

// --- loading -----------------------------------------------------------------------------------

void StatementRanges::load_statement_lines() {
  // One letter for each range number, N until a record with that number is read.
  // insert_placeholders later creates the records still marked N.
  std::string presence(kRangeNumbers, 'N');
  bool titled = false;
  loaded_ranges_.clear();
  int read = ranges_.get_first(1);
  // With no record to read, the default ranges are written and the reading starts again from the
  // first.
  if (read != FileStatus::Success) {
    write_default_ranges();
    read = ranges_.get_first(1);
  }
  for (; read == FileStatus::Success; read = ranges_.get_next(1)) {
    // The bytes are taken before blank_nuls changes the record. stored_record_set does not blank
    // them, so a copy taken later would differ from an untouched record.
    loaded_ranges_[ranges_.record.range_number.str()] = bytes_of(ranges_.record);
    blank_nuls(ranges_.record);
    // A record whose number is unreadable or outside 1 to kRangeNumbers stays in the kept bytes
    // but does not enter the list.
    const int n = prefix_value(ranges_.record.range_number.str()).value_or(0);
    if (n < 1 || n > kRangeNumbers) continue;
    presence[static_cast<std::size_t>(n - 1)] = 'Y';
    // An untitled range marks its number as present but gives no line. If no range has a title,
    // the list gets its default lines instead.
    if (ranges_.record.range_title.is_blank()) continue;
    titled = true;
    list_.append_range(ranges_.record);
  }
  if (!titled) list_.append_default_lines();
  list_.finish_loading();
  // Comes before keep_record_set because the records made here are added to loaded_ranges_ and
  // belong to the set that a save is compared with.
  insert_placeholders(presence);
  limits_ = current_limits();
  // The ranges as they were read into the list: a save is written only over them.
  keep_record_set(record_set_text(loaded_ranges_, balance_sheet_top()));
}

// Reads the control record again, which replaces the contents of control_.record, and throws if
// that fails.
std::string StatementRanges::balance_sheet_top() {
  if (control_.get_first() != FileStatus::Success) {
    raise_file_failure(control_.name(), FileOperation::GetFirst, control_.status(),
                       "The control record could not be read again.");
  }
  return control_.record.asset_liability_top.str();
}

// The map orders the records by range number, so the text does not depend on the key they were
// read by: loading uses key 1, stored_record_set key 0.
std::string StatementRanges::record_set_text(const std::map<std::string, std::string>& ranges,
                                             const std::string& top) {
  std::string text;
  for (const auto& [number, bytes] : ranges) text += bytes;
  return text + top;
}

// Reads every range afresh into a local map, leaving list_ and loaded_ranges_ alone. It does
// overwrite ranges_.record and control_.record.
std::optional<std::string> StatementRanges::stored_record_set() {
  std::map<std::string, std::string> stored;
  for (int read = ranges_.get_first(0); read == FileStatus::Success; read = ranges_.get_next(0)) {
    stored[ranges_.record.range_number.str()] = bytes_of(ranges_.record);
  }
  return record_set_text(stored, balance_sheet_top());
}

void StatementRanges::load_record_set() {
  // load_statement_lines appends to the list, so it has to start from an empty one or the old
  // lines would remain in front.
  list_ = StatementList();
  load_statement_lines();
  current_line_ = 1;
  lines_changed_ = false;
  editing_complete_ = false;
  message_waiting_ = false;
  show_current_line();
  redraw_statement_list();
}

// Creates all the ranges in one transaction. Numbers 1 to 3 get the titles and balances of the
// table; the rest get balance C, a position of code 0 and no title, so loading gives them no line.
void StatementRanges::write_default_ranges() {
  const struct {
    int position;
    const char* balance;
    const char* title;
    const char* total;
  } defaults[] = {{1, "D", "ASSETS", "TOTAL ASSETS"},
                  {3, "C", "LIABILITIES", "TOTAL LIABILITIES"},
                  {4, "C", "REVENUE", "TOTAL INCOME"}};
  Transaction transaction(layer);
  for (int n = 1; n <= kRangeNumbers; ++n) {
    StatementRangeRecord& r = ranges_.record;
    r = blank_record<StatementRangeRecord>();
    r.range_number.set_right(std::to_string(n));
    r.normal_balance.set("C");
    r.statement_position[0] = '\0';
    if (n <= 3) {
      const auto& d = defaults[n - 1];
      // The position is stored as a character with that code, not as a digit: range 2 gets the
      // character of code 3.
      r.statement_position[0] = static_cast<char>(d.position);
      r.normal_balance.set(d.balance);
      r.range_title.set(d.title);
      r.range_total_title.set(d.total);
    }
    insert_range(ranges_);
  }
  transaction.commit();
}

// Fills gaps in the numbering so that each range number has a record. No transaction is opened
// when nothing is missing.
void StatementRanges::insert_placeholders(const std::string& presence) {
  if (presence.find('N') == std::string::npos) return;
  Transaction transaction(layer);
  for (int n = 1; n <= kRangeNumbers; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    if (presence[i] != 'N') continue;
    StatementRangeRecord& r = ranges_.record;
    r = blank_record<StatementRangeRecord>();
    r.range_number.set_right(std::to_string(n));
    r.statement_position[0] = "ALIIIIIIII"[i];
    r.normal_balance[0] = "CDDCCDCCCC"[i];
    // Only a record made by this call is added to the kept bytes.
    if (insert_range(ranges_)) loaded_ranges_[r.range_number.str()] = bytes_of(r);
  }
  transaction.commit();
}

// Collects what the checks need from three files: the stored maximums of ranges 1 and 2, the
// prefixes of the accounts the control record names, and two ways to look into the chart of
// accounts. It overwrites the record buffers of all three.
RangeLimits StatementRanges::current_limits() {
  // Indexed by range number, so element 0 is unused. A range that cannot be read leaves its
  // maximum empty.
  std::string maxima[3];
  for (int n = 1; n <= 2; ++n) {
    ranges_.record.range_number.set_right(std::to_string(n));
    if (ranges_.get_equal(0) == FileStatus::Success) {
      maxima[n] = ranges_.record.maximum_prefix.str();
    }
  }
  std::vector<std::string> required;
  if (control_.get_first() == FileStatus::Success) {
    for (const auto* account :
         {&control_.record.profit_loss_account, &control_.record.retained_earnings_account,
          &control_.record.post_wash_account}) {
      // Accounts left blank in the control record set no requirement.
      if (!account->is_blank()) required.push_back(account->str().substr(0, 4));
    }
  }
  // Places accounts_ at the first account at or above the prefix. The record is blanked first so
  // that nothing of an earlier account stays in the search key.
  auto search = [this](const std::string& prefix) {
    accounts_.record = blank_record<AccountRecord>();
    accounts_.record.account.set(prefix);
    return accounts_.get_greater_or_equal(0) == FileStatus::Success;
  };
  ChartPrefixes chart;
  chart.first_at_or_above = [this, search](const std::string& prefix) {
    return search(prefix) ? std::optional<std::string>(prefix_of(accounts_.record)) : std::nullopt;
  };
  chart.last_below = [this, search](const std::string& prefix) {
    // If an account at or above the prefix exists, the one before it is the last below; if none
    // does, the last account of the file is. With prefixes 1000 and 3000, asking below 2000 gives
    // 1000, and asking below 4000 gives 3000.
    const int found = search(prefix) ? accounts_.get_previous(0) : accounts_.get_last(0);
    return found == FileStatus::Success ? std::optional<std::string>(prefix_of(accounts_.record))
                                        : std::nullopt;
  };
  return compute_range_limits(maxima[1], maxima[2], required, chart);
}

// --- the current line --------------------------------------------------------------------------

void StatementRanges::load_line_fields(int index) {
  const StatementLine& line = list_.line(index);
  set_value(kTitleField, line.title.view());
  set_value(kMinimumField, line.minimum.view());
  set_value(kMaximumField, line.maximum.view());
  set_value(kBalanceField, line.balance.view());
  // R belongs to the DR or CR display and is no percent answer, so the field gets a blank.
  set_value(kPercentField, line.flag == "R" ? " " : line.flag.view());
}

// Copies the fields back into the current line. The line is compared with its earlier state, so
// storing the same values again does not raise the question about saving.
void StatementRanges::store_line_fields() {
  StatementLine line = list_.line(current_line_);
  const StatementLine copy = line;
  line.title.set(value(kTitleField));
  line.minimum.set(value(kMinimumField));
  line.maximum.set(value(kMaximumField));
  line.balance.set(value(kBalanceField));
  const std::string flag = value(kPercentField);
  // Any other value, such as the blank that stands in for R, leaves the flag of the line as it
  // was.
  if (flag == "Y" || flag == "N") line.flag.set(flag);
  if (!(line == copy)) {
    list_.set_line(current_line_, line);
    lines_changed_ = true;
  }
}

// The order counts: the panel needs parent_range_line_ and sets the field types, the bounds fill
// in blank numbers among the loaded values, and the fields are drawn last.
void StatementRanges::show_current_line() {
  load_line_fields(current_line_);
  parent_range_line_ = list_.parent_range_line(current_line_);
  show_line_panel();
  const LineKind kind = list_.line(current_line_).kind();
  if (kind == LineKind::Range || kind == LineKind::SubRange) compute_line_bounds();
  for (int n = kTitleField; n <= kPercentField; ++n) show_field(n);
}

// Proposes numbers for blank fields only, and puts them in the form, not in the list. The next
// store_line_fields writes them to the line, which then counts as changed.
void StatementRanges::compute_line_bounds() {
  bounds_ = list_.line_bounds(current_line_);
  if (is_blank(value(kMinimumField))) set_value(kMinimumField, bounds_.lower);
  if (is_blank(value(kMaximumField))) {
    StatementList::Bounds from_minimum = bounds_;
    set_value(kMaximumField, StatementList::default_maximum(from_minimum));
  }
}

void StatementRanges::check_range_field() {
  status = HookStatus::Proceed;
  file_status = 0;
  // A message left by before_rewrite survives one call, so that the user can read it; the call
  // after that clears it.
  if (message_waiting_) {
    message_waiting_ = false;
  } else {
    clear_messages();
  }
  // Only the maximum is checked here, against the minimum in the form, the bounds of the line and
  // the limits from the files.
  if (field_index != kMaximumField) return;
  const std::optional<RangeMessage> refusal = list_.check_maximum(
      current_line_, value(kMinimumField), value(kMaximumField), bounds_, limits_);
  if (refusal) {
    show_message(*refusal);
    status = HookStatus::Refused;
  }
}

void StatementRanges::show_message(const RangeMessage& message) {
  use_normal_colours();
  print_at(message.row, kPanelColumn, pad(message.text, 30));
  if (!message.hint.empty()) print_at(kHintRow, kPanelColumn, pad(message.hint, 30));
}

void StatementRanges::clear_messages() {
  use_normal_colours();
  print_at(kMessageRow, kPanelColumn, std::string(30, ' '));
  print_at(kHintRow, kPanelColumn, std::string(30, ' '));
}

void StatementRanges::redraw_statement_list() {
  use_normal_colours();
  const int first = std::max(current_line_ - kShownAbove, 1);
  const int shown_above = current_line_ - first;
  for (int row = kFirstListRow; row < kEntryRow - shown_above; ++row) {
    print_at(row, 1, std::string(49, ' '));
  }
  for (int l = first; l < current_line_; ++l) {
    print_at(kEntryRow - (current_line_ - l), 1, " " + list_.line(l).text().substr(0, 48));
  }
  int row = kMessageRow;
  for (int l = current_line_ + 1; l <= kListLines && row <= kLastListRow; ++l, ++row) {
    print_at(row, 1, " " + list_.line(l).text().substr(0, 48));
  }
  // Clears what an earlier, longer list left below the last line, and row 23 in any case.
  for (; row <= 23; ++row) print_at(row, 1, std::string(49, ' '));
}

// --- the panel -----------------------------------------------------------------------------------

void StatementRanges::show_line_panel() {
  use_normal_colours();
  print_at(3, kPanelColumn, "\xda" + std::string(kPanelWidth, '\xc4') + "\xbf");
  for (int row = 4; row <= 11; ++row) {
    print_at(row, kPanelColumn, "\xb3" + std::string(kPanelWidth, ' ') + "\xb3");
  }
  print_at(kEntryRow, kPanelColumn, "\xc0" + std::string(kPanelWidth, '\xc4') + "\xd9");
  for (int row = 20; row <= 23; ++row) print_at(row, kPanelColumn, std::string(30, ' '));

  const StatementLine& line = list_.line(current_line_);
  const Section section = list_.section_of(current_line_);
  std::vector<std::string> text;
  std::vector<std::pair<int, std::string>> hints;
  auto set_types = [this](FieldType title, FieldType minimum, FieldType maximum, FieldType balance,
                          FieldType percent) {
    field(kTitleField).type = title;
    field(kMinimumField).type = minimum;
    field(kMaximumField).type = maximum;
    field(kBalanceField).type = balance;
    field(kPercentField).type = percent;
  };
  constexpr FieldType kShown = FieldType::DisplayOnly;
  switch (line.kind()) {
    case LineKind::Range:
      // The balance can be entered only for income and expense ranges; for assets and liabilities
      // it is fixed, as the panel text says.
      set_types(FieldType::Text, FieldType::Number, FieldType::Number,
                section == Section::IncomeAndExpense ? FieldType::Text : kShown, kShown);
      text = {"This line defines a range of", "accounts whose amounts are  ",
              "totaled together on reports."};
      if (section == Section::Assets) {
        text.insert(text.end(), {"", "This is a set of Balance    ", "Sheet accounts predefined to",
                                 "be ASSETS.  It will always  ", "be a Debit range.           "});
      } else if (section == Section::Liabilities) {
        text.insert(text.end(), {"", "This is a set of Balance    ", "Sheet accounts predefined to",
                                 "be LIABILITIES. It will     ", "always be a Credit range.   "});
      } else {
        text.insert(text.end(), {"", "This is a set of INCOME or  ", "EXPENSE accounts depending  ",
                                 "on how you set the balance. "});
      }
      hints = {{21, std::string("<") + kArrow + "F1> - Add a sub-range below "},
               {22, std::string("<") + kArrow + "F2> - Delete this range     "}};
      break;
    case LineKind::SubRange: {
      set_types(FieldType::Text, FieldType::Number, FieldType::Number, kShown, kShown);
      // The title is cut and its trailing blanks removed so that the word after it follows
      // closely.
      std::string parent = list_.line(parent_range_line_).title.str().substr(0, 18);
      while (!parent.empty() && parent.back() == ' ') parent.pop_back();
      text = {"This line is a sub-range of ", "the " + parent + " range.",
              "This line defines a group of", "accounts whose amounts are  ",
              "subtotaled within the range "};
      hints = {{22, std::string("<") + kArrow + "F1> - Add a sub-range below "},
               {23, std::string("<") + kArrow + "F2> - Delete this sub-range "}};
      break;
    }
    case LineKind::SubRangeTotal:
      set_types(FieldType::Text, kShown, kShown, kShown, kShown);
      text = {"This is a description for   ", "the subtotal of the subrange",
              "defined above.              "};
      break;
    case LineKind::RangeTotal:
      set_types(FieldType::Text, kShown, kShown, kShown, kShown);
      text = {"This is the total line for  ",
              list_.line(parent_range_line_).text().substr(0, kPanelWidth)};
      hints = {{21, std::string("<") + kArrow + "F1> - Add a range below     "},
               {22, std::string("<") + kArrow + "F2> - Add report total below"}};
      break;
    case LineKind::ReportTotal:
      // The percent base can be entered only on a report total in the income and expense section.
      set_types(FieldType::Text, kShown, kShown, kShown,
                section == Section::IncomeAndExpense ? FieldType::Text : kShown);
      text = {"This line displays the acc- ",
              std::string("umulated ") + (section == Section::Assets        ? "ASSET             "
                                          : section == Section::Liabilities ? "LIABILITY         "
                                                                            : "INCOME AND EXPENSE"),
              "totals to this point.       "};
      hints = {{22, std::string("<") + kArrow + "F1> - Add a range below     "},
               {23, std::string("<") + kArrow + "F2> - Delete this total     "}};
      break;
    case LineKind::None:
      // Clears the sides of the frame too, and returns without setting field types, which stay as
      // the line before left them.
      for (int row = 4; row <= 11; ++row) print_at(row, kPanelColumn, std::string(30, ' '));
      return;
  }
  // Rows 4 to 11 hold at most eight lines of text inside the frame.
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) {
    print_at(4 + static_cast<int>(i), kPanelColumn + 1, pad(text[i], kPanelWidth));
  }
  use_notice_colours();
  for (const auto& [row, hint] : hints) print_at(row, kPanelColumn, hint);
  use_normal_colours();
}

// Writes over the inside of the frame and leaves the frame itself. All eight rows are written,
// with blanks where the text is shorter, so nothing of the previous text remains.
void StatementRanges::show_field_panel() {
  const bool range_line = list_.line(current_line_).kind() == LineKind::Range;
  std::vector<std::string> text;
  switch (field_index) {
    case kMinimumField:
      text = range_line ? std::vector<std::string>{" A RANGE is a continous",
                                                   " group of account numbers.",
                                                   " This is the first account",
                                                   " prefix that belongs to",
                                                   " this range.  This number",
                                                   " needs to be 1 higher than",
                                                   " the previos ranges maximum",
                                                   " number."}
                        : std::vector<std::string>{
                              " A SUBRANGE is a continuos", " group of account numbers",
                              " found within a RANGE.",     " This number must be within",
                              " the parent range and",      " greater than the numbers",
                              " included in the previous",  " subrange."};
      break;
    case kMaximumField:
      text = {" The number you enter here", " will be the highest account",
              " prefix included in this"};
      if (range_line) {
        text.insert(text.end(), {" range.  When you are done,", " no maximum may overlap the",
                                 " next ranges minimum. And", " the maximum must of course",
                                 " be greater than the minimum"});
      } else {
        text.insert(text.end(), {" subrange.  This number has", " to be within the parent",
                                 " range and needs to be less", " than the numbers included",
                                 " in the next subrange."});
      }
      break;
    case kBalanceField:
      text = {" The normal balance of any",   " INCOME & EXPENSE range is",
              " up to you. C = CREDIT and",   " D = DEBIT.  A DEBIT amount",
              " in a CREDIT range will",      " print as a negative on",
              " reports that use ranges and", " vica versa"};
      break;
    case kPercentField:
      text = {" If you put a Y in this",      " field.  The percentage",
              " column of the income",        " statement will use the",
              " amount associated with this", " report total line for all",
              " calculations made BELOW",     " this point."};
      break;
    default:
      return;
  }
  use_normal_colours();
  for (int row = 4; row <= 11; ++row) {
    const auto i = static_cast<std::size_t>(row - 4);
    print_at(row, kPanelColumn + 1, pad(i < text.size() ? text[i] : "", kPanelWidth));
  }
}

// --- saving --------------------------------------------------------------------------------------

void StatementRanges::show_busy_notice(const std::string& text) {
  use_normal_colours();
  print_at(Screen::kMessageRow, 1, std::string(80, ' '));
  use_blinking_data_colours();
  // Centres the text on 80 columns: 15 characters start at column 32.
  print_at(Screen::kMessageRow, (80 - static_cast<int>(text.size())) / 2, text);
  use_normal_colours();
}

// Stores the open line, begins the transaction and verifies the list. On success the transaction
// stays open for write_record_set.
void StatementRanges::before_rewrite() {
  status = HookStatus::Proceed;
  show_busy_notice(" Verifying ... ");
  store_line_fields();
  const int remembered = current_line_;
  // The limits and the ranges are read again in the scope that writes them.
  begin_record_transaction();
  limits_ = current_limits();
  const VerifyResult verified = list_.verify(limits_);
  if (!verified.ok) {
    // Given up before the message is shown, so no transaction is held while the user corrects the
    // line.
    abandon_record_transaction();
    editing_complete_ = false;
    current_line_ = verified.failing_line;
    show_current_line();
    redraw_statement_list();
    beep();
    show_message(verified.message);
    // Keeps the next check_range_field from wiping the message at once.
    message_waiting_ = true;
    status = HookStatus::RefusedWithMessage;
    return;
  }
  current_line_ = remembered;
  status = HookStatus::Proceed;
}

// The changes count as saved only once stored: the program then leaves. A save that fails keeps
// them, still to be saved.
void StatementRanges::write_record_set() {
  show_busy_notice(" Updating ... ");
  update_range_records();
  status = HookStatus::Proceed;
}

// The ranges as the list holds them, and what they set in the control record, which the storing
// transaction holds as it is stored now: the framework writes it afterwards.
void StatementRanges::update_range_records() {
  for (int n = 1; n <= kRangeNumbers; ++n) {
    if (list_.use_count(n) != 0) continue;
    // A range given up keeps its number and record, with nothing that shows it.
    ranges_.record.range_number.set_right(std::to_string(n));
    // get_equal also brings in the stored record, so fields not cleared below keep their contents.
    if (ranges_.get_equal(0) == FileStatus::NotFound) continue;
    StatementRangeRecord& r = ranges_.record;
    r.minimum_prefix.set("");
    r.maximum_prefix.set("");
    r.statement_position.set(" ");
    r.normal_balance.set(" ");
    r.percent_base.set(" ");
    r.range_title.set("");
    r.range_total_title.set("");
    r.report_total_title.set("");
    write_range(ranges_, FileOperation::Update);
  }
  int place = 0;
  std::string balance_sheet_top;
  // place counts the ranges in list order, while n is the record's own number; a range can
  // therefore stand third on the statement and be number 5.
  for (const int range_line : list_.range_lines()) {
    ++place;
    const StatementLine& line = list_.line(range_line);
    const int n = line.number();
    if (n == 2) balance_sheet_top = line.maximum.str();
    ranges_.record.range_number.set_right(std::to_string(n));
    const bool found = ranges_.get_equal(0) != FileStatus::NotFound;
    // Removes whatever the buffer still held from the range before, so a new record starts blank.
    if (!found) ranges_.record = blank_record<StatementRangeRecord>();
    list_.fill_record(range_line, place, ranges_.record);
    write_range(ranges_, found ? FileOperation::Update : FileOperation::Insert);
  }
  ControlRecord& c = control_.record;
  // The top is the last account within the maximum of range 2: 2999 gives 2999.99. If range 2 is
  // not in the list, the stored top stays.
  if (!balance_sheet_top.empty()) c.asset_liability_top.set(balance_sheet_top + ".99");
  const std::optional<int> level = prefix_value(c.setup_level.str());
  // Moves set-up on by one step, 1 to 2 or 11 to 12, padded on the left to two characters. Another
  // level, or one that is not a number, is left alone.
  if (level && (*level == 1 || *level == 11)) {
    // Set-up: the ranges step is done.
    std::string text = std::to_string(*level + 1);
    if (text.size() < 2) text.insert(0, 1, ' ');
    c.setup_level.set(text);
    common.chain_parameters.set_setup_level(text);
  }
}

// Returns true when the form may be left: nothing to save, N, or Y with a save that succeeded. Esc
// or a failed save returns false and keeps the changes.
bool StatementRanges::save_question() {
  if (!lines_changed_ || !files_open_) return true;
  use_normal_colours();
  print_at(kMessageRow, kPanelColumn, "Save changes?   (Y/N)         ");
  use_blinking_data_colours();
  print_at(kMessageRow, 64, "\xdb");
  use_normal_colours();
  flush_keyboard();
  KeyEvent key;
  while (key.upper() != 'Y' && key.upper() != 'N' && key != key::kEsc) key = wait_key();
  print_at(kMessageRow, kPanelColumn, std::string(22, ' '));
  if (key.upper() == 'N') {
    lines_changed_ = false;
    return true;
  }
  if (key.upper() == 'Y') {
    // Stored as F9 stores it: only over the ranges as they were loaded.
    store_changed_record();
    if (status == HookStatus::Proceed) return true;
  }
  // The changes stay in the list, still to be saved.
  show_current_line();
  redraw_statement_list();
  status = HookStatus::Refused;
  return false;
}

// With the flag cleared, a later save_question returns at once without asking.
void StatementRanges::choose_next_program() {
  // The files are closed by now: what was not saved is given up.
  lines_changed_ = false;
  status = HookStatus::Proceed;
}

}  // namespace tresk
