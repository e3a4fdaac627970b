/*
 * Shows account activity as a grid of accounts against periods and saves the amounts typed into
 * it. set_up runs the form's field loop; before_field offers a cell, and after_field_added takes
 * its amount and makes the move asked for. An edited row that leaves the grid goes to the work
 * file, and the records it was loaded from go to loaded_of_edited_; load_account brings both back.
 * save_history merges the work file onto the activity records in one transaction. window_ must be
 * set before the history is collected or painted. rows_[0] is no account but the totals of the
 * Normal accounts.
 */
#include "programs/acthstry/account_history.h"

#include <algorithm>

#include "core/dictionary.h"
#include "core/record_writes.h"
#include "programs/shared/answer_one_key.h"

namespace tresk {
namespace {

constexpr int kStatusRow = 17;
constexpr int kStatusColumn = 36;
constexpr int kStatusWidth = 30;
constexpr int kHistoryBalancesRow = 18;
constexpr int kTotalsRow = 21;
constexpr int kHeadingRow = 4;
constexpr int kDescriptionColumn = 3;
constexpr int kDescriptionWidth = 30;
// The cells of the left, middle and right columns; their headings stand a column further in.
constexpr int kCellColumns[3] = {35, 50, 65};

// The key codes the field editor reports as the last key.

constexpr const char* kNoAccount = "\0\0\0\0\0\0\0";
constexpr const char* kWindowMoved =
    "Periods were opened or closed meanwhile; nothing was saved.  Press any key.";
constexpr const char* kChangedElsewhere = " meanwhile; nothing was saved.  Press any key.";

std::string blanks(std::size_t length) {
  return std::string(length, ' ');
}

// Pads or cuts the text to exactly the width, so a short text also wipes what a longer one left on
// the screen: "Paging..." in 30 places is 9 characters and 21 blanks.
std::string fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// An empty text counts as blank too, since all_of is true for an empty range.
bool is_blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

}  // namespace

// account_lookup_ is built over accounts_, so accounts_ must stand before it in the class: members
// are initialised in the order of their declaration, not of this list.
AccountHistory::AccountHistory(ProgramContext& context)
    : FormProgram(context),
      activity_(activity_file(layer)),
      work_(history_work_file(layer)),
      accounts_(account_file(layer)),
      control_(ledger_control_file(layer)),
      ranges_(statement_range_file(layer)),
      dictionary_(file_dictionary(layer)),
      account_lookup_(account_lookup(accounts_)) {}

// --- the hooks ---------------------------------------------------------------------------------

void AccountHistory::set_up() {
  // The first call only names the programs and sets rerun_set_up. The grid is started by a later
  // call, which second_set_up_ lets through to the code below.
  if (!second_set_up_) {
    second_set_up_ = true;
    common.current_program = "ACTHSTRY";
    common.next_program = common.return_program;
    event_word = FormEvent::Idle;
    rerun_set_up = true;
    status = HookStatus::Proceed;
    return;
  }
  // The data files are open and the history collected: the grid runs until the user leaves.
  if (first_account_[0] == '\0') {
    clear_message_lines();
    print_at(Screen::kMessageRow, 1, "There is no account activity to show.  Press any key.");
    beep();
    wait_key();
    close_and_chain();
  }
  set_value(kGoToField, blanks(7));
  // The literal is broken after the arrows because a hex escape takes in each hex digit that
  // follows it: "\x18F1" would be read as the single code 0x18F1 instead of an arrow and "F1".
  entry_key_line =
      " F10=Duplicate          ?=Help       Tab/\x18"
      "Tab  \x18"
      "F1/\x18"
      "F2    PgUp/PgDn  \x18"
      "F3/\x18"
      "F4   ";
  paint_screen_page();
  use_notice_colours();
  print_at(23, 1,
           " F9 =Record completed   Esc=Exit    -Scroll Left/Right-    -Scroll Up/Down-    ");
  use_normal_colours();
  passed_cell_ = 0;
  for (int row = 1; row <= kGridRows; ++row) {
    // A row without an account is display-only, so no amount can be typed where there is no record
    // to take it. paint_grid sets the types again whenever the rows may have changed.
    field(cell_field(row)).type =
        rows_[static_cast<std::size_t>(row)].empty() ? FieldType::DisplayOnly : FieldType::Number;
    field(cell_field(row)).decimals = kCellDecimals;
  }
  // The loop needs Accepted to start and runs until add_records leaves another exit. ask_to_save
  // keeps the grid running by putting Accepted back.
  exit_status = EditorExit::Accepted;
  while (exit_status == EditorExit::Accepted) add_records();
  close_and_chain();
}

void AccountHistory::open_files() {
  int sum = activity_.open();
  sum += accounts_.open();
  sum += control_.open();
  sum += ranges_.open();
  dictionary_.open();
  // The results are added up so that one test covers the four data files; the work file is created
  // only when all of them opened. Its key block is built from the dictionary, which is therefore
  // opened first.
  if (sum == 0) {
    build_index_key_block(dictionary_, "GLTMPACT", common);
    sum += work_.call(FileOperation::Create);
  }
  if (sum != 0) {
    status = HookStatus::RefusedWithMessage;
    return;
  }
  files_ready_ = true;
  std::optional<HistoryWindow> window;
  if (control_.get_first() == FileStatus::Success) {
    // The window needs a boundary account. Range " 2" gives it as its maximum_prefix; without that
    // range the control record's profit_loss_account stands in. refresh_window later takes the
    // boundary from window_ and does not read the range again.
    ranges_.record.range_number.set(" 2");
    const std::string boundary = ranges_.get_equal() == FileStatus::Success
                                     ? ranges_.record.maximum_prefix.str()
                                     : control_.record.profit_loss_account.str();
    window = HistoryWindow::of(control_.record, boundary);
  }
  if (!window) {
    clear_message_lines();
    print_at(Screen::kMessageRow, 1,
             "The ledger has no open periods yet: finish its set-up first.  Press any key.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  // Set before collect_history, which dereferences window_ for the closed-period totals.
  window_ = window;
  collect_history();
  status = HookStatus::Proceed;
}

void AccountHistory::close_files() {
  // The question comes before the files close, so that a Y can still save; after a run-time
  // error the edits are dropped without one.
  if (files_ready_ && !leaving_after_error()) ask_to_save();
  activity_.close();
  work_.close();
  accounts_.close();
  control_.close();
  ranges_.close();
  dictionary_.close();
  // Cleared so that a second call closes without asking to save again.
  files_ready_ = false;
  status = HookStatus::Proceed;
}

int AccountHistory::perform_file_operation(FileOperation operation) {
  return perform_on(activity_, operation);
}

void AccountHistory::before_help() {
  if (field_index == kGoToField) {
    help_lookup = &account_lookup_;
  } else if (is_cell_field(field_index)) {
    // Every cell of the grid shares one help.
    help_field = kFirstCellField;
  }
}

void AccountHistory::on_event() {
  switch (event_word) {
    case FormEvent::BeforeField:
      // before_field puts the row's stored amount into the field, so it is left out while
      // completing(): it would replace what was typed there.
      if (is_cell_field(field_index) && !completing()) before_field();
      return;
    case FormEvent::FieldEscape:
      ask_to_save();
      return;
    case FormEvent::PageKey:
      if (is_cell_field(field_index) && status == HookStatus::Proceed &&
          !rows_[static_cast<std::size_t>(row_of(field_index))].empty()) {
        page(key_code);
      } else if (key_code > 0) {
        // No page is turned outside a filled grid row. Only a positive code is negated, so one
        // that is already negative is not turned back into a key.
        key_code = -key_code;
      }
      return;
    default:
      break;
  }
  if (!before_new_record_call()) return;
  field_index = kGoToField;
}

void AccountHistory::after_field_added() {
  if (field_index == kGoToField) {
    // The Go-to field is passed through while it is display-only.
    if (field(kGoToField).type != FieldType::DisplayOnly) go_to_typed_account();
    return;
  }
  if (!is_cell_field(field_index)) return;
  const int row = row_of(field_index);
  if (rows_[static_cast<std::size_t>(row)].empty()) return;
  // While completing(), only the cell that reports Complete is taken; cells passed with another
  // key code keep their amounts.
  if (completing() && key_code != EditorKey::Complete) return;
  // An amount typed before F9 counts in the save.
  apply_cell_edit(row);
  if (key_code == EditorKey::Complete) {
    completed_field_ = field_index;
    return;
  }
  const GridMove move = move_asked(row);
  if (move == GridMove::None) return;
  if (move == GridMove::GoToField) {
    // The field is opened for typing, and key_code is left standing, unlike after the other moves,
    // so that the form can still carry out the jump to it.
    field(kGoToField).type = FieldType::Number;
    return;
  }
  const int stay_at = field_index;
  if (!make_move(move, row)) refuse_move();
  // Each grid key makes only its own move: the cursor stays in its cell unless a go-to placed it.
  if (field_index == stay_at) field_index = stay_at - 1;
  key_code = EditorKey::None;
  end_page_and_row_modes();
}

void AccountHistory::before_add() {
  // The save never inserts: the grid stays, and the cursor goes back where F9 was pressed.
  status = HookStatus::Refused;
  save_history();
  // completed_field_ was noted by after_field_added when the cell reported Complete. It is cleared
  // afterwards, so one F9 does not decide where a later one returns to.
  if (completed_field_ != 0) start_field = completed_field_;
  completed_field_ = 0;
}

// --- the activity and the work file --------------------------------------------------------------

void AccountHistory::recreate_work_file() {
  work_.close();
  build_index_key_block(dictionary_, "GLTMPACT", common);
  if (work_.call(FileOperation::Create) != FileStatus::Success) {
    raise_file_failure(work_.name(), FileOperation::Create, work_.status(),
                       "The history work file of this station could not be created.");
  }
}

void AccountHistory::show_intro_text() {
  use_normal_colours();
  for (int row = 3; row <= Screen::kMessageRow; ++row) print_at(row, 1, blanks(80));
  static const char* const kLines[] = {
      "    This screen is designed to help you maintain your account history as",
      " painlessly as possible.  The screen is a matrix of accounts and periods.",
      " You may scroll up and down accounts and across periods with the SCROLL",
      " keys defined at the bottom of the screen.  The screen is designed to ",
      " keep you in one accounting period at a time so you may enter amounts",
      " straight from the balance sheet and income statement for that period.",
      "",
      "    The balance (Debits - Credits) of activity for the months you see on",
      " the screen is shown as well as History and Year to date totals for the",
      " account corresponding to the current cursor position.",
      "",
      "    This screen is used to maintain account history to make comparison",
      " reports and budgets as useful to you as possible.  The amounts on this",
      " screen DO NOT change any of your current activity and never show up on",
      " a balance sheet or income statement."};
  int row = 4;
  for (const char* line : kLines) print_at(row++, 1, line);
  use_blinking_data_colours();
  print_at(Screen::kMessageRow, 23, " COLLECTING GENERAL LEDGER HISTORY ");
  use_normal_colours();
  // The text is meant to be read while collect_history works, and no key is waited for in between,
  // so it has to be put on the screen here.
  console.present_now();
}

// One pass over the activity, account by account, fills the first page of the grid, finds the
// first and last account and the start of the last page, and adds up the totals in rows_[0]. An
// account may have several records; they are summed into one row.
void AccountHistory::collect_history() {
  show_intro_text();
  std::deque<std::string> last_page;
  std::string previous = std::string(kNoAccount, 7);
  std::string looked_up = previous;
  bool in_chart = false;
  int count = 0;
  int result = activity_.get_first();
  while (result == FileStatus::Success) {
    const ActivityRecord record = activity_.record;
    const std::string account = record.account.str();
    // The chart is read once for a run of records of the same account. looked_up is kept apart
    // from previous because previous stays behind when a record is deleted and passed over.
    if (account != looked_up) {
      accounts_.record.account.set(account);
      in_chart = accounts_.get_equal() == FileStatus::Success;
      looked_up = account;
    }
    // Looking must not destroy money: only an empty record of an account the chart lacks goes.
    if (!in_chart && holds_no_amount(record) && delete_if_orphan_and_empty(record)) {
      // The deleted record's key is put back and the next record at or after it is fetched, since
      // there is no current record left to step on from. The same works when the record was
      // already gone.
      activity_.record = record;
      result = activity_.get_greater_or_equal();
      continue;
    }
    if (first_account_[0] == '\0') first_account_ = account;
    last_account_ = account;
    if (account != previous) {
      // A sliding list of the latest kGridRows accounts; its front ends as the start of the last
      // page. With kGridRows + 3 accounts the first three drop out and the page starts at the
      // fourth. With fewer accounts than rows it starts at the first.
      last_page.push_back(account);
      if (last_page.size() > static_cast<std::size_t>(kGridRows)) last_page.pop_front();
      if (count < kGridRows) {
        ++count;
        GridRow& row = rows_[static_cast<std::size_t>(count)];
        row.account = account;
        look_up_account(row);
      }
    }
    // Once the grid is full, count stays at the last row. The account test then keeps the records
    // of later accounts out of that row.
    GridRow& shown = rows_[static_cast<std::size_t>(count)];
    if (shown.account == account) {
      add_activity(shown.amounts, record);
      shown.loaded.push_back(record);
    }
    // Unlike the rows, the totals take in accounts beyond the first page too. Accounts that are
    // not Normal, or not in the chart, are left out.
    if (in_chart && accounts_.record.account == account &&
        accounts_.record.type == AccountType::Normal) {
      add_activity(rows_[0].amounts, record);
    }
    previous = account;
    result = activity_.get_next();
  }
  // The closed totals are derived from the summed amounts, so they wait until the last record of
  // each account has been added.
  for (int r = 1; r <= count; ++r) {
    GridRow& row = rows_[static_cast<std::size_t>(r)];
    row.amounts[CLOSED_TOTAL_COLUMN] =
        closed_period_total(row.amounts, is_balance_sheet(row), *window_);
  }
  rows_[0].amounts[CLOSED_TOTAL_COLUMN] = closed_period_total(rows_[0].amounts, true, *window_);
  if (!last_page.empty()) last_page_start_ = last_page.front();
  choose_display_mode();
}

// True means the record is gone, deleted here or already missing, and the caller passes over it.
// The chart and the record are read again inside the transaction because the caller saw them
// outside it, and the account may have been added or the record filled since.
bool AccountHistory::delete_if_orphan_and_empty(const ActivityRecord& seen) {
  Transaction transaction(layer);
  accounts_.record.account = seen.account;
  if (accounts_.get_equal() == FileStatus::Success) return false;
  activity_.record = seen;
  if (activity_.get_equal() != FileStatus::Success) return true;
  if (!holds_no_amount(activity_.record)) return false;
  // Read inside the transaction, the record is deleted as it was found empty, or not at all.
  const WriteOutcome outcome = write_if_unchanged(activity_, FileOperation::Delete);
  if (outcome == WriteOutcome::Changed) return false;
  transaction.commit();
  return true;
}

void AccountHistory::choose_display_mode() {
  use_normal_colours();
  print_at(Screen::kMessageRow, 1, blanks(80));
  print_at(Screen::kMessageRow, 11, "Display account numbers or descriptions ?    (N/D)");
  show_numbers_ = answer_one_key(console, common, Screen::kMessageRow, 54, "DdNn", "D") == "N";
  use_normal_colours();
  print_at(Screen::kMessageRow, 1, blanks(80));
}

// An account the chart lacks gets no type, so the tests for Normal and Memo fail for it and it
// stays out of the totals. The call replaces the content of accounts_.record.
void AccountHistory::look_up_account(GridRow& row) {
  accounts_.record.account.set(row.account);
  const bool found = accounts_.get_equal() == FileStatus::Success;
  row.type = found ? std::optional(accounts_.record.type.code()) : std::nullopt;
  row.description = accounts_.record.description.trimmed();
}

// The work file keeps one record for an account, under sub key "0". On success it is left in
// work_.record for the caller to read.
bool AccountHistory::read_work_record(const std::string& account) {
  work_.record.account.set(account);
  work_.record.sub_key.set("0");
  return work_.get_equal() == FileStatus::Success;
}

AccountRecords AccountHistory::read_account_records(const std::string& account) {
  AccountRecords records;
  activity_.record.account.set(account);
  // A blank sorts before the digits, so the search lands on the account's first record. The list
  // comes out in key order, and merge_work_record relies on front() being that first record.
  activity_.record.sub_key.set(" ");
  for (int result = activity_.get_greater_or_equal();
       result == FileStatus::Success && activity_.record.account == account;
       result = activity_.get_next()) {
    records.push_back(activity_.record);
  }
  return records;
}

// Replaces the whole row, its changed flag included, so a changed row must go through store_row
// first or its edits are lost. On false the row is left empty.
bool AccountHistory::load_account(GridRow& row, const std::string& account) {
  row = GridRow{};
  const auto edited = loaded_of_edited_.find(account);
  if (edited != loaded_of_edited_.end() && read_work_record(account)) {
    // An account edited earlier in this run keeps its edits, over what was loaded then.
    add_activity(row.amounts, work_.record);
    // The records loaded before the first edit remain the base of comparison. Reading them afresh
    // would hide another station's change from merge_work_record.
    row.loaded = edited->second;
  } else {
    row.loaded = read_account_records(account);
    if (row.loaded.empty()) return false;
    // The grid shows the sum of the account's records: the year-end transfer is added in.
    row.amounts = sum_of(row.loaded);
  }
  row.account = account;
  look_up_account(row);
  row.amounts[CLOSED_TOTAL_COLUMN] =
      closed_period_total(row.amounts, is_balance_sheet(row), *window_);
  return true;
}

// Finds the nearest account with activity after or before the given one; empty at the end of the
// file in that direction. It moves the position and content of activity_.
std::optional<std::string> AccountHistory::neighbour_account(const std::string& account,
                                                             int direction) {
  activity_.record.account.set(account);
  int result = 0;
  if (direction > 0) {
    activity_.record.sub_key.set("1");
    result = activity_.get_greater_or_equal();
    // The account's own further records are stepped over. With keys 100/" ", 100/"1" and 200/" ",
    // the search from 100 finds 100/"1", and the next read gives 200.
    while (result == FileStatus::Success && activity_.record.account == account) {
      result = activity_.get_next();
    }
    if (result != FileStatus::Success) return std::nullopt;
  } else {
    activity_.record.sub_key.set(" ");
    result = activity_.get_greater_or_equal();
    // The search lands on the account's first record, or on a later account if it has none, and
    // the record before that belongs to the neighbour. When nothing lies at or after the key, the
    // last record of the file is the neighbour.
    result = result == FileStatus::Success ? activity_.get_previous() : activity_.get_last();
    if (result != FileStatus::Success || activity_.record.account >= account) return std::nullopt;
  }
  return activity_.record.account.str();
}

void AccountHistory::store_row(const GridRow& row) {
  // A row that came back from the work file still carries the records of its first loading, so
  // storing it again does not move the base that a save compares with.
  loaded_of_edited_[row.account] = row.loaded;
  const TempActivityRecord image = work_record_of(row.account, row.amounts);
  work_.record = image;
  const bool stored_before = work_.get_equal() == FileStatus::Success;
  // get_equal has filled the buffer with the older stored row when there was one; without this
  // line the update would write that row back.
  work_.record = image;
  const int result = stored_before ? work_.update() : work_.insert();
  if (result != FileStatus::Success) {
    raise_file_failure(work_.name(), stored_before ? FileOperation::Update : FileOperation::Insert,
                       result, "An edited row could not be kept in the history work file.");
  }
}

// An empty bottom row means the accounts end on this page. Otherwise there is more to show while
// the edge account has not reached the last or first account that collect_history met.
bool AccountHistory::can_scroll(int direction) const {
  const GridRow& edge = direction > 0 ? rows_[kGridRows] : rows_[1];
  if (edge.empty()) return false;
  return direction > 0 ? edge.account < last_account_ : edge.account > first_account_;
}

// The neighbour is looked up before a row is touched, so a false return leaves the grid as it was.
// The row about to leave is stored if it was changed, then turned round to the other end and
// loaded with the new account.
bool AccountHistory::scroll_one_account(int direction) {
  if (!can_scroll(direction)) return false;
  const GridRow& edge = direction > 0 ? rows_[kGridRows] : rows_[1];
  const std::optional<std::string> next = neighbour_account(edge.account, direction);
  if (!next) return false;
  GridRow& leaving = direction > 0 ? rows_[1] : rows_[kGridRows];
  if (leaving.changed) store_row(leaving);
  if (direction > 0) {
    // The turn starts at row 1, so the totals in row 0 stay put. Rows 1 2 3 become 2 3 1 going
    // down and 3 1 2 going up, and the freed row is the one overwritten.
    std::rotate(rows_.begin() + 1, rows_.begin() + 2, rows_.end());
  } else {
    std::rotate(rows_.begin() + 1, rows_.end() - 1, rows_.end());
  }
  GridRow& freed = direction > 0 ? rows_[kGridRows] : rows_[1];
  load_account(freed, *next);
  return true;
}

int AccountHistory::last_filled_row() const {
  int last = 0;
  for (int row = 1; row <= kGridRows; ++row) {
    if (!rows_[static_cast<std::size_t>(row)].empty()) last = row;
  }
  return last;
}

// Each row takes the account after the one above it, so once a row is empty the rows below are
// empty as well. The account must not refer into rows_[1], which is cleared before the account is
// used.
void AccountHistory::show_page_from(const std::string& account) {
  rows_[1] = GridRow{};
  load_account(rows_[1], account);
  for (int row = 2; row <= kGridRows; ++row) {
    GridRow& here = rows_[static_cast<std::size_t>(row)];
    const GridRow& above = rows_[static_cast<std::size_t>(row - 1)];
    std::optional<std::string> next;
    if (!above.empty()) next = neighbour_account(above.account, 1);
    here = GridRow{};
    if (next) load_account(here, *next);
  }
}

// --- the screen --------------------------------------------------------------------------------

void AccountHistory::show_status(int number) {
  static const char* const kTexts[] = {"", "Paging...", " Updating... ", "Searching...",
                                       "*Account not found*"};
  use_normal_colours();
  // A number outside 1 to 4, such as the 0 used when work is done, gives an empty text, which
  // wipes the status.
  const char* text = number >= 1 && number <= 4 ? kTexts[number] : "";
  print_at(kStatusRow, kStatusColumn, fitted(text, kStatusWidth));
  console.present_now();
}

void AccountHistory::refuse_move() {
  tone(1000, 0.7);
}

void AccountHistory::show_headings() {
  use_normal_colours();
  print_at(3, 31, blanks(48));
  bool fiscal_mark = false;
  for (int position = 0; position < 3; ++position) {
    // scroll_ is the middle column, with one neighbour on either side: at scroll_ 5 the positions
    // show columns 4, 5 and 6.
    const int column = scroll_ + position - 1;
    print_at(kHeadingRow, kCellColumns[position] + 1, window_->heading(column));
    fiscal_mark = fiscal_mark || window_->starts_fiscal_year(column);
  }
  if (fiscal_mark) print_at(3, 31, "* - Indicates the first month of a fiscal year.");
}

// Shows one left or right cell of a grid row, or of the "History balances" row (row 0).
void AccountHistory::show_cell(int cell_row, int column, int position) {
  const GridRow& row = rows_[static_cast<std::size_t>(cell_row)];
  const int screen_row = cell_row == 0 ? kHistoryBalancesRow : cell_row + 4;
  CellText cell{blanks(kCellWidth), "  "};
  // Next to the first or last period a neighbour may lie outside the history; it stays blank. The
  // test comes before the amounts are indexed.
  if ((cell_row == 0 || !row.empty()) && window_->is_history_column(column)) {
    cell = cell_text(row.amounts[static_cast<std::size_t>(column)]);
  }
  if (cell_row == 0 && position != 1) {
    use_normal_colours();
  } else {
    use_data_colours();
  }
  print_at(screen_row, kCellColumns[position], cell.text);
  print_at(screen_row, kCellColumns[position] + static_cast<int>(kCellWidth), cell.mark);
  use_normal_colours();
}

// The middle cell is a form field, so its text goes through set_value and the editor can change
// it. The mark stands beside the field and is printed separately.
void AccountHistory::show_middle_cell(int row) {
  const GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
  CellText cell{blanks(kCellWidth), "  "};
  if (!grid_row.empty()) cell = cell_text(grid_row.amounts[static_cast<std::size_t>(scroll_)]);
  set_value(cell_field(row), cell.text);
  show_field(cell_field(row));
  use_data_colours();
  print_at(row + 4, kCellColumns[1] + static_cast<int>(kCellWidth), cell.mark);
  use_normal_colours();
}

void AccountHistory::show_history_balances() {
  for (int position = 0; position < 3; ++position) show_cell(0, scroll_ + position - 1, position);
}

void AccountHistory::show_description(int row, bool highlighted) {
  const GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
  std::string text;
  if (!grid_row.empty()) text = show_numbers_ ? grid_row.account : grid_row.description;
  if (highlighted) {
    use_data_colours();
  } else {
    use_normal_colours();
  }
  print_at(row + 4, kDescriptionColumn, fitted(text, kDescriptionWidth));
  use_normal_colours();
}

void AccountHistory::show_current_totals(const GridRow& row) {
  const Money closed = row.amounts[CLOSED_TOTAL_COLUMN];
  const Money forward = row.amounts[BALANCE_FORWARD_COLUMN];
  // The third total is what remains of the balance forward after the closed periods: 500.00
  // forward and 420.00 closed leave 80.00.
  const Money totals[3] = {closed, forward, forward - closed};
  console.set_colours(start.screen_colours[0], start.screen_colours[1]);
  for (int position = 0; position < 3; ++position) {
    const CellText cell = cell_text(totals[position]);
    print_at(kTotalsRow, kCellColumns[position], cell.text + cell.mark);
  }
  use_normal_colours();
}

// Without `always` nothing is drawn while the cursor stays on the same account. A caller that has
// changed amounts must pass true, or the old totals stay on the screen.
void AccountHistory::show_row_information(int row, bool always) {
  const GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
  if (grid_row.empty() || (!always && grid_row.account == shown_account_)) return;
  shown_account_ = grid_row.account;
  set_value(kGoToField, grid_row.account);
  show_field(kGoToField);
  use_normal_colours();
  print_at(kTotalsRow, 1, blanks(35));
  print_at(kTotalsRow, 1, fitted(grid_row.description, 30));
  if (grid_row.type == AccountType::Memo) print_at(kTotalsRow, 31, "MEMO");
  show_current_totals(grid_row);
}

void AccountHistory::paint_grid() {
  show_headings();
  // The loop below makes the cells of filled rows Number again, so no cell is left as Text and
  // there is none to remember.
  passed_cell_ = 0;
  for (int row = 1; row <= kGridRows; ++row) {
    field(cell_field(row)).type =
        rows_[static_cast<std::size_t>(row)].empty() ? FieldType::DisplayOnly : FieldType::Number;
    field(cell_field(row)).decimals = kCellDecimals;
    show_description(row, row == highlighted_row_);
    show_cell(row, scroll_ - 1, 0);
    show_middle_cell(row);
    show_cell(row, scroll_ + 1, 2);
  }
  show_history_balances();
  if (highlighted_row_ >= 1) show_row_information(highlighted_row_, true);
}

void AccountHistory::first_paint() {
  painted_ = true;
  scroll_ = 1;
  highlighted_row_ = 1;
  paint_grid();
}

// Readies a cell for editing: paints the grid the first time, moves the highlight and the account
// information to this row, and puts the amount into the field in a form that can be typed over.
void AccountHistory::before_field() {
  if (!painted_) first_paint();
  const int row = row_of(field_index);
  const GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
  if (grid_row.empty()) return;
  if (highlighted_row_ != row) {
    if (highlighted_row_ >= 1) show_description(highlighted_row_, false);
    highlighted_row_ = row;
    show_description(row, true);
  }
  show_row_information(row, false);
  // An earlier cell offered as Text goes back to Number before this one is filled, so at most one
  // cell is Text.
  if (passed_cell_ != 0) {
    field(passed_cell_).type = FieldType::Number;
    field(passed_cell_).decimals = kCellDecimals;
    passed_cell_ = 0;
  }
  // A credit is edited with its minus sign.
  const Money amount = grid_row.amounts[static_cast<std::size_t>(scroll_)];
  if (const std::optional<std::string> text = input_text(amount)) {
    set_value(field_index, *text);
    use_data_colours();
    print_at(row + 4, kCellColumns[1] + static_cast<int>(kCellWidth), "  ");
    use_normal_colours();
    return;
  }
  // Too large to be edited with its sign: it is offered as shown, with its mark.
  passed_cell_ = field_index;
  field(field_index).type = FieldType::Text;
  field(field_index).decimals = 0;
  set_value(field_index, cell_text(amount).text);
}

// The amount a cell was left with: the amount it had when passed as it was offered.
std::optional<Money> AccountHistory::entered_amount(Money old_amount) const {
  // The offered text lacks the mark printed beside it, so reading it back could lose the sign.
  // Left untouched, it stands for the exact old amount; typed over, it is read like another entry.
  if (field_index == passed_cell_ && value(field_index) == cell_text(old_amount).text) {
    return old_amount;
  }
  return Money::from_text(value(field_index));
}

void AccountHistory::apply_cell_edit(int row) {
  GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
  const auto column = static_cast<std::size_t>(scroll_);
  const Money old_amount = grid_row.amounts[column];
  // A text that is no amount keeps the old amount, so a mistyped cell changes nothing.
  Money new_amount = entered_amount(old_amount).value_or(old_amount);
  if (exit_status == EditorExit::Duplicate) {
    // F10 copies the column that was in the middle before the last horizontal key; beside the
    // history there is nothing to copy, and the cell keeps its amount.
    const int from = last_move_right_ ? scroll_ - 1 : scroll_ + 1;
    const int source = window_->is_history_column(from) ? from : scroll_;
    new_amount = grid_row.amounts[static_cast<std::size_t>(source)];
  }
  grid_row.amounts[column] = new_amount;
  if (new_amount != old_amount) {
    unsaved_changes_ = true;
    grid_row.changed = true;
  }
  show_middle_cell(row);
  show_description(row, true);
  grid_row.amounts[CLOSED_TOTAL_COLUMN] =
      closed_period_total(grid_row.amounts, is_balance_sheet(grid_row), *window_);
  show_row_information(row, true);
  // Memo and group accounts never count in the "History balances" row.
  if (grid_row.type == AccountType::Normal) {
    // The totals take only the difference: a cell going from 100.00 to 130.00 adds 30.00. The
    // other accounts need not be read again.
    rows_[0].amounts[column] += new_amount - old_amount;
    show_cell(0, scroll_, 1);
  }
}

AccountHistory::GridMove AccountHistory::move_asked(int row) const {
  if (exit_status == EditorExit::Duplicate) {
    return last_move_right_ ? GridMove::Right : GridMove::Left;
  }
  if (last_key == key::kTab) return GridMove::Right;
  if (last_key == key::kShiftTab) return GridMove::Left;
  // Shift-F1 to Shift-F4.
  constexpr GridMove kShiftedMoves[] = {GridMove::HistoryBalance, GridMove::LastHistory,
                                        GridMove::FirstPage, GridMove::LastPage};
  for (int n = 1; n <= 4; ++n) {
    if (last_key.is_function(n, true)) return kShiftedMoves[n - 1];
  }
  if (key_code == EditorKey::FirstField) return GridMove::GoToField;
  // Only the top row going up and the last filled row going down move the accounts. In the rows
  // between, None leaves the step to the form.
  if (key_code == EditorKey::PreviousField && row == 1) return GridMove::AccountUp;
  if ((key_code == EditorKey::None || key_code == EditorKey::RestOfRow) &&
      row == last_filled_row()) {
    return GridMove::AccountDown;
  }
  return GridMove::None;
}

bool AccountHistory::make_move(GridMove move, int row) {
  switch (move) {
    case GridMove::Right:
      // The direction is noted even when the move is refused at the edge; F10 takes its source
      // column and its next move from it.
      last_move_right_ = true;
      if (scroll_ >= window_->history_columns) return false;
      ++scroll_;
      break;
    case GridMove::Left:
      last_move_right_ = false;
      if (scroll_ <= 1) return false;
      --scroll_;
      break;
    case GridMove::HistoryBalance:
      if (scroll_ == 1) return false;
      scroll_ = 1;
      break;
    case GridMove::LastHistory:
      if (scroll_ == window_->history_columns) return false;
      scroll_ = window_->history_columns;
      break;
    case GridMove::FirstPage:
      // go_to paints the page and places the cursor itself, so it returns here instead of running
      // into the painting below.
      go_to(first_account_);
      return true;
    case GridMove::LastPage:
      go_to(last_page_start_);
      return true;
    case GridMove::AccountUp:
    case GridMove::AccountDown:
      if (!scroll_one_account(move == GridMove::AccountUp ? -1 : 1)) return false;
      break;
    case GridMove::None:
    case GridMove::GoToField:
      return true;
  }
  highlighted_row_ = row;
  paint_grid();
  return true;
}

void AccountHistory::page(int key) {
  const int direction = key == EditorKey::NextPage ? 1 : -1;
  if (!can_scroll(direction)) {
    refuse_move();
    return;
  }
  show_status(1);
  // Moving one account at a time stores each changed row as it leaves. Near the end the page moves
  // only as far as there are accounts: with five more below, it moves five. The grid is painted
  // once, after the last step.
  for (int step = 0; step < kGridRows; ++step) {
    if (!scroll_one_account(direction)) break;
  }
  paint_grid();
  show_status(0);
}

void AccountHistory::go_to_typed_account() {
  if (key_code != EditorKey::None && key_code != EditorKey::RestOfRow) {
    status = HookStatus::Refused;
    return;
  }
  const std::string account = value(kGoToField);
  if (is_blank(account)) {
    // Nothing typed: back to the grid where the cursor was.
    field(kGoToField).type = FieldType::DisplayOnly;
    set_value(kGoToField, shown_account_);
    show_status(0);
    field_index = cell_field(std::max(highlighted_row_, 1)) - 1;
    return;
  }
  show_status(3);
  activity_.record.account.set(account);
  activity_.record.sub_key.set(" ");
  // The search finds the next account when the typed one has no activity, so success alone is not
  // enough and the account is compared.
  if (activity_.get_greater_or_equal() != FileStatus::Success ||
      activity_.record.account != account) {
    show_status(4);
    refuse_move();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  go_to(account);
}

void AccountHistory::go_to(const std::string& account) {
  // Edited rows go to the work file first: the new page is read from it.
  for (int row = 1; row <= kGridRows; ++row) {
    const GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
    if (grid_row.changed) store_row(grid_row);
  }
  show_status(1);
  // Starting no later than last_page_start_ keeps the last page filled. An account further down
  // then stands below row 1, and the loop finds its row for the cursor.
  show_page_from(std::min(account, last_page_start_));
  int target = 1;
  for (int row = 1; row <= kGridRows; ++row) {
    if (rows_[static_cast<std::size_t>(row)].account == account) target = row;
  }
  field(kGoToField).type = FieldType::DisplayOnly;
  set_value(kGoToField, account);
  highlighted_row_ = target;
  paint_grid();
  show_status(0);
  field_index = cell_field(target) - 1;
  key_code = EditorKey::None;
  end_page_and_row_modes();
}

// --- saving --------------------------------------------------------------------------------------

void AccountHistory::ask_to_save() {
  if (!unsaved_changes_) return;
  use_normal_colours();
  print_at(kHistoryBalancesRow, 25, "Save changes?   (Y/N) ");
  const std::optional<bool> answer = answer_yes_no(console, common, kHistoryBalancesRow, 39);
  use_normal_colours();
  print_at(kHistoryBalancesRow, 25, blanks(22));
  // The question was printed over the "History balances" row, which is drawn again.
  if (painted_) show_history_balances();
  if (answer.has_value() && !*answer) {
    // The Esc stands and the edits are dropped.
    unsaved_changes_ = false;
    return;
  }
  exit_status = EditorExit::Accepted;
  key_code = EditorKey::None;
  if (answer.has_value()) save_history();
}

// Rows still on the grid join the edited ones in the work file, so the merge has a single source.
// Inside the transaction the periods are checked first, and then each account is merged.
void AccountHistory::save_history() {
  show_status(2);
  for (int row = 1; row <= kGridRows; ++row) {
    const GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
    if (grid_row.changed) store_row(grid_row);
  }
  bool window_moved = false;
  std::vector<std::string> changed_elsewhere;
  {
    // The block ends the transaction before a message waits for a key, so it is not held open
    // while the user reads.
    Transaction transaction(layer);
    window_moved =
        control_.get_first() != FileStatus::Success || !window_->still_holds(control_.record);
    if (!window_moved) {
      std::vector<TempActivityRecord> edited;
      for (int result = work_.get_first(); result == FileStatus::Success;
           result = work_.get_next()) {
        edited.push_back(work_.record);
      }
      for (const TempActivityRecord& work : edited) {
        // The merging goes on after a conflict, so that all such accounts are collected for
        // show_changed_elsewhere. What was merged before is given up with the uncommitted
        // transaction.
        if (!merge_work_record(work)) changed_elsewhere.push_back(work.account.str());
      }
      // One account changed elsewhere and nothing is written: the save stands or falls whole.
      if (changed_elsewhere.empty()) {
        recreate_work_file();
        transaction.commit();
      }
    }
  }
  show_status(0);
  if (window_moved) {
    // The months on the screen are no longer the ledger's: these edits can never be saved.
    unsaved_changes_ = false;
    clear_message_lines();
    print_at(Screen::kMessageRow, 1, kWindowMoved);
    beep();
    wait_key();
    clear_message_lines();
    use_normal_colours();
    return;
  }
  // The fiscal year may have been closed meanwhile, which moves its first month.
  refresh_window(control_.record);
  if (!changed_elsewhere.empty()) {
    show_changed_elsewhere(changed_elsewhere);
    return;
  }
  unsaved_changes_ = false;
  // Emptied before the rows are shown again: load_account looks here first and would take a row
  // for an edited one.
  loaded_of_edited_.clear();
  // The grid shows what is stored now, another station's changes beside this one's; a later save
  // writes only what is typed after this one.
  for (int row = 1; row <= kGridRows; ++row) {
    GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
    if (!grid_row.empty()) show_as_stored(grid_row);
  }
  if (painted_) paint_grid();
}

// Writes the cells of the account that the user changed onto its records as they are now. False,
// with nothing written, when the account was closed or moved since the grid loaded it, or another
// station changed one of those cells.
bool AccountHistory::merge_work_record(const TempActivityRecord& work) {
  const std::string account = work.account.str();
  const auto found = loaded_of_edited_.find(account);
  // The work file holds only rows this run stored, each with what it loaded.
  if (found == loaded_of_edited_.end()) return true;
  const AccountRecords& loaded = found->second;
  HistoryRow edited{};
  add_activity(edited, work);
  bool still_applies = false;
  // The first function reads the account's records and judges the edits against them; the second
  // puts the edits into the first record. Both judgement and record come from the same reading, so
  // a repeated attempt does not rest on an older one.
  const int result = apply_to_current(
      activity_,
      [&] {
        const AccountRecords now = read_account_records(account);
        still_applies = edits_still_apply(loaded, now, edited, *window_);
        // Success with still_applies false lets the second function decline the write; the refusal
        // is then reported by the return below, not as a file error.
        if (!still_applies) return FileStatus::Success;
        // front() relies on edits_still_apply having refused an account with no records left.
        activity_.record = now.front();
        return activity_.get_equal();
      },
      [&](ActivityRecord& first) {
        // The grid's amounts are sums over the account's records, so the old values given here are
        // the sums as loaded, not the amounts of the first record alone.
        return still_applies && apply_history_edits(first, edited, sum_of(loaded), *window_);
      });
  if (!still_applies) return false;
  if (result != FileStatus::Success) {
    raise_file_failure(activity_.name(), FileOperation::Update, result,
                       "The history of account " + account + " could not be written.");
  }
  return true;
}

// The account's edits are given up: they no longer fit its records.
void AccountHistory::drop_edits(const std::string& account) {
  // Both traces must go: load_account shows edits while it finds the entry and the work record,
  // and save_history would meet the work record again.
  loaded_of_edited_.erase(account);
  if (!read_work_record(account)) return;
  const int result = work_.erase();
  if (result != FileStatus::Success) {
    raise_file_failure(work_.name(), FileOperation::Delete, result,
                       "An edited row could not be removed from the history work file.");
  }
}

// Loads the row's account again from its records as they are stored now.
void AccountHistory::show_as_stored(GridRow& row) {
  // The amounts as shown are kept because the totals in row 0 still contain them; count_in_totals
  // replaces them with the stored ones.
  const HistoryRow before = row.amounts;
  // A copy, because load_account clears the row before it uses the account.
  const std::string account = row.account;
  const std::optional<AccountType> type = row.type;
  if (!load_account(row, account)) {
    // Its activity is gone: the account stays in its row, with nothing in it.
    row = GridRow{};
    row.account = account;
    look_up_account(row);
  }
  count_in_totals(type, before, row.amounts);
}

// Memo and group accounts never count in the "History balances" row.
void AccountHistory::count_in_totals(const std::optional<AccountType>& type,
                                     const HistoryRow& before, const HistoryRow& after) {
  // An account without a type, missing from the chart, is left out here as well.
  if (type != AccountType::Normal) return;
  HistoryRow& totals = rows_[0].amounts;
  for (int column = HISTORY_COLUMN; column < kHistoryMatrixColumns; ++column) {
    const auto at = static_cast<std::size_t>(column);
    // An amount shown as 200.00 and now stored as 250.00 raises the total by 50.00. The closed
    // total is worked out anew below from the corrected columns.
    totals[at] += after[at] - before[at];
  }
  totals[CLOSED_TOTAL_COLUMN] = closed_period_total(totals, true, *window_);
}

void AccountHistory::refresh_window(const ControlRecord& control) {
  const std::optional<HistoryWindow> window = HistoryWindow::of(control, window_->boundary);
  // Only a change in the fiscal-year flags matters here, as save_history has already checked that
  // the window still holds. The rows' closed totals depend on the window and are worked out again.
  if (!window || window->fiscal_year_flags == window_->fiscal_year_flags) return;
  window_ = window;
  for (int row = 1; row <= kGridRows; ++row) {
    GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
    grid_row.amounts[CLOSED_TOTAL_COLUMN] =
        closed_period_total(grid_row.amounts, is_balance_sheet(grid_row), *window_);
  }
}

// Another station closed, moved or changed accounts whose edits were to be saved: nothing was,
// the user is told, and those accounts are shown as they are stored now, to be changed again.
// The other edits stay for the next save.
void AccountHistory::show_changed_elsewhere(const std::vector<std::string>& accounts) {
  clear_message_lines();
  print_at(Screen::kMessageRow, 1,
           "Another station changed " + accounts.front() + kChangedElsewhere);
  beep();
  wait_key();
  clear_message_lines();
  use_normal_colours();
  for (const std::string& account : accounts) {
    GridRow* shown = nullptr;
    for (int row = 1; row <= kGridRows; ++row) {
      if (rows_[static_cast<std::size_t>(row)].account == account) {
        shown = &rows_[static_cast<std::size_t>(row)];
      }
    }
    GridRow off_screen;
    if (shown == nullptr) {
      // Its edits, as the work file holds them, leave the totals with it.
      off_screen.account = account;
      look_up_account(off_screen);
      // Must come before drop_edits, which erases this record. Its amounts serve as the old values
      // that show_as_stored takes out of the totals.
      if (read_work_record(account)) add_activity(off_screen.amounts, work_.record);
      shown = &off_screen;
    }
    // The edits go first; otherwise load_account would bring them back from the work file instead
    // of the stored records.
    drop_edits(account);
    show_as_stored(*shown);
  }
  // The rest of the screen is shown as stored too, but for the edits still to be saved.
  for (int row = 1; row <= kGridRows; ++row) {
    GridRow& grid_row = rows_[static_cast<std::size_t>(row)];
    // A row with edits still to be saved is passed over, since it must keep its typed amounts and
    // the records they are compared with.
    if (!grid_row.empty() && !grid_row.changed && !loaded_of_edited_.contains(grid_row.account)) {
      show_as_stored(grid_row);
    }
  }
  // If the dropped accounts were the only edited ones, there is nothing left to ask about on
  // leaving.
  unsaved_changes_ = !loaded_of_edited_.empty();
  if (painted_) paint_grid();
}

}  // namespace tresk
