/*
 * Drives the year-end close in one or two passes of the same program. The first pass checks the
 * year against the control record and asks the user; when months are still open, it stores the
 * year's end as the period to close through and chains to the period close. The step popped at the
 * start identifies a second pass, which skips the question and goes on only if the control record
 * shows the year's months closed. Either pass posts through close_fiscal_year, which checks the
 * record again for itself.
 */
#include "programs/yearshut/year_end_close.h"

#include "core/close_mark.h"
#include "core/file_blocks.h"
#include "core/file_services.h"
#include "programs/prdshut/close_rules.h"
#include "programs/shared/answer_one_key.h"
#include "suite/module_periods.h"
#include "suite/program_steps.h"

namespace tresk {
namespace {

constexpr int kFilesAtOnce = 40;

// A value that is no valid YYMM is shown as stored, so a message can still be built from it.
std::string screen_of(const Text<4>& yymm) {
  const auto period = Period::from_yymm(yymm.str());
  return period ? period->screen() : yymm.str();
}

}  // namespace

void YearEndClose::run() {
  common.current_program = "YEARSHUT";
  common.form_title = "End of Year Close";
  const RaisedFileHandleLimit handles(kFilesAtOnce);
  ProgramSteps steps;
  steps.current_step = ProgramStep::YearEndClose;
  steps.pop_program_step(common);
  const bool came_back = steps.current_step == ProgramStep::PeriodClose;

  const ControlRecord control = read_control_record(layer);
  const auto year = find_fiscal_year(control);
  clear_screen_with_header();
  if (!year) {
    print_at(11, 5, "The control record holds no open periods or fiscal year to close.");
    press_any_key();
    finish();
  }
  bool go_on = false;
  if (came_back) {
    // The period close ran on this year's behalf: the year is closed only when it closed
    // every month of it.
    const auto first_open = Period::from_yymm(control.first_open_period.str());
    // For a year ending 2612, a first open period of 2701 is one month on and passes; 2612 itself
    // gives 0 and the year stays open.
    go_on = first_open && first_open->months_since(year->end) == 1;
    if (!go_on) {
      show_year_line(*year);
      print_at(13, 1, "    The period close did not close every period of this year.");
      print_at(14, 1, "    Fiscal Year " + year->name + " was not closed.");
      press_any_key();
    }
  } else {
    bool periods_open = false;
    go_on = check_year(*year, periods_open);
    // periods_open counts only together with a true result, because check_year sets it before the
    // user answers. When it is false the months are already closed, and the posting follows in
    // this same pass.
    if (go_on && periods_open) hand_over_to_period_close(*year);
  }
  if (go_on) {
    clear_screen_with_header();
    print_at(11, 6, "Reseting Income and Expense year to date in account ");
    // When this returns, either it carries a refusal and nothing was committed, or the close is
    // already committed.
    const YearCloseOutcome outcome = close_fiscal_year(
        layer, *year, common.chain_parameters.user_id(), [&](const std::string& account) {
          print_at(11, 58, account);
          console.present();
        });
    clear_screen_with_header();
    if (outcome.refusal) {
      print_at(11, 5, *outcome.refusal);
    } else {
      show_message(11, "FISCAL YEAR " + year->name + " IS CLOSED.");
    }
    press_any_key();
  }
  finish();
}

void YearEndClose::show_year_line(const FiscalYear& year) {
  clear_screen_with_header();
  use_normal_colours();
  print_at(11, 5,
           "Fiscal Year " + year.name + " includes accounting periods " + year.start.screen() +
               " thru " + year.end.screen());
}

bool YearEndClose::check_year(const FiscalYear& year, bool& periods_open) {
  show_year_line(year);
  ControlRecord control = read_control_record(layer);
  const YearState state = year_state(control, year);
  if (state == YearState::NotEnded) {
    print_at(13, 1,
             "    General Ledger only contains accounting periods up to " +
                 screen_of(control.last_open_period) + ".");
    print_at(14, 1, "    Fiscal Year " + year.name + " cannot be closed.");
    press_any_key();
    return false;
  }
  if (state == YearState::PeriodsClosed) return confirm_close();
  ModulePeriods periods(layer, console, start);
  // The module test below and the later store both use this copy of the control record, so the
  // modules' months must be brought up to date in it first.
  periods.refresh_module_months(control);
  blank_idle_checkbook_month(layer, control);
  show_year_line(year);
  if (module_within_year(control, year)) {
    print_at(13, 1, "    Another module's current accounting period is still within this");
    print_at(14, 1, "    fiscal year.  Fiscal Year " + year.name + " cannot be closed.");
    periods.list_module_periods(control, 16);
    press_any_key();
    return false;
  }
  print_at(13, 1,
           "    Accounting Periods " + screen_of(control.first_open_period) + " thru " +
               year.end.screen() + " are currently open and will");
  print_at(14, 1, "    be closed.");
  periods_open = true;
  // The modules' months as read now travel with the hand-over.
  if (!confirm_close()) return false;
  // The period close that follows is this one's: the mark is taken before the period to close
  // through is stored, so that a close under way elsewhere keeps its own.
  if (station_ == nullptr || !station_->holds_close_mark) {
    // A station that already holds the mark neither tests for another close nor takes the mark
    // again.
    if (const auto months = close_under_way_elsewhere(layer.store(), control)) {
      print_at(16, 1, "    " + close_under_way_text(*months, "nothing was closed"));
      press_any_key();
      return false;
    }
    take_close_mark(layer.store());
    if (station_ != nullptr) station_->holds_close_mark = true;
  }
  int written = FileStatus::Success;
  {
    // The status lives outside this block, so the transaction has ended before any message waits
    // for a key. A status other than Success leaves the block without a commit.
    Transaction transaction(layer);
    auto file = ledger_control_file(layer);
    file.open();
    // The year's end goes onto the record as it is now, with the modules' months as read here.
    written = store_close_through(file, control, year.end);
    file.close();
    if (written == FileStatus::Success) transaction.commit();
  }
  if (written == FileStatus::ChangedByOtherStation) {
    show_year_line(year);
    print_at(13, 1, "    The open periods were changed at another station; nothing was closed.");
    press_any_key();
    return false;
  }
  if (written != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {"GLCTL", static_cast<int>(FileOperation::Update), written, 0,
                        "The period to close through could not be stored."});
  }
  return true;
}

// No answer counts as No. The question ends in column 36 and (Y/N) starts in column 42, so the
// answer at 39 falls between them.
bool YearEndClose::confirm_close() {
  print_at(Screen::kMessageRow, 1, std::string(80, ' '));
  print_at(Screen::kMessageRow, 1, "  Are you ready to close this year ?     (Y/N)");
  console.beep();
  return answer_yes_no(console, common, Screen::kMessageRow, 39).value_or(false);
}

void YearEndClose::hand_over_to_period_close(const FiscalYear& year) {
  // The user's report options start at the year's last month; a new user gets the file here.
  store_report_options(layer, year.end, "");
  // Older steps are dropped before the new ones are queued, so only this hand-over, with the
  // year-end close as its current step, is passed on.
  reset_step_stack(common);
  ProgramSteps steps;
  steps.current_step = ProgramStep::YearEndClose;
  steps.next_step = ProgramStep::PeriodClose;
  chain_to(steps.chain_next_program(common));
}

void YearEndClose::press_any_key(const std::string& text) {
  clear_message_lines();
  show_message(Screen::kMessageRow, text);
  use_normal_colours();
  console.beep();
  wait_key();
}

// Control never comes back from here. run() relies on that: after the message about a missing year
// it goes on to dereference the year.
void YearEndClose::finish() {
  reset_step_stack(common);
  chain_to(common.return_program);
}

// The step stack is emptied before the shared error handling, so a failed close leaves no queued
// step for a later program to follow.
void YearEndClose::recover_from_error(int error_pass) {
  reset_step_stack(common);
  BatchProgram::recover_from_error(error_pass);
}

}  // namespace tresk
