/*
 * Runs the screen session that unposts entries one after another. Opening the files also counts
 * what the unposting list already holds, and that count decides whether serials are asked for at
 * all or the program leaves at once for printing. For each serial, the field check validates it
 * and draws the preview, and a "Y" makes before_add store the two entries and append their pages
 * to the list. The count and the pending flag then tell the closing steps whether to keep the list
 * and which program comes next.
 */
#include "programs/undopost/unposting.h"

#include "core/period.h"

namespace tresk {
namespace {

// The preview is 15 lines long and fills rows 6 to 20, between the message row and the progress
// row.
constexpr int kMessageRow = 5;
constexpr int kFirstPreviewRow = 6;
constexpr int kProgressRow = 22;
constexpr int kQuestionRow = 23;

}  // namespace

// Members are initialised in the order the class declares them, so the six file blocks exist
// before files_ is built from them. Keep files_ below them in the class.
Unposting::Unposting(ProgramContext& context)
    : FormProgram(context),
      posted_(posted_header_file(layer)),
      posted_lines_(posted_line_file(layer)),
      work_headers_(work_header_file(layer)),
      work_lines_(work_line_file(layer)),
      control_(ledger_control_file(layer)),
      accounts_(account_file(layer)),
      files_{posted_, posted_lines_, work_headers_, work_lines_, control_, accounts_},
      list_(layer) {}

// --- the hooks ---------------------------------------------------------------------------------

void Unposting::set_up() {
  if (!set_up_once_) {
    // Called again once the form is read: the run happens there, without the command bar.
    set_up_once_ = true;
    rerun_set_up = true;
    common.current_program = "UNDOPOST";
    // choose_next_program reads this name later: it becomes the current program if there is a list
    // to print, and is replaced by the return program if not.
    common.next_program = "UNDORPT";
    event_word = FormEvent::Idle;
    pending_ = true;
    status = HookStatus::Proceed;
    return;
  }
  command_loop_active = true;
  current_page = 0;
  // The count comes from open_files. When it is not zero, no serial is asked for and pending_
  // stays true, which later brings up the warning. Clearing pending_ before add_records keeps
  // entries unposted in this run from causing that warning.
  if (pending_count_ == 0) {
    pending_ = false;
    paint_screen_page();
    add_records();
  }
  close_and_chain();
}

void Unposting::open_files() {
  const auto refuse = [this](const std::string& text) {
    clear_message_lines();
    print_at(Screen::kMessageRow, 1, text + "  Press any key.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
  };
  status = HookStatus::Proceed;
  if (posted_.open() != FileStatus::Success || posted_lines_.open() != FileStatus::Success ||
      work_headers_.open() != FileStatus::Success || work_lines_.open() != FileStatus::Success ||
      control_.open() != FileStatus::Success || accounts_.open() != FileStatus::Success) {
    refuse("The ledger's files could not be opened: start from the menu.");
    return;
  }
  bind_field(kSerialField, posted_.record.serial);
  bind_record_image({posted_.image(), sizeof(PostedEntryHeader)});
  // A control record whose first open period does not parse is refused like a missing one, because
  // check_serial compares every entry's period with it.
  if (control_.get_first() != FileStatus::Success ||
      !Period::from_yymm(control_.record.first_open_period.view())) {
    refuse("The ledger has no open periods yet: finish its set-up first.");
    return;
  }
  first_open_period_ = control_.record.first_open_period.str();
  const CalendarDate today = layer.clock().today();
  // One report serves the whole run, so its page numbers go on from one unposting to the next. It
  // needs the company name from the control record, and before_add relies on it being there.
  report_.emplace(list_date(today), list_time(layer.clock().now()),
                  control_.record.company_name.str());
  // Opened last, after every refusal above, so list_.opened() tells close_files and
  // choose_next_program that the run got this far.
  pending_count_ = list_.open();
}

void Unposting::close_files() {
  posted_.close();
  posted_lines_.close();
  work_headers_.close();
  work_lines_.close();
  control_.close();
  accounts_.close();
  if (list_.opened()) {
    // A list that was empty and stayed so is not left behind, also after an error.
    if (pending_count_ == 0) {
      list_.remove();
    } else {
      list_.close_with_end_line();
    }
  }
  status = HookStatus::Proceed;
}

void Unposting::choose_next_program() {
  status = HookStatus::Proceed;
  if (!list_.opened() || pending_count_ == 0) {
    // Nothing to print. A run that could not open its list leaves one that was not printed for
    // the next run.
    common.next_program = common.return_program;
    return;
  }
  clear_screen();
  if (pending_) warn_of_unprinted_list();
  // The report options of the unposting list.
  common.chain_parameters.set_report_request('\1', '\5');
  // The order matters: the report program's name has to move to current_program before
  // next_program is overwritten.
  common.current_program = common.next_program;
  common.next_program = "KSLROPTS";
}

void Unposting::warn_of_unprinted_list() {
  use_normal_colours();
  print_at(7, 1, "   You somehow missed printing your last Unposted Journal Entry");
  print_at(8, 1, "   List.  This list is important because it ties posted entries ");
  print_at(9, 1, "   to journal entries created by the program. ");
  print_at(11, 1, "Press any key to continue.");
  tone(1000, 0.7);
  wait_key();
}

int Unposting::perform_file_operation(FileOperation operation) {
  // The unposting itself stores the entries; the framework's insert has nothing left to do.
  if (operation == FileOperation::Insert) return FileStatus::Success;
  return perform_on(posted_, operation);
}

void Unposting::on_event() {
  if (event_word == FormEvent::BeforeField && field_index == kSerialField) {
    blank_rows(kProgressRow, kQuestionRow);
  }
  status = HookStatus::Proceed;
}

void Unposting::after_field_added() {
  if (key_code == EditorKey::Complete) f9_pressed_ = true;
  // Set before the check, which changes the status only to refuse.
  status = HookStatus::Proceed;
  check_field();
}

void Unposting::check_field() {
  if (field_index == kSerialField) {
    check_serial_field();
    return;
  }
  // F9 pressed on an accepted serial leaves the flag set until this field, so the question is
  // refused once here instead of being passed over. Clearing the flag lets the next answer given
  // with another key count.
  if (field_index == kConfirmField) {
    // F9 does not answer the question: it is asked once more.
    if (f9_pressed_) {
      f9_pressed_ = false;
      status = HookStatus::Refused;
      return;
    }
    blank_rows(kFirstPreviewRow, kQuestionRow);
  }
}

void Unposting::check_serial_field() {
  show_serial_message(UnpostingMessage::None);
  // Kept apart from the record, because check_serial reads further headers into the same block the
  // serial field is bound to. A refusal puts this text back in the field.
  entered_serial_ = value(kSerialField);
  const SerialCheck check = check_serial(files_, entered_serial_, first_open_period_);
  const auto refuse = [this](UnpostingMessage message) {
    show_serial_message(message);
    set_value(kSerialField, entered_serial_);
    // A key that ended a refused serial does not carry over to the question.
    f9_pressed_ = false;
    status = HookStatus::Refused;
  };
  if (check.message != UnpostingMessage::None) {
    refuse(check.message);
    return;
  }
  // check_serial may have left the block on a later header, so the accepted one is put back.
  posted_.record = check.header;
  const PostedEntry entry = read_posted_entry(files_, check.header);
  if (refers_to_profit_loss_account(entry)) {
    refuse(UnpostingMessage::ProfitLossAccount);
    return;
  }
  use_normal_colours();
  const std::vector<std::string> preview = preview_lines(entry);
  for (std::size_t k = 0; k < preview.size(); ++k) {
    print_at(kFirstPreviewRow + static_cast<int>(k), 1, preview[k]);
  }
  blank_rows(kQuestionRow, kQuestionRow);
  print_at(kQuestionRow, 4, "Are you sure ?");
  print_at(kQuestionRow, 56, "(Y/N)");
}

void Unposting::show_serial_message(UnpostingMessage message) {
  use_normal_colours();
  blank_rows(kMessageRow, kMessageRow);
  if (message == UnpostingMessage::None) return;
  const std::string text = unposting_message_text(message);
  // Centres the text on 80 columns: 48 characters start at column 41 - 24 = 17 and end at 64, with
  // 16 blanks on either side.
  print_at(kMessageRow, 41 - static_cast<int>(text.size()) / 2, text);
}

void Unposting::before_add() {
  status = HookStatus::Proceed;
  // Any other answer stores nothing, and the status stays Proceed so that the user can go on.
  if (value(kConfirmField) != "Y") return;
  blank_rows(kProgressRow, kQuestionRow);
  show_please_wait();
  const UnpostingOutcome outcome = unpost_entry(
      layer, files_, entered_serial_, [this](const std::string& new_serial, int lines_written) {
        show_progress(new_serial, lines_written);
      });
  if (outcome.refusal != UnpostingMessage::None) {
    // Another station got there first, or closed the period: nothing was stored.
    blank_rows(kProgressRow, kQuestionRow);
    show_serial_message(outcome.refusal);
    beep();
    return;
  }
  // The entries are stored: now they go to the list.
  ++pending_count_;
  // unpost_entry has committed by now. The count was raised first, so a failure while appending
  // still finds it above zero and close_files does not remove the list.
  list_.append(report_->unposting_pages(outcome.entry, outcome.new_serial));
  blank_rows(kQuestionRow, kQuestionRow);
}

void Unposting::show_progress(const std::string& new_serial, int lines_written) {
  // unpost_entry reports 0 once, before the first line is written; later calls only renew the wait
  // notice.
  if (lines_written == 0) {
    use_normal_colours();
    print_at(kProgressRow, 3,
             "Unposting journal entry #" + entered_serial_ + " and creating an offsetting entry #" +
                 new_serial);
  }
  show_please_wait();
}

void Unposting::show_please_wait() {
  use_blinking_data_colours();
  print_at(kQuestionRow, 31, " PLEASE WAIT . . . ");
  use_normal_colours();
  console.present_now();
}

// Both ends are included, so equal arguments blank a single row. The normal colours stay in force
// afterwards.
void Unposting::blank_rows(int first, int last) {
  use_normal_colours();
  for (int row = first; row <= last; ++row) print_at(row, 1, std::string(80, ' '));
}

}  // namespace tresk
