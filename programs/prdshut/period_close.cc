/*
 * Runs the closing of periods as a chain of programs that comes back here between steps. On entry
 * set_up dispatches on the step popped from the stack; with no closing step waiting, the form
 * opens and the user enters and confirms a close-through period. start_closing_run then takes the
 * close mark and puts both periods into common, and the later steps compare them with the control
 * record again. Reports are confirmed month by month before close_periods rolls the balances.
 * Steps are left by throwing ChainTo, so nothing after such a call runs.
 */
#include "programs/prdshut/period_close.h"

#include <algorithm>
#include <cstdio>

#include "core/close_mark.h"
#include "programs/prdshut/progress_display.h"
#include "programs/shared/answer_one_key.h"

namespace tresk {
namespace {

constexpr const char* kOwnProgram = "PRDSHUT";
constexpr const char* kReportOptionsProgram = "KSLROPTS";

// The size is made signed before the subtraction, so a text longer than the row gives a negative
// number and column 1 instead of wrapping round. A text of 51 characters starts at column 14.
int centred_column(const std::string& text) {
  return std::max(1, (79 - static_cast<int>(text.size())) / 2);
}

const std::vector<std::string> kDumpAccountLines = {
    "     The Post dump account number that is used to keep General Ledger in ",
    "   balance when another module does not balance or is referencing a non-",
    "   existing account number has not been set.",
    " ",
    "     Enter selection (Maintain Control Information) and assign a Post",
    "   dump account number."};

const std::vector<std::string> kDumpActivityLines = {
    "     The Post dump account number that is used to keep General Ledger in ",
    "   balance when another module does not balance or is referencing a non-",
    "   existing account number has activity.  This account must be completely",
    "   void of all history and open period activity up to the month you wish ",
    "   to close.  You must put this activity where it belongs before you can ",
    "   close the months you've requested."};

}  // namespace

std::string period_text(Period period) {
  return std::string(month_name(period.month())) + ", " + period.full_year();
}

PeriodClose::PeriodClose(ProgramContext& context)
    : FormProgram(context),
      station_(context.station),
      control_(ledger_control_file(layer)),
      module_periods_(layer, console, start) {}

// --- the run of steps --------------------------------------------------------------------------

void PeriodClose::set_up() {
  // Dispatching happens once for each program object. Only its default branch returns; the closing
  // steps leave by ChainTo, so reaching the lines below means the form is to be shown.
  if (!dispatched_) {
    dispatched_ = true;
    common.current_program = kOwnProgram;
    common.form_title = "Close Accounting Periods";
    dispatch_close_step();
  }
  common.current_program = kOwnProgram;
  common.next_program = common.return_program;
  direct_mode = true;
  screen_shown_ = false;
  finished_ = false;
  stored_ = false;
  status = HookStatus::Proceed;
}

// The popped step tells which part of the run has come back, and its case chains to the part that
// follows. The cases need no break because each one before the default ends in a throw.
void PeriodClose::dispatch_close_step() {
  ProgramSteps steps;
  steps.current_step = ProgramStep::PeriodClose;
  steps.pop_program_step(common);
  // The year-end close stands below this program on the stack for the whole run.
  year_end_ =
      common.step_stack.find(static_cast<char>(ProgramStep::YearEndClose)) != std::string::npos;
  switch (steps.current_step) {
    case ProgramStep::YearEndClose:
      run_year_end_mode();
    case ProgramStep::PeriodClose:
      confirmed_or_abandon();
      save_report_options();
      chain_to_step(ProgramStep::PostJournal);
    case ProgramStep::PostJournal:
      confirmed_or_abandon();
      save_report_options();
      chain_to_step(ProgramStep::OtherModules);
    case ProgramStep::OtherModules:
      // The dump account is tested before the first closing report, so a run that cannot close
      // stops without printing any.
      prepare_closing_reports(confirmed_or_abandon());
      common.report_extra_text = std::string(60, ' ');
      common.selection_code = "1";
      chain_to_step(ProgramStep::BalanceSheet);
    case ProgramStep::BalanceSheet:
      confirmed_or_abandon();
      common.report_extra_text = std::string(60, ' ');
      common.selection_code = "2";
      chain_to_step(ProgramStep::IncomeStatement);
    case ProgramStep::IncomeStatement: {
      const ConfirmedClose confirmed = confirmed_or_abandon();
      // When the reports were not right, the stored report period is unchanged, and the chain
      // below starts again with the Balance Sheet for the same month.
      if (confirm_reports_printed(confirmed)) close_periods(confirmed);
      common.report_extra_text = std::string(60, ' ');
      common.selection_code = "1";
      chain_to_step(ProgramStep::BalanceSheet);
    }
    default:
      // No closing step is waiting: periods left in common by an earlier run are dropped before
      // the form starts.
      reset_step_stack(common);
      common.close_first_period.clear();
      common.close_through_period.clear();
      year_end_ = false;
  }
}

// Does not return. confirm_reports_printed relies on this, as it ends with this call instead of a
// return value.
void PeriodClose::chain_to_step(int next_step) {
  ProgramSteps steps;
  steps.current_step = ProgramStep::PeriodClose;
  steps.next_step = next_step;
  throw ChainTo{steps.chain_next_program(common)};
}

void PeriodClose::abandon_run(const std::string& message) {
  // The mark is given up before the wait for a key, so other stations are not held up while the
  // message stands on the screen.
  release_close_mark();
  clear_screen_with_header();
  show_at_message_row(message);
  print_at(Screen::kMessageRow, 25, "Press any key to continue ...");
  wait_key();
  reset_step_stack(common);
  common.close_first_period.clear();
  common.close_through_period.clear();
  throw ChainTo{common.return_program};
}

// Parses the periods carried in common and compares them with the control record as it is now.
// abandon_run throws, so the values are present wherever they are used after the tests.
ConfirmedClose PeriodClose::confirmed_or_abandon() {
  const auto first_open = Period::from_yymm(common.close_first_period);
  const auto through = Period::from_yymm(common.close_through_period);
  if (!first_open || !through) abandon_run(kCloseChangedElsewhere);
  const ConfirmedClose confirmed{*first_open, *through};
  if (!control_agrees(read_control_record(layer), confirmed)) abandon_run(kCloseChangedElsewhere);
  return confirmed;
}

// The year-end close brings no form entry, so the periods come from the control record itself. The
// account is compared as text: blanks sort below "0000.00" and count as not set. The method ends
// in a throw on every path, which its case in dispatch_close_step depends on.
void PeriodClose::run_year_end_mode() {
  const ControlRecord control = read_control_record(layer);
  if (!(control.post_wash_account.str() > "0000.00")) {
    show_notice(kDumpAccountLines);
    reset_step_stack(common);
    throw ChainTo{common.return_program};
  }
  const auto confirmed = periods_to_close(control);
  if (!confirmed || !control_agrees(control, *confirmed)) abandon_run(kCloseChangedElsewhere);
  start_closing_run(*confirmed);
}

// A station that already holds the mark returns at once, so before_rewrite and start_closing_run
// can both ask for it in one run.
void PeriodClose::take_close_mark_or_abandon() {
  if (station_ != nullptr && station_->holds_close_mark) return;
  if (const auto months = close_under_way_elsewhere(layer.store(), read_control_record(layer))) {
    abandon_run(close_under_way_text(*months, "nothing was closed"));
  }
  take_close_mark(layer.store());
  // Noted in the station object rather than in this program, because the run leaves the program by
  // chaining and must still know of the mark when it comes back.
  if (station_ != nullptr) station_->holds_close_mark = true;
}

// Does nothing unless this station noted the mark as its own, so abandon_run can call it before a
// mark was taken or when another station holds one.
void PeriodClose::release_close_mark() {
  if (station_ == nullptr || !station_->holds_close_mark) return;
  tresk::release_close_mark(layer.store());
  station_->holds_close_mark = false;
}

void PeriodClose::start_closing_run(const ConfirmedClose& confirmed) {
  // From here on the months are the close's: new work in them waits for its end.
  take_close_mark_or_abandon();
  // Two fields of 15 characters, the first period at position 0 and the close-through period at
  // 15. The texts are cut to 15 so neither runs over: one of 13 characters leaves two blanks
  // behind it.
  std::string parameters(30, ' ');
  const std::string first = period_text(confirmed.first_open).substr(0, 15);
  const std::string through = period_text(confirmed.through).substr(0, 15);
  parameters.replace(0, first.size(), first);
  parameters.replace(15, through.size(), through);
  common.report_parameters = parameters + static_cast<char>(255);
  common.selection_code = "2";
  // These two texts are what confirmed_or_abandon reads after each return; the long texts above
  // serve the report parameters only.
  common.close_first_period = confirmed.first_open.yymm();
  common.close_through_period = confirmed.through.yymm();
  // The stack gets a base entry "0" when empty, which the chain parameters leave out: a run
  // started from the form holds "0" and this step, and hands over the step alone.
  if (common.step_stack.empty()) common.step_stack = "0";
  common.step_stack += static_cast<char>(ProgramStep::PeriodClose);
  common.chain_parameters.set_step_codes(common.step_stack.substr(1));
  common.chain_parameters.set_report_request('\1', '\5');
  // The report-options program comes back to the program named here.
  common.current_program = kOwnProgram;
  common.next_program = kReportOptionsProgram;
  throw ChainTo{kReportOptionsProgram};
}

void PeriodClose::save_report_options() {
  // With 29 characters or fewer there is no options part, and the text becomes 40 blanks.
  std::string options_text =
      common.report_parameters.size() > 29 ? common.report_parameters.substr(29) : "";
  options_text.resize(40, ' ');
  const std::string through = common.close_through_period;
  // The period turns from year-month to month-year: "9404" gives "0494", followed by the 40 option
  // characters, 44 in all.
  common.report_parameters = through.substr(2, 2) + through.substr(0, 2) + options_text;
  // The record must exist before the report programs read it.
  Transaction transaction(layer);
  auto options = report_options_file(layer);
  read_report_options(options);
  options.close();
  transaction.commit();
}

void PeriodClose::prepare_closing_reports(const ConfirmedClose& confirmed) {
  auto activity = activity_file(layer);
  activity.open();
  const bool clear = dump_account_clear(activity, read_control_record(layer), confirmed);
  activity.close();
  if (!clear) {
    show_notice(kDumpActivityLines);
    reset_step_stack(common);
    common.close_first_period.clear();
    common.close_through_period.clear();
    throw ChainTo{common.return_program};
  }
  // Reports begin with the first open month. The empty text keeps the user's stored options, and
  // confirm_reports_printed moves the period on from here.
  store_report_options(layer, confirmed.first_open, "");
}

// No answer leaves the run, "N" returns false with the report period unchanged, and "Y" moves to
// the next month or returns true after the last. For a close of 9403 thru 9404, "Y" for 9403
// stores 9404 and chains to the Balance Sheet; "Y" for 9404 finds 9405 past the end and returns
// true.
bool PeriodClose::confirm_reports_printed(const ConfirmedClose& confirmed) {
  auto options = report_options_file(layer);
  ReportOptionsRecord record;
  {
    // The transaction has its own block so that it is over before the program waits for the user's
    // answer.
    Transaction transaction(layer);
    record = read_report_options(options);
    options.close();
    transaction.commit();
  }
  const auto reported = Period::from_yymm(record.report_year.str() + record.report_month.str());
  if (!reported) abandon_run(kCloseChangedElsewhere);
  clear_screen_with_header();
  const std::string question = "Did the reports for " + record.report_month.str() + "-" +
                               record.report_year.str() + " print correctly?   (Y/N)";
  // The 50-character question starts at column 41 - 25 = 16. The answer goes to 16 + 50 - 7 = 59,
  // the middle of the three blanks before "(Y/N)", so a change to those blanks must change the 7
  // too.
  const int column = 41 - static_cast<int>(question.size()) / 2;
  use_normal_colours();
  print_at(13, column, question);
  const auto answer =
      answer_yes_no(console, common, 13, column + static_cast<int>(question.size()) - 7);
  if (!answer) {
    reset_step_stack(common);
    common.close_first_period.clear();
    common.close_through_period.clear();
    throw ChainTo{common.return_program};
  }
  if (!*answer) return false;
  const auto next = reported->next();
  if (!next || *next > confirmed.through) return true;
  store_report_options(layer, *next, "");
  common.report_extra_text = std::string(60, ' ');
  common.selection_code = "1";
  chain_to_step(ProgramStep::BalanceSheet);
}

// Does not return: it chains onward after a close, or leaves for the return program when the user
// declines or the roll refuses.
void PeriodClose::close_periods(const ConfirmedClose& confirmed) {
  const bool confirmed_close = confirm_close(confirmed);
  ProgramSteps steps;
  steps.current_step = ProgramStep::PeriodClose;
  if (confirmed_close) {
    clear_screen_with_header();
    use_normal_colours();
    print_at(5, 6,
             "  Closing accounting periods " + confirmed.first_open.screen() + " thru " +
                 confirmed.through.screen() + " in account ");
    ProgressDisplay progress(console, common.normal_colours, start.message_colours);
    bool first_record = true;
    const RollOutcome outcome =
        roll_balances(layer, confirmed, year_end_,
                      [&](const std::string& account, int /*number*/, std::int64_t total) {
                        // The number of records first becomes known inside the roll, so the
                        // display starts with the first record. An empty file never starts it.
                        if (first_record) progress.start_progress_display(total);
                        first_record = false;
                        progress.update_progress_display(account);
                      });
    // The display is ended before a refusal clears the screen for its message.
    progress.finish();
    if (outcome.refusal) abandon_run(*outcome.refusal);
  }
  // By now the roll has committed or the user has declined, so the months no longer need to be
  // kept from other stations.
  release_close_mark();
  common.close_first_period.clear();
  common.close_through_period.clear();
  const std::string& stack = common.step_stack;
  // A stack of "0" and this step has two entries and no caller. With three, the entry at index 1
  // is the step that started this close, and control goes back to it.
  if (confirmed_close && stack.size() > 2) {
    steps.next_step = static_cast<unsigned char>(stack[stack.size() - 2]);
  } else {
    reset_step_stack(common);
    if (!confirmed_close) throw ChainTo{common.return_program};
    steps.next_step = ProgramStep::None;
  }
  throw ChainTo{steps.chain_next_program(common)};
}

bool PeriodClose::confirm_close(const ConfirmedClose& confirmed) {
  clear_screen_with_header();
  use_normal_colours();
  std::vector<std::string> lines;
  if (confirmed.first_open == confirmed.through) {
    lines = {"  Accounting period " + confirmed.through.screen() +
                 " will now be closed.  Closing it will",
             "  mean no more journal entries may be made to this period.  Please",
             "  review the Closing reports and make sure your accounting is in", "  order. "};
  } else {
    lines = {"  Accounting periods " + confirmed.first_open.screen() + " thru " +
                 confirmed.through.screen() + " will now be closed. ",
             "  Closing these periods will mean no more journal entries may be made",
             "  to these periods.  Please review the Closing reports and make sure",
             "  your accounting is in order. "};
  }
  // Both texts above have four lines, so the question is the sixth and lands on row 5 + 5 = 10,
  // the row the answer is read from. Adding a line means moving the answer as well.
  lines.emplace_back(" ");
  lines.emplace_back("  Are you ready to close these accounting periods ?     (Y/N)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    print_at(5 + static_cast<int>(i), 1, lines[i]);
  }
  const auto answer = answer_yes_no(console, common, 10, 54);
  // Leaving the question without an answer counts as "N".
  return answer.value_or(false);
}

// --- the form ----------------------------------------------------------------------------------

void PeriodClose::open_files() {
  control_.open();
  ControlRecord& c = control_.record;
  bind_record_image({control_.image(), sizeof(ControlRecord)});
  // Year and month are two halves of one buffer, so through_ reads as a yymm text without
  // conversion, whichever field was typed last.
  bind_storage(kYearField, std::span<char>(through_.data(), 2));
  bind_storage(kMonthField, std::span<char>(through_.data() + 2, 2));
  // The close starts only when the user turns this into "Y".
  confirmation_[0] = 'N';
  bind_storage(kConfirmField, confirmation_);
  if (control_.get_first() != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {"GLCTL", static_cast<int>(FileOperation::GetFirst), control_.status(), 0,
                        "The control record could not be read."});
  }
  // The refreshed months are worked out on a copy and kept in module_months_, so the record stays
  // as it was read. Checkbook's slot is blanked after the refresh, which could otherwise fill it
  // again.
  ControlRecord refreshed = c;
  module_periods_.refresh_module_months(refreshed);
  blank_idle_checkbook_month(layer, refreshed);
  std::copy(std::begin(refreshed.module_months), std::end(refreshed.module_months),
            module_months_.begin());
  // The form starts on the first open period.
  std::copy_n(c.first_open_period.bytes, through_.size(), through_.begin());
  status = HookStatus::Proceed;
  if (!(c.post_wash_account.str() > "0000.00")) {
    show_notice(kDumpAccountLines);
    status = HookStatus::Refused;
  }
}

// Joins the record as read with the refreshed months. The result is a separate copy, as
// store_close_through needs when it reads the record again.
ControlRecord PeriodClose::shown_control() const {
  ControlRecord shown = control_.record;
  std::copy(module_months_.begin(), module_months_.end(), std::begin(shown.module_months));
  return shown;
}

void PeriodClose::close_files() {
  control_.close();
  status = HookStatus::Proceed;
}

int PeriodClose::perform_file_operation(FileOperation operation) {
  // Only the update is special. stored_ is set when the write succeeded, and choose_next_program
  // starts no closing run without it.
  if (operation == FileOperation::Update) {
    // The confirmed close: its period goes onto the record as it is now, not over it.
    const auto through = entered_period();
    if (!through) return FileStatus::NotFound;  // before_rewrite refuses such a period first
    const int result = store_close_through(control_, shown_control(), *through);
    if (result == FileStatus::Success) stored_ = true;
    return result;
  }
  const int result = perform_on(control_, operation);
  return result;
}

void PeriodClose::before_change() {
  show_open_periods();
  screen_shown_ = true;
  status = HookStatus::Proceed;
}

void PeriodClose::show_open_periods() {
  const ControlRecord& c = control_.record;
  const auto first = Period::from_yymm(c.first_open_period.str());
  const auto last = Period::from_yymm(c.last_open_period.str());
  use_normal_colours();
  print_at(3, 1, std::string(80, ' '));
  // An open period that is no valid month is shown as its raw text.
  print_at(3, 7,
           "Accounting periods " + (first ? first->screen() : c.first_open_period.str()) +
               " thru " + (last ? last->screen() : c.last_open_period.str()) +
               " are currently open.");
  module_periods_.list_module_periods(shown_control(), 5);
  // Remembered so that after_field_shown can tell when a later read brought other open periods.
  shown_open_periods_ = c.first_open_period.str() + c.last_open_period.str();
}

void PeriodClose::after_field_shown() {
  // After a conflict the form shows the record as another station left it: its open periods too.
  if (screen_shown_ && shown_open_periods_ != control_.record.first_open_period.str() +
                                                  control_.record.last_open_period.str()) {
    show_open_periods();
  }
  if (field_index == kConfirmField && !screen_shown_) {
    use_normal_colours();
    print_at(field(kConfirmField).row, field(kConfirmField).column, "  ");
  }
}

void PeriodClose::after_field_changed() {
  // Must be set before the check, which uses it to tell an "N" that ends the form from one that
  // goes back to the period.
  if (exit_status == EditorExit::Escape || key_code == EditorKey::Complete) finished_ = true;
  check_close_period();
}

std::optional<Period> PeriodClose::entered_period() const {
  return Period::from_yymm(std::string(through_.data(), through_.size()));
}

void PeriodClose::check_close_period() {
  status = HookStatus::Proceed;
  file_status = 0;
  use_normal_colours();
  print_at(kMessageRow, 1, std::string(80, ' '));
  // The period is judged after the year field, or after the month when the rest of the row is
  // taken in one go. Other fields leave the notice as it stands.
  if (field_index == kYearField ||
      (field_index == kMonthField && key_code == EditorKey::RestOfRow)) {
    const auto through = entered_period();
    const std::optional<std::string> refusal =
        through
            ? close_period_refusal(shown_control(), *through)
            : std::optional<std::string>("* The period you've requested is not an open period *");
    if (refusal) {
      status = HookStatus::Refused;
      show_at_message_row(*refusal);
    } else {
      show_close_notice(*through);
    }
  }
  if (field_index == kConfirmField && value(kConfirmField) == "N") {
    if (finished_) {
      status = HookStatus::Refused;
      finished_ = false;
    } else {
      // An "N" while still editing is accepted and the cursor goes to the first field, so the user
      // can choose another period.
      exit_status = EditorExit::Accepted;
      key_code = EditorKey::FirstField;
    }
  }
}

void PeriodClose::before_rewrite() {
  const auto through = entered_period();
  std::optional<std::string> refusal =
      through ? close_period_refusal(shown_control(), *through)
              : std::optional<std::string>("* The period you've requested is not an open period *");
  if (!refusal && value(kConfirmField) == "Y") {
    // The mark is taken before the close-through period is stored, so that a close under way
    // elsewhere keeps its own.
    if (station_ == nullptr || !station_->holds_close_mark) {
      // Asked here first so that a close elsewhere becomes a refusal on the form;
      // take_close_mark_or_abandon alone would end the program.
      if (const auto months =
              close_under_way_elsewhere(layer.store(), read_control_record(layer))) {
        refusal = close_under_way_text(*months, "wait for its end");
      } else {
        take_close_mark_or_abandon();
      }
    }
  }
  if (refusal) {
    // F9 from the month field takes the period without its check: check it here.
    show_at_message_row(*refusal);
    field_index = kYearField;
    status = HookStatus::RefusedWithMessage;
    beep();
  } else if (value(kConfirmField) != "Y") {
    field_index = kConfirmField;
    status = HookStatus::Refused;
  }
  finished_ = false;
}

void PeriodClose::choose_next_program() {
  if (stored_ && value(kConfirmField) == "Y") {
    // After the update the record holds the stored close-through period. start_closing_run throws,
    // so the lines below serve only a form left without a close.
    const auto confirmed = periods_to_close(control_.record);
    if (confirmed) start_closing_run(*confirmed);
  }
  reset_step_stack(common);
  common.next_program = common.return_program;
}

void PeriodClose::show_close_notice(Period through) {
  const auto first = Period::from_yymm(control_.record.first_open_period.str());
  const std::string first_text = first ? period_text(*first) : "???";
  const std::string through_text = period_text(through);
  std::vector<std::string> lines;
  if (first_text == through_text) {
    lines = {"     This process will close period " + through_text + ".  Journal Entries",
             "     can no longer be made to these periods and the Balance Sheet and",
             "     Income Statement reports that print in this process will be the final ",
             "     financial reports for these periods."};
  } else {
    lines = {"     This process will close periods " + first_text + " thru " + through_text + ".",
             "     Journal Entries can no longer be made to these periods and the Balance",
             "     Sheet and Income Statement reports that print in this process will be",
             "     the final financial reports for these periods."};
  }
  lines.emplace_back("");
  lines.emplace_back("");
  lines.emplace_back("     Are you ready to start the closing process ?");
  use_normal_colours();
  // Each row is blanked first, so a longer line of the previous notice does not show through. Both
  // texts have four lines, which with two empty ones puts the question on row 22, beside its
  // "(Y/N)".
  for (std::size_t i = 0; i < lines.size(); ++i) {
    print_at(16 + static_cast<int>(i), 1, std::string(80, ' '));
    print_at(16 + static_cast<int>(i), 1, lines[i]);
  }
  print_at(22, 63, "(Y/N)");
}

void PeriodClose::show_notice(const std::vector<std::string>& lines) {
  clear_screen_with_header();
  use_normal_colours();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    print_at(5 + static_cast<int>(i), 1, lines[i]);
  }
  beep();
  print_at(Screen::kMessageRow, 1, std::string(80, ' '));
  print_at(Screen::kMessageRow, 25, "Press any key to continue ...");
  wait_key();
}

void PeriodClose::show_at_message_row(const std::string& message) {
  // The message colours apply to this one text; the normal ones are restored for whatever is
  // printed next.
  use_message_colours();
  print_at(kMessageRow, centred_column(message), message);
  use_normal_colours();
}

}  // namespace tresk
