/*
 * Prepares the balance sheet and the income statement for a chosen month. ReportSetUp asks for the
 * month until store_report_period accepts it, then chains to the report step; the month travels
 * between the programs in the report options file, where run_statement reads it back. That
 * function serves both report classes: it checks the month against the open periods, gathers
 * ranges, accounts and activity sums, and shows the finished report. Control returns through the
 * step stack in the shared common area, so ReportSetUp::run is entered again when a report ends.
 */
#include "companions/statements.h"

#include "core/record_writes.h"

#include <map>

#include "companions/journal_posting_rules.h"
#include "companions/report_companions.h"
#include "companions/statement_rules.h"
#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "core/fiscal_year.h"
#include "forms/period_prompt.h"
#include "platform/widgets/report_viewer.h"
#include "programs/shared/report_options.h"
#include "suite/program_steps.h"

namespace tresk {
namespace {

constexpr int kQuestionRow = 10;
constexpr int kQuestionColumn = 10;
constexpr int kMessageRow = 22;
constexpr const char* kPeriodQuestion = "Report for period ";

// Both ends count as open: with a window from 2401 to 2406, 2406 passes and 2407 does not.
bool is_open(const OpenWindow& window, Period period) {
  return period >= window.first_open && period <= window.last_open;
}

[[noreturn]] void raise_write_failure(const std::string& file, FileOperation operation,
                                      int status) {
  throw ProgramError(ErrorNumber::FileStepFailed,
                     {file, static_cast<int>(operation), status, 0,
                      "The report options of this station could not be written."});
}

// Puts the normal colours back, so later prints do not take on the message colours. It does not
// wait for a key: callers that end the program afterwards print their own prompt and wait.
void show_refusal(Console& console, const SharedCommon& common, ColourPair message_colours,
                  const std::string& message) {
  console.set_colours(message_colours.foreground, message_colours.background);
  console.print_message_row(kMessageRow, message);
  console.set_colours(common.normal_colours.foreground, common.normal_colours.background);
  console.beep();
}

std::vector<StatementRangeRecord> ranges_in_statement_order(DataLayer& layer) {
  std::vector<StatementRangeRecord> ranges;
  auto file = statement_range_file(layer);
  // A file that does not open gives an empty list and not an error, so the statement is then laid
  // out without ranges.
  if (file.open() != FileStatus::Success) return ranges;
  constexpr int kByPosition = 1;
  for (int read = file.get_first(kByPosition); read == FileStatus::Success;
       read = file.get_next(kByPosition)) {
    ranges.push_back(file.record);
  }
  file.close();
  return ranges;
}

// The figures of every account that has activity, its records added together.
std::map<std::string, ReportFigures> figures_by_account(DataLayer& layer,
                                                        const ControlRecord& control,
                                                        const OpenWindow& window, Period period) {
  std::map<std::string, ReportFigures> figures;
  const std::optional<Period> fiscal_start = flagged_year_start(control, period);
  auto file = activity_file(layer);
  if (file.open() != FileStatus::Success) return figures;
  for (int read = file.get_first(); read == FileStatus::Success; read = file.get_next()) {
    const ReportFigures found = report_figures(file.record, window, fiscal_start, period);
    // The first record of an account creates its sum and later ones add to it: months of 100 and
    // 50 give 150. The key is the account's str() text, and statement_accounts has to look it up
    // in that same form, not trimmed.
    ReportFigures& sum = figures[file.record.account.str()];
    sum.balance += found.balance;
    sum.month += found.month;
    sum.year_to_date += found.year_to_date;
  }
  file.close();
  return figures;
}

std::vector<StatementAccount> statement_accounts(
    DataLayer& layer, StatementKind kind, const std::map<std::string, ReportFigures>& figures) {
  std::vector<StatementAccount> accounts;
  auto chart = account_file(layer);
  if (chart.open() != FileStatus::Success) return accounts;
  for (int read = chart.get_first(); read == FileStatus::Success; read = chart.get_next()) {
    if (chart.record.type != AccountType::Normal) continue;
    const auto found = figures.find(chart.record.account.str());
    // An account without an activity record is left out, while one whose records add up to zero
    // stays in the list.
    if (found == figures.end()) continue;
    StatementAccount account;
    account.account = chart.record.account.str();
    account.description = chart.record.description.trimmed();
    if (kind == StatementKind::BalanceSheet) {
      account.first = found->second.balance;
    } else {
      account.first = found->second.month;
      account.second = found->second.year_to_date;
    }
    accounts.push_back(account);
  }
  chart.close();
  return accounts;
}

// The statement of one kind, shown and written, then back through the step queue.
void run_statement(BatchProgram& program, SharedCommon& common, DataLayer& layer, Console& console,
                   ColourPair message_colours, StatementKind kind) {
  const bool sheet = kind == StatementKind::BalanceSheet;
  const std::string name = sheet ? "BALRPT" : "PLSTMRPT";
  const int own_step = sheet ? ProgramStep::BalanceSheet : ProgramStep::IncomeStatement;
  common.current_program = name;
  common.form_title = sheet ? "Balance Sheet" : "Income Statement";

  const ControlRecord control = read_control_record(layer);
  const std::optional<OpenWindow> window = open_window(control);
  const std::optional<Period> stored = read_report_period(layer);
  // A missing stored month is no refusal, since the first open period stands in for it below. A
  // stored one is tested again because the control record may have changed since the month was
  // chosen.
  std::optional<std::string> refusal;
  if (!window) {
    refusal = "* The ledger has no open periods yet (Maintain Control Information) *";
  } else if (stored && !is_open(*window, *stored)) {
    refusal = "* The report period " + stored->screen() + " is not an open period *";
  }
  if (refusal) {
    show_refusal(console, common, message_colours, *refusal);
    console.print_at(kMessageRow + 2, 1, "Press any key to continue.");
    console.wait_key();
    // The lines below count on this call leaving the program: window is dereferenced there without
    // another test.
    finish_report(program, common, own_step);
  }
  const Period period = stored.value_or(window->first_open);
  console.print_at(kQuestionRow, kQuestionColumn,
                   std::string(sheet ? "Preparing the balance sheet for "
                                     : "Preparing the income statement for ") +
                       period.screen() + " . . .");
  console.present_now();

  StatementRequest request(kind, period);
  request.company_name = control.company_name.trimmed();
  request.heading_1 = control.report_text_1.trimmed();
  request.heading_2 = control.report_text_2.trimmed();
  request.income_title = control.report_text_3.trimmed();
  request.column_heading_1 = control.report_text_4.trimmed();
  request.column_heading_2 = control.report_text_5.trimmed();
  // Anything other than N, a blank included, counts as B.
  request.balance_indicator = control.balance_indicator == "N" ? 'N' : 'B';
  request.asset_liability_top = control.asset_liability_top.str();
  request.printed = printed_date(layer.clock().today());
  ReportOutput report(layer, name);
  lay_out_statement(
      request, ranges_in_statement_order(layer),
      statement_accounts(layer, kind, figures_by_account(layer, control, *window, period)),
      report.sink());
  const std::string path = report.finish();
  show_report(console, layer.store().file_system(), path);
  finish_report(program, common, own_step);
}

}  // namespace

std::optional<Period> read_report_period(DataLayer& layer) {
  auto options = report_options_file(layer);
  if (options.open() != FileStatus::Success) return std::nullopt;
  const int status = options.get_first();
  // The record buffer is still used after close(), so the file can be closed before the status is
  // looked at. Year 24 and month 03 are joined to 2403; text that is no month gives an empty
  // result.
  options.close();
  if (status != FileStatus::Success) return std::nullopt;
  return Period::from_yymm(options.record.report_year.str() + options.record.report_month.str());
}

bool store_report_period(DataLayer& layer, Period period) {
  Transaction transaction(layer);
  // The open periods are read inside the transaction that also writes the month, so the check and
  // the write belong together. Leaving with false skips the commit.
  const std::optional<OpenWindow> window = open_window(read_control_record(layer));
  if (!window || !is_open(*window, period)) return false;

  auto options = report_options_file(layer);
  open_or_create(options, kReportOptionsDefinition);
  const std::string year = period.yymm().substr(0, 2);
  const std::string month = period.yymm().substr(2, 2);
  // Lets a failed write be reported as the update or the insert it was. The read step sets it on
  // both branches because apply_to_current may run that step again with a different outcome.
  FileOperation operation = FileOperation::Update;
  const int status = apply_to_current(
      options,
      [&] {
        if (options.get_first() == FileStatus::Success) {
          operation = FileOperation::Update;
          return static_cast<int>(FileStatus::Success);
        }
        // The options of a new record.
        operation = FileOperation::Insert;
        // The change step sets year and month over these defaults, just as it does over an
        // existing record.
        options.record = first_report_options();
        return static_cast<int>(FileStatus::NotFound);
      },
      [&](ReportOptionsRecord& record) {
        record.report_year.set(year);
        record.report_month.set(month);
      },
      WhenMissing::Insert);
  if (status != FileStatus::Success) raise_write_failure(options.name(), operation, status);
  options.close();
  transaction.commit();
  return true;
}

void ReportSetUp::run() {
  common.current_program = "REPSETUP";
  ProgramSteps steps;
  steps.current_step = ProgramStep::ReportSetUp;
  steps.pop_program_step(common);
  // The program is entered from the menu and again when a report ends; in the second case the pop
  // has left the report's step in current_step.
  const bool report_came_back = steps.current_step == ProgramStep::BalanceSheet ||
                                steps.current_step == ProgramStep::IncomeStatement;
  const std::string& stack = common.step_stack;
  if (report_came_back && stack.size() > 2) {
    // Back to the step that asked for the report, which stands before the own code.
    steps.next_step = static_cast<unsigned char>(stack[stack.size() - 2]);
    steps.current_step = ProgramStep::ReportSetUp;
    chain_to(steps.chain_next_program(common));
  }
  const bool sheet = common.selection_code == "1";
  // A report that comes back with two bytes or fewer on the stack has no asking step to go to, so
  // it leaves for the return program, as an unknown selection code does.
  if (report_came_back || (!sheet && common.selection_code != "2")) {
    reset_step_stack(common);
    chain_to(common.return_program);
  }
  common.form_title = sheet ? "Balance Sheet" : "Income Statement";
  clear_screen_with_header();

  const std::optional<OpenWindow> window = open_window(read_control_record(layer));
  if (!window) {
    show_refusal(console, common, start.message_colours,
                 "* The ledger has no open periods yet (Maintain Control Information) *");
    print_at(kMessageRow + 2, 1, "Press any key to continue.");
    wait_key();
    reset_step_stack(common);
    chain_to(common.return_program);
  }
  print_at(kQuestionRow, kQuestionColumn, kPeriodQuestion);
  // The answer field starts right behind the question: column 10 plus 18 characters gives 28.
  const int column = kQuestionColumn + static_cast<int>(std::string(kPeriodQuestion).size());
  print_at(kMessageRow + 2, 1, "<Esc>=Return to the menu");
  Period offered = window->first_open;
  while (true) {
    const auto chosen = ask_period(console, common, {kQuestionRow, column, offered, {}});
    if (!chosen) {
      reset_step_stack(common);
      chain_to(common.return_program);
    }
    console.screen().fill(kMessageRow, 1, 80, ' ', console.colours());
    // The store step reads the open periods anew, so a change made while the user was typing is
    // caught here. A refused month is offered again for correction.
    if (store_report_period(layer, *chosen)) break;
    offered = *chosen;
    show_refusal(console, common, start.message_colours,
                 "* " + chosen->screen() + " is not an open period *");
  }
  steps.current_step = ProgramStep::ReportSetUp;
  steps.next_step = sheet ? ProgramStep::BalanceSheet : ProgramStep::IncomeStatement;
  chain_to(steps.chain_next_program(common));
}

void BalanceSheetReport::run() {
  run_statement(*this, common, layer, console, start.message_colours, StatementKind::BalanceSheet);
}

void IncomeStatementReport::run() {
  run_statement(*this, common, layer, console, start.message_colours,
                StatementKind::IncomeStatement);
}

}  // namespace tresk
