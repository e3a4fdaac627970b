/*
 * Runs the budget form through hooks that the form framework calls: set_up prepares the run and,
 * when called again, hands over to the search loop. A record that is found has its budget fields
 * copied into shown_ and its months into budget_lines_ and actual_lines_; show_totals then turns
 * those lines into field texts, CR markers and totals. While a record is changed,
 * after_field_changed sends the field to its check, which may refill the twelve months. Saving
 * passes through before_rewrite and write_record_set, clearing through before_delete. The lines
 * hold signed amounts but a field shows a magnitude with its sign in markers_, so amounts go in by
 * store_amount and come back by signed_amount.
 */
#include "programs/budgets/budget_entry.h"

#include <algorithm>
#include <cstdlib>

#include "forms/record_lookup.h"
#include "platform/terminal/key_event.h"

namespace tresk {
namespace {

constexpr int kMessageRow = 6;
// Messages are set flush right against this column, and clearing the row blanks columns 1 up to
// it.
constexpr int kMessageEnd = 79;
constexpr int kDescriptionRow = 3;
constexpr int kDescriptionColumn = 23;
constexpr int kDescriptionWidth = 30;
constexpr int kHeadingRow = 7;
constexpr int kHeadingColumn = 14;
constexpr int kTotalsRow = 22;
constexpr int kActualColumn = 19;
constexpr int kBudgetColumn = 51;
constexpr int kWarningColumn = 66;
constexpr int kWarningTop = 13;
constexpr int kWarningBottom = 17;
// The CR marker is printed this many columns right of the field's start, directly behind an amount
// twelve characters wide.
constexpr int kMarkerOffset = 12;
constexpr int kLabelOffset = 11;
constexpr int kLabelWidth = 6;
// The offset is a number of months back: 12 shows the actuals of the year before the budget, 0
// those of the same year.
constexpr int kPreviousYear = 12;
constexpr int kCurrentYear = 0;
constexpr const char* kCredit = "CR";
constexpr const char* kNoCredit = "  ";
constexpr const char* kLastAccount = "9998.99";

std::string blanks(std::size_t length) {
  return std::string(length, ' ');
}

// The magnitude of an amount as a field shows it; the sign goes to the field's CR marker.
std::string magnitude_text(Money amount) {
  // An amount too large for the field shows as OVERFLOW, padded to the same twelve characters, so
  // that it covers what stood there.
  return budget_text(amount.is_negative() ? -amount : amount).value_or("    OVERFLOW");
}

// Nothing is returned both for blank text and for text that is no amount. Callers that must tell
// them apart test is_blank as well, as load_budgets does before it reports damage.
std::optional<Money> amount_of(const std::string& text) {
  if (is_blank(text)) return std::nullopt;
  return Money::from_text(text);
}

// The list of accounts that can be budgeted: those above the balance sheet.
class BudgetAccountLookup final : public LookupSource {
 public:
  BudgetAccountLookup(FileBlock<AccountRecord>& accounts, std::string low)
      : low_(std::move(low)), accounts_(account_lookup(accounts)) {}

  std::vector<std::pair<std::string, std::string>> lines_from(const std::string& from, bool after,
                                                              std::size_t count) override {
    // A start below the range is moved up to low_, and low_ itself must then be listed: with low_
    // "3000.00", a request for lines after "1000.00" becomes one from "3000.00" on, that account
    // included.
    const bool below = from < low_;
    auto lines = accounts_.lines_from(below ? low_ : from, below ? false : after, count);
    // The upper end is cut after reading, so the list can come back shorter than count. Account
    // numbers have a fixed width, which lets text comparison order them as numbers.
    std::erase_if(lines, [](const auto& line) { return line.first > kLastAccount; });
    return lines;
  }

  std::vector<std::pair<std::string, std::string>> lines_before(const std::string& key,
                                                                std::size_t count) override {
    auto lines = accounts_.lines_before(key, count);
    std::erase_if(lines, [this](const auto& line) { return line.first < low_; });
    return lines;
  }

 private:
  std::string low_;
  RecordLookup<AccountRecord> accounts_;
};

// The first account above the last balance-sheet account: its four digits plus one, ".00".
std::string first_budget_account(const Text<7>& top) {
  // A top of "2999.99" gives 2999, then 3000, so "3000.00"; "0099.99" gives 100, which is padded
  // to "0100.00". The cap at 9998 keeps the result within four digits and not above the last
  // account listed.
  const int digits = std::atoi(top.str().substr(0, 4).c_str());
  std::string text = std::to_string(std::min(digits + 1, 9998));
  // The inner min keeps the unsigned subtraction from wrapping round if the text were longer than
  // four characters.
  text.insert(0, 4 - std::min<std::size_t>(text.size(), 4), '0');
  return text + ".00";
}

// A budget field that holds NUL characters, as a record made by the chart holds, is blank.
template <std::size_t N>
void blank_when_nul(Text<N>& field) {
  // One NUL anywhere blanks the whole field; digits standing beside it are not kept.
  if (std::find(field.bytes, field.bytes + N, '\0') != field.bytes + N) field.fill(' ');
}

}  // namespace

BudgetEntry::BudgetEntry(ProgramContext& context)
    : FormProgram(context),
      activity_(activity_file(layer)),
      budgets_(budget_file(layer)),
      accounts_(account_file(layer)),
      control_(ledger_control_file(layer)),
      control_record_(blank_record<ControlRecord>()) {
  markers_.fill(kNoCredit);
}

BudgetEntry::~BudgetEntry() = default;

// --- set-up and files --------------------------------------------------------------------------

void BudgetEntry::set_up() {
  // The first call falls through to the preparation below. A later call enters run_searches, which
  // does not return, so the preparation runs once.
  ++set_up_calls_;
  // Called again once the form is read: the searches are the whole run.
  if (set_up_calls_ > 1) run_searches();
  common.current_program = "BUDGETS";
  common.next_program = common.return_program;
  rerun_set_up = true;
  event_word = FormEvent::Idle;
  // Clearing is built on the framework's delete command: before_delete writes zeros in place of a
  // deletion. Without the new name the bar would offer a deletion that does not take place, so the
  // run stops here.
  if (!rename_record_command("Del", "Clr", "clear this record, after confirmation")) {
    throw ProgramError(ErrorNumber::NoFileNumber,
                       {"", 0, 0, 0, "The record bar has no delete command to turn into Clr."});
  }
  set_delete_question("Should I clear this record? (Y/N)");
  budget_lines_ = {};
  actual_lines_.fill(Money());
  budget_total_ = Money();
  actual_total_ = Money();
  actuals_offset_ = kPreviousYear;
  message_ = Message::None;
  status = HookStatus::Proceed;
}

void BudgetEntry::run_searches() {
  while (true) {
    // The flag is reset for each round. on_event sets it when Esc leaves a field in search mode;
    // record mode ending in another way leads to a fresh page and a new search.
    search_escaped_ = false;
    paint_screen_page();
    run_record_mode();
    if (search_escaped_) break;
  }
  close_and_chain();
}

void BudgetEntry::open_files() {
  status = HookStatus::Proceed;
  // The result is kept and judged further down, so the fields are bound to their storage even when
  // the file did not open.
  const bool opened = activity_.open() == FileStatus::Success;
  // The budget fields are shown from copies, so that the record stays as it is stored until the
  // change is stored: a change is compared with the record as read.
  bind_field(kAccountField, activity_.record.account);
  bind_field(kYearField, shown_.budget_year);
  bind_field(kDistributionField, shown_.distribution);
  bind_field(kPercentField, shown_.percent);
  bind_field(kAnnualField, shown_.annual_amount);
  bind_record_image({activity_.image(), sizeof(ActivityRecord)});
  const FormDefinition& form = form_definition();
  for (std::size_t f = 1; f <= form.fields.size(); ++f) {
    // Fields are numbered from 1, so entry 0 stays unused and the form may define at most 29
    // fields. Starting with blanks of the field's length makes an untouched blank field compare as
    // unchanged.
    before_input_[f] = blanks(static_cast<std::size_t>(form.fields[f - 1].length));
  }
  // The tests stop at the first failure, so later files may be left unopened. The last one also
  // reads the control record that the lines below depend on.
  if (!opened || budgets_.open() != FileStatus::Success ||
      accounts_.open() != FileStatus::Success || control_.open() != FileStatus::Success ||
      control_.get_first() != FileStatus::Success) {
    clear_message_lines();
    print_at(Screen::kMessageRow, 1,
             "The ledger's files are not complete: finish its control information first.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  control_record_ = control_.record;
  fiscal_years_ = build_fiscal_year_table(control_record_);
  // The digit is the run's own: it is never written back.
  rounding_digit_ = starting_rounding_digit(control_record_.budget_digit[0]);
  // The lookup works on accounts_ and takes its lower bound from the control record, so it is
  // built after both are ready. before_help lends it out as a plain pointer; account_lookup_ keeps
  // ownership.
  account_lookup_ = std::make_unique<BudgetAccountLookup>(
      accounts_, first_budget_account(control_record_.asset_liability_top));
}

void BudgetEntry::close_files() {
  activity_.close();
  budgets_.close();
  accounts_.close();
  control_.close();
  status = HookStatus::Proceed;
}

int BudgetEntry::perform_file_operation(FileOperation operation) {
  // The framework's own reads and writes act on the activity file alone; the budget, account and
  // control files are read and written by this class.
  return perform_on(activity_, operation, 0);
}

bool BudgetEntry::balance_sheet_account(const std::string& account) const {
  // The top account itself still counts as a balance-sheet account. Blank text sorts before digits
  // and so counts as one too, which is why after_search_start tests for blank first.
  return account <= control_record_.asset_liability_top.view();
}

void BudgetEntry::before_help() {
  if (help_field == kAccountField && accounts_.is_open()) help_lookup = account_lookup_.get();
}

// --- showing -----------------------------------------------------------------------------------

void BudgetEntry::store_amount(int f, std::optional<Money> amount) {
  // This splits an amount: -125.50 becomes "125.50" in the field with CR in the marker, and no
  // amount blanks both. Nothing is painted here; show_amount_field does that.
  set_value(f, amount ? magnitude_text(*amount) : "");
  markers_[static_cast<std::size_t>(f)] = amount && amount->is_negative() ? kCredit : kNoCredit;
}

std::optional<Money> BudgetEntry::signed_amount(int f) const {
  // The reverse of store_amount: "125.50" with a CR marker gives -125.50. With no marker the text
  // is taken with whatever sign it carries, as it does while a credit is being edited.
  const std::optional<Money> amount = amount_of(value(f));
  if (!amount) return std::nullopt;
  return markers_[static_cast<std::size_t>(f)] == kCredit ? -*amount : *amount;
}

Money BudgetEntry::annual_amount() const {
  // A blank annual budget counts as zero in the comparison with the total of the months.
  return signed_amount(kAnnualField).value_or(Money());
}

void BudgetEntry::show_amount_field(int f) {
  const FieldDefinition& d = field(f);
  if (f >= kFirstActualField && change_mode_) {
    // While a record is changed the actuals stand in the screen's colours: they are not typed.
    console.set_colours(start.screen_colours[0], start.screen_colours[1]);
    print_at(d.row, d.column, value(f));
    use_normal_colours();
  } else {
    show_field(f);
  }
  use_normal_colours();
  print_at(d.row, d.column + kMarkerOffset, markers_[static_cast<std::size_t>(f)]);
  // The annual amount has a marker but belongs to no month, so it gets no label.
  if (f < kFirstBudgetField) return;
  std::string label = blanks(kLabelWidth);
  if (shown_year_) {
    const std::vector<Period> periods = budget_year_periods(*shown_year_);
    const std::size_t m = month_of(f);
    std::optional<Period> month;
    // A month beyond the periods of the year keeps a blank label, which also wipes the label of a
    // year shown earlier.
    if (m < periods.size()) month = periods[m];
    // Last year's actuals carry the label of twelve months earlier: beside a budget for March 25
    // stands the actual of March 24.
    if (month && f >= kFirstActualField && actuals_offset_ == kPreviousYear) {
      month = month->plus(-12);
    }
    if (month) {
      label = month_abbreviation(month->month()) + " " + month->yymm().substr(0, 2);
    }
  }
  print_at(d.row, d.column - kLabelOffset, label);
}

void BudgetEntry::show_totals(bool showing) {
  // Both totals are worked out afresh from the lines, because the checks change the lines without
  // touching the totals. Code that reads budget_total_ must therefore call this first, directly or
  // through load_budgets.
  budget_total_ = total_of(budget_lines_);
  actual_total_ = total_of(actual_lines_);
  for (std::size_t m = 0; m < kBudgetMonths; ++m) {
    store_amount(kFirstBudgetField + static_cast<int>(m), budget_lines_[m]);
    store_amount(kFirstActualField + static_cast<int>(m), actual_lines_[m]);
  }
  // Without showing, the field texts, markers and totals are renewed but the screen stays as it
  // is; check_month_budget uses this to repaint one field and one total.
  if (!showing) return;
  for (int f = kFirstBudgetField; f <= kLastActualField; ++f) show_amount_field(f);
  print_total(kActualColumn, actual_total_);
  print_total(kBudgetColumn, budget_total_);
}

void BudgetEntry::print_total(int column, Money total) {
  use_normal_colours();
  print_at(kTotalsRow, column, magnitude_text(total) + (total.is_negative() ? kCredit : kNoCredit));
}

void BudgetEntry::show_distribution_word() {
  const FieldDefinition& d = field(kDistributionField);
  // The field holds the first letter and the word supplies the rest, so E reads as "Evenly". The
  // endings are all seven characters wide, so that each one covers the one before it.
  const char letter = value(kDistributionField)[0];
  const char* word = letter == 'E'   ? "venly  "
                     : letter == 'P' ? "rorate "
                     : letter == 'I' ? "ncrease"
                                     : "       ";
  use_normal_colours();
  print_at(d.row, d.column + 1, word);
}

void BudgetEntry::show_actuals_heading() {
  use_normal_colours();
  // Both headings are 17 characters wide, so either one fully replaces the other.
  print_at(kHeadingRow, kHeadingColumn,
           actuals_offset_ == kPreviousYear ? " Previous actuals" : "  Current actuals");
}

void BudgetEntry::show_message_of(Message message) {
  const char* text = "";
  switch (message) {
    case Message::YearOutsideTable:
      text = "* This year is not within GL's range of fiscal years *";
      break;
    case Message::YearEmpty:
      text = "* The year field may not be empty *";
      break;
    case Message::BalanceSheetAccount:
      text = "* Asset and Liability accounts cannot be budgeted. *";
      break;
    case Message::TooLarge:
      text = "* The amounts would not fit their fields *";
      break;
    case Message::None:
      // A refusal without a message leaves the row as it is; check_month_budget refuses unreadable
      // text in this way.
      return;
  }
  clear_message_row();
  use_message_colours();
  const int length = static_cast<int>(std::string_view(text).size());
  // For example, the 35 characters of the empty-year message start at column 79 - 35 + 1 = 45 and
  // end at column 79.
  print_at(kMessageRow, kMessageEnd - length + 1, text);
  use_normal_colours();
  message_shown_ = true;
}

void BudgetEntry::clear_message_row() {
  use_normal_colours();
  print_at(kMessageRow, 1, blanks(kMessageEnd));
  message_shown_ = false;
}

void BudgetEntry::show_warning() {
  use_message_colours();
  print_at(kWarningTop, kWarningColumn, " * WARNING *");
  print_at(kWarningTop + 2, kWarningColumn, "Budget total");
  print_at(kWarningTop + 3, kWarningColumn, "doesn't match");
  print_at(kWarningTop + 4, kWarningColumn, "Annual budget");
  use_normal_colours();
  tone(1000, 0.7);
}

void BudgetEntry::clear_warning() {
  use_normal_colours();
  for (int row = kWarningTop; row <= kWarningBottom; ++row) {
    // Thirteen columns cover the longest lines of the warning, "doesn't match" and "Annual
    // budget".
    print_at(row, kWarningColumn, blanks(13));
  }
}

void BudgetEntry::warn_when_totals_differ() {
  // The total is summed here from the lines, so the result does not hang on an earlier
  // show_totals. The call can raise the warning but does not take one down.
  if (annual_amount() != total_of(budget_lines_)) show_warning();
}

// --- the hooks of the command bars ------------------------------------------------------------

void BudgetEntry::on_event() {
  const int f = field_index;
  switch (event_word) {
    case FormEvent::PageKey:
      // Before a record is loaded there is no account or year whose actuals could be turned to.
      if (!record_loaded_) return;
      actuals_offset_ = key_code == EditorKey::NextPage ? kCurrentYear : kPreviousYear;
      show_actuals_heading();
      reload_actuals();
      show_totals(true);
      break;
    case FormEvent::BeforeField:
      if (form_mode == FormMode::Change && is_amount_field(f) && enterable(f) &&
          markers_[static_cast<std::size_t>(f)] == kCredit) {
        // The bookkeeper edits the signed amount.
        set_value(f, budget_text(*signed_amount(f)).value_or(value(f)));
        markers_[static_cast<std::size_t>(f)] = kNoCredit;
        use_normal_colours();
        print_at(field(f).row, field(f).column + kMarkerOffset, kNoCredit);
      }
      // A refused entry is no value to compare with: the field is entered again to be put right.
      if (f >= kAnnualField && f != refused_field_) {
        // This is taken after the credit was rewritten with its sign, so that check_annual_amount
        // can read the earlier amount from the text alone. The year, distribution and percentage
        // get their comparison values in show_stored_budget and check_field.
        before_input_[static_cast<std::size_t>(f)] = value(f);
      }
      break;
    case FormEvent::FieldEscape:
      if (form_mode == FormMode::Search) search_escaped_ = true;
      break;
    case FormEvent::RecordStored:
      // The record is read again after the save: its annual amount shows its sign as CR again.
      change_mode_ = false;
      take_budget_fields();
      store_amount(kAnnualField, amount_of(value(kAnnualField)));
      show_amount_field(kAnnualField);
      show_totals(true);
      break;
    default:
      break;
  }
  status = HookStatus::Proceed;
}

void BudgetEntry::before_search() {
  change_mode_ = false;
  refused_field_ = 0;
  // Until another record has been shown, the page keys do nothing.
  record_loaded_ = false;
  clear_message_row();
  markers_.fill(kNoCredit);
  field(kAccountField).type = FieldType::Number;
  // In a search the account is the one field to type; before_change turns this round.
  for (int f = kYearField; f <= kLastBudgetField; ++f) field(f).type = FieldType::DisplayOnly;
  status = HookStatus::Proceed;
}

void BudgetEntry::after_search_start() {
  status = HookStatus::Proceed;
  const std::string account = value(kAccountField);
  if (!is_blank(account) && balance_sheet_account(account)) {
    // The message informs but does not stop the search: status stays Proceed, and
    // filter_found_record turns such accounts down one by one.
    show_message_of(Message::BalanceSheetAccount);
  }
}

void BudgetEntry::take_budget_fields() {
  const ActivityRecord& r = activity_.record;
  // After these copies the annual amount still carries its stored sign and its marker may be out
  // of date, so callers follow with store_amount to split it.
  shown_.budget_year = r.budget_year;
  shown_.distribution = r.distribution;
  shown_.percent = r.percent;
  shown_.annual_amount = r.annual_amount;
  blank_when_nul(shown_.budget_year);
  blank_when_nul(shown_.distribution);
  blank_when_nul(shown_.percent);
  blank_when_nul(shown_.annual_amount);
}

void BudgetEntry::put_budget_fields() {
  ActivityRecord& r = activity_.record;
  r.budget_year = shown_.budget_year;
  r.distribution = shown_.distribution;
  r.percent = shown_.percent;
  // The record stores the sign that the screen shows as CR.
  r.annual_amount.set_right(
      is_blank(value(kAnnualField)) ? "" : budget_text(annual_amount()).value_or(""));
}

void BudgetEntry::filter_found_record() {
  clear_warning();
  status = HookStatus::Proceed;
  const ActivityRecord& found = activity_.record;
  // A record is turned down before anything of it is painted, so the screen does not show accounts
  // that cannot be budgeted.
  if (found.sub_key == "1" || balance_sheet_account(found.account.str())) {
    status = HookStatus::Refused;
    return;
  }
  show_stored_budget();
}

void BudgetEntry::load_record_set() {
  clear_warning();
  markers_.fill(kNoCredit);
  refused_field_ = 0;
  show_stored_budget();
}

void BudgetEntry::show_stored_budget() {
  const ActivityRecord& found = activity_.record;
  accounts_.record = blank_record<AccountRecord>();
  accounts_.record.account = found.account;
  use_normal_colours();
  // The old description is blanked first; an account without a record of its own would otherwise
  // stand beside the description of the one before.
  print_at(kDescriptionRow, kDescriptionColumn, blanks(kDescriptionWidth));
  if (accounts_.get_equal() == FileStatus::Success) {
    print_at(kDescriptionRow, kDescriptionColumn, accounts_.record.description.trimmed());
  }
  show_field(kAccountField);
  use_blinking_data_colours();
  print_at(kMessageRow, 54, " Collecting budgets . . . ");
  use_normal_colours();

  take_budget_fields();
  // A record without a year is shown with the first year of the table and an even distribution.
  // These values go into the copies in shown_; the record takes them when it is saved.
  if (is_blank(value(kYearField)) && !fiscal_years_.empty()) {
    const std::string year = fiscal_years_.front().first_period.yymm().substr(0, 2);
    set_value(kYearField, year);
    set_value(kDistributionField, "E");
  }
  // This can blank the percentage, so it runs before the comparison values are taken below.
  check_distribution();
  // What the change tests compare with is the record shown, not what was typed for another.
  for (int f = kYearField; f <= kPercentField; ++f) {
    before_input_[static_cast<std::size_t>(f)] = value(f);
  }
  saved_annual_ = amount_of(value(kAnnualField));
  // Text that is neither blank nor an amount stops the run, so that it is not replaced by the
  // total of the months further down.
  if (!saved_annual_ && !is_blank(value(kAnnualField))) {
    throw ProgramError(RuntimeError::Damaged,
                       {activity_.name(), static_cast<int>(FileOperation::GetNext), 0, 0,
                        "The annual budget of " + found.account.str() + " holds \"" +
                            value(kAnnualField) + "\", which is no amount."});
  }
  store_amount(kAnnualField, saved_annual_);
  show_amount_field(kAnnualField);

  const int year = std::atoi(value(kYearField).c_str());
  chosen_year_ = is_blank(value(kYearField)) ? std::nullopt : find_budget_year(fiscal_years_, year);
  // A year outside the table still gets month labels and actuals through shown_year_, while the
  // empty chosen_year_ marks that it has no budgets to load.
  shown_year_ = chosen_year_ ? chosen_year_ : budget_year_outside_table(control_record_, year);
  actuals_offset_ = kPreviousYear;
  show_actuals_heading();
  reload_actuals();
  if (chosen_year_) {
    load_budgets(*chosen_year_);
  } else {
    // A year that has left the table has nothing to show: not the lines of another record.
    budget_lines_ = {};
    // The empty text matches what stored_record_set returns when no year is chosen.
    keep_record_set("");
    show_totals(true);
  }
  if (!saved_annual_) {
    // With no annual budget stored, the total of the months stands in for it, so no warning
    // follows.
    store_amount(kAnnualField, budget_total_);
    show_amount_field(kAnnualField);
  }
  if (annual_amount() != budget_total_) show_warning();
  clear_message_row();
  record_loaded_ = true;
}

std::vector<std::optional<BudgetRecord>> BudgetEntry::stored_months(const BudgetYear& year) {
  std::vector<std::optional<BudgetRecord>> months;
  for (const Period& period : budget_year_periods(year)) {
    // The record is blanked for each month, so that nothing of the month before remains beside the
    // key. The result has one entry per period in order, which lets callers use the position as
    // the month.
    budgets_.record = blank_record<BudgetRecord>();
    budgets_.record.account = activity_.record.account;
    budgets_.record.period.set(period.yymm());
    months.push_back(budgets_.get_equal() == FileStatus::Success
                         ? std::optional<BudgetRecord>(budgets_.record)
                         : std::nullopt);
  }
  return months;
}

// The months as one text: each month's record, or a mark where it has none.
std::string BudgetEntry::record_set_of(const std::vector<std::optional<BudgetRecord>>& months) {
  std::string set;
  for (const std::optional<BudgetRecord>& month : months) {
    // The whole record goes in, so a change to any of its bytes shows. With the second of three
    // months not stored, the text is "+", a record, "-", "+", a record; a month later stored as
    // zero thus differs from one not stored.
    set += month ? "+" + std::string(record_bytes(*month), sizeof *month) : std::string("-");
  }
  return set;
}

std::optional<std::string> BudgetEntry::stored_record_set() {
  if (!chosen_year_) return std::string();
  return record_set_of(stored_months(*chosen_year_));
}

void BudgetEntry::load_budgets(const BudgetYear& year) {
  const std::vector<Period> periods = budget_year_periods(year);
  const std::vector<std::optional<BudgetRecord>> months = stored_months(year);
  budget_lines_ = {};
  for (std::size_t m = 0; m < months.size(); ++m) {
    if (!months[m]) continue;
    // The amount is cleaned in a copy. The months themselves go byte for byte into the record set
    // below and must stay as they were read.
    Text<12> stored = months[m]->budget_amount;
    blank_when_nul(stored);
    const std::string text = stored.str();
    const std::optional<Money> amount = amount_of(text);
    if (!amount && !is_blank(text)) {
      // Shown as 0.00, it would be saved as 0.00 over what the file holds.
      throw ProgramError(
          RuntimeError::Damaged,
          {budgets_.name(), static_cast<int>(FileOperation::GetEqual), 0, 0,
           "The budget of " + months[m]->account.str() + " for " + periods[m].screen() +
               " holds \"" + text + "\", which is no amount."});
    }
    budget_lines_[m] = amount.value_or(Money());
  }
  // A change is stored only over the months as they are shown now.
  keep_record_set(record_set_of(months));
  show_totals(true);
}

void BudgetEntry::reload_actuals() {
  if (shown_year_) {
    // The offset is read here, so callers set actuals_offset_ first; the new figures reach the
    // screen with the next show_totals.
    actual_lines_ = load_actuals(activity_.record, *shown_year_, actuals_offset_);
  } else {
    actual_lines_ = {};
  }
}

void BudgetEntry::before_change() {
  change_mode_ = true;
  clear_warning();
  field(kAccountField).type = FieldType::DisplayOnly;
  for (int f = kYearField; f <= kLastBudgetField; ++f) field(f).type = FieldType::Number;
  field(kDistributionField).type = FieldType::Text;
  // The loop above opened both the percentage and the annual amount. This closes the one that the
  // distribution does not use, so it has to come after the loop.
  check_distribution();
  show_totals(true);
  show_amount_field(kAnnualField);
  status = HookStatus::Proceed;
}

// --- the field checks --------------------------------------------------------------------------

void BudgetEntry::after_field_changed() {
  status = HookStatus::Proceed;
  const int f = field_index;
  // The key works on fields that cannot be entered too, since it is tested first, and the new
  // digit already applies to the check of this field.
  if (last_key == key::function(10, true)) rounding_digit_ = next_rounding_digit(rounding_digit_);
  if (!enterable(f)) return;
  // The copied amount is put in before the check, so that it is rounded and tested like a typed
  // one.
  if (exit_status == EditorExit::Duplicate && is_budget_field(f)) duplicate_month_above();
  check_field();
  field_index = f;
}

void BudgetEntry::check_field() {
  const int f = field_index;
  if (message_shown_) clear_message_row();
  // A check that refuses without choosing a message must not show the one left by an earlier
  // field.
  message_ = Message::None;
  if (f == kAccountField) {
    if (balance_sheet_account(value(f))) {
      status = HookStatus::Refused;
      message_ = Message::BalanceSheetAccount;
    }
  } else if (f == kYearField) {
    check_fiscal_year();
  } else if (f == kDistributionField) {
    check_distribution();
  } else if (f == kPercentField) {
    check_increase();
  } else if (f == kAnnualField) {
    check_annual_amount();
  } else if (is_budget_field(f)) {
    check_month_budget();
  }
  if (status == HookStatus::Proceed && f >= kYearField && f <= kPercentField) {
    // Only an accepted value becomes the new basis of comparison; a refused one is still seen as a
    // change when it is entered again.
    before_input_[static_cast<std::size_t>(f)] = value(f);
  }
  refused_field_ = status == HookStatus::Proceed ? 0 : f;
  if (status == HookStatus::Refused) show_message_of(message_);
}

void BudgetEntry::check_fiscal_year() {
  // Refusal is the starting point, so the early returns below need to set nothing but their
  // message.
  status = HookStatus::Refused;
  const std::string text = value(kYearField);
  if (is_blank(text)) {
    message_ = Message::YearEmpty;
    return;
  }
  const std::optional<BudgetYear> year = find_budget_year(fiscal_years_, std::atoi(text.c_str()));
  if (!year) {
    message_ = Message::YearOutsideTable;
    return;
  }
  status = HookStatus::Proceed;
  // An unchanged year returns before the reload, which would replace months typed but not yet
  // saved with the stored ones.
  if (text == before_input_[kYearField]) return;
  // Another year starts afresh from what is stored for it.
  set_value(kDistributionField, "E");
  set_value(kPercentField, "");
  show_field(kDistributionField);
  check_distribution();
  chosen_year_ = year;
  shown_year_ = year;
  actuals_offset_ = kPreviousYear;
  show_actuals_heading();
  reload_actuals();
  // This also renews the kept record set for the new year and works out budget_total_, which the
  // next line needs.
  load_budgets(*year);
  store_amount(kAnnualField, budget_total_);
  show_amount_field(kAnnualField);
}

void BudgetEntry::check_distribution() {
  show_distribution_word();
  if (value(kDistributionField)[0] == 'I') {
    // The annual amount of an increase is what the percentage gives; it is kept, not blanked.
    field(kPercentField).type = FieldType::Number;
    field(kAnnualField).type = FieldType::DisplayOnly;
  } else {
    field(kPercentField).type = FieldType::DisplayOnly;
    set_value(kPercentField, "");
    show_field(kPercentField);
    field(kAnnualField).type = FieldType::Number;
  }
}

bool BudgetEntry::take_months(const MonthAmounts& months) {
  // The months are taken whole or not at all: budget_lines_ is replaced after each month and their
  // total proved to fit, since months that fit singly can still add up to too much. After false
  // the old lines stand.
  for (const Money month : months) {
    if (!budget_text(month)) return false;
  }
  if (!budget_text(total_of(months))) return false;
  budget_lines_ = months;
  return true;
}

void BudgetEntry::check_increase() {
  const std::string text = value(kPercentField);
  // Passing over an unchanged percentage keeps months that were since adjusted by hand.
  if (text == before_input_[kPercentField]) return;
  // The increase is worked out from last year, so the view is turned back in case the current
  // actuals were being shown.
  actuals_offset_ = kPreviousYear;
  show_actuals_heading();
  reload_actuals();
  const int percent = std::atoi(text.c_str());
  if (!take_months(apply_increase(actual_lines_, percent, rounding_digit_))) {
    status = HookStatus::Refused;
    message_ = Message::TooLarge;
    // The months are unchanged, but the actuals may have been switched to last year and need
    // painting.
    show_totals(true);
    return;
  }
  show_totals(true);
  store_amount(kAnnualField, budget_total_);
  show_amount_field(kAnnualField);
}

void BudgetEntry::check_annual_amount() {
  const Money typed = signed_amount(kAnnualField).value_or(Money());
  const Money before = amount_of(before_input_[kAnnualField]).value_or(Money());
  // Blank and 0.00 are equal as money but not as input: blanking a field that held 0.00 counts as
  // a change and spreads zero over the months.
  if (typed == before && amount_of(value(kAnnualField)).has_value() ==
                             amount_of(before_input_[kAnnualField]).has_value()) {
    // An amount that was passed over gets its CR back: "-500.00", as opened for editing, becomes
    // "500.00" with the marker.
    store_amount(kAnnualField, signed_amount(kAnnualField));
    show_amount_field(kAnnualField);
    return;
  }
  const Money annual = round_budget(typed, rounding_digit_);
  // The rounded amount is tested, not the typed one, because rounding can carry an amount past the
  // width of the field.
  if (!budget_text(annual)) {
    status = HookStatus::Refused;
    message_ = Message::TooLarge;
    return;
  }
  MonthAmounts months;
  if (value(kDistributionField)[0] == 'P') {
    actuals_offset_ = kPreviousYear;
    show_actuals_heading();
    reload_actuals();
    months = spread_prorated(annual, actual_lines_, rounding_digit_);
  } else {
    months = spread_evenly(annual, rounding_digit_);
  }
  if (!take_months(months)) {
    status = HookStatus::Refused;
    message_ = Message::TooLarge;
    show_totals(true);
    return;
  }
  store_amount(kAnnualField, annual);
  show_amount_field(kAnnualField);
  show_totals(true);
}

void BudgetEntry::duplicate_month_above() {
  const std::size_t m = month_of(field_index);
  if (m == 0) {
    // The first month has none above it, so the field gets back the value it had when its entry
    // began.
    set_value(field_index, before_input_[static_cast<std::size_t>(field_index)]);
    return;
  }
  set_value(field_index, budget_text(budget_lines_[m - 1]).value_or(""));
}

void BudgetEntry::check_month_budget() {
  const int f = field_index;
  const std::size_t m = month_of(f);
  const std::optional<Money> typed = signed_amount(f);
  // Unreadable text is refused, whereas a blank field passes and is taken as zero below.
  if (!typed && !is_blank(value(f))) {
    status = HookStatus::Refused;
    return;
  }
  // A month that was passed over keeps its amount as it stands, whatever the digit is now.
  if (typed.value_or(Money()) != budget_lines_[m]) {
    const Money rounded = round_budget(typed.value_or(Money()), rounding_digit_);
    if (!budget_text(rounded)) {
      status = HookStatus::Refused;
      message_ = Message::TooLarge;
      return;
    }
    budget_lines_[m] = rounded;
  }
  // This also rewrites the typed field from its line: "-50.00" becomes "50.00" with CR, and a
  // blank becomes zero. The annual amount is left alone; a difference is reported when the record
  // is saved.
  show_totals(false);
  show_amount_field(f);
  print_total(kBudgetColumn, budget_total_);
}

// --- saving and clearing -----------------------------------------------------------------------

ControlRecord BudgetEntry::read_control_record() {
  if (control_.get_first() != FileStatus::Success) {
    raise_file_failure(control_.name(), FileOperation::GetFirst, control_.status(),
                       "The control record could not be read again.");
  }
  // The digit stepped in this run stays the run's own.
  ControlRecord control = control_.record;
  // The digit goes back as a character, 3 as '3', which needs a value from 0 to 9. The change is
  // made in a copy, so the buffer of the control file keeps the digit as stored.
  control.budget_digit[0] = static_cast<char>('0' + rounding_digit_);
  control_record_ = control;
  return control;
}

// Inside the storing transaction, once the months were found as the form loaded them: each is
// written as the form shows it.
void BudgetEntry::write_budgets(const BudgetYear& year, const MonthAmounts& months) {
  const std::vector<Period> periods = budget_year_periods(year);
  for (std::size_t m = 0; m < periods.size(); ++m) {
    budgets_.record = blank_record<BudgetRecord>();
    budgets_.record.account = activity_.record.account;
    budgets_.record.period.set(periods[m].yymm());
    const FileOperation write =
        budgets_.get_equal() == FileStatus::Success ? FileOperation::Update : FileOperation::Insert;
    // The file holds the signed text, without the split into magnitude and CR that the form uses.
    budgets_.record.budget_amount.set_right(budget_text(months[m]).value_or(""));
    // No other station writes while the transaction lasts: a month not stored now is a fault.
    if (write_if_unchanged(budgets_, write) != WriteOutcome::Stored) {
      raise_file_failure(budgets_.name(), write, budgets_.status(),
                         "A budget of the account could not be written.");
    }
  }
}

std::optional<BudgetYear> BudgetEntry::year_to_store() {
  // The table is built again from the control record as it is now, as the range of years may have
  // moved since the files were opened. fiscal_years_ is replaced even when the year is then
  // refused.
  fiscal_years_ = build_fiscal_year_table(read_control_record());
  const std::optional<BudgetYear> year =
      find_budget_year(fiscal_years_, std::atoi(value(kYearField).c_str()));
  // The blank test is needed because atoi reads blank text as 0, the same as the year "00".
  if (is_blank(value(kYearField)) || !year) {
    show_message_of(Message::YearOutsideTable);
    return std::nullopt;
  }
  return year;
}

void BudgetEntry::before_rewrite() {
  status = HookStatus::Proceed;
  // The months and the activity record are stored together: the framework's update joins.
  begin_record_transaction();
  const std::optional<BudgetYear> year = year_to_store();
  if (!year) {
    status = HookStatus::Refused;
    return;
  }
  chosen_year_ = year;
  shown_year_ = year;
  put_budget_fields();
}

void BudgetEntry::write_record_set() {
  status = HookStatus::Proceed;
  // The year was set by before_rewrite, which has to have succeeded: an empty chosen_year_ must
  // not be dereferenced here.
  write_budgets(*chosen_year_, budget_lines_);
  warn_when_totals_differ();
}

// Clr: the framework found the record and its months as the form loaded them, inside the
// transaction that now writes the twelve zeros; the record itself stays.
void BudgetEntry::before_delete() {
  const std::optional<BudgetYear> year = year_to_store();
  if (!year) {
    status = HookStatus::RefusedWithMessage;
    return;
  }
  const MonthAmounts zeros{};
  write_budgets(*year, zeros);
  chosen_year_ = year;
  // The months are read back after the zeros were written, so that a later change is compared with
  // the cleared set and not with the one loaded before.
  keep_record_set(record_set_of(stored_months(*year)));
  commit_record_transaction();
  // The lines on the form change after the commit; if a write fails, they still hold the amounts
  // that were loaded or typed.
  budget_lines_ = zeros;
  show_totals(true);
  // Clearing leaves the annual amount as it was: with 12000.00 there and months of zero, the
  // warning appears.
  warn_when_totals_differ();
  // Refused is the normal end here: the work is done, and the framework must not go on to delete
  // the activity record.
  status = HookStatus::Refused;
}

}  // namespace tresk
