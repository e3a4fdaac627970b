#include "companions/report_companions.h"

#include <cstdio>

#include "core/file_blocks.h"
#include "core/money.h"
#include "core/period.h"
#include "platform/plain_text.h"
#include "platform/report_file.h"
#include "platform/widgets/report_viewer.h"
#include "programs/shared/posting_rules.h"
#include "suite/program_steps.h"

namespace tresk {
namespace {

// A line's amount; blanks are none. Text that is no amount stops the list rather than counting
// as nothing.
Money listed_amount(const std::string& file, const Text<12>& text, const Text<6>& serial) {
  const std::optional<Money> amount = Money::from_text(text.view());
  if (!amount) {
    const std::string stored = text.trimmed();
    const std::string shown = stored.substr(std::min(stored.size(), stored.find_first_not_of(' ')));
    throw ProgramError(RuntimeError::Damaged, {file, static_cast<int>(FileOperation::GetNext), 0, 0,
                                               "A line of entry " + serial.str() + " holds \"" +
                                                   shown + "\", which is no amount."});
  }
  return *amount;
}

std::string amount(Money money) {
  return money.text(14).value_or("      OVERFLOW");
}

// Lists the entries of a journal, header and lines, with each entry's totals and the count.
// `wanted` picks the entries by their header.
template <typename Header, typename Line, typename Wanted>
void list_entries(FileBlock<Header>& headers, FileBlock<Line>& lines,
                  FileBlock<AccountRecord>& accounts, Wanted wanted,
                  std::vector<std::string>& report) {
  Money total_debit;
  Money total_credit;
  int entries = 0;
  for (int read = headers.get_first(); read == FileStatus::Success; read = headers.get_next()) {
    const Header& h = headers.record;
    if (!wanted(h)) continue;
    const auto period = Period::from_yymm(h.period.str());
    const std::string entry_date = h.entry_date.str();
    report.push_back("Entry " + h.serial.str() +
                     (h.unposted_flag == "1" ? " (reversal of a posted entry)" : "") + "   Jrn " +
                     h.journal_number.str() + "   Date " + entry_date.substr(2, 2) + "/" +
                     entry_date.substr(4, 2) + "/" + entry_date.substr(0, 2) + "   Period " +
                     (period ? period->screen() : h.period.str()) + "   Type " +
                     h.entry_type.str());
    if (!h.description_1.is_blank()) report.push_back("      " + h.description_1.trimmed());
    if (!h.description_2.is_blank()) report.push_back("      " + h.description_2.trimmed());
    Money debit;
    Money credit;
    lines.record = blank_record<Line>();
    lines.record.serial = h.serial;
    lines.record.unposted_flag = h.unposted_flag;
    for (int line = lines.get_greater_or_equal();
         line == FileStatus::Success && lines.record.serial == h.serial &&
         lines.record.unposted_flag == h.unposted_flag;
         line = lines.get_next()) {
      const Money d = listed_amount(lines.name(), lines.record.debit, h.serial);
      const Money c = listed_amount(lines.name(), lines.record.credit, h.serial);
      const ChartStanding standing = standing_of(accounts, lines.record.account.view());
      if (standing == ChartStanding::Missing) {
        accounts.record.description.set("*** not in the chart ***");
      }
      const bool memo_line = standing == ChartStanding::Memo;
      if (counts_in_entry_totals(h.entry_type.code(), memo_line)) {
        debit += d;
        credit += c;
      }
      report.push_back("   " + lines.record.line_number.str() + "  " + lines.record.account.str() +
                       "  " + pad(accounts.record.description.trimmed(), 30) + amount(d) +
                       amount(c) + (memo_line ? "  memo" : ""));
    }
    report.push_back(pad("", 47) + right("--------------", 14) + right("--------------", 14));
    report.push_back(
        pad("      Entry totals", 47) + amount(debit) + amount(credit) +
        (debit == credit || !must_balance(h.entry_type.code()) ? "" : "   OUT OF BALANCE"));
    report.emplace_back();
    total_debit += debit;
    total_credit += credit;
    ++entries;
  }
  report.push_back(pad(std::to_string(entries) + (entries == 1 ? " entry" : " entries"), 47) +
                   amount(total_debit) + amount(total_credit));
}

std::string today_printed(DataLayer& layer) {
  const CalendarDate today = layer.clock().today();
  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", today.month, today.day, today.year);
  return date;
}

}  // namespace

void ReportOptions::run() {
  // The report program was named in current_program; the stack stays as it is.
  const std::string report = common.current_program;
  common.current_program = "KSLROPTS";
  chain_to(report.empty() ? common.return_program : report);
}

void ProofList::run() {
  common.current_program = "JECHKRPT";
  common.form_title = "Journal Entry Proof List";
  clear_screen_with_header();
  print_at(10, 1, "Listing the journal entries of the work area...");
  console.present_now();

  auto headers = work_header_file(layer);
  auto lines = work_line_file(layer);
  auto accounts = account_file(layer);
  headers.open();
  lines.open();
  accounts.open();
  const ControlRecord control = read_control_record(layer);
  std::vector<std::string> report = {control.company_name.trimmed(), "Journal Entry Proof List",
                                     "Printed " + today_printed(layer), ""};
  list_entries(
      headers, lines, accounts, [](const WorkEntryHeader&) { return true; }, report);
  headers.close();
  lines.close();
  accounts.close();
  const std::string path = save_report(layer, "JECHKRPT", report);
  show_report(console, path, report);
  finish_report(*this, common, ProgramStep::ProofList);
}

void PostedEntriesReport::run() {
  common.current_program = "JECOMRPT";
  common.form_title = "General Ledger Posting Report";
  clear_screen_with_header();
  print_at(10, 1, "Listing the posted journal entries of the open periods...");
  console.present_now();

  const ControlRecord control = read_control_record(layer);
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  std::vector<std::string> report = {control.company_name.trimmed(),
                                     "General Ledger Posting Report",
                                     "Printed " + today_printed(layer)};
  if (first_open && last_open) {
    report.push_back("Periods " + first_open->screen() + " thru " + last_open->screen());
    report.emplace_back();
    auto headers = posted_header_file(layer);
    auto lines = posted_line_file(layer);
    auto accounts = account_file(layer);
    headers.open();
    lines.open();
    accounts.open();
    const auto in_open_periods = [&](const PostedEntryHeader& header) {
      const auto period = Period::from_yymm(header.period.str());
      return period && *period >= *first_open && *period <= *last_open;
    };
    list_entries(headers, lines, accounts, in_open_periods, report);
    headers.close();
    lines.close();
    accounts.close();
  } else {
    report.emplace_back();
    report.push_back("The ledger has no open periods yet.");
  }
  const std::string path = save_report(layer, "JECOMRPT", report);
  show_report(console, path, report);
  finish_report(*this, common, ProgramStep::None);
}

std::string save_report(DataLayer& layer, const std::string& program,
                        const std::vector<std::string>& lines) {
  try {
    return write_report(layer.store().file_system(), layer.store().directory(), program, lines);
  } catch (const std::runtime_error& failure) {
    throw ProgramError(RuntimeError::InputOutput, {"reports", 0, 0, 0, failure.what()});
  }
}

void finish_report(BatchProgram& program, SharedCommon& common, int own_step) {
  ProgramSteps steps;
  steps.current_step = own_step;
  steps.pop_program_step(common);
  if (steps.current_step == ProgramStep::None) {
    program.chain_to(common.return_program);
  }
  steps.next_step = steps.current_step;
  steps.current_step = own_step;
  program.chain_to(steps.chain_next_program(common));
}

}  // namespace tresk
