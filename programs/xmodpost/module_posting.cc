/*
 * Moves the postings that other modules left in their interface files into the ledger, then lists
 * and clears the temporary journal that records the run. collect_and_post first tries the
 * installed modules' files; then, in one transaction, it has the Collector read and erase records
 * and group them into entries, posts these period by period, and closes each period with an
 * automatic entry. list_temporary_journal and list_payroll_notes print what the run left, and
 * empty_temporary_journal removes it. The order matters: a new run is refused while headers or
 * notes of an earlier one remain.
 */
#include "programs/xmodpost/module_posting.h"

#include <map>

#include "core/close_mark.h"
#include "core/dictionary.h"
#include "core/entry_lines.h"
#include "core/file_blocks.h"
#include "core/record_writes.h"
#include "platform/plain_text.h"
#include "platform/terminal/screen.h"
#include "programs/shared/journal_number.h"
#include "programs/shared/posting_rules.h"
#include "programs/xmodpost/payroll_import.h"

namespace tresk {

// A module's number is its place here counted from 1, and the numbers written out in
// collect_and_post rely on this order. The code also begins the journal number: Accounts
// Receivable in month 06 gives "AR06".
const std::array<PostingModule, kModules> kPostingModules = {{{"PB", "Production Billing"},
                                                              {"MB", "Media Billing"},
                                                              {"AR", "Accounts Receivable"},
                                                              {"AP", "Accounts Payable"},
                                                              {"CB", "Checkbook"},
                                                              {"PA", "Payroll"}}};

// Runs parallel to kPostingModules: the same index must mean the same module in both, and in the
// request's installed flags.
const std::array<const char*, kModules> kModuleFiles = {"PB2GL", "MB2GL", "AR2GL",
                                                        "AP2GL", "CB2GL", "PA2GL"};

namespace {

constexpr const char* kTakeOutFailed = "A record could not be taken out of the file.";

template <typename Record>
void open_or_raise(FileBlock<Record>& block) {
  if (const int status = block.open(); status != FileStatus::Success) {
    raise_file_failure(block.name(), FileOperation::Open, status, "The file could not be opened.");
  }
}

// One interface record in the common form.
struct Posting {
  std::string account;
  std::string period;  // YYMM as it stands
  std::string debit;
  std::string credit;
};

// This layout keeps year and month apart; joined, "24" and "06" give the "2406" that the other
// layouts hold as one field.
Posting common_form(const ModulePostingRecord& record) {
  return {record.account.str(), record.year.str() + record.month.str(), record.debit.str(),
          record.credit.str()};
}
Posting common_form(const MediaPostingRecord& record) {
  return {record.account.str(), record.period.str(), record.debit.str(), record.credit.str()};
}
Posting common_form(const PayrollPostingRecord& record) {
  return {record.account.str(), record.period.str(), record.debit.str(), record.credit.str()};
}

// A handed-over record that cannot be booked stops the posting, so that it is mended and
// posted rather than left behind.
[[noreturn]] void raise_not_a_posting(const std::string& file, const Posting& posting) {
  // No file call failed here, so the status is given as 0; the explanation names the account and
  // period to look for.
  raise_file_failure(file, FileOperation::GetNext, 0,
                     "The posting of account " + posting.account + " for period " + posting.period +
                         " holds a period or amount that is not one.");
}

// By the time a line is stored here neither amount is negative and at least one is not zero;
// Collector::take sees to both.
struct CollectedLine {
  std::string account;
  Money debit;
  Money credit;
};

struct CollectedEntry {
  int module;  // 1 to 6
  Period period;
  std::vector<CollectedLine> lines;
};

// Holds the ledger and temporary files open for one run, and closes them when it goes out of
// scope, also when an exception ends the run. It cannot be copied, as a second owner would close
// the same files again. The ledger files must exist already; the two temporary ones are created
// when missing.
struct Files {
  explicit Files(DataLayer& layer)
      : control(ledger_control_file(layer)),
        accounts(account_file(layer)),
        activity(activity_file(layer)),
        headers(posted_header_file(layer)),
        lines(posted_line_file(layer)),
        temp_headers(temp_header_file(layer)),
        temp_lines(temp_line_file(layer)) {
    open_or_raise(control);
    open_or_raise(accounts);
    open_or_raise(activity);
    open_or_raise(headers);
    open_or_raise(lines);
    open_or_create(temp_headers, "GLTMPJE");
    open_or_create(temp_lines, "GLTMPAMT");
  }
  ~Files() {
    control.close();
    accounts.close();
    activity.close();
    headers.close();
    lines.close();
    temp_headers.close();
    temp_lines.close();
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  FileBlock<ControlRecord> control;
  FileBlock<AccountRecord> accounts;
  FileBlock<ActivityRecord> activity;
  FileBlock<PostedEntryHeader> headers;
  FileBlock<PostedEntryLine> lines;
  FileBlock<TempEntryHeader> temp_headers;
  FileBlock<TempEntryLine> temp_lines;
};

template <typename Record>
void insert_or_raise(FileBlock<Record>& block, const std::string& what) {
  if (const int status = block.insert(); status != FileStatus::Success) {
    raise_file_failure(block.name(), FileOperation::Insert, status,
                       what + " could not be written.");
  }
}

// Every record of an open file, in key order.
template <typename Record>
std::vector<Record> records_of(FileBlock<Record>& block) {
  // The records are copied out before the caller does anything with them, so it can erase them one
  // by one without disturbing the walk through the file.
  std::vector<Record> records;
  for (int read = block.get_first(); read == FileStatus::Success; read = block.get_next()) {
    records.push_back(block.record);
  }
  return records;
}

// The payroll notes, each whole, in the order they were written.
std::vector<std::string> read_payroll_notes(DataLayer& layer) {
  std::vector<std::string> notes;
  auto file = payroll_note_file(layer);
  if (!layer.runtime().file_exists(file.name())) return notes;
  open_or_raise(file);
  std::string number;
  for (int read = file.get_first(); read == FileStatus::Success; read = file.get_next()) {
    // A change of note number starts a new note; parts with the same number are joined in the
    // order read. The test for an empty list makes the first record start a note whatever its
    // number is.
    if (notes.empty() || file.record.note.str() != number) notes.emplace_back();
    number = file.record.note.str();
    // Every part but the last is full, blanks and all.
    notes.back() += file.record.text.str();
  }
  file.close();
  // The last part comes back padded to the field's width, and those blanks go here. For a note of
  // blanks alone find_last_not_of gives npos, npos + 1 wraps to 0, and the note becomes empty but
  // stays in the list.
  for (std::string& note : notes) note.erase(note.find_last_not_of(' ') + 1);
  return notes;
}

// Keeps the notes for the posting list, each in parts as long as it needs.
void write_payroll_notes(DataLayer& layer, const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  auto file = payroll_note_file(layer);
  open_or_create(file, "GLTMPPN");
  const std::size_t width = file.record.text.size();
  int number = 0;
  for (const std::string& note : notes) {
    ++number;
    int part = 0;
    // With a field of 60 characters, a note of 130 is stored as parts 01, 02 and 03 holding 60, 60
    // and 10. The test for part 0 gives an empty note one blank part, so that it still leaves a
    // record and keeps the journal waiting.
    for (std::size_t at = 0; at < note.size() || part == 0; at += width) {
      file.record = blank_record<PayrollNoteRecord>();
      file.record.note.set(three_digits(number));
      file.record.part.set(two_digits(++part));
      file.record.text.set(note.substr(std::min(at, note.size()), width));
      insert_or_raise(file, "A payroll note");
    }
  }
  file.close();
}

// The post wash account must stand in the chart with its activity, so that what it receives
// can be seen.
void ensure_dump_account(Files& files, const std::string& post_wash) {
  files.accounts.record = blank_record<AccountRecord>();
  files.accounts.record.account.set(post_wash);
  // An account already in the chart ends the work here; its activity record is not looked at. A
  // duplicate on the insert further down means that the account has come into the chart since this
  // read, which serves as well.
  if (files.accounts.get_equal() == FileStatus::Success) return;
  files.accounts.record = blank_record<AccountRecord>();
  files.accounts.record.account.set(post_wash);
  files.accounts.record.description.set("DUMP ACCOUNT FOR OTHER MODULES");
  files.accounts.record.type.set(AccountType::Normal);
  if (const int status = files.accounts.insert();
      status != FileStatus::Success && status != FileStatus::Duplicate) {
    raise_file_failure(files.accounts.name(), FileOperation::Insert, status,
                       "The post wash account " + post_wash + " could not be added to the chart.");
  }
  // Adding nothing creates its activity record when it is missing.
  add_to_activity(files.activity, post_wash, 1, Money(), Money());
}

// Empties the modules' files into entries held in memory. Nothing is posted while it reads, so
// that the records of all modules can first be put in order of period. It keeps a reference to the
// request and to the outcome, whose counts it raises as it goes, and both must outlive it.
class Collector {
 public:
  Collector(const ModulePostingRequest& request, Period first_open, ModulePostingOutcome& outcome)
      : request_(request), first_open_(first_open), outcome_(outcome) {}

  // Takes one module's records up to the requested period, erasing each one once it is held in
  // memory. An unusable record raises an error, which ends the run before its commit. A module
  // whose file does not exist is passed over without a word to the display.
  template <typename Record>
  void collect(FileBlock<Record> file, int module) {
    if (!file.layer().runtime().file_exists(file.name())) return;
    if (file.open() != FileStatus::Success) return;  // skipped, as a module not there
    const std::string through = request_.through.yymm();
    for (int read = file.get_first(); read == FileStatus::Success;) {
      const Record record = file.record;
      const Posting posting = common_form(record);
      // A period that is none would sort as text after every month and wait for ever.
      if (!Period::from_yymm(posting.period)) raise_not_a_posting(file.name(), posting);
      // Both sides are YYMM texts. With a requested period of 2406, a record of 2406 is taken and
      // one of 2407 stays in the file for a later run.
      if (posting.period > through) {
        read = file.get_next();
        continue;
      }
      if (request_.display.taking) request_.display.taking(module, posting.period, posting.account);
      take(file.name(), module, posting);
      // The record is erased after take has accepted it, and an amount of zero is erased too,
      // though it is booked nowhere. With the record gone, its key is put back in the block and
      // the next one at or after that key is read, so the walk goes on without skipping any.
      erase_read_record(file, record, kTakeOutFailed);
      file.record = record;
      read = file.get_greater_or_equal();
    }
    // The loop ends on any status but success. End of file and not found are the normal ends, the
    // latter also for a search past the last key; anything else must not pass for a file read to
    // its end.
    if (read_failed(file.status())) {
      raise_file_failure(file.name(), FileOperation::GetNext, file.status(),
                         "The module's postings could not be read.");
    }
    file.close();
    if (request_.display.module_read) request_.display.module_read(module);
  }

  std::map<std::string, CollectedEntry>& entries() { return entries_; }
  // The records of closed periods, as entries that are listed and never posted.
  std::map<std::string, CollectedEntry>& not_booked() { return not_booked_; }

 private:
  static bool read_failed(int status) {
    return status != FileStatus::Success && status != FileStatus::EndOfFile &&
           status != FileStatus::NotFound;
  }

  // Turns one record into a line of an entry. The debit is tested first, and the credit may still
  // be negative afterwards: debit -10.00 with credit -30.00 becomes credit -20.00, then debit
  // 20.00 and credit 0.00. The net, debit less credit, is 20.00 throughout.
  void take(const std::string& file, int module, const Posting& posting) {
    const auto period = Period::from_yymm(posting.period);
    auto debit = Money::from_text(posting.debit);
    auto credit = Money::from_text(posting.credit);
    if (!period || !debit || !credit) raise_not_a_posting(file, posting);
    // A negative amount goes to the other side.
    if (debit->is_negative()) {
      *credit -= *debit;
      *debit = Money();
    }
    if (credit->is_negative()) {
      *debit -= *credit;
      *credit = Money();
    }
    // Such a record adds nothing to an entry and is counted neither as collected nor as dropped.
    if (debit->is_zero() && credit->is_zero()) return;
    // A record dated before the first open period is not booked; it is listed as such.
    const bool closed = *period < first_open_;
    std::map<std::string, CollectedEntry>& entries = closed ? not_booked_ : entries_;
    // The module's entry of the period, or a further one when that is full.
    std::string& number = current_[{period->yymm(), module}];
    // `number` refers into current_, so assigning it makes the new entry the one that later
    // records of this period and module join. The lookup with at() cannot miss: the period alone
    // decides which of the two maps is used, so a number is always sought where it was stored.
    if (number.empty()) {
      number = temporary_entry_number(*period, module);
    } else if (entries.at(number).lines.size() >= static_cast<std::size_t>(kLinesPerEntry)) {
      number = further_entry_number(file, *period);
    }
    CollectedEntry& entry =
        entries.try_emplace(number, CollectedEntry{module, *period, {}}).first->second;
    entry.lines.push_back({posting.account, *debit, *credit});
    if (closed) {
      ++outcome_.dropped;
    } else {
      ++outcome_.collected[static_cast<std::size_t>(module - 1)];
    }
  }

  // The further entries of a period take the numbers after the modules' own, in the order
  // they are needed, so that every entry number stays within its six characters.
  std::string further_entry_number(const std::string& file, Period period) {
    // A new period starts at 0, which stands for not yet used, and its first further number is
    // kModules + 1. The counter is shared by the modules of a period, so two overflowing modules
    // never get the same number.
    int& next = further_[period.yymm()];
    if (next == 0) next = kModules + 1;
    if (next > kEntriesPerPeriod) {
      raise_file_failure(file, FileOperation::GetNext, 0,
                         "The postings of period " + period.screen() + " make more than " +
                             std::to_string(kEntriesPerPeriod) + " entries of " +
                             std::to_string(kLinesPerEntry) + " lines; post them in parts.");
    }
    return temporary_entry_number(period, next++);
  }

  const ModulePostingRequest& request_;
  Period first_open_;
  ModulePostingOutcome& outcome_;
  std::map<std::string, CollectedEntry> entries_;
  std::map<std::string, CollectedEntry> not_booked_;
  std::map<std::pair<std::string, int>, std::string> current_;  // by period and module
  std::map<std::string, int> further_;  // the next further number of a period
};

// Makes one line of the temporary journal without writing it. `file` serves only to name the file
// in the error raised when an amount does not fit its field.
TempEntryLine temporary_line(const std::string& number, int line_number, const std::string& account,
                             Period period, Money debit, Money credit, const std::string& file,
                             const char* flag = kBookedFlag) {
  TempEntryLine line = blank_record<TempEntryLine>();
  line.serial.set(number);
  line.unposted_flag.set(flag);
  line.line_number.set(three_digits(line_number));
  line.account.set(account);
  line.period.set(period.yymm());
  line.debit.set(posted_amount_text(debit, file));
  line.credit.set(posted_amount_text(credit, file));
  return line;
}

// Writes the records of a closed period into the temporary journal, for the posting list.
void write_not_booked(Files& files, const std::string& number, const CollectedEntry& entry,
                      const ModulePostingRequest& request) {
  const PostingModule& module = kPostingModules[static_cast<std::size_t>(entry.module - 1)];
  Money balance;
  TempEntryHeader& header = files.temp_headers.record;
  header = blank_record<TempEntryHeader>();
  // No serial is taken from the control record and description_2 stays blank, as nothing is
  // posted. The number cannot meet that of a booked entry, because a closed period has no booked
  // entries in this run.
  header.serial.set(number);
  header.unposted_flag.set(kNotBookedFlag);
  header.journal_number.set(std::string(module.code) + entry.period.yymm().substr(2));
  header.period.set(entry.period.yymm());
  header.entry_date.set(request.entry_date);
  header.entry_type.set(EntryType::Normal);
  header.description_1.set(std::string("From ") + module.name);
  // The balance is debits less credits as handed over: debits of 100.00 and credits of 80.00 leave
  // 20.00. No line on the post wash account evens it out, since the ledger is not touched.
  for (const CollectedLine& line : entry.lines) balance += line.debit - line.credit;
  header.balance.set(posted_amount_text(balance, files.temp_headers.name()));
  header.line_count.set(three_digits(static_cast<int>(entry.lines.size())));
  insert_or_raise(files.temp_headers, "The list of the postings not booked " + number);
  int line_number = 0;
  for (const CollectedLine& line : entry.lines) {
    files.temp_lines.record =
        temporary_line(number, ++line_number, line.account, entry.period, line.debit, line.credit,
                       files.temp_lines.name(), kNotBookedFlag);
    insert_or_raise(files.temp_lines, "A line of the postings not booked " + number);
  }
}

// Writes one collected entry into the temporary journal and posts it under a new serial.
std::string post_entry(Files& files, const std::string& number, const CollectedEntry& entry,
                       const PostingSettings& settings, const ModulePostingRequest& request,
                       ClassTotals& totals) {
  const PostingModule& module = kPostingModules[static_cast<std::size_t>(entry.module - 1)];
  const std::string month = entry.period.yymm().substr(2);
  std::string serial = next_journal_number(files.control);
  if (request.display.entry) {
    request.display.entry(serial, std::string(module.code) + month,
                          std::string("From ") + module.name);
  }

  std::vector<TempEntryLine> lines;
  for (const CollectedLine& line : entry.lines) {
    lines.push_back(temporary_line(number, static_cast<int>(lines.size()) + 1, line.account,
                                   entry.period, line.debit, line.credit, files.temp_lines.name()));
  }
  // An entry that does not balance is balanced on the post wash account.
  const EntryBalance balance = balance_of(files.accounts, lines, settings.post_wash);
  // The balancing line takes the next number, 004 after three collected lines. An entry already
  // filled to kLinesPerEntry therefore ends with one line more than that.
  if (!balance.is_even()) {
    const LineAmounts wash = balance.balancing_line();
    lines.push_back(temporary_line(number, static_cast<int>(lines.size()) + 1, settings.post_wash,
                                   entry.period, wash.debit, wash.credit, files.temp_lines.name()));
  }

  TempEntryHeader& header = files.temp_headers.record;
  header = blank_record<TempEntryHeader>();
  header.serial.set(number);
  header.unposted_flag.set(kBookedFlag);
  header.journal_number.set(std::string(module.code) + month);
  header.period.set(entry.period.yymm());
  header.entry_date.set(request.entry_date);
  header.entry_type.set(EntryType::Normal);
  header.description_1.set(std::string("From ") + module.name);
  // The serial is the link from the temporary journal to the ledger: list_temporary_journal reads
  // it from here to find the posted lines.
  header.description_2.set(serial);
  // Balance and line count describe the entry as it was collected: the difference before the post
  // wash line was added, and the count without that line.
  header.balance.set(posted_amount_text(balance.difference(), files.temp_headers.name()));
  header.line_count.set(three_digits(static_cast<int>(entry.lines.size())));
  // A copy is kept because `header` is the block's own record, and the posted header below is to
  // be made from the values as built here.
  const TempEntryHeader temporary = header;
  insert_or_raise(files.temp_headers, "The collected entry " + number);
  std::vector<JournalLine> journal_lines;
  for (const TempEntryLine& line : lines) {
    files.temp_lines.record = line;
    insert_or_raise(files.temp_lines, "A line of the collected entry " + number);
    journal_lines.push_back(journal_line_of(line));
  }

  PostedEntryHeader posted = blank_record<PostedEntryHeader>();
  posted.serial.set(serial);
  posted.unposted_flag.set("0");
  posted.journal_number = temporary.journal_number;
  posted.period = temporary.period;
  posted.entry_date = temporary.entry_date;
  posted.entry_type = temporary.entry_type;
  posted.description_1 = temporary.description_1;
  posted.user_id.set(request.user_id);
  PostingFiles posting{files.control, files.accounts, files.activity, files.headers, files.lines};
  // The qualified name calls the shared posting routine and not this function. `totals` belongs to
  // the period, not to the entry: it is passed on from one entry to the next until the automatic
  // entry is made of it.
  tresk::post_entry(posting, settings, posted, journal_lines, totals);
  return serial;
}

}  // namespace

int ModulePostingOutcome::total_collected() const {
  int total = 0;
  for (int count : collected) total += count;
  return total;
}

// Period 2406 with number 3 gives "240603", and with number 12 "240612". Sorted as text, the
// entries of a period stay together, the modules' own first and the further ones after them. The
// number must stay below 100 to keep to six characters.
std::string temporary_entry_number(Period period, int number) {
  return period.yymm() + (number < 10 ? "0" : "") + std::to_string(number);
}

// Opens and closes each installed module's file as a trial, because Collector::collect passes over
// a file that does not open and its postings would be missed without notice. The loop stops at the
// first reason found, so each `continue` that follows setting `why` ends it. An empty result means
// that no obstacle was found.
std::optional<std::string> unreadable_module_file(DataLayer& layer,
                                                  const std::array<bool, kModules>& installed) {
  RuntimeExtension& runtime = layer.runtime();
  auto dictionary = file_dictionary(layer);
  dictionary.open();
  std::optional<std::string> why;
  for (std::size_t i = 0; i < kModules && !why; ++i) {
    const std::string name = kModuleFiles[i];
    if (!installed[i]) continue;
    // Payroll's postings come through its control file; one that cannot be read would leave
    // them behind unseen.
    if (i == kPayrollModule - 1) {
      if ((why = unreadable_payroll_control(layer))) continue;
    }
    // A module without data has nothing to hand over and is no obstacle. Data whose file the
    // runtime does not yet know is prepared from the dictionary first; a note from that step
    // becomes the reason.
    if (!runtime.data_exists(name)) continue;
    if (!runtime.file_exists(name)) {
      if (std::string note = prepare_file(layer, dictionary, name); !note.empty()) {
        why = std::move(note);
        continue;
      }
    }
    std::string buffer(1, ' ');
    FileCallVariables call;
    call.file_name = name;
    call.file_operation = FileOperation::Open;
    call.record = buffer;
    // A program error raised by the open is turned into text here, so that the caller can show it
    // as a refusal instead of having the run broken off.
    try {
      layer.call_data_file(call);
    } catch (const ProgramError& error) {
      const std::string& explanation = error.context().explanation;
      why = name + " cannot be opened: " +
            (explanation.empty() ? describe_error(error.number()) : explanation);
      continue;
    }
    if (call.file_status != FileStatus::Success) {
      why = name + " cannot be opened (status " + std::to_string(call.file_status) + ").";
      continue;
    }
    call.file_operation = FileOperation::Close;
    layer.call_data_file(call);
  }
  dictionary.close();
  if (why) *why += " Nothing was posted.";
  return why;
}

// Payroll notes alone are enough for an answer of true, since a run can write notes without
// collecting a single entry.
bool temporary_journal_waiting(DataLayer& layer) {
  if (!read_payroll_notes(layer).empty()) return true;
  auto headers = temp_header_file(layer);
  if (!layer.runtime().file_exists(headers.name())) return false;
  if (headers.open() != FileStatus::Success) return false;
  const bool waiting = headers.get_first() == FileStatus::Success;
  headers.close();
  return waiting;
}

ModulePostingOutcome collect_and_post(DataLayer& layer, const ModulePostingRequest& request) {
  ModulePostingOutcome outcome;
  // This comes before the ledger files are opened and the transaction begins, so a refusal here
  // has nothing to close or end.
  if (auto why = unreadable_module_file(layer, request.installed)) {
    outcome.refusal = std::move(why);
    outcome.module_unreadable = true;
    return outcome;
  }
  // Declared before the transaction, the files are destroyed after it, so on every way out the
  // transaction ends while they are still open.
  Files files(layer);
  Transaction transaction(layer);
  if (files.control.get_first() != FileStatus::Success) {
    raise_file_failure(files.control.name(), FileOperation::GetFirst, files.control.status(),
                       "The control record could not be read.");
  }
  const ControlRecord control = files.control.record;
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  const std::string post_wash = control.post_wash_account.str();
  // As text a blank sorts before a digit, so a blank account is refused here just as 0000.00 is.
  if (!(post_wash > "0000.00")) {
    outcome.refusal = "* The post wash account is not set (Maintain Control Information) *";
  } else if (request.confirmed_close &&
             (control.first_open_period.str() != request.confirmed_close->first ||
              control.through_period.str() != request.confirmed_close->second)) {
    // The user confirmed a pair of periods on the screen. The comparison uses the control record
    // read inside this transaction, and close_changed lets the caller tell this refusal from the
    // others.
    outcome.refusal =
        "* The periods to close were changed at another station; nothing was posted *";
    outcome.close_changed = true;
  } else if (const auto closing = close_under_way_elsewhere(layer.store(), control)) {
    outcome.refusal = close_under_way_text(*closing, "nothing was posted");
  } else if (!first_open || !last_open || request.through < *first_open ||
             request.through > *last_open) {
    outcome.refusal = "* Request accounting period must be an open period *";
  } else if (files.temp_headers.get_first() == FileStatus::Success ||
             !read_payroll_notes(layer).empty()) {
    // Entry numbers are made of period and number alone, so a second run for the same period would
    // use the numbers of the first again and meet its records. Leftover notes count as well,
    // because their numbering also starts at 1 in each run.
    outcome.refusal = "* The temporary journal of an earlier run has not been listed yet *";
  }
  if (outcome.refusal) {
    transaction.commit();  // nothing was written
    return outcome;
  }
  ensure_dump_account(files, post_wash);

  // Records dated before *first_open go into the collector's second map. The calls below may come
  // in any order of module as far as the grouping by period goes, since the maps sort by entry
  // number.
  Collector collector(request, *first_open, outcome);
  const auto installed = [&](int module) {
    return request.installed[static_cast<std::size_t>(module - 1)];
  };
  if (installed(1)) collector.collect(production_posting_file(layer), 1);
  if (installed(2)) collector.collect(media_posting_file(layer), 2);
  if (installed(3)) collector.collect(receivables_posting_file(layer), 3);
  if (installed(4)) collector.collect(payables_posting_file(layer), 4);
  if (installed(5)) collector.collect(checkbook_posting_file(layer), 5);
  if (installed(kPayrollModule)) collector.collect(payroll_posting_file(layer), kPayrollModule);

  // The entries come by period, then module; each period's automatic entry follows them.
  PostingFiles posting{files.control, files.accounts, files.activity, files.headers, files.lines};
  const PostingSettings settings = *posting_settings(control);
  std::optional<Period> current;
  ClassTotals totals;
  if (!collector.entries().empty() && request.display.posting) request.display.posting();
  // Ends the current period: writes its automatic entry from the totals gathered so far and clears
  // them, so that the next period starts from zero. Before the first entry there is no current
  // period and the call does nothing.
  const auto close_period = [&]() {
    if (!current) return;
    const AutomaticEntry automatic{*current,
                                   "Entry for OTHER MODULE POST",
                                   "LIST Dated : " + request.list_stamp,
                                   EntryType::Normal,
                                   request.user_id,
                                   request.entry_date};
    const std::string serial = post_profit_loss_entry(posting, automatic, totals);
    if (!serial.empty()) outcome.serials.push_back(serial);
    totals = ClassTotals();
  };
  // An empty `current` differs from any period, so the first entry sets it. Two entries of 2406
  // and one of 2407 give five serials in this order: two entries, the automatic one of 2406, the
  // entry of 2407 and its automatic one. The last period has no successor to end it, hence the
  // call after the loop.
  for (const auto& [number, entry] : collector.entries()) {
    if (current != entry.period) {
      close_period();
      current = entry.period;
    }
    outcome.serials.push_back(post_entry(files, number, entry, settings, request, totals));
  }
  close_period();
  for (const auto& [number, entry] : collector.not_booked()) {
    write_not_booked(files, number, entry, request);
  }
  write_payroll_notes(layer, request.payroll_notes);
  // The erased module records, the posted entries, the temporary journal and the notes become
  // permanent together, so a posting does not leave its module's file without being booked or
  // listed.
  transaction.commit();
  return outcome;
}

// Prints the temporary journal and returns the number of lines given to `out`, blank ones
// included. The files are only read, so the list can be printed again until
// empty_temporary_journal is called.
std::uint64_t list_temporary_journal(DataLayer& layer, const LineSink& out) {
  std::uint64_t count = 0;
  const auto list = [&](const std::string& text) {
    out(text);
    ++count;
  };
  auto headers = temp_header_file(layer);
  auto lines = temp_line_file(layer);
  if (!layer.runtime().file_exists(headers.name()) || !layer.runtime().file_exists(lines.name())) {
    return 0;
  }
  auto posted_lines = posted_line_file(layer);
  auto accounts = account_file(layer);
  open_or_raise(headers);
  open_or_raise(lines);
  open_or_raise(posted_lines);
  open_or_raise(accounts);
  // The account a line was booked to, when it is not the one handed over.
  const auto booked = [&](const std::string& serial, const TempEntryLine& line) {
    // The posted line is looked up by serial, flag and line number, which relies on both journals
    // numbering an entry's lines alike. Where none is found, the account handed over is shown.
    posted_lines.record = blank_record<PostedEntryLine>();
    posted_lines.record.serial.set(serial);
    posted_lines.record.unposted_flag = line.unposted_flag;
    posted_lines.record.line_number = line.line_number;
    if (posted_lines.get_equal() != FileStatus::Success) return line.account.str();
    return posted_lines.record.account.str();
  };
  for (int read = headers.get_first(); read == FileStatus::Success; read = headers.get_next()) {
    const TempEntryHeader header = headers.record;
    const auto period = Period::from_yymm(header.period.str());
    const std::string shown_period = period ? period->screen() : header.period.str();
    const bool not_booked = header.unposted_flag == kNotBookedFlag;
    list((not_booked ? std::string("Not booked") : "Entry " + header.description_2.trimmed()) +
         "  Jrn " + header.journal_number.str() + "  Period " + shown_period + "  " +
         header.description_1.trimmed());
    Money debits;
    Money credits;
    for_each_line_of(lines, header, [&](const TempEntryLine& line) {
      // A text that is no amount counts as 0 here, so that one bad field does not stop the list.
      const Money debit = Money::from_text(line.debit.str()).value_or(Money());
      const Money credit = Money::from_text(line.credit.str()).value_or(Money());
      const std::string account = booked(header.description_2.trimmed(), line);
      // A booked entry is totalled on the lines it balances on.
      const bool memo_line = !not_booked && standing_of(accounts, account) == ChartStanding::Memo;
      if (counts_in_entry_totals(header.entry_type.code(), memo_line)) {
        debits += debit;
        credits += credit;
      }
      // The overflow text is fourteen characters long, the same as an amount, so the columns stay
      // in line. The account handed over is added only where the line was booked to another one.
      list("   " + line.line_number.str() + "  " + account + "      " +
           debit.text(14).value_or("      OVERFLOW") + credit.text(14).value_or("      OVERFLOW") +
           (account != line.account.str() ? " (for " + line.account.trimmed() + ")" : "") +
           (memo_line ? "  memo" : ""));
    });
    list("      Entry totals  " + debits.text(14).value_or("      OVERFLOW") +
         credits.text(14).value_or("      OVERFLOW"));
    if (not_booked) {
      list("      These postings were not booked: their period " + shown_period + " is closed.");
    }
    list("");
  }
  headers.close();
  lines.close();
  posted_lines.close();
  accounts.close();
  return count;
}

std::uint64_t list_payroll_notes(DataLayer& layer, const LineSink& out) {
  const std::vector<std::string> notes = read_payroll_notes(layer);
  // Without notes not even the heading is printed, and the 0 returned tells the caller so.
  if (notes.empty()) return 0;
  std::uint64_t count = 0;
  const auto list = [&](const std::string& text) {
    out(text);
    ++count;
  };
  list("Payroll transfer files:");
  for (const std::string& note : notes) {
    bool first = true;
    for (const std::string& line : broken_lines(note, 74)) {
      // A note's first line is set in by three blanks and its further lines by five; 74 characters
      // of text and five blanks make 79.
      list((first ? "   " : "     ") + line);
      first = false;
    }
  }
  list("");
  return count;
}

// Clears what a run left, which lets collect_and_post start again, so it belongs after the lists
// have been printed. Files that do not exist are left alone; the journal's two files are handled
// only when both are there.
void empty_temporary_journal(DataLayer& layer) {
  auto headers = temp_header_file(layer);
  auto lines = temp_line_file(layer);
  auto notes = payroll_note_file(layer);
  RuntimeExtension& runtime = layer.runtime();
  const bool journal = runtime.file_exists(headers.name()) && runtime.file_exists(lines.name());
  const bool noted = runtime.file_exists(notes.name());
  if (journal) {
    open_or_raise(headers);
    open_or_raise(lines);
  }
  if (noted) open_or_raise(notes);
  {
    // The inner block ends the transaction before the files are closed below.
    Transaction transaction(layer);
    if (journal) {
      // Lines go before their headers, so that no line stands without its header at any point. The
      // journal and the notes are emptied in the same transaction, as either one left behind would
      // block the next run.
      for (const TempEntryLine& line : records_of(lines)) {
        erase_read_record(lines, line, kTakeOutFailed);
      }
      for (const TempEntryHeader& header : records_of(headers)) {
        erase_read_record(headers, header, kTakeOutFailed);
      }
    }
    if (noted) {
      for (const PayrollNoteRecord& note : records_of(notes)) {
        erase_read_record(notes, note, kTakeOutFailed);
      }
    }
    transaction.commit();
  }
  if (journal) {
    headers.close();
    lines.close();
  }
  if (noted) notes.close();
}

}  // namespace tresk
