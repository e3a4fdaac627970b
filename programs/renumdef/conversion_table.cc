/*
 * Runs an entry form in which pairs of old and new account numbers are checked, stored and
 * deleted, then hands over to the conversion run if the user asks for it. set_up names the default
 * next program, open_files fills what the later checks rely on, and on_event prepares each new
 * pair. The field checks answer while the user types; before_add repeats them inside a transaction
 * that stays open for the insert in perform_file_operation. The hooks report through status, while
 * pair_count_ drives both the table limit and the offer made on leaving.
 */
#include "programs/renumdef/conversion_table.h"

#include "core/dictionary.h"
#include "platform/terminal/key_event.h"

namespace tresk {
namespace {

constexpr int kMessageRow = 22;
constexpr int kCountingRow = 23;
constexpr int kPromptRow = Screen::kMessageRow;
constexpr int kDescriptionColumn = 37;
constexpr int kDescriptionWidth = 30;
constexpr const char* kRunProgram = "RENUMRUN";

constexpr const char* kChangeRefusal =
    " Changes not allowed.  Instead, delete this record and reenter.  Press <Esc>. ";
constexpr const char* kInConversion =
    " This record still in process of conversion.  Cannot delete.  Press <Esc>. ";
constexpr const char* kConverted =
    " This code has already been converted.  Cannot delete.  Press <Esc>. ";
constexpr const char* kRunPrompt =
    "Press <F9> to start (or restart) the conversion, or press <Esc> for the menu.";

}  // namespace

// account_lookup_ is built on accounts_, so accounts_ has to stay declared before it in the class:
// members are initialised in order of declaration, whatever order is written here.
ConversionTable::ConversionTable(ProgramContext& context)
    : FormProgram(context),
      pairs_(conversion_file(layer)),
      accounts_(account_file(layer)),
      control_(ledger_control_file(layer)),
      dictionary_(file_dictionary(layer)),
      account_lookup_(account_lookup(accounts_)) {}

// --- set-up and files --------------------------------------------------------------------------

void ConversionTable::set_up() {
  common.current_program = "RENUMDEF";
  // Leaving goes back to the calling program unless F9 is pressed in choose_next_program, which
  // replaces this value.
  common.next_program = common.return_program;
  // The program takes no events: on_event runs only before each new pair of the add loop.
  event_word = FormEvent::None;
  status = HookStatus::Proceed;
}

void ConversionTable::open_files() {
  create_conversion_file();
  // This call ends in open_conversion_file, so it also sets pair_count_. The result is kept and
  // judged with the other two below, so one message covers any failed file.
  const bool opened = perform_file_operation(FileOperation::Open) == FileStatus::Success;
  ConversionRecord& r = pairs_.record;
  bind_field(kCurrentField, r.old_account);
  bind_field(kNewField, r.new_account);
  bind_record_image({pairs_.image(), sizeof(ConversionRecord)});
  const bool chart_opened = accounts_.open() == FileStatus::Success;
  const bool control_read =
      control_.open() == FileStatus::Success && control_.get_first() == FileStatus::Success;
  // The boundary is copied out because the control file is closed at once, while check_new_account
  // and before_add need the value for each pair.
  last_balance_sheet_ = control_.record.asset_liability_top.str();
  control_.close();
  if (!opened || !chart_opened || !control_read) {
    clear_message_lines();
    print_at(kPromptRow, 1,
             "The ledger's files are not complete: finish its control information first.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  status = HookStatus::Proceed;
}

// Creates the table when it is missing, and builds its index again when only that is missing.
void ConversionTable::create_conversion_file() {
  if (layer.runtime().file_exists(pairs_.name())) return;
  dictionary_.open();
  const std::string note = prepare_file(layer, dictionary_, pairs_.name());
  dictionary_.close();
  // An empty note means that the file was prepared; any other text travels in the error as its
  // explanation.
  if (!note.empty()) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {pairs_.name(), static_cast<int>(FileOperation::Create), 0, 0, note});
  }
}

int ConversionTable::open_conversion_file() {
  const int opened = perform_on(pairs_, FileOperation::Open);
  use_normal_colours();
  print_at(kCountingRow, 1, "Counting conversion records...");
  // A table that did not open counts as empty; open_files then refuses to go on.
  pair_count_ = opened == FileStatus::Success ? count_pairs(pairs_) : 0;
  print_at(kCountingRow, 1, std::string(79, ' '));
  return opened;
}

void ConversionTable::close_files() {
  perform_file_operation(FileOperation::Close);
  accounts_.close();
  dictionary_.close();
  status = HookStatus::Proceed;
}

// Opening also counts the pairs, and inserting and deleting also touch the chart, so these three
// leave the plain path of perform_on.
int ConversionTable::perform_file_operation(FileOperation operation) {
  if (operation == FileOperation::Open) return open_conversion_file();
  if (operation != FileOperation::Insert && operation != FileOperation::Delete) {
    return perform_on(pairs_, operation, 0);
  }
  // A pair and its pending account are written together: the framework's transaction around
  // this call holds both.
  pairs_.record_position = record_position;
  pairs_.position_key = position_key;
  pairs_.search_key = search_key;
  int result = 0;
  if (operation == FileOperation::Insert) {
    result = insert_pair(files());
    // The count moves only after a successful write, so it stays equal to the stored pairs without
    // counting the table again.
    if (result == FileStatus::Success) ++pair_count_;
  } else {
    result = delete_pair(files(), deleted_new_account_);
    if (result == FileStatus::Success) --pair_count_;
  }
  // insert_pair and delete_pair work on pairs_, so the form's position was lent to it before the
  // call and is taken back here, after a failure too. search_key is handed in but not taken back.
  record_position = pairs_.record_position;
  position_key = pairs_.position_key;
  return result;
}

// --- messages and the description --------------------------------------------------------------

void ConversionTable::show_refusal(const std::string& text, bool notice_colours) {
  if (notice_colours) {
    use_notice_colours();
  } else {
    use_message_colours();
  }
  console.print_message_row(kMessageRow, text);
  use_normal_colours();
  beep();
  wait_enter_or_esc();
  print_at(kMessageRow, 1, std::string(80, ' '));
}

void ConversionTable::show_description(const std::string& text) {
  // Cutting and padding to exactly 30 characters lets a short description wipe out the tail of a
  // longer one; an empty text clears the area.
  std::string shown = text.substr(0, kDescriptionWidth);
  shown.resize(kDescriptionWidth, ' ');
  use_normal_colours();
  print_at(field(kCurrentField).row, kDescriptionColumn, shown);
}

// --- the hooks of entry ------------------------------------------------------------------------

void ConversionTable::on_event() {
  status = HookStatus::Proceed;
  // The limit is tested before the fields are offered, so nobody types a pair that cannot be
  // stored.
  if (pair_count_ >= kMaximumPairs) {
    show_refusal(refusal_message(PairRefusal::TableFull));
    status = HookStatus::Refused;
    return;
  }
  // before_search makes this field optional, so each new pair has to make it required again.
  field(kNewField).required = 1;
  field(kNewField).type = FieldType::Number;
  const std::optional<std::string> proposal = propose_current_account(files());
  field(kCurrentField).default_value = proposal.value_or(std::string(7, ' '));
  file_status = 0;
}

void ConversionTable::after_field_shown() {
  if (field_index != kCurrentField) return;
  // Showing a field must not decide anything. check_current_account is used here for the
  // description it prints, and the refusal it may set is undone by restoring the status.
  const HookStatus kept = status;
  if (is_blank(value(kCurrentField))) {
    show_description("");
  } else {
    check_current_account();
  }
  status = kept;
}

void ConversionTable::after_field_added() {
  status = HookStatus::Proceed;
  if (field_index == kCurrentField) {
    // The first check asks the table, the second the chart. The second runs only after the first
    // has passed, so one entry gets one refusal.
    check_new_code_use();
    if (status == HookStatus::Proceed) check_current_account();
  } else if (field_index == kNewField) {
    check_new_account();
  }
}

void ConversionTable::check_new_code_use() {
  if (is_new_account_of_a_pair(pairs_, value(kCurrentField))) {
    show_refusal(refusal_message(PairRefusal::CurrentIsANewAccount));
    status = HookStatus::RefusedWithMessage;
  }
}

void ConversionTable::check_current_account() {
  // The text beside the field is the whole answer here: there is no message row, hence Refused and
  // not RefusedWithMessage. An account that exists but cannot be converted still shows its
  // description.
  const std::optional<AccountRecord> account = chart_record(accounts_, value(kCurrentField));
  show_description(account ? account->description.str() : kNotInFile);
  if (!account || !can_be_converted(*account)) status = HookStatus::Refused;
}

void ConversionTable::check_new_account() {
  const std::string new_account = value(kNewField);
  // The qualifier is needed: inside the class the plain name finds this method, which takes no
  // arguments, and hides the free function.
  const PairRefusal refusal =
      tresk::check_new_account(value(kCurrentField), new_account, last_balance_sheet_,
                               chart_record(accounts_, new_account).has_value());
  if (refusal != PairRefusal::None) {
    show_refusal(refusal_message(refusal));
    status = HookStatus::RefusedWithMessage;
  }
}

void ConversionTable::before_add() {
  // Everything the pair rests on is read again where no other station can change it: the pair
  // and its pending account are written in this transaction.
  begin_record_transaction();
  const PairRefusal refusal =
      check_pair(files(), value(kCurrentField), value(kNewField), last_balance_sheet_);
  if (refusal == PairRefusal::None) {
    status = HookStatus::Proceed;
    return;
  }
  // The transaction is given up before the refusal waits for a key, so it is not held open while
  // the user reads. On success it stays open for the insert.
  abandon_record_transaction();
  // check_current_account prints its answer beside the field without a sound, so the beep is added
  // here. The status it sets is replaced below.
  if (refusal == PairRefusal::CurrentNotInChart) {
    check_current_account();
    beep();
  } else {
    show_refusal(refusal_message(refusal));
  }
  const bool about_new = refusal == PairRefusal::NewInUse ||
                         refusal == PairRefusal::NewSameAsCurrent ||
                         refusal == PairRefusal::CrossesBoundary;
  // Entry resumes at the field to blame: a new account equal to the current one leads to field 2,
  // a current account missing from the chart to field 1.
  start_field = about_new ? kNewField : kCurrentField;
  status = HookStatus::RefusedWithMessage;
}

void ConversionTable::before_help() {
  if (help_field == kCurrentField && accounts_.is_open()) help_lookup = &account_lookup_;
}

// --- searching, changing and deleting ----------------------------------------------------------

void ConversionTable::before_search() {
  field(kNewField).type = FieldType::Number;
  field(kNewField).required = 0;
  status = HookStatus::Proceed;
}

void ConversionTable::before_change() {
  show_refusal(kChangeRefusal, true);
  status = HookStatus::Refused;
}

void ConversionTable::before_delete() {
  const std::string state = pairs_.record.status.str();
  if (state == kPairInConversion || state == kPairConverted) {
    show_refusal(state == kPairInConversion ? kInConversion : kConverted);
    status = HookStatus::Refused;
    return;
  }
  // delete_pair needs the new account to find the pending one, so it is noted here, before the
  // delete reaches perform_file_operation.
  deleted_new_account_ = pairs_.record.new_account.str();
  status = HookStatus::Proceed;
}

// --- leaving -----------------------------------------------------------------------------------

void ConversionTable::choose_next_program() {
  status = HookStatus::Proceed;
  // With no pairs there is nothing to convert, and the next program stays as set_up left it.
  if (pair_count_ == 0) return;
  clear_screen_with_header();
  use_normal_colours();
  print_at(kPromptRow, 1, kRunPrompt);
  tone(1400, 0.5);
  KeyEvent key;
  while (!key.is_function(9) && key != key::kEsc) key = wait_key();
  print_at(kPromptRow, 1, std::string(80, ' '));
  if (key.is_function(9)) common.next_program = kRunProgram;
}

}  // namespace tresk
