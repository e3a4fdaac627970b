/*
 * Runs two programs that share the state in common: XMODPOST, which posts the other modules'
 * records into the ledger, and XMODGATE, which stands between it and Production Billing. The
 * selection code and the step stack decide whether a start asks for a period, resumes a posting or
 * finishes one. Every posting goes through OtherModulePosting::collect_and_post, which keeps the
 * screen and picks the next program, while the free function of the same name does the booking.
 * For the detour the chosen period is saved in the control record and read back when the gate
 * returns with "PB". Code after chain_to or chain_on is written on the footing that neither
 * returns.
 */
#include "programs/xmodpost/other_module_posting.h"

#include "core/record_writes.h"

#include <cstdio>

#include "core/file_blocks.h"
#include "core/file_services.h"
#include "core/start_up.h"
#include "forms/period_prompt.h"
#include "platform/plain_text.h"
#include "platform/widgets/field_editor.h"
#include "platform/widgets/windows.h"
#include "programs/xmodpost/module_posting.h"
#include "programs/xmodpost/payroll_import.h"
#include "suite/module_periods.h"
#include "suite/program_steps.h"

namespace tresk {
namespace {

constexpr int kFilesAtOnce = 40;
constexpr int kOpenPeriodsRow = 4;
constexpr int kModuleListRow = 6;
constexpr int kPeriodRow = 14;
// Column of the first blank of "__-__" when kPeriodQuestion is printed from column 1; a change to
// the wording before the blanks moves it.
constexpr int kPeriodColumn = 73;
constexpr int kMessageRow = 16;
// The payroll import's notes, a page at a time; the key line stands below them.
constexpr int kFirstNoteRow = 6;
constexpr int kLastNoteRow = 22;
constexpr int kCollectedColumn = 45;
constexpr const char* kPeriodQuestion =
    " Post data from all modules for accounting periods up to and including  __-__";
constexpr const char* kNothingCollected =
    "There are no entries in the other modules for the period(s) you've reqested.";

// Writes the control record as changed by `change`, applying it again to the record as another
// station left it.
template <typename Change>
void update_control(DataLayer& layer, Change change) {
  auto control = ledger_control_file(layer);
  if (const int opened = control.open(); opened != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {control.name(), static_cast<int>(FileOperation::Open), opened, 0,
                        "The control record could not be opened."});
  }
  Transaction transaction(layer);
  const int status = apply_to_current(
      control, [&control] { return control.get_first(); }, change);
  if (status != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {control.name(), static_cast<int>(FileOperation::Update), status, 0,
                        "The control record could not be written."});
  }
  transaction.commit();
  control.close();
}

}  // namespace

std::string OtherModulePosting::list_stamp() {
  const CalendarDate today = layer.clock().today();
  const auto now = layer.clock().now();
  return two_digits(today.day) + month_abbreviation(today.month) + two_digits(today.year) + " " +
         two_digits(now.hours) + ":" + two_digits(now.minutes);
}

// Finds the step that called this program without popping the stack. This program's own step may
// lie on top, in which case the one below it counts: "0", PeriodClose, OtherModules gives
// PeriodClose, and so does "0", PeriodClose. With "0" alone, or "0" and OtherModules, there is no
// caller and the result is None.
int OtherModulePosting::caller_step() const {
  const std::string& stack = common.step_stack;
  if (stack.size() < 2) return ProgramStep::None;
  // The stack's bottom is the character "0".
  const auto code = [](char c) {
    return c == '0' ? ProgramStep::None : static_cast<unsigned char>(c);
  };
  const int last = code(stack.back());
  if (last != ProgramStep::OtherModules) return last;
  return code(stack[stack.size() - 2]);
}

void OtherModulePosting::run() {
  common.current_program = "XMODPOST";
  common.form_title = "Post data from other modules";
  common.chain_parameters.set_production_detour_state('\0');
  // Posting has the ledger's files and the modules' interface files open at once.
  const RaisedFileHandleLimit handles(kFilesAtOnce);
  // Tested before any step is popped, so that caller_step still finds on the stack whatever was
  // there when the detour began.
  if (common.selection_code == "PB") {
    // Back from Production Billing's mid-month accruals.
    common.selection_code = " ";
    resume_posting();
  }
  ProgramSteps steps;
  steps.current_step = ProgramStep::OtherModules;
  steps.pop_program_step(common);
  // A popped step that is this program's own names no caller to go back to, so it is treated as a
  // direct start from the menu side, with a fresh stack.
  if (steps.current_step == ProgramStep::OtherModules) {
    steps.current_step = ProgramStep::None;
    reset_step_stack(common);
  }
  if (steps.current_step == ProgramStep::PostingList) {
    const int caller = caller_step();
    // Back from the posting list there are two cases. Any code but "SKIPPED" means the list
    // belonged to a posting just made, so the work is done and the caller goes on. "SKIPPED" was
    // set below when an earlier run's journal had to be listed first, so the posting itself is
    // still to come.
    if (common.selection_code != "SKIPPED") {
      if (caller == ProgramStep::None) show_posting_complete();
      chain_on(caller);
    }
    // The left-over temporary journal was listed: a close goes on with its posting.
    common.selection_code = "0";
    if (caller != ProgramStep::None) resume_posting();
    run_period_form();
  }
  // The posting is refused while the temporary journal holds entries, so what an earlier run left
  // there goes to the posting list before anything new is collected.
  if (temporary_journal_waiting(layer)) {
    common.selection_code = "SKIPPED";
    chain_on(ProgramStep::PostingList);
  }
  common.selection_code = "0";
  // With a caller on the stack no period is asked for; it comes from the control record.
  if (steps.current_step != ProgramStep::None) resume_posting();
  run_period_form();
}

// Leaves for `next_step` with this program recorded as the current step, which is how run can tell
// on a later start where it came from. A step of None is passed when there is no caller.
void OtherModulePosting::chain_on(int next_step) {
  ProgramSteps steps;
  steps.current_step = ProgramStep::OtherModules;
  steps.next_step = next_step;
  chain_to(steps.chain_next_program(common));
}

// Posts through the period saved in the control record, by take_detour or for a calling step. If
// the saved field does not read as a period, nothing is posted and control goes back to the
// caller.
void OtherModulePosting::resume_posting() {
  const ControlRecord control = read_control_record(layer);
  const auto through = Period::from_yymm(control.through_period.str());
  if (!through) {
    clear_screen_with_header();
    show_refusal("* No period to post through is saved in the control record *");
    print_at(kMessageRow + 2, 1, "Press any key to continue.");
    wait_key();
    chain_on(caller_step());
  }
  collect_and_post(*through);
}

// Shows the message without waiting: the callers print the key prompt two rows lower and wait for
// the key themselves.
void OtherModulePosting::show_refusal(const std::string& message) {
  use_message_colours();
  console.print_message_row(kMessageRow, message);
  use_normal_colours();
  console.beep();
}

// Posts through the given period and leaves for another program on every path. The caller is read
// at the start, since it decides both whether the close's periods are checked and where a refusal
// or an empty run goes.
void OtherModulePosting::collect_and_post(Period through) {
  const int caller = caller_step();
  const ControlRecord control = read_control_record(layer);
  // The account is compared as text, so a blank field counts as unset too: a space sorts below
  // "0". "0000.00" itself fails and "1000.00" passes.
  if (!(control.post_wash_account.str() > "0000.00")) {
    show_dump_account_notice();
    chain_on(caller);
  }
  // Filled by position, so the values must keep the order of the struct's members, and the
  // installed flags the order of the modules' numbers. Payroll, the sixth, has no flag in common;
  // the check on GLPA.CTL stands in for one.
  ModulePostingRequest request{
      through,
      {common.production_installed != 0, common.media_installed != 0,
       common.receivables_installed != 0, common.payables_installed != 0,
       common.chain_parameters.checkbook_installed(), check_file_exists(layer, "GLPA.CTL") != 2},
      common.chain_parameters.user_id(),
      today_yymmdd(layer.clock()),
      list_stamp(),
      {}};
  // Only a posting run as a step of the close carries the confirmed periods; the posting then
  // compares them with the control record and refuses if they have changed.
  if (caller == ProgramStep::PeriodClose && !common.close_through_period.empty()) {
    request.confirmed_close = {common.close_first_period, common.close_through_period};
  }

  // Screen row of each installed module, 0 for the others. The display callbacks below hold this
  // array by reference, which works because they are called only while this method is still
  // running.
  std::array<int, kModules> rows{};
  const auto show_modules = [&]() {
    clear_screen_with_header();
    print_at(kModuleListRow, 6, "Collecting journal entries by module . . .");
    // The first module stands two rows below the heading.
    int line = 1;
    for (std::size_t i = 0; i < request.installed.size(); ++i) {
      // Modules not installed take no row, so the list has no gaps: the first one shown stands on
      // row 8, and all six reach row 13, clear of the messages from row 16 on.
      if (!request.installed[i]) continue;
      ++line;
      rows[i] = kModuleListRow + line;
      print_at(rows[i], 13, kPostingModules[i].name);
    }
    console.present_now();
  };
  show_modules();
  // The import runs before the posting is called and so is not part of its transaction. Its notes
  // are paged over the module list, which is why the list is drawn again afterwards.
  if (request.installed[kPayrollModule - 1]) {
    request.payroll_notes = run_payroll_import(layer);
    if (!request.payroll_notes.empty()) {
      show_payroll_notes(request.payroll_notes);
      show_modules();
    }
  }

  // Each record's period and account beside its module while it is taken; the last period
  // stays.
  request.display.taking = [&](int module, const std::string& period, const std::string& account) {
    // Turns YYMM round for the screen: "9403" is shown as "03-94". A period of any other length is
    // shown as it came.
    const std::string shown =
        period.size() == 4 ? period.substr(2, 2) + "-" + period.substr(0, 2) : period;
    print_at(rows[static_cast<std::size_t>(module - 1)], kCollectedColumn, shown + "  " + account);
    console.present();
  };
  request.display.module_read = [&](int module) {
    // Blanks the account only. The period takes five columns and two spaces follow, so the account
    // starts seven columns in, at column 52, and is wiped over a width of seven.
    print_at(rows[static_cast<std::size_t>(module - 1)], kCollectedColumn + 7, std::string(7, ' '));
    console.present();
  };
  request.display.posting = [&]() {
    print_at(kMessageRow, 6, "Posting journal entries from other modules . . .");
    console.present();
  };
  request.display.entry = [&](const std::string& serial, const std::string& journal_number,
                              const std::string& description) {
    print_at(kMessageRow + 2, 1, std::string(80, ' '));
    print_at(kMessageRow + 2, 10,
             "SERIAL #  " + serial + "   " + journal_number + "  " + description);
    console.present();
  };
  // The qualifier is needed: inside the class the plain name finds the method being run, not the
  // free function that posts.
  const ModulePostingOutcome outcome = tresk::collect_and_post(layer, request);
  console.present_now();
  if (outcome.refusal) {
    if (outcome.module_unreadable) {
      clear_screen_with_header();
      use_message_colours();
      // The text names what cannot be read and may run over several lines, so it gets a cleared
      // screen from row 12 to row 22. The key prompt then falls on row 24 at the lowest.
      const int row = print_broken(kMessageRow - 4, kLastNoteRow, *outcome.refusal);
      use_normal_colours();
      console.beep();
      print_at(row + 1, 1, "Press any key to continue.");
    } else {
      show_refusal(*outcome.refusal);
      print_at(kMessageRow + 2, 1, "Press any key to continue.");
    }
    wait_key();
    // Going back to the caller here would let the close carry on without this posting. The stack
    // and both close periods are cleared and the return program is started instead; other refusals
    // go back to the caller.
    if (outcome.close_changed || outcome.module_unreadable) {
      // The close this run serves is abandoned.
      reset_step_stack(common);
      common.close_first_period.clear();
      common.close_through_period.clear();
      chain_to(common.return_program);
    }
    chain_on(caller);
  }
  if (outcome.dropped > 0) {
    // Records of closed periods are not booked; the posting list shows them.
    print_at(kMessageRow, 1, std::string(80, ' '));
    print_at(kMessageRow + 2, 1, std::string(80, ' '));
    print_at(
        kMessageRow, 2,
        std::to_string(outcome.dropped) +
            (outcome.dropped == 1
                 ? " posting of a closed period was not booked; the posting list shows it."
                 : " postings of closed periods were not booked; the posting list shows them."));
    print_at(kMessageRow + 2, 1, "Press any key to continue.");
    wait_key();
  }
  // Dropped records alone are reason enough for the list, since they were taken out of their
  // module's file and now stand only in the temporary journal.
  if (outcome.total_collected() > 0 || outcome.dropped > 0) {
    chain_on(ProgramStep::PostingList);
  }
  print_at(kMessageRow, 2, kNothingCollected);
  print_at(kMessageRow + 2, 1, "Press any key to continue.");
  wait_key();
  // Even with no record taken, payroll notes may have been kept with the temporary journal. They
  // count as waiting, so the posting list is still run to show them.
  chain_on(temporary_journal_waiting(layer) ? ProgramStep::PostingList : caller);
}

// Prints the text broken to 78 columns, clearing each row first, and returns the row after the
// last one used. Lines that would fall below `last_row` are left out.
int OtherModulePosting::print_broken(int row, int last_row, const std::string& text) {
  for (const std::string& line : broken_lines(text, 78)) {
    if (row > last_row) break;
    print_at(row, 1, std::string(80, ' '));
    print_at(row++, 2, line);
  }
  return row;
}

void OtherModulePosting::show_payroll_notes(const std::vector<std::string>& notes) {
  // A note stays whole on its page when it fits one; the pages follow each other by a key.
  constexpr int kRows = kLastNoteRow - kFirstNoteRow + 1;
  std::vector<std::vector<std::string>> pages(1);
  for (const std::string& note : notes) {
    // Broken to 76 and not 78, because lines after the first gain two columns of indent.
    const std::vector<std::string> lines = broken_lines(note, 76);
    // A page holds 17 rows, so with 15 filled a note of three lines moves to a new page. A note
    // longer than a page starts on a page of its own and is split by the check in the loop below;
    // testing for an empty page keeps a blank one from being left before it.
    if (!pages.back().empty() && pages.back().size() + lines.size() > kRows) pages.emplace_back();
    bool first = true;
    for (const std::string& line : lines) {
      if (pages.back().size() == kRows) pages.emplace_back();
      // The lines after a note's first stand indented, so that each note can be told apart.
      pages.back().push_back(first ? line : "  " + line);
      first = false;
    }
  }
  for (std::size_t page = 0; page < pages.size(); ++page) {
    clear_screen_with_header();
    std::string heading = "Payroll transfer files";
    if (pages.size() > 1) {
      heading += ", page " + std::to_string(page + 1) + " of " + std::to_string(pages.size());
    }
    print_at(kFirstNoteRow - 2, 2, heading);
    int row = kFirstNoteRow;
    for (const std::string& line : pages[page]) print_at(row++, 2, line);
    print_at(kLastNoteRow + 1, 1, "Press any key to continue.");
    wait_key();
  }
}

// Only shows the notice and waits; the two callers differ in where they go next, to the calling
// step or to the return program.
void OtherModulePosting::show_dump_account_notice() {
  clear_screen_with_header();
  const char* lines[] = {
      "     The Post dump account number that is used to keep General Ledger in ",
      "   balance when another module does not balance or is referencing a non-",
      "   existing account number has not been set.",
      " ",
      "     Enter selection 1 (Maintain Control Information) and assign a Post",
      "   dump account number."};
  int row = 5;
  for (const char* text : lines) print_at(row++, 1, text);
  console.beep();
  print_at(Screen::kMessageRow, 1, std::string(80, ' '));
  print_at(Screen::kMessageRow, 25, "Press any key to continue ...");
  wait_key();
}

void OtherModulePosting::show_posting_complete() {
  clear_screen_with_header();
  show_message(11, "OTHER MODULE POSTING IS COMPLETE");
  clear_message_lines();
  show_message(Screen::kMessageRow, "Press any key to continue.");
  use_normal_colours();
  console.beep();
  wait_key();
}

// Returns false for a key that is not a help key, leaving it to the prompt. When the help file
// cannot be loaded the window shows a replacement text, and the screen underneath is put back in
// either case.
bool OtherModulePosting::show_help(int key_code, int field) {
  const bool general = common.chain_parameters.is_general_help_key(key_code);
  if (!general && key_code != kFieldHelpKey) return false;
  const std::string path = help_directory() + "/XMODPOST.HLP";
  const auto help = HelpText::load(path);
  std::vector<std::string> text = missing_help_text(path);
  if (help) text = general ? help->general() : help->section(field);
  const Screen::Image saved = console.screen().save();
  show_help_window(console, common.form_title, text, nullptr, nullptr, "");
  console.screen().restore(saved);
  return true;
}

// Asks for the period to post through and hands it on. A missing post wash account, a ledger
// without open periods and a prompt left without an answer each lead to the return program with
// nothing posted.
void OtherModulePosting::run_period_form() {
  ControlRecord control = read_control_record(layer);
  if (!(control.post_wash_account.str() > "0000.00")) {
    show_dump_account_notice();
    chain_to(common.return_program);
  }
  ModulePeriods periods(layer, console, start);
  // The modules' months are read, with any question about them, before the record is
  // written; the write takes only their slots.
  ControlRecord refreshed = control;
  periods.refresh_module_months(refreshed);
  update_control(layer, [&](ControlRecord& record) {
    for (std::size_t m = 0; m < std::size(record.module_months); ++m) {
      record.module_months[m] = refreshed.module_months[m];
    }
  });
  // Read again so that the open periods checked below are those now in the file, not the ones from
  // before the questions.
  control = read_control_record(layer);
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  clear_screen_with_header();
  if (!first_open || !last_open) {
    show_refusal("* The ledger has no open periods yet (Maintain Control Information) *");
    print_at(kMessageRow + 2, 1, "Press any key to continue.");
    wait_key();
    chain_to(common.return_program);
  }
  if (*first_open == *last_open) {
    print_at(kOpenPeriodsRow, 6, "Your open period is " + first_open->screen());
  } else {
    print_at(kOpenPeriodsRow, 6,
             "Open periods are    " + first_open->screen() + " thru " + last_open->screen());
  }
  periods.list_module_periods(control, kModuleListRow);
  print_at(kPeriodRow, 1, kPeriodQuestion);
  std::optional<Period> offered;
  while (true) {
    const auto chosen = ask_period(
        console, common, {kPeriodRow, kPeriodColumn, offered, [this](int key_code, int field) {
                            return show_help(key_code, field);
                          }});
    if (!chosen) chain_to(common.return_program);
    console.screen().fill(kMessageRow, 1, 80, ' ', console.colours());
    // Kept even when the period is refused, so that the next prompt offers it for correction. The
    // first and last open periods are themselves allowed.
    offered = *chosen;
    if (*chosen < *first_open || *chosen > *last_open) {
      use_message_colours();
      print_at(kMessageRow, 11, "* Request accounting period must be an open period *");
      use_normal_colours();
      console.beep();
      continue;
    }
    break;
  }
  // Production Billing accrues its mid-month charges first when it still works in the period.
  const std::string production_month = control.module_months[0].str();
  // Compared as YYMM text. With Production Billing working in "9404", posting through "9403" goes
  // straight on, while "9404" or "9405" takes the detour first.
  if (common.production_installed != 0 && !(offered->yymm() < production_month)) {
    take_detour(*offered);
  }
  collect_and_post(*offered);
}

void OtherModulePosting::take_detour(Period through) {
  // The period must be in the control record before leaving, because resume_posting takes it from
  // there when the gate comes back.
  update_control(layer, [&](ControlRecord& record) { record.through_period.set(through.yymm()); });
  common.selection_code = "GL";
  chain_to("XMODGATE");
}

// --- XMODGATE ----------------------------------------------------------------------------------

void OtherModuleGate::run() {
  common.current_program = "XMODGATE";
  common.next_program = "XMODPOST";
  if (common.selection_code == "GL") {
    write_chain_file();
    chain_to(common.return_program);
  }
  // The cast matters where char is signed: a state byte of 252 would otherwise read as -4 and pass
  // the test for being below 252.
  const int state = static_cast<unsigned char>(common.chain_parameters.production_detour_state());
  if (common.selection_code != "LOOP" && common.chain_parameters.production_detour_state() != '1' &&
      state < 252) {
    common.selection_code = "PB";
    chain_to("XMODPOST");
  }
  cancel_posting();
}

// Writes the chain file under the user's own extension, so that two users' detours do not share
// one. An older file is removed first, and a runtime error on the way is raised again as a program
// error.
void OtherModuleGate::write_chain_file() {
  const std::string path = common.data_path + "KSLCHAIN." + common.chain_parameters.user_id();
  const char* lines[] = {"10,0,Collecting Production Billing Mid-month Accruals",
                         " ",
                         "#OPTIONS",
                         " ",
                         " HALFMNTH",
                         " ",
                         "#CALLER",
                         " ",
                         "XMODGATE"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  store::FileSystem& file_system = layer.store().file_system();
  try {
    file_system.remove(path);
    auto file = file_system.open(path, store::OpenMode::Create);
    if (!file) throw std::runtime_error("cannot create " + path);
    file->write_at(0, {text.data(), text.size()});
    file->sync();
  } catch (const std::runtime_error& failure) {
    throw ProgramError(RuntimeError::InputOutput, {"KSLCHAIN", 0, 0, 0, failure.what()});
  }
  // Set only once the file is written and synced, so a failed write does not leave the detour
  // marked as begun.
  common.chain_parameters.set_production_detour_state('\1');
}

void OtherModuleGate::cancel_posting() {
  common.current_program = "XMODPOST";
  clear_screen_with_header();
  console.beep();
  print_at(19, 7, "Posting other module data has been cancelled.");
  print_at(21, 7, "Press any key to continue.");
  wait_key();
  // Cleared before leaving, so that the state of a cancelled detour is not carried into the next
  // program.
  common.chain_parameters.set_production_detour_state('\0');
  chain_to(common.return_program);
}

void OtherModuleGate::recover_from_error(int error_pass) {
  // On the first pass the XMODPOST that run put down as the next program is replaced, so that an
  // error in the detour leads to the return program and not into a posting. The base class then
  // does the recovery on every pass.
  if (error_pass == 1) {
    common.next_program = common.return_program;
    common.chain_parameters.set_production_detour_state('\0');
  }
  BatchProgram::recover_from_error(error_pass);
}

}  // namespace tresk
