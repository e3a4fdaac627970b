/*
 * Decides in set_up whether the chosen step may run, and asks for the first accounting periods
 * when the ledger has none. run_checklist settles common.next_program in each case and returns
 * true only when the form is to follow; otherwise set_up refuses and the program ends without it.
 * In the form, after_field_changed checks the answers field by field, and before_rewrite checks
 * them again before the control record gets its first values. Both stages read that record through
 * perform_file_operation, whose treatment of a blank initial period depends on form_wanted_, so
 * the checklist must read before the form does.
 */
#include "programs/ledsetup/ledger_setup.h"

#include <cstdlib>

#include "core/period.h"
#include "programs/shared/period_ruler.h"
#include "suite/program_steps.h"

namespace tresk {
namespace {

constexpr int kRulerTopRow = 12;
constexpr const char* kReportOptions = "KSLROPTS";
constexpr const char* kConflict =
    "* Requested period conflicts with other modules already installed *";
constexpr const char* kDoesNotComply =
    "* This period does not comply with the one you set above. *";

}  // namespace

LedgerSetup::LedgerSetup(ProgramContext& context)
    : FormProgram(context),
      control_(ledger_control_file(layer)),
      module_periods_(layer, console, start) {}

// --- the checklist -----------------------------------------------------------------------------

void LedgerSetup::set_up() {
  common.current_program = "LEDSETUP";
  status = HookStatus::Proceed;
  if (!run_checklist()) {
    // Decided: the program leaves at once and chains to the program named.
    status = HookStatus::Refused;
    return;
  }
  // Set only once the checklist has let the form through. choose_next_program tests it so that a
  // next program already settled by the checklist is left alone.
  form_running_ = true;
  direct_mode = true;
  completed_with_f9_ = false;
  common.report_extra_text = std::string(20, ' ');
  flags_ = std::string(24, '0');
  introduction_pending_ = true;
  summary_shown_ = false;
  event_word = FormEvent::Idle;
  status = HookStatus::Proceed;
}

bool LedgerSetup::run_checklist() {
  ChainParameters& chain = common.chain_parameters;
  // Rebuilt here so that the step stack the menu handed over travels on unchanged.
  common.step_stack = "0" + chain.step_codes();
  // Trailing blanks are cut from the codes while the leading "0" stays: codes of "25" and two
  // blanks give "025".
  while (common.step_stack.size() > 1 && common.step_stack.back() == ' ')
    common.step_stack.pop_back();
  step_ = find_setup_step(common.selection_code);
  // A selection that is not in the step table has no program, so it leads back to the caller.
  common.next_program = step_.program.empty() ? common.return_program : step_.program;
  // Done after the step is looked up, because it overwrites the code the lookup needs. Selections
  // B and C both run REPSETUP, which receives "1" or "2" instead.
  if (!step_.handed_selection.empty()) common.selection_code = step_.handed_selection;

  const int level = chain.setup_level();
  const StepVerdict verdict = judge_step(step_.number, level);
  if (verdict != StepVerdict::Allowed) {
    show_step_box(step_, verdict, level);
    return_to_caller();
    return false;
  }
  // From level 1 on the step is chained to without the form. At level 0 or below judge_step passes
  // only step number 1, so that step alone reaches the conversion check and the form.
  if (level > 0) {
    chain.set_report_request(step_.report_selector, step_.report_kind);
    // A step with a report kind goes by way of the options program. Step 6, for example, leaves
    // with CHARTRPT as the current program and KSLROPTS as the next.
    if (step_.report_kind != 0) {
      common.current_program = common.next_program;
      common.next_program = kReportOptions;
    }
    return false;
  }
  if (!check_conversion_status()) return false;
  return form_wanted_;
}

// The box takes eleven rows: 13 to 23 for steps below 7, and 2 to 12 for the others. The frame is
// drawn in data colours, then its inside is blanked again in normal colours.
void LedgerSetup::show_step_box(const SetupStep& step, StepVerdict verdict, int level) {
  const int top = step.number < 7 ? 13 : 2;
  use_data_colours();
  print_at(top, 1, "\xda" + std::string(78, '\xc4') + "\xbf");
  for (int row = top + 1; row <= top + 9; ++row) {
    print_at(row, 1, "\xb3" + std::string(78, ' ') + "\xb3");
  }
  print_at(top + 10, 1, "\xc0" + std::string(78, '\xc4') + "\xd9");
  use_normal_colours();
  for (int row = top + 1; row <= top + 9; ++row) print_at(row, 2, std::string(78, ' '));
  // A selection outside the table can give 0 or a number above 13, for which there is no title to
  // show.
  if (step.number >= 1 && step.number <= 13)
    print_at(top + 1, 2, std::string(22, ' ') + step.title);
  for (const BoxLine& line : refusal_lines(verdict)) {
    print_at(top + line.offset, line.column, line.text);
  }
  // Advice has at most two lines, so it fills offsets 8 and 9 and stays clear of the lower edge at
  // offset 10.
  int row = top + 8;
  for (const std::string& advice : step_advice(step.number, level, verdict)) {
    print_at(row++, 4, advice);
  }
}

// Waits for a key so that the box or obstacle can be read, then replaces the step's program, which
// run_checklist has already put in next_program.
void LedgerSetup::return_to_caller() {
  clear_message_lines();
  use_normal_colours();
  message_text = "Press any key to continue.";
  show_message(Screen::kMessageRow);
  beep();
  wait_key();
  common.next_program = common.return_program;
}

// True when nothing of an unfinished conversion stands in the way.
bool LedgerSetup::check_conversion_status() {
  // Must be false before the read below. perform_file_operation then leaves a blank initial period
  // blank, and the test after the read can still see it.
  form_wanted_ = false;
  perform_file_operation(FileOperation::Open);
  const bool read = perform_file_operation(FileOperation::GetFirst) == FileStatus::Success;
  if (!read || control_.record.initial_period.is_blank()) form_wanted_ = true;
  // A ledger without a control record has its modules' months read all the same.
  if (!read && !months_read_) read_module_months();
  // Without a record there is no conversion to judge, and a blank status counts as no obstacle.
  const char conversion = read ? control_.record.conversion_status[0] : ' ';
  perform_file_operation(FileOperation::Close);
  if (const auto obstacle = conversion_obstacle(conversion)) {
    clear_screen_with_header();
    print_at(11, 1, *obstacle);
    print_at(13, 1, "   Before you can use GL, you must complete the TRESK II conversion");
    print_at(14, 1, " process or start as a new user.  See your users manual for more");
    print_at(15, 1, " instructions.");
    return_to_caller();
    return false;
  }
  common.chain_parameters.mark_checklist_run();
  return true;
}

// Works on a copy of the control record, so that the refresh does not write into the real one. The
// months are kept in module_months_ and put into the record when it is read.
void LedgerSetup::read_module_months() {
  ControlRecord scratch = control_.record;
  module_periods_.refresh_module_months(scratch);
  for (std::size_t i = 0; i < module_months_.size(); ++i)
    module_months_[i] = scratch.module_months[i];
  months_read_ = true;
}

// --- the initial-period form -------------------------------------------------------------------

void LedgerSetup::open_files() {
  perform_file_operation(FileOperation::Open);
  ControlRecord& c = control_.record;
  // Year and month share one YYMM text: in "9603" the year is the first two characters and the
  // month starts at offset 2. The fiscal year answers are not bound here; they reach the record as
  // flags in before_rewrite.
  bind_field(kInitialYearField, c.initial_period);
  bind_field(kInitialMonthField, c.initial_period, 2);
  bind_record_image({control_.image(), sizeof(ControlRecord)});
  status = HookStatus::Proceed;
}

void LedgerSetup::close_files() {
  perform_file_operation(FileOperation::Close);
  status = HookStatus::Proceed;
}

// Adds to the plain file operation what a record without an initial period needs. The first such
// read, from the checklist, only notes that the form is wanted; a later one, with form_wanted_
// set, proposes today's month.
int LedgerSetup::perform_file_operation(FileOperation operation) {
  int result = perform_on(control_, operation);
  ControlRecord& c = control_.record;
  if (operation == FileOperation::GetFirst && result == FileStatus::Success &&
      c.initial_period.is_blank()) {
    if (!months_read_) read_module_months();
    if (!form_wanted_) {
      form_wanted_ = true;
    } else {
      // The form proposes this month as the initial period.
      c.initial_period.set(start.today_year + start.today_month);
    }
    // conflicts_with_module_months looks for the months in the record itself, so they must be
    // there before any field is checked.
    for (std::size_t i = 0; i < module_months_.size(); ++i) c.module_months[i] = module_months_[i];
    result = FileStatus::Success;
  }
  return result;
}

// The form asks for the month first, but the rules take the year first: month "03" and year "96"
// give "9603".
std::string LedgerSetup::initial_yymm() const {
  return value(kInitialYearField) + value(kInitialMonthField);
}
std::string LedgerSetup::current_yymm() const {
  return value(kCurrentYearField) + value(kCurrentMonthField);
}
std::string LedgerSetup::previous_yymm() const {
  return value(kPreviousYearField) + value(kPreviousMonthField);
}

void LedgerSetup::on_event() {
  if (event_word == FormEvent::BeforeField) {
    if (introduction_pending_) show_introduction();
    if (field_index == kConfirmField) {
      // Drawn anew each time the cursor reaches the confirmation, so it shows the answers as they
      // now stand. summary_shown_ also makes check_fields redraw it when the initial period is
      // gone through again.
      show_summary();
      summary_shown_ = true;
    }
    return;
  }
  // The field events leave the status as they find it.
  if (event_word == FormEvent::FieldEscape || event_word == FormEvent::PageKey ||
      event_word == FormEvent::RecordStored) {
    return;
  }
  status = HookStatus::Proceed;
}

void LedgerSetup::show_introduction() {
  introduction_pending_ = false;
  use_normal_colours();
  print_at(3, 1, "     General Ledger initialization is designed to make it as easy as");
  print_at(4, 1, "     possible to enter the data necessary to setup the module.  To do");
  print_at(5, 1, "     this, we must know in what month you want to enter your beginning");
  print_at(6, 1, "     balances for General Ledger system.  This first period of account");
  print_at(7, 1, "     activity is called the initial accounting period.");
  for (int row = 19; row <= 22; ++row) print_at(row, 1, std::string(80, ' '));
}

void LedgerSetup::before_change() {
  // Only a starting value: set_first_values replaces it with the flags worked out from the
  // answers.
  control_.record.fiscal_year_flags.set(std::string(24, '0'));
  status = HookStatus::Proceed;
}

void LedgerSetup::after_field_changed() {
  // Noted before check_fields runs, since the confirmation field reads it there.
  if (exit_status == EditorExit::Accepted && key_code == EditorKey::Complete) {
    completed_with_f9_ = true;
  }
  status = HookStatus::Proceed;
  check_fields();
}

void LedgerSetup::check_fields() {
  status = HookStatus::Proceed;
  file_status = 0;
  const int f = field_index;
  // F9 takes the rest of the form as it stands: its checks run as for Enter.
  const bool passed_on = key_code == EditorKey::None || key_code == EditorKey::Complete;
  if (f == kInitialMonthField || f == kInitialYearField) {
    if (summary_shown_) show_summary();
    // The period is complete only at the year, the second field of its row, so an ordinary pass
    // over the month checks nothing yet. RestOfRow leaves the row early and is checked from either
    // field.
    if (key_code == EditorKey::RestOfRow || (f == kInitialYearField && passed_on)) {
      if (!check_module_months()) status = HookStatus::Refused;
    }
  } else if (f >= kCurrentMonthField && f <= kPreviousYearField) {
    if (key_code == EditorKey::RestOfRow ||
        (passed_on && (f == kCurrentYearField || f == kPreviousYearField))) {
      if (!check_fiscal_years(f <= kCurrentYearField)) status = HookStatus::Refused;
    }
  } else if (f == kConfirmField) {
    if (value(kConfirmField) != "Y" && exit_status == EditorExit::Accepted) {
      // The confirmation starts at "N", so F9 can arrive here without a real answer. That first
      // pass is refused and the note cleared; a later "N" by Enter goes back to the first field.
      if (completed_with_f9_) {
        status = HookStatus::Refused;
        completed_with_f9_ = false;
      } else {
        key_code = EditorKey::FirstField;
      }
    }
  }
}

bool LedgerSetup::check_module_months() {
  if (!conflicts_with_module_months(control_.record, initial_yymm())) return true;
  use_normal_colours();
  // Clears the introduction from these rows before the other modules' periods are listed.
  for (int row = 3; row <= 8; ++row) print_at(row, 1, std::string(80, ' '));
  print_at(13, 4, kConflict);
  module_periods_.list_module_periods(control_.record, 3);
  return false;
}

bool LedgerSetup::check_fiscal_years(bool current_year) {
  const bool complies =
      current_year ? current_year_complies(initial_yymm(), current_yymm())
                   : previous_year_complies(initial_yymm(), current_yymm(), previous_yymm());
  use_normal_colours();
  // The 59 blanks are exactly the length of the message, so a corrected answer wipes it.
  print_at(13, 8, complies ? std::string(59, ' ') : std::string(kDoesNotComply));
  return complies;
}

void LedgerSetup::show_summary() {
  const std::string initial = initial_yymm();
  const auto flags = initial_fiscal_year_flags(initial, current_yymm(), previous_yymm());
  const auto period = Period::from_yymm(initial);
  use_normal_colours();
  if (flags && period) {
    flags_ = *flags;
    RulerLayout layout;
    layout.last = *period;
    layout.open_count = 1;
    // The current year starts later than the previous one, so its flag is the first "1" in the
    // string; the second marks the previous year. The ruler counts from one: flags at indexes 2
    // and 14 give starts 3 and 15.
    layout.current_start = static_cast<int>(flags_.find('1')) + 1;
    layout.previous_start = static_cast<int>(flags_.find('1', flags_.find('1') + 1)) + 1;
    const RulerColours colours{common.normal_colours, common.data_colours, start.message_colours,
                               start.notice_colours};
    draw_period_ruler(console, colours, layout, RulerStyle::Initialization, kRulerTopRow);
  }
  const std::string name = period ? std::string(month_name(period->month())) : std::string("???");
  const std::string year = value(kInitialYearField);
  const int year_number = std::atoi(year.c_str());
  use_normal_colours();
  std::string selected = "     You have selected " + name + ", " + century_of(year_number) + year +
                         " as your initial accounting period.";
  // Padded to the full row so that a shorter month name leaves nothing of a longer one behind.
  selected.resize(80, ' ');
  print_at(19, 1, selected);
  print_at(20, 1, "     Once set, the initial accounting period and fiscal years you've");
  print_at(21, 1, "     set cannot be changed without starting over.");
  print_at(22, 1, std::string(80, ' '));
  print_at(23, 1, "     Are all fields above correctly set ?");
  print_at(23, 47, "(Y/N)");
}

void LedgerSetup::before_rewrite() {
  status = HookStatus::Proceed;
  if (value(kConfirmField) != "Y") {
    status = HookStatus::Refused;
    return;
  }
  // Whatever keys led here, nothing is stored that the checks of the fields would refuse.
  const auto flags = initial_fiscal_year_flags(initial_yymm(), current_yymm(), previous_yymm());
  // The module months are checked only when the fiscal years comply, so one message is shown at a
  // time. start_field then points at the row that was refused.
  if (!flags || !check_module_months()) {
    if (!flags) {
      use_normal_colours();
      print_at(13, 8, kDoesNotComply);
    }
    start_field = flags ? kInitialMonthField : kCurrentMonthField;
    status = HookStatus::Refused;
    return;
  }
  set_first_values(control_.record, *flags);
}

void LedgerSetup::choose_next_program() {
  if (!form_running_) return;
  if (exit_status == EditorExit::Escape) {
    common.next_program = common.return_program;
    return;
  }
  // run_checklist returns before its own report request when the form is wanted, so the request is
  // made here after the form.
  common.chain_parameters.set_report_request(step_.report_selector, step_.report_kind);
  if (step_.report_kind != 0) {
    common.current_program = common.next_program;
    common.next_program = kReportOptions;
  }
}

}  // namespace tresk
