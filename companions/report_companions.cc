/*
 * Builds journal entry reports line by line and then hands control on to the next program.
 * ProofList and PostedEntriesReport open the header, line and account files and pass one header at
 * a time to an EntryList, which reads the matching lines, prints them and adds up the totals.
 * Report lines go through ReportOutput, which turns a runtime failure into ReportNotWritten. Its
 * finish gives the path that show_report needs, so the order at the end is finish, show_report,
 * finish_report. The last of these picks the following program from the step queue.
 */
#include "companions/report_companions.h"

#include <memory>
#include <set>

#include "core/entry_lines.h"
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
    // With no non-blank character the search gives npos; the min turns that into the text's own
    // length, so substr yields an empty string instead of throwing.
    const std::string shown = stored.substr(std::min(stored.size(), stored.find_first_not_of(' ')));
    throw ProgramError(RuntimeError::Damaged, {file, static_cast<int>(FileOperation::GetNext), 0, 0,
                                               "A line of entry " + serial.str() + " holds \"" +
                                                   shown + "\", which is no amount."});
  }
  return *amount;
}

// Rows and totals share this 14-column field. The replacement text is 14 characters wide too, so
// an amount that does not fit leaves the columns in line.
std::string amount(Money money) {
  return money.text(14).value_or("      OVERFLOW");
}

// Runs a step of writing a report; its failure is raised as the program error of a failed write.
template <typename Step>
auto report_step(Step&& step) {
  try {
    return step();
  } catch (const ProgramError&) {
    // A ProgramError already carries its own code and details and passes unchanged. This handler
    // has to stand before the next one, which would otherwise catch a ProgramError derived from
    // std::runtime_error and replace its details.
    throw;
  } catch (const std::runtime_error& failure) {
    throw ReportNotWritten(RuntimeError::InputOutput, {"reports", 0, 0, 0, failure.what()});
  }
}

// The entries of a journal, header and lines, each with its totals, then their count; the
// caller hands the headers over one at a time.
template <typename Line>
class EntryList {
 public:
  // Only references are kept, so both file blocks and the report must outlive the list.
  EntryList(FileBlock<Line>& lines, FileBlock<AccountRecord>& accounts, ReportOutput& report)
      : lines_(lines), accounts_(accounts), report_(report) {}

  // The header may be the caller's own record buffer: add reads the line and account files but
  // never moves the header file, so `h` keeps its values to the end.
  template <typename Header>
  void add(const Header& h) {
    // A stored period that cannot be read as one is printed as it stands instead of stopping the
    // list.
    const auto period = Period::from_yymm(h.period.str());
    report_.push_back("Entry " + h.serial.str() +
                      (h.unposted_flag == "1" ? " (reversal of a posted entry)" : "") + "   Jrn " +
                      h.journal_number.str() + "   Date " + entry_date_text(h.entry_date) +
                      "   Period " + (period ? period->screen() : h.period.str()) + "   Type " +
                      h.entry_type.str());
    if (!h.description_1.is_blank()) report_.push_back("      " + h.description_1.trimmed());
    if (!h.description_2.is_blank()) report_.push_back("      " + h.description_2.trimmed());
    Money debit;
    Money credit;
    for_each_line_of(lines_, h, [&](const Line& line) {
      const Money d = listed_amount(lines_.name(), line.debit, h.serial);
      const Money c = listed_amount(lines_.name(), line.credit, h.serial);
      // The lookup also fills accounts_.record, from which the description is printed below. For a
      // missing account the placeholder goes into that same buffer, so no other account's
      // description appears beside the number.
      const ChartStanding standing = standing_of(accounts_, line.account.view());
      if (standing == ChartStanding::Missing) {
        accounts_.record.description.set("*** not in the chart ***");
      }
      const bool memo_line = standing == ChartStanding::Memo;
      // Each line is printed, but only lines that count enter the totals: a debit of 100.00 on a
      // line that does not count shows in its row and leaves the totals as they were.
      if (counts_in_entry_totals(h.entry_type.code(), memo_line)) {
        debit += d;
        credit += c;
      }
      report_.push_back("   " + line.line_number.str() + "  " + line.account.str() + "  " +
                        pad(accounts_.record.description.trimmed(), 30) + amount(d) + amount(c) +
                        (memo_line ? " memo" : ""));  // within the 80 columns
    });
    // The text takes 47 columns, so with two amounts of 14 the totals end at column 75.
    report_.push_back(pad("", 47) + right("--------------", 14) + right("--------------", 14));
    // A difference between debit and credit is flagged only for entry types that must balance.
    report_.push_back(
        pad("      Entry totals", 47) + amount(debit) + amount(credit) +
        (debit == credit || !must_balance(h.entry_type.code()) ? "" : "   OUT OF BALANCE"));
    report_.emplace_back();
    // The closing totals take the same counted amounts as the entry totals, so they equal the sum
    // of what is printed under the entries.
    total_debit_ += debit;
    total_credit_ += credit;
    ++entries_;
  }

  void finish() {
    report_.push_back(pad(std::to_string(entries_) + (entries_ == 1 ? " entry" : " entries"), 47) +
                      amount(total_debit_) + amount(total_credit_));
  }

 private:
  FileBlock<Line>& lines_;
  FileBlock<AccountRecord>& accounts_;
  ReportOutput& report_;
  Money total_debit_;
  Money total_credit_;
  int entries_ = 0;
};

// A key of the posted lines' period key is the line's period and account, then the key 0 that
// orders its duplicates, beginning with the entry's serial and unposted flag.
constexpr std::size_t kPeriodKeySerialAt =
    sizeof(JournalLine::period) + sizeof(JournalLine::account);
// Cuts an entry key in two: the first kSerialLength characters are the serial, the rest is the
// unposted flag.
constexpr std::size_t kSerialLength = sizeof(JournalLine::serial);
constexpr std::size_t kEntryKeyLength = kSerialLength + sizeof(JournalLine::unposted_flag);

// The entries (serial and unposted flag) that have posted lines in one period, in order, read
// from the index alone.
std::set<std::string> entries_with_lines_in(DataLayer& layer, const std::string& yymm) {
  try {
    std::unique_ptr<store::IndexedFile> lines = layer.store().open("GLPSTAMT");
    // Without an opened file there are no entries, and the period simply lists nothing.
    if (!lines) return {};
    // The set keeps one copy of each key part, so an entry with ten lines in the period comes back
    // once.
    return lines->key_parts(1, yymm, kPeriodKeySerialAt, kEntryKeyLength);
  } catch (const std::exception& failure) {
    raise_store_failure(failure);
  }
}

}  // namespace

void ReportOptions::run() {
  // The report program was named in current_program; the stack stays as it is.
  const std::string report = common.current_program;
  // This overwrites the name of the report to run, which is why it was copied first. When that
  // name is empty, control goes to the return program instead.
  common.current_program = "KSLROPTS";
  chain_to(report.empty() ? common.return_program : report);
}

void ProofList::run() {
  start_listing("JECHKRPT", "Journal Entry Proof List",
                "Listing the journal entries of the work area...");

  auto headers = work_header_file(layer);
  auto lines = work_line_file(layer);
  auto accounts = account_file(layer);
  headers.open();
  lines.open();
  accounts.open();
  const ControlRecord control = read_control_record(layer);
  ReportOutput report(layer, "JECHKRPT");
  for (const std::string& line :
       report_heading(layer, control.company_name.trimmed(), "Journal Entry Proof List")) {
    report.push_back(line);
  }
  report.emplace_back();
  EntryList<WorkEntryLine> list(lines, accounts, report);
  for (int read = headers.get_first(); read == FileStatus::Success; read = headers.get_next()) {
    list.add(headers.record);
  }
  list.finish();
  headers.close();
  lines.close();
  accounts.close();
  const std::string path = report.finish();
  show_report(console, layer.store().file_system(), path);
  finish_report(*this, common, ProgramStep::ProofList);
}

void PostedEntriesReport::run() {
  start_listing("JECOMRPT", "General Ledger Posting Report",
                "Listing the posted journal entries of the open periods...");

  const ControlRecord control = read_control_record(layer);
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  ReportOutput report(layer, "JECOMRPT");
  for (const std::string& line :
       report_heading(layer, control.company_name.trimmed(), "General Ledger Posting Report")) {
    report.push_back(line);
  }
  // Both ends of the open range must be readable periods. Otherwise no entry file is opened, and
  // the report consists of its heading and one sentence, but is still finished and shown.
  if (first_open && last_open) {
    report.push_back("Periods " + first_open->screen() + " thru " + last_open->screen());
    report.emplace_back();
    auto headers = posted_header_file(layer);
    auto lines = posted_line_file(layer);
    auto accounts = account_file(layer);
    headers.open();
    lines.open();
    accounts.open();
    EntryList<PostedEntryLine> list(lines, accounts, report);
    // Period by period, the entries that have lines in it, found by the lines' period key.
    for (std::optional<Period> period = first_open; period && *period <= *last_open;
         period = period->next()) {
      print_at(12, 1, "Period " + period->screen() + "...");
      console.present_now();
      for (const std::string& entry : entries_with_lines_in(layer, period->yymm())) {
        // Starts from a blank record so that nothing of the entry read before remains; then the
        // serial and the flag are set as the key for get_equal.
        headers.record = blank_record<PostedEntryHeader>();
        headers.record.serial.set(entry.substr(0, kSerialLength));
        headers.record.unposted_flag.set(entry.substr(kSerialLength));
        if (headers.get_equal() != FileStatus::Success) continue;
        // Lines of one entry can lie in several periods. Listing it only in the period of its
        // header keeps it from being printed and totalled twice.
        if (Period::from_yymm(headers.record.period.str()) != period) continue;
        list.add(headers.record);
      }
    }
    list.finish();
    headers.close();
    lines.close();
    accounts.close();
  } else {
    report.emplace_back();
    report.push_back("The ledger has no open periods yet.");
  }
  const std::string path = report.finish();
  show_report(console, layer.store().file_system(), path);
  finish_report(*this, common, ProgramStep::None);
}

ReportOutput::ReportOutput(DataLayer& layer, const std::string& program)
    : writer_(report_step([&] {
        // The writer is created inside report_step, so a failure to start the report is raised in
        // the same way as a failure to add a line.
        return std::make_unique<ReportWriter>(layer.store().file_system(),
                                              layer.store().directory(), program);
      })) {}

ReportOutput::~ReportOutput() = default;

void ReportOutput::push_back(const std::string& line) {
  report_step([&] { writer_->add(line); });
}

std::string ReportOutput::finish() {
  return report_step([&] { return writer_->finish(); });
}

std::vector<std::string> report_heading(DataLayer& layer, const std::string& company,
                                        const std::string& title) {
  return {company, title, "Printed " + printed_date(layer.clock().today())};
}

void finish_report(BatchProgram& program, SharedCommon& common, int own_step) {
  ProgramSteps steps;
  steps.current_step = own_step;
  // The pop replaces current_step with the step that chained here, or with None when no step is
  // waiting.
  steps.pop_program_step(common);
  if (steps.current_step == ProgramStep::None) {
    program.chain_to(common.return_program);
  }
  // The popped step becomes the next one and this program's own step the current one again, before
  // the program to chain to is worked out from the pair.
  steps.next_step = steps.current_step;
  steps.current_step = own_step;
  program.chain_to(steps.chain_next_program(common));
}

}  // namespace tresk
