#include "programs/jeentry/journal_entry.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/close_mark.h"
#include "core/dictionary.h"
#include "core/fiscal_year.h"
#include "programs/shared/journal_number.h"
#include "programs/shared/posting_rules.h"

namespace tresk {
namespace {

constexpr int kMessageRow = 22;
constexpr int kMessageColumn = 46;
constexpr int kMessageWidth = 33;
constexpr int kTotalsRow = 20;
constexpr int kDescriptionColumn = 15;
constexpr const char* kNoFreeSerial = "* Every serial number is in use *";
constexpr const char* kZeroTotals =
    "Difference          0.00      Entry totals         0.00           0.00";

std::string left_justified(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  std::string kept = start == std::string::npos ? "" : text.substr(start);
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return kept;
}

// An amount as the line file holds it: right-justified with two decimals. A text that is no
// amount (a value its field refused) is kept as it was typed, so that it comes back as it went
// and is refused again.
std::string amount_text(const std::string& field_value) {
  const std::optional<Money> amount = Money::from_text(field_value);
  if (amount && amount->text(kAmountWidth)) return *amount->text(kAmountWidth);
  std::string kept = left_justified(field_value);
  kept.resize(kAmountWidth, ' ');
  return kept;
}

// An amount of the line file as its field shows it: blank, with two decimals, or as typed.
std::string shown_amount(const std::string& stored) {
  if (is_blank(stored)) return "";
  const std::optional<Money> amount = Money::from_text(stored);
  if (amount && amount->text(kAmountWidth)) return *amount->text(kAmountWidth);
  return left_justified(stored);
}

Money amount_of(const std::string& text) {
  return Money::from_text(text).value_or(Money());
}

// What an amount adds to the totals: nothing when its field refuses it (a negative amount, or
// a text that is no amount).
Money counted_amount(const std::string& text) {
  const Money amount = amount_of(text);
  return amount.is_negative() ? Money() : amount;
}

std::string three_digits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", number);
  return text;
}

}  // namespace

JournalEntry::JournalEntry(ProgramContext& context)
    : FormProgram(context),
      header_(work_header_file(layer)),
      work_lines_(work_line_file(layer)),
      accounts_(account_file(layer)),
      control_(ledger_control_file(layer)),
      dictionary_(file_dictionary(layer)),
      line_file_(temp_line_file(layer)),
      account_lookup_(account_lookup(accounts_)) {}

bool JournalEntry::setup_mode() const {
  const int level = common.chain_parameters.setup_level();
  return level >= 0 && level < 99;
}

Period JournalEntry::entry_period() const {
  return Period::from_yymm(header_.record.period.str()).value_or(open_.first_open);
}

// --- the hooks ---------------------------------------------------------------------------------

void JournalEntry::set_up() {
  common.current_program = "JEENTRY";
  common.next_program = common.return_program;
  status = HookStatus::Proceed;
  event_word = FormEvent::Idle;
  top_line_ = 1;
  no_scroll_ = false;
}

void JournalEntry::open_files() {
  header_.open();
  WorkEntryHeader& h = header_.record;
  bind_field(kSerialField, h.serial);
  bind_field(kJournalField, h.journal_number);
  bind_field(kPeriodYearField, h.period);
  bind_field(kPeriodMonthField, h.period, 2);
  bind_field(kDateYearField, h.entry_date);
  bind_field(kDateMonthField, h.entry_date, 2);
  bind_field(kDateDayField, h.entry_date, 4);
  bind_field(kTypeField, h.entry_type);
  bind_field(kRecurYearField, h.recur_to_period);
  bind_field(kRecurMonthField, h.recur_to_period, 2);
  bind_field(kDescription1Field, h.description_1);
  bind_field(kDescription2Field, h.description_2);
  bind_record_image({header_.image(), sizeof(WorkEntryHeader)});
  accounts_.open();
  work_lines_.open();
  control_.open();
  dictionary_.open();
  const bool read = control_.get_first() == FileStatus::Success;
  const auto first = Period::from_yymm(control_.record.first_open_period.str());
  const auto last = Period::from_yymm(control_.record.last_open_period.str());
  if (!read || !first || !last) {
    clear_message_lines();
    print_at(25, 1, "The ledger has no open periods yet: finish its set-up first.  Press any key.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  take_open_periods(*first, *last);
  default_period_ = *first;
  status = HookStatus::Proceed;
}

// The open periods of the control record just read, and the year whose year-end close is due.
void JournalEntry::take_open_periods(Period first, Period last) {
  open_ = {first, last, std::nullopt};
  if (const auto year = find_fiscal_year(control_.record);
      !setup_mode() && year && year_state(control_.record, *year) == YearState::PeriodsClosed) {
    open_.year_end_due = year->name;
  }
}

void JournalEntry::close_files() {
  header_.close();
  accounts_.close();
  work_lines_.close();
  line_file_.close();
  dictionary_.close();
  line_file_open_ = false;
  status = HookStatus::Proceed;
}

void JournalEntry::choose_next_program() {
  if (entries_stored_ > 0 && common.chain_parameters.setup_level() == 3 && control_.is_open()) {
    // Storing the first entries of a new ledger ends its set-up step 3.
    int result = FileStatus::ChangedByOtherStation;
    while (result == FileStatus::ChangedByOtherStation) {
      Transaction transaction(layer);
      if (control_.get_first() != FileStatus::Success) break;
      common.chain_parameters.set_setup_level(control_.record.setup_level.str());
      if (common.chain_parameters.setup_level() != 3) break;
      control_.record.setup_level.set("4");
      result = control_.update();
      if (result == FileStatus::Success) {
        transaction.commit();
        common.chain_parameters.set_setup_level("4");
      }
    }
    show_conversion_notice();
  }
  control_.close();
  status = HookStatus::Proceed;
}

void JournalEntry::show_conversion_notice() {
  const ControlRecord& c = control_.record;
  const char state = c.conversion_status[0];
  const auto first = Period::from_yymm(c.first_open_period.str());
  const auto initial = Period::from_yymm(c.initial_period.str());
  if ((state != '4' && state != '6') || !first || !initial ||
      first->month_index() > initial->month_index() + 2) {
    return;
  }
  clear_screen();
  print_at(7, 1, "    Don't forget that the journal entry in this system is not like that in");
  print_at(8, 1, "    TRESK II.  Journal entries today do not post when you enter them, they");
  print_at(9, 1, "    remain in the work area for you to review and edit until you post them");
  print_at(10, 1, "    yourself with the menu selection (Post Journal Entries)");
  print_at(12, 1, "Press any key to continue.");
  tone(1000, 0.7);
  wait_key();
}

int JournalEntry::perform_file_operation(FileOperation operation) {
  // New entries are inserted by the store itself; the header of a changed entry is updated here,
  // so that a change by another station meanwhile is met like any other.
  if (operation == FileOperation::Insert) return FileStatus::Success;
  if (operation == FileOperation::Update) header_.record.user_id.set(layer.user_id());
  return perform_on(header_, operation);
}

void JournalEntry::on_event() {
  switch (event_word) {
    case FormEvent::BeforeField:
      before_field();
      return;
    case FormEvent::FieldEscape:
      reset_entry_totals();
      return;
    case FormEvent::PageKey:
      if (form_mode == FormMode::Search) {
        // On the record bar the page keys scroll a loaded entry.
        scroll_window(key_code);
      } else if (is_window_field(field_index) && status == HookStatus::Proceed) {
        scroll_window(key_code);
        entry_value = value(field_index);
        exit_status = EditorExit::Accepted;
      } else if (key_code > 0) {
        key_code = -key_code;
      }
      return;
    default:
      break;
  }
  if (!before_new_record_call()) return;
  prepare_new_entry();
}

void JournalEntry::prepare_new_entry() {
  field(kSerialField).type = FieldType::DisplayOnly;
  field(kRecurMonthField).type = FieldType::DisplayOnly;
  field(kRecurYearField).type = FieldType::DisplayOnly;
  field(kRecurMonthField).row = 3;
  field(kRecurMonthField).column = 75;
  field(kRecurYearField).row = 3;
  field(kRecurYearField).column = 78;
  field(kTypeField).type = FieldType::Text;
  field(kTypeField).default_value = "N";
  field(kDescription2Field).type = FieldType::Text;
  if (setup_mode()) {
    field(kTypeField).default_value = "Y";
    field(kTypeField).type = FieldType::DisplayOnly;
  }
  use_normal_colours();
  print_at(3, 52, "  Type ");
  print_at(3, 60, std::string(15, ' '));
  print_at(kTotalsRow, 6, kZeroTotals);
  const std::string period = default_period_.yymm();
  field(kPeriodYearField).default_value = period.substr(0, 2);
  field(kPeriodMonthField).default_value = period.substr(2, 2);
  recreate_line_file();
  reset_entry_totals();
  clear_window();
  status = HookStatus::Proceed;
}

void JournalEntry::before_field() {
  if (entry_type() != EntryType::Recurring) blank_recur_to();
  // A field entered again after a refusal shows what it was given: the totals follow it.
  if (is_window_field(field_index)) show_totals();
  if (is_window_field(field_index) && (field_index - kFirstWindowField) % 3 == 0) {
    old_account_ = value(field_index);
  }
}

void JournalEntry::blank_recur_to() {
  use_normal_colours();
  print_at(3, 75, "     ");
  header_.record.recur_to_period.set("");
}

void JournalEntry::after_field_added() {
  if (entry_type() != EntryType::Recurring) blank_recur_to();
  if (key_code == EditorKey::Complete) no_scroll_ = true;
  if (field(field_index).type != FieldType::DisplayOnly) check_field();
}

void JournalEntry::after_field_changed() {
  if (key_code == EditorKey::Complete) no_scroll_ = true;
  if (field(field_index).type != FieldType::DisplayOnly) check_field();
}

void JournalEntry::show_field_message(const std::string& message) {
  use_normal_colours();
  std::string text = message.substr(0, kMessageWidth);
  text.resize(kMessageWidth, ' ');
  print_at(kMessageRow, kMessageColumn, text);
}

void JournalEntry::clear_field_message() {
  show_field_message("");
}

void JournalEntry::check_field() {
  clear_field_message();
  status = HookStatus::Proceed;
  const int f = field_index;
  if (f <= kDateYearField || f == kDescription1Field || f == kDescription2Field) {
    no_scroll_ = false;
    return;
  }
  if (f == kPeriodMonthField || f == kPeriodYearField) {
    if (f == kPeriodYearField || key_code != EditorKey::None) check_period();
  } else if (f == kTypeField) {
    check_entry_type();
  } else if (f == kRecurMonthField || f == kRecurYearField) {
    if (entry_type() == EntryType::Recurring &&
        (f == kRecurYearField || key_code != EditorKey::None)) {
      check_recur_to();
    }
  } else if (is_window_field(f)) {
    check_window_field(f);
  }
  if (status == HookStatus::Proceed && f == kLastWindowField && key_code == EditorKey::None &&
      !no_scroll_ && last_key == key::kEnter) {
    // Enter on the credit of the last row moves the window a line; entry goes on there.
    scroll_window(-1000);
    field_index = kLastWindowField - 3;
  }
  if (status == HookStatus::Proceed && f == kFirstWindowField &&
      key_code == EditorKey::PreviousField && top_line_ > 1 && !no_scroll_) {
    // Up on the first row moves the window up a line; entry stays on that row.
    scroll_window(EditorKey::PreviousField);
    field_index = kFirstWindowField + 1;
  }
}

void JournalEntry::check_period() {
  const std::optional<Period> period = Period::from_yymm(header_.record.period.str());
  std::optional<std::string> refusal =
      period ? tresk::check_period(*period, entry_type(), open_)
             : std::optional<std::string>("* Accounting period is closed *");
  if (refusal) {
    message_text = *refusal;
    show_field_message(*refusal);
    status = HookStatus::Refused;
    if (field_index == kPeriodYearField) field_index = kPeriodMonthField;
    return;
  }
  if (field_index == kPeriodYearField) default_period_ = *period;
}

void JournalEntry::check_entry_type() {
  show_type_word();
  field(kDescription2Field).type = FieldType::Text;
  field(kRecurMonthField).type = FieldType::DisplayOnly;
  field(kRecurYearField).type = FieldType::DisplayOnly;
  const EntryType type = entry_type();
  if (type == EntryType::Reversing || type == EntryType::Recurring) {
    if (!header_.record.description_2.is_blank()) {
      show_field_message("* 2nd desc. line must be blank *");
      status = HookStatus::Refused;
      return;
    }
    field(kDescription2Field).type = FieldType::DisplayOnly;
  }
  if (type == EntryType::Recurring) {
    use_normal_colours();
    print_at(3, 77, "-");
    field(kRecurMonthField).type = FieldType::Number;
    field(kRecurYearField).type = FieldType::Number;
    show_field(kRecurMonthField);
    show_field(kRecurYearField);
  }
  if (const auto refusal = check_type_period(type, entry_period(), open_)) {
    show_field_message(*refusal);
    status = HookStatus::Refused;
  }
}

void JournalEntry::check_recur_to() {
  const std::optional<Period> recur_to = Period::from_yymm(header_.record.recur_to_period.str());
  std::optional<std::string> refusal =
      recur_to ? tresk::check_recur_to(*recur_to, entry_period(), open_)
               : std::optional<std::string>("* Not a future period for entry *");
  if (refusal) {
    show_field_message(*refusal);
    status = HookStatus::Refused;
    if (field_index == kRecurYearField) field_index = kRecurMonthField;
  }
}

void JournalEntry::show_type_word() {
  use_normal_colours();
  const EntryType type = entry_type();
  print_at(3, 52,
           type == EntryType::Reversing || type == EntryType::Recurring ? "Type Re" : "  Type ");
  print_at(3, 60, entry_type_word(type));
}

void JournalEntry::check_window_field(int f) {
  const int row = row_of(f);
  const int column = (f - kFirstWindowField) % 3;
  if (column == 0) {
    if (!check_account(row, true)) {
      status = HookStatus::Refused;
      return;
    }
  } else {
    const Money amount = amount_of(value(f));
    if (amount.is_negative()) {
      show_field_message("* No negative numbers please *");
      exit_status = EditorExit::Accepted;
      status = HookStatus::Refused;
      return;
    }
    recompute_totals();
  }
  // F10 on the next row repeats what was typed here.
  if (row < kWindowRows) previous_value(f + 3) = value(f);
}

bool JournalEntry::check_account(int row, bool showing) {
  const int f = account_field(row);
  const std::string account = value(f);
  if (is_blank(account)) {
    if (showing && !is_blank(old_account_)) {
      if (!erase_window_line(row)) {
        set_value(f, old_account_);
        show_field(f);
        return false;
      }
      return true;
    }
    make_rest_of_window_display_only(f + 1);
    return true;
  }
  if (top_line_ + row - 1 > kMaxLines) {
    show_field_message("* An entry holds at most 999 lines *");
    return false;
  }
  bool found = false;
  if (const std::optional<std::string> refusal = account_refusal(account, found)) {
    if (showing) show_field_message(*refusal);
    return false;
  }
  descriptions_[static_cast<std::size_t>(row)] = accounts_.record.description.str();
  if (showing) {
    use_normal_colours();
    print_at(row + 5, kDescriptionColumn, accounts_.record.description.view().substr(0, 30));
    if (!found) beep();
  }
  field(f + 1).type = FieldType::Number;
  field(f + 2).type = FieldType::Number;
  if (row < kWindowRows) field(f + 3).type = FieldType::Number;
  shown_lines_ = std::max(shown_lines_, row);
  return true;
}

// The refusal of an account on a line of this entry, or nothing. The account's record is left
// in the chart's block; one missing from the chart reads as a normal account not in file.
std::optional<std::string> JournalEntry::account_refusal(const std::string& account, bool& found) {
  const ChartStanding standing = standing_of(accounts_, account);
  found = standing != ChartStanding::Missing;
  const EntryType type = entry_type();
  if (!found && (setup_mode() || type == EntryType::Memo)) return "* Invalid account number *";
  // A line is taken on an account of its own kind; one that is not in the chart is taken as a
  // normal account and posts to the post wash account.
  if (type == EntryType::Memo && standing != ChartStanding::Memo) {
    return "* This is not a MEMO account *";
  }
  if (type != EntryType::Memo && found && standing != ChartStanding::Normal) {
    return "* This is not a NORMAL account *";
  }
  return std::nullopt;
}

// The first line of the line file that its fields refuse now: a value a check refused and
// that was left all the same, or an account that has since become unfit for the entry. A line
// without an amount is not stored, and its account is not asked about.
std::optional<JournalEntry::UnfitLine> JournalEntry::first_unfit_line() {
  if (!line_file_open_) return std::nullopt;
  std::vector<TempEntryLine> lines;
  for (int read = line_file_.get_first(0); read == FileStatus::Success;
       read = line_file_.get_next(0)) {
    lines.push_back(line_file_.record);
  }
  const int account_column = account_field(1);
  for (const TempEntryLine& line : lines) {
    const int number = std::atoi(line.line_number.str().c_str());
    std::optional<UnfitLine> amount_refused;
    const std::string amounts[] = {line.debit.str(), line.credit.str()};
    for (int column = 1; column <= 2 && !amount_refused; ++column) {
      const std::string& text = amounts[column - 1];
      if (!field_accepts(account_column + column, text)) {
        amount_refused = UnfitLine{number, column, "* This is not an amount *"};
      } else if (amount_of(text).is_negative()) {
        amount_refused = UnfitLine{number, column, "* No negative numbers please *"};
      }
    }
    if (!amount_refused && amount_of(amounts[0]).is_zero() && amount_of(amounts[1]).is_zero()) {
      continue;
    }
    const std::string account = line.account.str();
    bool found = false;
    if (!field_accepts(account_column, account)) {
      return UnfitLine{number, 0, "* Invalid account number *"};
    }
    if (const std::optional<std::string> refusal = account_refusal(account, found)) {
      return UnfitLine{number, 0, *refusal};
    }
    if (amount_refused) return amount_refused;
  }
  return std::nullopt;
}

// Before an entry is stored every line is checked again: the first that fails is brought into
// the window with its message and the cursor on the value, and nothing is stored.
bool JournalEntry::refuse_unfit_line() {
  const std::optional<UnfitLine> unfit = first_unfit_line();
  if (!unfit) return false;
  show_line(unfit->number);
  start_field = account_field(unfit->number - top_line_ + 1) + unfit->column;
  field(start_field).type = FieldType::Number;
  no_scroll_ = false;
  show_field_message(unfit->message);
  beep();
  status = HookStatus::RefusedWithMessage;
  return true;
}

bool JournalEntry::erase_window_line(int row) {
  const int f = account_field(row);
  const int line_number = top_line_ + row - 1;
  const bool zero = amount_of(value(f + 1)).is_zero() && amount_of(value(f + 2)).is_zero();
  if (row == 1) {
    show_field_message("*Cannot erase first window field*");
    return false;
  }
  const bool last_row_ok = row == kWindowRows && line_number >= stored_lines_;
  const bool next_blank = row < kWindowRows && is_blank(value(f + 3));
  if (!zero || !(last_row_ok || next_blank)) {
    show_field_message("* Account must remain in field *");
    return false;
  }
  if (line_number == stored_lines_) {
    line_file_.record.line_number.set(three_digits(line_number));
    if (line_file_.get_equal(1) != FileStatus::Success ||
        line_file_.erase() != FileStatus::Success) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {line_file_.name(), 4, line_file_.status(), 0,
                          "A line of the entry is missing from the line file."});
    }
    --stored_lines_;
  }
  set_value(f, "");
  set_value(f + 1, "");
  set_value(f + 2, "");
  show_field(f);
  show_field(f + 1);
  show_field(f + 2);
  descriptions_[static_cast<std::size_t>(row)].clear();
  use_normal_colours();
  print_at(row + 5, kDescriptionColumn, std::string(30, ' '));
  shown_lines_ = row - 1;
  make_rest_of_window_display_only(f + 1);
  recompute_totals();
  // Back to the credit of the row above.
  field_index = f - 2;
  return true;
}

void JournalEntry::make_rest_of_window_display_only(int from_field) {
  for (int g = from_field; g <= kLastWindowField; ++g) field(g).type = FieldType::DisplayOnly;
}

// --- the window and the line file --------------------------------------------------------------

void JournalEntry::clear_window() {
  for (int f = kFirstWindowField; f <= kLastWindowField; ++f) {
    set_value(f, "");
    field(f).type = FieldType::DisplayOnly;
    previous_value(f) = std::string(static_cast<std::size_t>(field(f).length), ' ');
  }
  field(kFirstWindowField).type = FieldType::Number;
  for (std::string& description : descriptions_) description.clear();
  shown_lines_ = 0;
  show_descriptions();
}

void JournalEntry::reset_entry_totals() {
  off_window_ = {};
  top_line_ = 1;
  stored_lines_ = 0;
  shown_lines_ = 0;
  no_scroll_ = false;
}

void JournalEntry::recreate_line_file() {
  if (line_file_open_) line_file_.close();
  build_index_key_block(dictionary_, "GLTMPAMT", common);
  if (line_file_.call(FileOperation::Create) != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {line_file_.name(), 14, line_file_.status(), 0,
                        "The line file of this station could not be created."});
  }
  line_file_open_ = true;
  stored_lines_ = 0;
}

TempEntryLine JournalEntry::window_line(int row) const {
  TempEntryLine line = blank_record<TempEntryLine>();
  const int f = account_field(row);
  line.serial.set("000000");
  line.unposted_flag.set("0");
  line.line_number.set(three_digits(top_line_ + row - 1));
  line.account.set(value(f));
  line.period.set(header_.record.period.str());
  line.debit.set(amount_text(value(f + 1)));
  line.credit.set(amount_text(value(f + 2)));
  return line;
}

void JournalEntry::set_window_row(int row, const TempEntryLine& line) {
  const int f = account_field(row);
  set_value(f, line.account.view());
  set_value(f + 1, shown_amount(line.debit.str()));
  set_value(f + 2, shown_amount(line.credit.str()));
}

void JournalEntry::save_window_lines() {
  if (!line_file_open_) return;
  for (int row = 1; row <= shown_lines_; ++row) {
    const int number = top_line_ + row - 1;
    const TempEntryLine line = window_line(row);
    if (number <= stored_lines_) {
      line_file_.record.line_number.set(three_digits(number));
      if (line_file_.get_equal(1) != FileStatus::Success) {
        throw ProgramError(ErrorNumber::FileStepFailed,
                           {line_file_.name(), 5, line_file_.status(), 0,
                            "A line of the entry is missing from the line file."});
      }
      line_file_.record = line;
      if (line_file_.update(1) != FileStatus::Success) {
        throw ProgramError(ErrorNumber::PositionFailed,
                           {line_file_.name(), 3, line_file_.status(), 0,
                            "A line of the entry could not be written to the line file."});
      }
    } else {
      line_file_.record = line;
      if (line_file_.insert() != FileStatus::Success) {
        throw ProgramError(ErrorNumber::PositionFailed,
                           {line_file_.name(), 2, line_file_.status(), 0,
                            "A line of the entry could not be written to the line file."});
      }
      stored_lines_ = number;
    }
  }
}

void JournalEntry::fill_window() {
  for (int row = 1; row <= kWindowRows; ++row) {
    const int f = account_field(row);
    const int number = top_line_ + row - 1;
    TempEntryLine line = blank_record<TempEntryLine>();
    if (number <= stored_lines_) {
      line_file_.record.line_number.set(three_digits(number));
      if (line_file_.get_equal(1) != FileStatus::Success) {
        throw ProgramError(ErrorNumber::FileStepFailed,
                           {line_file_.name(), 5, line_file_.status(), 0,
                            "A line of the entry is missing from the line file."});
      }
      line = line_file_.record;
    }
    set_window_row(row, line);
    descriptions_[static_cast<std::size_t>(row)].clear();
    field(f).type = FieldType::DisplayOnly;
    field(f + 1).type = FieldType::DisplayOnly;
    field(f + 2).type = FieldType::DisplayOnly;
  }
  shown_lines_ = 0;
  field(kFirstWindowField).type = FieldType::Number;
  for (int row = 1; row <= kWindowRows; ++row) {
    if (is_blank(value(account_field(row)))) break;
    check_account(row, false);
  }
  count_shown_lines();
}

void JournalEntry::count_shown_lines() {
  shown_lines_ = 0;
  for (int row = 1; row <= kWindowRows; ++row) {
    if (is_blank(value(account_field(row)))) break;
    shown_lines_ = row;
  }
}

int JournalEntry::scroll_amount(int key) const {
  if (key == EditorKey::NextPage) {
    if (shown_lines_ < kWindowRows) return 0;
    return top_line_ + kWindowRows > stored_lines_ ? kWindowRows - 1 : kWindowRows;
  }
  if (key == EditorKey::PreviousPage) return -std::min(kWindowRows, top_line_ - 1);
  if (key == -1000) return 1;  // Enter on the last window field
  if (key == EditorKey::PreviousField) return top_line_ > 1 ? -1 : 0;
  return 0;
}

void JournalEntry::scroll_window(int key) {
  const int amount = scroll_amount(key);
  if (amount == 0 || no_scroll_ || !line_file_open_) {
    if (amount == 0) tone(1000, 0.7);
    return;
  }
  show_field_message("Paging...");
  console.present_now();
  // Only rows that hold a line are saved; then the window is read again at its new place.
  save_window_lines();
  top_line_ = std::max(1, top_line_ + amount);
  refill_window();
  clear_field_message();
  // The cursor stands no later than the first blank account.
  const int first_blank =
      shown_lines_ < kWindowRows ? account_field(shown_lines_ + 1) : kLastWindowField;
  if (is_window_field(field_index) && field_index > first_blank) field_index = first_blank;
  if (is_window_field(field_index)) old_account_ = value(account_field(row_of(field_index)));
  status = HookStatus::Proceed;
}

void JournalEntry::refill_window() {
  fill_window();
  recompute_totals();
  for (int f = kFirstWindowField; f <= kLastWindowField; ++f) show_field(f);
  show_descriptions();
}

// Brings a line of the line file into the window: to the top, unless it is shown already.
void JournalEntry::show_line(int number) {
  if (number >= top_line_ && number < top_line_ + kWindowRows) return;
  save_window_lines();
  top_line_ = std::max(1, number);
  refill_window();
}

void JournalEntry::show_descriptions() {
  use_normal_colours();
  for (int row = 1; row <= kWindowRows; ++row) {
    std::string text = descriptions_[static_cast<std::size_t>(row)].substr(0, 30);
    text.resize(30, ' ');
    print_at(row + 5, kDescriptionColumn, text);
  }
}

namespace {

// An amount as an accepted field holds it: right-justified with two decimals. What a field
// refused stays in it as typed until it is corrected, and counts in no total.
Money accepted_amount(const std::string& text) {
  if (text.size() < 4 || text.back() == ' ' || text[text.size() - 3] != '.') return Money();
  return counted_amount(text);
}

}  // namespace

JournalEntry::Totals JournalEntry::window_totals() const {
  Totals totals;
  for (int row = 1; row <= kWindowRows; ++row) {
    const int f = account_field(row);
    if (is_blank(value(f))) continue;
    totals.debit += accepted_amount(value(f + 1));
    totals.credit += accepted_amount(value(f + 2));
  }
  return totals;
}

JournalEntry::Totals JournalEntry::line_file_totals(bool outside_window_only) {
  Totals totals;
  if (!line_file_open_) return totals;
  for (int status_of = line_file_.get_first(0); status_of == FileStatus::Success;
       status_of = line_file_.get_next(0)) {
    const int number = std::atoi(line_file_.record.line_number.str().c_str());
    if (outside_window_only && number >= top_line_ && number < top_line_ + kWindowRows) continue;
    totals.debit += counted_amount(line_file_.record.debit.str());
    totals.credit += counted_amount(line_file_.record.credit.str());
  }
  return totals;
}

void JournalEntry::recompute_totals() {
  off_window_ = line_file_totals(true);
  show_totals();
}

void JournalEntry::show_totals() {
  if (entry_type() == EntryType::Memo) return;
  const Totals window = window_totals();
  const Money debit = window.debit + off_window_.debit;
  const Money credit = window.credit + off_window_.credit;
  const Money difference = debit - credit;
  const std::string text =
      "Difference  " +
      Money::from_cents(std::llabs(difference.cents())).text(12).value_or("OVERFLOW    ") +
      (difference.is_negative() ? "CR" : "  ") + "    Entry totals " +
      debit.text(12).value_or("OVERFLOW    ") + "   " + credit.text(12).value_or("OVERFLOW    ");
  use_normal_colours();
  print_at(kTotalsRow, 6, text);
}

void JournalEntry::load_entry() {
  show_field_message("Retrieving entry...");
  console.present();
  recreate_line_file();
  reset_entry_totals();
  clear_window();
  const std::string serial = header_.record.serial.str();
  const std::string flag = header_.record.unposted_flag.str();
  work_lines_.record = blank_record<WorkEntryLine>();
  work_lines_.record.serial.set(serial);
  work_lines_.record.unposted_flag.set(flag);
  for (int read = work_lines_.get_greater_or_equal(0);
       read == FileStatus::Success && work_lines_.record.serial == serial &&
       work_lines_.record.unposted_flag == flag;
       read = work_lines_.get_next(0)) {
    ++stored_lines_;
    use_normal_colours();
    print_at(kMessageRow, 68, three_digits(stored_lines_));
    TempEntryLine line = temp_line_of(work_lines_.record);
    line.line_number.set(three_digits(stored_lines_));
    line_file_.record = line;
    if (line_file_.insert() != FileStatus::Success) {
      throw ProgramError(ErrorNumber::PositionFailed,
                         {line_file_.name(), 2, line_file_.status(), 0,
                          "A line of the entry could not be written to the line file."});
    }
  }
  fill_window();
  // An entry whose account has since become unfit is found all the same, shown at the line
  // that no longer passes, with its message, to be corrected or deleted.
  const std::optional<UnfitLine> unfit = first_unfit_line();
  if (unfit) show_line(unfit->number);
  recompute_totals();
  show_descriptions();
  clear_field_message();
  if (unfit) show_field_message(unfit->message);
  status = HookStatus::Proceed;
}

// --- searching, changing and deleting ---------------------------------------------------------

void JournalEntry::before_search() {
  field(kSerialField).type = FieldType::Number;
  field(kTypeField).type = FieldType::Text;
  field(kRecurMonthField).type = FieldType::DisplayOnly;
  field(kRecurYearField).type = FieldType::DisplayOnly;
  // The window takes no part in a search.
  make_rest_of_window_display_only(kFirstWindowField);
  use_normal_colours();
  print_at(3, 75, "     ");
  status = HookStatus::Proceed;
}

void JournalEntry::filter_found_record() {
  if (header_.record.unposted_flag != "0") {
    status = HookStatus::Refused;
    return;
  }
  load_entry();
  show_type_word();
}

void JournalEntry::before_change() {
  field(kSerialField).type = FieldType::DisplayOnly;
  field(kTypeField).type = FieldType::DisplayOnly;
  field(kRecurMonthField).type = FieldType::DisplayOnly;
  field(kRecurYearField).type = FieldType::DisplayOnly;
  field(kDescription2Field).type = FieldType::Text;
  if (setup_mode()) {
    for (int row = 1; row <= kWindowRows; ++row) field(account_field(row)).maximum = "9999.00";
  }
  change_start_serial_ = header_.record.serial.str();
  status = HookStatus::Proceed;
}

void JournalEntry::before_delete() {
  show_field_message("Deleting journal entry...");
  begin_record_transaction();
  delete_entry_lines(header_.record.serial.str(), header_.record.unposted_flag.str());
  clear_field_message();
  status = HookStatus::Proceed;
}

void JournalEntry::before_help() {
  if (!is_window_field(field_index)) return;
  // Every row of the window shares the help of the first.
  help_field = kFirstWindowField + (field_index - kFirstWindowField) % 3;
  if (help_field == kFirstWindowField) help_lookup = &account_lookup_;
}

// --- storing -------------------------------------------------------------------------------------

bool JournalEntry::refuse_unbalanced(bool with_beep) {
  // The rule tests the lines themselves, as posting will.
  if (!must_balance(entry_type())) return false;
  std::vector<TempEntryLine> lines;
  for (int read = line_file_open_ ? line_file_.get_first(0) : FileStatus::EndOfFile;
       read == FileStatus::Success; read = line_file_.get_next(0)) {
    lines.push_back(line_file_.record);
  }
  const EntryBalance balance =
      balance_of(accounts_, lines, control_.record.post_wash_account.view());
  if (balance.readable && balance.is_even()) return false;
  show_field_message("* Entry balance must be 0.00 *");
  if (with_beep) beep();
  status = HookStatus::RefusedWithMessage;
  return true;
}

// Inside the store's transaction: another station may have closed or opened months since the
// entry was typed, so its period is checked against the open periods as they are now.
bool JournalEntry::refuse_closed_period() {
  if (control_.get_first() != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {"GLCTL", static_cast<int>(FileOperation::GetFirst), control_.status(), 0,
                        "The control record could not be read for the open periods."});
  }
  const auto first = Period::from_yymm(control_.record.first_open_period.str());
  const auto last = Period::from_yymm(control_.record.last_open_period.str());
  if (first && last) take_open_periods(*first, *last);
  const EntryType type = entry_type();
  const Period period = entry_period();
  std::optional<std::string> refusal = tresk::check_period(period, type, open_);
  if (!refusal) refusal = check_type_period(type, period, open_);
  if (!refusal && type == EntryType::Recurring) {
    const auto recur_to = Period::from_yymm(header_.record.recur_to_period.str());
    if (recur_to) refusal = tresk::check_recur_to(*recur_to, period, open_);
  }
  // A month that another station is closing takes no new entry: it would stay in the work area.
  if (const auto closing = close_under_way_elsewhere(layer.store(), control_.record);
      !refusal && closing && !(period < closing->first) && !(closing->through < period)) {
    refusal = "* " + period.screen() + ": a close is under way *";
  }
  if (!refusal) return false;
  show_field_message(*refusal);
  beep();
  status = HookStatus::Refused;
  return true;
}

void JournalEntry::before_add() {
  save_window_lines();
  if (refuse_unfit_line()) return;
  if (refuse_unbalanced(true)) return;
  const bool has_line = line_file_.get_first(0) == FileStatus::Success &&
                        line_file_.record.account.str() >= "0001.00";
  if (!has_line) {
    show_field_message("* Entry must have an account *");
    beep();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  const std::string typed = record_image();
  begin_record_transaction();
  if (refuse_closed_period()) return;
  StoreResult result = StoreResult::Failed;
  for (int attempt = 0; attempt < 3 && result == StoreResult::Failed; ++attempt) {
    set_record_image(typed);
    Transaction attempt_scope(layer);
    result = store_entry_set();
    if (result == StoreResult::Stored) attempt_scope.commit();
  }
  if (result != StoreResult::Stored) {
    // A refused store leaves the header as it was typed.
    set_record_image(typed);
    if (result == StoreResult::NoSerial) beep();
    status = result == StoreResult::NoSerial ? HookStatus::RefusedWithMessage : HookStatus::Refused;
    return;
  }
  for (std::string& description : descriptions_) description.clear();
  show_descriptions();
  ++entries_stored_;
  status = HookStatus::Proceed;
}

JournalEntry::StoreResult JournalEntry::store_entry_set() {
  WorkEntryHeader& h = header_.record;
  const EntryType type = entry_type();
  const Period period = entry_period();
  const std::optional<Period> recur_to =
      type == EntryType::Recurring ? Period::from_yymm(h.recur_to_period.str()) : std::nullopt;
  const std::string date = h.entry_date.str();
  const std::string description_2 = h.description_2.str();
  const std::optional<std::string> first_serial = take_journal_number(control_);
  if (!first_serial) {
    show_field_message(kNoFreeSerial);
    return StoreResult::NoSerial;
  }
  const std::vector<SetMember> set =
      plan_entry_set(type, period, date, recur_to, description_2, *first_serial);
  if (set.empty()) {
    show_field_message("* This is too far in the future *");
    return StoreResult::Failed;
  }
  WorkEntryHeader first_header{};
  for (std::size_t k = 0; k < set.size(); ++k) {
    const std::optional<std::string> serial = k == 0 ? first_serial : take_journal_number(control_);
    if (!serial) {
      show_field_message(kNoFreeSerial);
      return StoreResult::NoSerial;
    }
    h.serial.set(*serial);
    h.unposted_flag.set("0");
    h.period.set(set[k].period.yymm());
    h.entry_date.set(set[k].date);
    h.description_2.set(set[k].description_2);
    if (type == EntryType::Reversing || type == EntryType::Recurring)
      h.entry_type.set(EntryType::Normal);
    h.recur_to_period.set("");
    h.user_id.set(layer.user_id());
    if (k == 0) first_header = h;
    if (header_.insert() != FileStatus::Success) return StoreResult::Failed;
    if (!store_entry_lines(*serial, set[k].period.yymm(), set[k].swap_amounts)) {
      return StoreResult::Failed;
    }
  }
  // The first entry of the set is the record on the form.
  h = first_header;
  return header_.get_equal() == FileStatus::Success ? StoreResult::Stored : StoreResult::Failed;
}

bool JournalEntry::store_entry_lines(const std::string& serial, const std::string& period,
                                     bool swap) {
  show_field_message("Storing entry " + serial + "...");
  console.present();
  int count = 0;
  for (int read = line_file_.get_first(0); read == FileStatus::Success;
       read = line_file_.get_next(0)) {
    WorkEntryLine line = journal_line_of(line_file_.record);
    line.serial.set(serial);
    line.unposted_flag.set("0");
    line.period.set(period);
    if (amount_of(line.debit.str()).is_zero() && amount_of(line.credit.str()).is_zero()) continue;
    if (swap) std::swap(line.debit, line.credit);
    ++count;
    use_normal_colours();
    print_at(kMessageRow, 71, three_digits(count));
    work_lines_.record = line;
    if (work_lines_.insert(0) != FileStatus::Success) return false;
  }
  clear_field_message();
  return true;
}

void JournalEntry::delete_entry_lines(const std::string& serial, const std::string& flag) {
  while (true) {
    work_lines_.record = blank_record<WorkEntryLine>();
    work_lines_.record.serial.set(serial);
    work_lines_.record.unposted_flag.set(flag);
    if (work_lines_.get_greater_or_equal(0) != FileStatus::Success ||
        work_lines_.record.serial != serial || work_lines_.record.unposted_flag != flag) {
      return;
    }
    if (work_lines_.erase(0) != FileStatus::Success) {
      throw ProgramError(ErrorNumber::ConversionDeleteFailed,
                         {work_lines_.name(), 4, work_lines_.status(), 0,
                          "A line of the entry could not be deleted."});
    }
  }
}

void JournalEntry::before_rewrite() {
  save_window_lines();
  if (refuse_unfit_line()) return;
  if (refuse_unbalanced(false)) return;
  begin_record_transaction();
  if (refuse_closed_period()) return;
  header_.record.user_id.set(layer.user_id());
  delete_entry_lines(header_.record.serial.str(), "0");
  if (!store_entry_lines(header_.record.serial.str(), header_.record.period.str(), false)) {
    show_field_message("* The entry could not be stored *");
    beep();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  status = HookStatus::Proceed;
}

}  // namespace tresk
