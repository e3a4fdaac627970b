/*
 * Runs the journal entry form: it adds, finds, changes and deletes entries of the work area
 * together with their lines. The fields write into the header record, while the lines are kept in
 * a station line file of which the window shows a part, so window rows must be saved before the
 * lines are checked or stored. Field hooks check values as they are typed, and before_add and
 * before_rewrite check the whole entry again. A new entry is written by before_add through
 * store_new_entry; a changed one gets its lines from write_record_set and its header from
 * perform_file_operation. Periods are checked once more inside the storing transaction.
 */
#include "programs/jeentry/journal_entry.h"

#include <algorithm>
#include <vector>

#include "core/record_writes.h"

#include "core/entry_lines.h"
#include "platform/plain_text.h"
#include "programs/jeentry/entry_store.h"

namespace tresk {
namespace {

constexpr const char* kZeroTotals =
    "Difference          0.00      Entry totals         0.00           0.00";

}  // namespace

// account_lookup_ is built from accounts_, and members are initialised in the order of their
// declaration, so accounts_ has to be declared before it.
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
  // Levels 0 to 98 count as set-up; 99 and a negative level do not.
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
  // The fields are bound to parts of the header's own text, with the offset as last argument: for
  // period 2403 the year field covers "24" at 0 and the month field "03" at 2. The date adds its
  // day at 4.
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
  // The control record read here stays in its block: the balance check takes the post wash account
  // from it, until refuse_closed_period reads it again.
  const bool read = control_.get_first() == FileStatus::Success;
  const std::optional<OpenPeriods> open =
      read ? open_periods_of(control_.record, setup_mode()) : std::nullopt;
  if (!open) {
    clear_message_lines();
    print_at(Screen::kMessageRow, 1,
             "The ledger has no open periods yet: finish its set-up first.  Press any key.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  open_ = *open;
  // The first entry is offered the oldest open period; after that, check_period replaces it with
  // the last period that was accepted.
  default_period_ = open_.first_open;
  status = HookStatus::Proceed;
}

// The control file is left open here, since choose_next_program tests that it is open, may update
// it, and closes it itself.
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
  // This runs only if the session stored a new entry; changing or deleting entries does not move
  // the level.
  if (entries_stored_ > 0 && common.chain_parameters.setup_level() == 3 && control_.is_open()) {
    // Storing the first entries of a new ledger ends its set-up step 3.
    Transaction transaction(layer);
    const int result = apply_to_current(
        control_, [this] { return control_.get_first(); },
        [this](ControlRecord& c) {
          // The level is taken from the record as it is now, not from what this station
          // remembered. If another station has moved it on from 3, the record is left alone and
          // the station takes over the new level.
          common.chain_parameters.set_setup_level(c.setup_level.str());
          if (common.chain_parameters.setup_level() != 3) return false;
          c.setup_level.set("4");
          return true;
        });
    if (result == FileStatus::Success) {
      transaction.commit();
      // The station's own level follows only after the commit, so it does not run ahead of the
      // stored record.
      if (control_.record.setup_level == "4") common.chain_parameters.set_setup_level("4");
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
  // The notice belongs to the first months after a conversion: with 2401 as the initial period it
  // appears while the first open period is 2403 or earlier, and no longer at 2404. Unreadable
  // periods suppress it.
  if ((state != '4' && state != '6') || !first || !initial || first->months_since(*initial) > 2) {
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
    case FormEvent::AfterPaint:
      // A delete paints the form afresh over the neighbouring entry it found: show it whole.
      if (form_mode == FormMode::Search) show_loaded_entry();
      return;
    case FormEvent::PageKey:
      if (form_mode == FormMode::Search) {
        // On the record bar the page keys scroll a loaded entry.
        scroll_window(key_code);
      } else if (is_window_field(field_index) && status == HookStatus::Proceed) {
        scroll_window(key_code);
        // After scrolling, the same field stands on another line, so the editor's value is fetched
        // again. Otherwise the text of the line scrolled away would be carried into the new one.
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
  // The fields are reset in full because searching, changing or an earlier entry's type may have
  // left them with other types. The serial cannot be typed, as storing draws it.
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
  // During set-up the type is fixed to Y, so entries go in as year-to-date entries, which the
  // period check holds to the oldest open period.
  if (setup_mode()) {
    field(kTypeField).default_value = "Y";
    field(kTypeField).type = FieldType::DisplayOnly;
  }
  use_normal_colours();
  print_at(3, 52, "  Type ");
  print_at(3, 60, std::string(15, ' '));
  print_at(kTotalsRow, 6, kZeroTotals);
  const std::string period = default_period_.yymm();
  // A default period of 2403 gives "24" for the year field and "03" for the month field.
  field(kPeriodYearField).default_value = period.substr(0, 2);
  field(kPeriodMonthField).default_value = period.substr(2, 2);
  // The line file is made anew before the totals and the window are cleared, so no line of the
  // previous entry can turn up in this one.
  recreate_line_file();
  reset_entry_totals();
  clear_window();
  status = HookStatus::Proceed;
}

void JournalEntry::before_field() {
  if (entry_type() != EntryType::Recurring) blank_recur_to();
  // A field entered again after a refusal shows what it was given: the totals follow it.
  if (is_window_field(field_index)) show_totals();
  // A window row has three fields, account, debit and credit, so an offset divisible by 3 is an
  // account: offset 3 is the account of row 2, offset 4 its debit. The old account is remembered
  // so that check_account can tell a line being erased from a row that was empty all along.
  if (is_window_field(field_index) && (field_index - kFirstWindowField) % 3 == 0) {
    old_account_ = value(field_index);
  }
}

void JournalEntry::blank_recur_to() {
  use_normal_colours();
  print_at(3, 75, "     ");
  // The record is blanked along with the screen, so that a recur-to period typed before the type
  // was changed is not stored with the entry.
  header_.record.recur_to_period.set("");
}

void JournalEntry::after_field_added() {
  if (entry_type() != EntryType::Recurring) blank_recur_to();
  // When the form is completed from within the window, checking its last field must not scroll as
  // Enter or Up would. The flag stays set until a header field without a check of its own is left,
  // a line is refused at storing, or the form is set up again.
  if (key_code == EditorKey::Complete) no_scroll_ = true;
  if (field(field_index).type != FieldType::DisplayOnly) check_field();
}

void JournalEntry::after_field_changed() {
  if (key_code == EditorKey::Complete) no_scroll_ = true;
  if (field(field_index).type != FieldType::DisplayOnly) check_field();
}

void JournalEntry::show_field_message(const std::string& message) {
  use_normal_colours();
  // The text is cut or padded to the full message width, so a short message covers a longer one,
  // and an empty one clears the area.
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
  // These fields have no rule to meet at this point. The date is judged as a whole by
  // refuse_unfit_line when the entry is stored.
  if (f <= kDateYearField || f == kDescription1Field || f == kDescription2Field) {
    no_scroll_ = false;
    return;
  }
  if (f == kPeriodMonthField || f == kPeriodYearField) {
    // The month is typed before the year, so leaving the month in the ordinary way checks nothing
    // yet. If another key ends the month, the year may not be visited, and the period is checked
    // at once.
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
    // This is the credit of the row above, and the field after it is the account of the last row,
    // now free for a new line.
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
  // The tresk:: prefix is needed because this member function hides the free function of the same
  // name; without it the call would not compile.
  std::optional<std::string> refusal =
      period ? tresk::check_period(*period, entry_type(), open_)
             : std::optional<std::string>("* Accounting period is closed *");
  if (refusal) {
    message_text = *refusal;
    show_field_message(*refusal);
    status = HookStatus::Refused;
    // The cursor goes back to the month, the first half of the period, so that both halves can be
    // typed again.
    if (field_index == kPeriodYearField) field_index = kPeriodMonthField;
    return;
  }
  // The period becomes the next entry's default only once its year has been left, when both halves
  // have been given.
  if (field_index == kPeriodYearField) default_period_ = *period;
}

void JournalEntry::check_entry_type() {
  show_type_word();
  // The fields go back to their plain state first, because an earlier choice of type may have
  // closed the second description or opened the recur-to fields.
  field(kDescription2Field).type = FieldType::Text;
  field(kRecurMonthField).type = FieldType::DisplayOnly;
  field(kRecurYearField).type = FieldType::DisplayOnly;
  const EntryType type = entry_type();
  if (type == EntryType::Reversing || type == EntryType::Recurring) {
    // Storing a reversing or recurring entry writes its own text into the second description, so
    // anything typed there would be lost. It must be blank, and the field is then closed.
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
  // The type is entered after the period, so a type that does not suit the period already given is
  // caught here.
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
    // As with the accounting period, a refusal at the year puts the cursor back on the month.
    if (field_index == kRecurYearField) field_index = kRecurMonthField;
  }
}

void JournalEntry::show_type_word() {
  use_normal_colours();
  const EntryType type = entry_type();
  // Both texts are seven characters wide and end just before the type letter, so "Type Re", the
  // letter and "ersing" join up as one word, and changing the type leaves nothing behind.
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
    // Text that is no amount counts as 0 here and is not refused as negative; first_unfit_line
    // looks at the text itself before the entry is stored.
    const Money amount = typed_amount(value(f));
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

// Returns false when the row cannot stand as it is. With `showing` false it prints no message or
// description and erases no line, but still updates the row's memo mark, description and field
// types.
bool JournalEntry::check_account(int row, bool showing) {
  const int f = account_field(row);
  const std::string account = value(f);
  if (is_blank(account)) {
    // Blanking an account that was there before means erasing the line. If that is not done, the
    // old account is put back and the field refused, so the row never shows amounts without their
    // account.
    if (showing && !is_blank(old_account_)) {
      if (!erase_window_line(row)) {
        set_value(f, old_account_);
        show_field(f);
        return false;
      }
      return true;
    }
    // A blank account on a row that had none ends the entry: the fields after it are closed so
    // that no line can follow a gap.
    make_rest_of_window_display_only(f + 1);
    return true;
  }
  if (top_line_ + row - 1 > kMaxLines) {
    show_field_message("* No more than 999 lines *");
    return false;
  }
  ChartStanding standing = ChartStanding::Missing;
  const std::optional<std::string> refusal = account_refusal(account, standing);
  // The memo mark is set before the refusal is acted on, so it describes the account now in the
  // row even when the account is turned down.
  memo_rows_[static_cast<std::size_t>(row)] = standing == ChartStanding::Memo;
  if (refusal && !(standing == ChartStanding::Memo && kept_as_it_came(window_line(row)))) {
    if (showing) show_field_message(*refusal);
    return false;
  }
  const bool found = standing != ChartStanding::Missing;
  // The description comes from the chart's block, which must still be on this account;
  // kept_as_it_came puts it back there for that reason.
  descriptions_[static_cast<std::size_t>(row)] = accounts_.record.description.str();
  if (showing) {
    use_normal_colours();
    print_at(row + 5, kDescriptionColumn, accounts_.record.description.view().substr(0, 30));
    if (!found) beep();
  }
  // An accepted account opens its own amounts and the account of the row below, so lines are
  // filled in from the top without gaps.
  field(f + 1).type = FieldType::Number;
  field(f + 2).type = FieldType::Number;
  if (row < kWindowRows) field(f + 3).type = FieldType::Number;
  shown_lines_ = std::max(shown_lines_, row);
  return true;
}

// The refusal of an account on a line of this entry, or nothing. The account's record is left
// in the chart's block; one missing from the chart reads as a normal account not in file.
std::optional<std::string> JournalEntry::account_refusal(const std::string& account,
                                                         ChartStanding& standing) {
  standing = standing_of(accounts_, account);
  return tresk::check_account(standing, entry_type(), setup_mode());
}

// A copy of a posted entry that unposting left in the work area may carry lines on memo
// accounts, which posting counts in no balance. While the entry as it stands there balances,
// such a line keeps its account as long as it is left as it came; a line typed or changed meets
// the account rule.
std::vector<TempEntryLine> JournalEntry::kept_lines() {
  std::vector<TempEntryLine> kept;
  // A new entry, or one without a serial, has no stored lines to keep, and a memo entry takes memo
  // accounts anyway.
  if (form_mode == FormMode::Add || entry_type() == EntryType::Memo ||
      header_.record.serial.is_blank()) {
    return kept;
  }
  for_each_line_of(work_lines_, header_.record,
                   [&](const WorkEntryLine& stored) { kept.push_back(temp_line_of(stored)); });
  // A result here is a refusal, meaning that the stored entry does not balance; no line is excused
  // then, and the memo lines have to be corrected.
  if (check_entry_balance(accounts_, kept, entry_type(),
                          control_.record.post_wash_account.view())) {
    kept.clear();
  }
  return kept;
}

// Whether a line on a memo account stands as it came with the entry. Leaves the chart's block
// on the line's account.
bool JournalEntry::kept_as_it_came(const TempEntryLine& line) {
  const std::vector<TempEntryLine> kept = kept_lines();
  const bool same = std::any_of(kept.begin(), kept.end(),
                                [&](const TempEntryLine& k) { return same_line(k, line); });
  // Working out the kept lines may have read other accounts into the chart's block, so this line's
  // account is read again for the caller, which shows its description.
  standing_of(accounts_, line.account.view());
  return same;
}

// --- searching, changing and deleting ---------------------------------------------------------

void JournalEntry::before_search() {
  // The serial opens for typing here as something to search by; when adding or changing it is
  // display only.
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
  // Entries with another flag are refused before their lines are loaded, so a search stops only at
  // those whose flag is "0".
  if (header_.record.unposted_flag != "0") {
    status = HookStatus::Refused;
    return;
  }
  load_entry();
  show_type_word();
}

void JournalEntry::before_change() {
  field(kSerialField).type = FieldType::DisplayOnly;
  // The type stays as stored, because a reversing or recurring entry was already expanded into
  // separate normal entries when it was added.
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

void JournalEntry::show_loaded_entry() {
  use_normal_colours();
  print_at(3, 75, "     ");
  show_type_word();
  show_descriptions();
  show_totals();
}

void JournalEntry::before_delete() {
  show_field_message("Deleting journal entry...");
  // The lines are found through the serial and flag of the header, so they have to go while that
  // header is still in the block. If one cannot be deleted, the error raised leaves this hook
  // before it reports Proceed.
  delete_entry_lines(work_lines_, header_.record.serial.str(), header_.record.unposted_flag.str());
  clear_field_message();
  status = HookStatus::Proceed;
}

void JournalEntry::before_help() {
  if (!is_window_field(field_index)) return;
  // Every row of the window shares the help of the first.
  help_field = kFirstWindowField + (field_index - kFirstWindowField) % 3;
  // Only the account column gets the list of accounts; help on the amounts goes without a lookup.
  if (help_field == kFirstWindowField) help_lookup = &account_lookup_;
}

// --- storing -------------------------------------------------------------------------------------

std::optional<UnfitLine> JournalEntry::first_unfit_line() {
  // The lines are tested against the fields of row 1, with 0, 1 or 2 added for the column. In this
  // way lines outside the window are held to the same rules as those in view.
  const int account_column = account_field(1);
  const std::vector<TempEntryLine> lines = line_file_lines();
  return tresk::first_unfit_line(accounts_, lines, kept_lines(), entry_type(), setup_mode(),
                                 [this, account_column](int column, const std::string& text) {
                                   return field_accepts(account_column + column, text);
                                 });
}

// Before an entry is stored its date and every line are checked again: the first that fails
// gets the cursor, a line brought into the window, with its message, and nothing is stored.
bool JournalEntry::refuse_unfit_line() {
  if (const std::optional<std::string> refusal =
          check_entry_date(header_.record.entry_date.str())) {
    start_field = kDateDayField;
    show_field_message(*refusal);
    beep();
    status = HookStatus::RefusedWithMessage;
    return true;
  }
  const std::optional<UnfitLine> unfit = first_unfit_line();
  if (!unfit) return false;
  show_line(unfit->number);
  start_field = account_field(unfit->number - top_line_ + 1) + unfit->column;
  // The field may have been closed to typing, so it is opened to let the cursor rest there.
  // Scrolling is allowed again because the completed form is being reopened.
  field(start_field).type = FieldType::Number;
  no_scroll_ = false;
  show_field_message(unfit->message);
  beep();
  status = HookStatus::RefusedWithMessage;
  return true;
}

StoreProgress JournalEntry::store_progress() {
  return {[this](const std::string& serial) {
            show_field_message("Storing entry " + serial + "...");
            // The message is put on the screen at once, since the store that follows does not
            // return to the form until it is done.
            console.present();
          },
          [this](int lines) {
            use_normal_colours();
            print_at(kMessageRow, 71, three_digits(lines));
          },
          [this] { clear_field_message(); }};
}

// before_add passes true for `with_beep` and before_rewrite false; apart from the sound the
// refusal is the same.
bool JournalEntry::refuse_unbalanced(const std::vector<TempEntryLine>& lines, bool with_beep) {
  // The rule tests the lines themselves, as posting will.
  const std::optional<std::string> refusal =
      check_entry_balance(accounts_, lines, entry_type(), control_.record.post_wash_account.view());
  if (!refusal) return false;
  show_field_message(*refusal);
  if (with_beep) beep();
  status = HookStatus::RefusedWithMessage;
  return true;
}

bool JournalEntry::refuse_closed_period() {
  const std::optional<std::string> refusal =
      recheck_periods(layer, control_, header_.record, setup_mode(), open_);
  if (!refusal) return false;
  show_field_message(*refusal);
  beep();
  status = HookStatus::Refused;
  return true;
}

void JournalEntry::before_add() {
  // The checks below read the line file, so what stands in the window has to be written there
  // first, or the last changes would be missed.
  save_window_lines();
  if (refuse_unfit_line()) return;
  const std::vector<TempEntryLine> lines = line_file_lines();
  if (refuse_unbalanced(lines, true)) return;
  if (!first_line_has_account(lines)) {
    show_field_message("* Entry must have an account *");
    beep();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  // The image is taken before the store touches the header block, which is where it writes
  // serials, dates and descriptions of the set.
  const std::string typed = record_image();
  // The period check and the store share this transaction, so the periods are judged together with
  // the writing and not at some earlier moment.
  begin_record_transaction();
  if (refuse_closed_period()) return;
  EntryFiles files{header_, work_lines_, accounts_, control_};
  const StoreOutcome outcome =
      store_new_entry(layer, files, header_.record, lines, store_progress());
  if (outcome.message) show_field_message(*outcome.message);
  if (outcome.result != StoreResult::Stored) {
    // A refused store leaves the header as it was typed.
    set_record_image(typed);
    if (outcome.result == StoreResult::NoSerial) beep();
    status = outcome.result == StoreResult::NoSerial ? HookStatus::RefusedWithMessage
                                                     : HookStatus::Refused;
    return;
  }
  for (std::string& description : descriptions_) description.clear();
  show_descriptions();
  // One is counted for the whole set, however many entries it holds; choose_next_program asks only
  // whether anything was stored.
  ++entries_stored_;
  status = HookStatus::Proceed;
}

void JournalEntry::before_rewrite() {
  save_window_lines();
  if (refuse_unfit_line()) return;
  // The periods are not checked here but in write_record_set, where the transaction is already
  // open.
  if (refuse_unbalanced(line_file_lines(), false)) return;
  status = HookStatus::Proceed;
}

// Inside the storing transaction, the entry and its lines being as this station loaded them.
void JournalEntry::write_record_set() {
  // Returning early leaves the stored lines untouched, since they are deleted and written again
  // only in the call below.
  if (refuse_closed_period()) return;
  header_.record.user_id.set(layer.user_id());
  if (!store_changed_lines(work_lines_, header_.record, line_file_lines(), store_progress())) {
    show_field_message("* The entry could not be stored *");
    beep();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  status = HookStatus::Proceed;
}

// An entry goes with its lines: a change or a delete is stored only over the lines it showed.
std::optional<std::string> JournalEntry::stored_record_set() {
  std::string images;
  for_each_line_of(work_lines_, header_.record, [&images](const WorkEntryLine& line) {
    // The bytes of the lines are joined in the order they are read, so a line added, removed or
    // altered by another station gives a different image. An entry without lines gives an empty
    // image, which is still a value and not nothing.
    images.append(record_bytes(line), sizeof line);
  });
  return images;
}

void JournalEntry::load_record_set() {
  // The entry is loaded before the type word is shown, because the word follows the type in the
  // header.
  load_entry();
  show_type_word();
}

}  // namespace tresk
