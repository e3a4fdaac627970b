/*
 * Runs the transfer form: two accounts are typed, each is looked up and its 24 months are drawn in
 * its own panel, and an answer of Y moves the activity through transfer_activity. The field checks
 * fill from_ and to_, which serve the panels and the early check of the sums, while the transfer
 * itself takes just the two typed accounts and reads the rest afresh. control_record_ holds the
 * class limit and the last open period; open_files fills it and a transfer renews it. The files
 * must be open before a field is checked, and set_up counts on being called twice.
 */
#include "programs/acctmove/activity_transfer.h"

#include <cstring>

#include "core/period.h"

namespace tresk {
namespace {

constexpr int kMessageRow = 6;
constexpr int kPanelTop = 7;  // the account and its description
constexpr int kFirstMonthRow = 9;
constexpr int kPanelBottom = 20;
constexpr int kMonthsPerColumn = 12;
// The panels take columns 1 to 39 and 42 to 80; column 40 between them holds the divider that
// clear_panels draws again.
constexpr int kFromColumn = 1;
constexpr int kToColumn = 42;
constexpr int kSecondHalfOffset = 20;
constexpr std::size_t kPanelWidth = 39;
constexpr int kQuestionRow = 22;
constexpr int kWaitRow = 23;
// The first monthly amount among the 27 of an activity record.
constexpr std::size_t kFirstMonthAmount = 2;

std::string blanks(std::size_t count) {
  return std::string(count, ' ');
}

// The label of a month in the panels: "DEC26".
std::string month_label(const std::optional<Period>& period) {
  if (!period) return blanks(5);
  return month_abbreviation(period->month()) + period->yymm().substr(0, 2);
}

}  // namespace

// files_ and account_lookup_ are built from the file blocks, so the header must go on declaring
// the blocks ahead of them: members are initialised in the order of declaration, not in the order
// written here.
ActivityTransfer::ActivityTransfer(ProgramContext& context)
    : FormProgram(context),
      activity_(activity_file(layer)),
      lines_(posted_line_file(layer)),
      accounts_(account_file(layer)),
      control_(ledger_control_file(layer)),
      registry_(layer),
      account_lookup_(account_lookup(accounts_)),
      files_{control_, accounts_, activity_, lines_},
      control_record_(blank_record<ControlRecord>()) {}

// --- set-up and files --------------------------------------------------------------------------

void ActivityTransfer::set_up() {
  status = HookStatus::Proceed;
  // The first call only prepares the shared state and asks for a second one through rerun_set_up;
  // first_set_up_ tells the two apart.
  if (first_set_up_) {
    first_set_up_ = false;
    common.current_program = "ACCTMOVE";
    common.next_program = common.return_program;
    event_word = FormEvent::Idle;
    from_ = {};
    to_ = {};
    // Until the control record is read, every account counts as income or expense.
    control_record_.asset_liability_top.set("0000");
    rerun_set_up = true;
    return;
  }
  // The second call runs the program: one pass of adding, then the way out.
  paint_screen_page();
  add_records();
  close_and_chain();
}

void ActivityTransfer::open_files() {
  // The fields are bound to parts of this struct and the whole struct is the record image, so it
  // holds nothing but their characters: 7 + 7 + 1 = 15 bytes without padding. The answer starts as
  // N, so moving anything takes a deliberate Y.
  std::memset(&form_values_, ' ', sizeof form_values_);
  form_values_.confirmation[0] = 'N';
  bind_storage(kFromField, form_values_.from);
  bind_storage(kToField, form_values_.to);
  bind_storage(kConfirmationField, form_values_.confirmation);
  bind_record_image({reinterpret_cast<char*>(&form_values_), sizeof form_values_});
  // The chain stops at the first failure, so the control record is read only once all four files
  // are open. A ledger without a control record is refused just like one with a file that does not
  // open.
  const bool opened =
      activity_.open() == FileStatus::Success && lines_.open() == FileStatus::Success &&
      accounts_.open() == FileStatus::Success && control_.open() == FileStatus::Success &&
      control_.get_first() == FileStatus::Success;
  if (!opened) {
    clear_message_lines();
    print_at(Screen::kMessageRow, 1,
             "The ledger's files are not complete: finish its set-up first.  Press any key.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  control_record_ = control_.record;
  registry_.register_station();
  status = HookStatus::Proceed;
}

// The transfer writes these two files and only reads the accounts and the control record, which is
// why those stay out. transfer() hands this method to ExclusiveUse, so another file the transfer
// came to write would belong here too.
void ActivityTransfer::apply_to_exclusive_files(FileOperation operation) {
  activity_.call(operation);
  lines_.call(operation);
}

void ActivityTransfer::close_files() {
  activity_.close();
  lines_.close();
  accounts_.close();
  control_.close();
  registry_.close_station_file();
  status = HookStatus::Proceed;
}

int ActivityTransfer::perform_file_operation(FileOperation /*operation*/) {
  // The form has no file: a transfer is stored by before_add.
  return FileStatus::Success;
}

void ActivityTransfer::before_help() {
  if (help_field == kFromField || help_field == kToField) help_lookup = &account_lookup_;
}

// --- the screen --------------------------------------------------------------------------------

void ActivityTransfer::on_event() {
  use_normal_colours();
  if (event_word == FormEvent::BeforeField &&
      (field_index == kFromField || field_index == kToField)) {
    // The question stands only while it is asked.
    print_at(kQuestionRow, 1, blanks(80));
    print_at(kWaitRow, 1, blanks(80));
  }
  if (field_index == kConfirmationField) {
    print_at(kQuestionRow, 1, blanks(80));
    print_at(kQuestionRow, 21, "Are you sure ?");
    print_at(kQuestionRow, 56, "(Y/N)");
  }
  status = HookStatus::Proceed;
}

void ActivityTransfer::show_centred_message(const std::string& text) {
  use_normal_colours();
  print_at(kMessageRow, 1, blanks(80));
  // An empty text leaves the row blank; check_field uses this to wipe the last refusal before it
  // checks again.
  if (text.empty()) return;
  use_message_colours();
  console.print_message_row(kMessageRow, text);
  use_normal_colours();
}

void ActivityTransfer::clear_panel(Panel panel) {
  use_normal_colours();
  const int column = panel == Panel::From ? kFromColumn : kToColumn;
  for (int row = kPanelTop; row <= kPanelBottom; ++row) print_at(row, column, blanks(kPanelWidth));
}

void ActivityTransfer::clear_panels() {
  use_normal_colours();
  for (int row = kPanelTop; row <= kPanelBottom; ++row) {
    // 39 blanks, the divider and 40 blanks fill the 80 columns, so one print per row empties both
    // panels and keeps the divider.
    print_at(row, 1, blanks(kPanelWidth) + "\xba" + blanks(40));
  }
}

void ActivityTransfer::draw_panel(Panel panel, const AccountActivity& activity) {
  clear_panel(panel);
  const int column = panel == Panel::From ? kFromColumn : kToColumn;
  use_normal_colours();
  print_at(kPanelTop, column, activity.account + " " + activity.description);
  // When the period cannot be read, the month labels stay blank but the amounts are still drawn.
  const auto last_open = Period::from_yymm(control_record_.last_open_period.str());
  for (int slot = 1; slot <= kActivitySlots; ++slot) {
    const bool first_half = slot <= kMonthsPerColumn;
    // Slots 1 to 12 fill the left half and 13 to 24 the right. Slot 14 of the To panel, for
    // example, lands on row 9 + 13 % 12 = 10, at column 42 + 20 = 62.
    const int row = kFirstMonthRow + (slot - 1) % kMonthsPerColumn;
    const int at = first_half ? column : column + kSecondHalfOffset;
    std::optional<Period> month;
    if (last_open) month = Period::of_slot(*last_open, slot);
    use_normal_colours();
    print_at(row, at, month_label(month));
    // Slot 1 is amount 2 and slot 24 is amount 25, after the two balances and before the closing
    // amount. The figure is the sum over the records held in the activity; one that cannot be
    // formed shows as OVERFLOW.
    const auto amount = amount_at(activity, kFirstMonthAmount + static_cast<std::size_t>(slot - 1));
    const auto text = amount ? amount->credit_marked_text(kAmountWidth) : std::nullopt;
    const std::string shown = text ? *text : "    OVERFLOW  ";
    use_data_colours();
    print_at(row, at + 5, shown.substr(0, kAmountWidth));
    use_normal_colours();
    print_at(row, at + 5 + static_cast<int>(kAmountWidth), shown.substr(kAmountWidth));
    if (first_half) print_at(row, at + 19, "\xb3");
  }
}

// --- the fields --------------------------------------------------------------------------------

void ActivityTransfer::after_field_added() {
  status = HookStatus::Proceed;
  // field_index comes out as it went in, whatever the checks call on their way.
  const int remembered = field_index;
  check_field();
  field_index = remembered;
}

void ActivityTransfer::check_field() {
  show_centred_message("");
  switch (field_index) {
    case kFromField:
      check_from_account();
      return;
    case kToField:
      check_to_account();
      return;
    case kConfirmationField:
      check_confirmation();
      return;
    default:
      return;
  }
}

void ActivityTransfer::refuse(TransferRefusal refusal) {
  show_centred_message(refusal_message(refusal));
  status = HookStatus::Refused;
}

void ActivityTransfer::check_from_account() {
  // Every activity record of this account is to be moved, so the whole activity is read and the
  // panel and the total cover all of it.
  AccountLook look = look_up_account(files_, value(kFromField), true);
  if (look.refusal != TransferRefusal::None) {
    clear_panel(Panel::From);
    refuse(look.refusal);
    return;
  }
  from_ = look.activity;
  draw_panel(Panel::From, from_);
}

void ActivityTransfer::check_to_account() {
  // The pair is checked before the lookup because it needs no file, only the class limit in
  // control_record_.
  const TransferRefusal pair = check_account_pair(value(kFromField), value(kToField),
                                                  control_record_.asset_liability_top.str());
  if (pair != TransferRefusal::None) {
    refuse(pair);
    return;
  }
  // Only the first activity record is wanted here, as that is the one the sums are stored in.
  AccountLook look = look_up_account(files_, value(kToField), false);
  if (look.refusal != TransferRefusal::None) {
    clear_panel(Panel::To);
    refuse(look.refusal);
    return;
  }
  to_ = look.activity;
  // Drawn before the sums are checked, so the figures stay in view beside a refusal.
  draw_panel(Panel::To, to_);
  // A transfer whose sums would not fit is refused here already, and again when it is made.
  if (!from_.total || !to_.total || !add_amounts(*to_.total, *from_.total)) {
    refuse(TransferRefusal::SumsDoNotFit);
  }
}

void ActivityTransfer::check_confirmation() {
  // The question is answered with a key: F9 does not pass it on its way through the form.
  if (completing()) {
    status = HookStatus::Refused;
    return;
  }
  // Any answer but Y leaves the editor with the first-field key instead of going on to a transfer.
  if (value(kConfirmationField) != "Y") {
    exit_status = EditorExit::Accepted;
    key_code = EditorKey::FirstField;
  }
}

// --- the transfer ------------------------------------------------------------------------------

void ActivityTransfer::before_add() {
  status = HookStatus::Proceed;
  // The answer is tested once more, so an entry that gets here with anything but Y moves nothing
  // and still proceeds.
  if (value(kConfirmationField) == "Y") transfer();
}

void ActivityTransfer::transfer() {
  use_normal_colours();
  print_at(kWaitRow, 1, blanks(80));
  use_blinking_data_colours();
  print_at(kWaitRow, 31, " PLEASE WAIT . . . ");
  use_normal_colours();
  // Shown at once, because the transfer may work through many posted lines before its first
  // progress report.
  console.present_now();

  // What the panels showed is only a hint: the transfer reads both accounts again once the files
  // are its own, and writes everything in the record's transaction.
  const auto apply = [this](FileOperation operation) { apply_to_exclusive_files(operation); };
  begin_record_transaction();
  ExclusiveUse exclusive(registry_, apply);
  const TransferResult result =
      transfer_activity(files_, value(kFromField), value(kToField), [this](int moved) {
        use_blinking_data_colours();
        print_at(kWaitRow, 31, " PLEASE WAIT . . .  " + std::to_string(moved) + " lines moved ");
        use_normal_colours();
        console.present_now();
      });
  exclusive.end();
  // transfer_activity fills this before its own checks, so it is current even after a refusal, and
  // the next entry is judged by the limit and months just read.
  control_record_ = result.control;
  print_at(kWaitRow, 1, blanks(80));
  clear_panels();
  // A pair that passed the field checks can still be refused here, since another station may have
  // changed the accounts or the control record in between. The transaction is then abandoned and
  // nothing is moved.
  if (result.refusal != TransferRefusal::None) {
    abandon_record_transaction();
    show_centred_message(refusal_message(result.refusal));
    beep();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  show_centred_message("* The activity was moved to account " + value(kToField) + " *");
  status = HookStatus::Proceed;
}

}  // namespace tresk
