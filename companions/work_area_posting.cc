/*
 * Moves the entries of the work area into the posted journal and the account activity.
 * post_work_area takes exclusive use when months must be opened, then works in one transaction:
 * refusal check, opening of months, and a WorkAreaRun. The run's steps build on each other:
 * post_entries gathers totals per period in by_period_, post_automatic_entries turns them into
 * entries, and the closing steps read the counts in outcome_. An entry that fails a check stays in
 * the work area with its reason listed, whereas a failed file operation throws and ends the run
 * before the commit.
 */
#include "companions/work_area_posting.h"

#include <cstdlib>
#include <map>
#include <optional>

#include "core/close_mark.h"
#include "core/entry_lines.h"
#include "core/file_blocks.h"
#include "core/record_writes.h"
#include "core/station_registry.h"
#include "platform/plain_text.h"
#include "programs/shared/posting_rules.h"

namespace tresk {
namespace {

constexpr const char* kRemoveFailed = "A journal entry could not be removed from the work area.";

// Keeps the columns in line: an amount that does not fit in 14 characters becomes six blanks and
// OVERFLOW, also 14.
std::string amount(Money money) {
  return money.text(14).value_or("      OVERFLOW");
}

struct Files {
  explicit Files(DataLayer& layer)
      : control(ledger_control_file(layer)),
        accounts(account_file(layer)),
        activity(activity_file(layer)),
        work_headers(work_header_file(layer)),
        work_lines(work_line_file(layer)),
        headers(posted_header_file(layer)),
        lines(posted_line_file(layer)) {
    for (int status : {control.open(), accounts.open(), activity.open(), work_headers.open(),
                       work_lines.open(), headers.open(), lines.open()}) {
      if (status != FileStatus::Success) {
        raise_file_failure("", FileOperation::Open, status,
                           "A file of the ledger could not be opened.");
      }
    }
  }
  ~Files() {
    control.close();
    accounts.close();
    activity.close();
    work_headers.close();
    work_lines.close();
    headers.close();
    lines.close();
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  void read_control() {
    if (control.get_first() != FileStatus::Success) {
      raise_file_failure(control.name(), FileOperation::GetFirst, control.status(),
                         "The control record could not be read.");
    }
  }
  // Writes the control record as changed by `change`, applying it again to the record as another
  // station left it.
  template <typename Change>
  void update_control(Change change) {
    // The change may run more than once, each time on a freshly read record, so it must work from
    // the record it is given. The read step can report plain success because read_control throws
    // on failure.
    const int status = apply_to_current(
        control,
        [this] {
          read_control();
          return static_cast<int>(FileStatus::Success);
        },
        change);
    if (status != FileStatus::Success) {
      raise_file_failure(control.name(), FileOperation::Update, status,
                         "The control record could not be written.");
    }
  }

  FileBlock<ControlRecord> control;
  FileBlock<AccountRecord> accounts;
  FileBlock<ActivityRecord> activity;
  FileBlock<WorkEntryHeader> work_headers;
  FileBlock<WorkEntryLine> work_lines;
  FileBlock<PostedEntryHeader> headers;
  FileBlock<PostedEntryLine> lines;
};

// Moves every activity record's slots and the fiscal-year flags on to the new last open period.
void open_months(Files& files, Period through, int months) {
  // The slots and last_open_period have to move together, or amounts would stand under the wrong
  // month. That is why this runs inside the caller's transaction, with months at least 1.
  for (int read = files.activity.get_first(); read == FileStatus::Success;
       read = files.activity.get_next()) {
    move_activity_slots(files.activity.record, months);
    const int status = files.activity.update();
    if (status != FileStatus::Success) {
      raise_file_failure(files.activity.name(), FileOperation::Update, status,
                         "The activity of account " + files.activity.record.account.str() +
                             " could not be moved on.");
    }
  }
  files.update_control([&](ControlRecord& control) {
    control.fiscal_year_flags.set(move_fiscal_year_flags(control.fiscal_year_flags.str(), months));
    control.last_open_period.set(through.yymm());
  });
}

std::vector<WorkEntryLine> lines_of(Files& files, const WorkEntryHeader& header) {
  std::vector<WorkEntryLine> found;
  for_each_line_of(files.work_lines, header,
                   [&](const WorkEntryLine& line) { found.push_back(line); });
  return found;
}

// Why the posting may not run as confirmed, checked inside its transaction; nothing when it may.
std::optional<std::string> refusal_of(DataLayer& layer, const ControlRecord& control,
                                      const PostingRequest& request, int months) {
  const auto window = open_window(control);
  // A level of 5 means set-up mode, and so does a blank one, which atoi reads as 0.
  const bool setup_mode = std::atoi(control.setup_level.str().c_str()) < 99;
  // This test comes first because months was counted from the confirmed last open period and would
  // be wrong for a changed window. Passing it also ensures that a window exists, which
  // post_entries relies on.
  if (!window || window->first_open != request.confirmed.first_open ||
      window->last_open != request.confirmed.last_open) {
    return "* The open periods were changed at another station; nothing was posted *";
  }
  if (const auto closing = close_under_way_elsewhere(layer.store(), control)) {
    return close_under_way_text(*closing, "nothing was posted");
  }
  if (request.through < window->first_open) {
    return "* " + request.through.screen() + " is before the first open period *";
  }
  // When months is zero or negative, the run ends at or before the last open period and there is
  // no opening to check.
  if (months > 0) return check_opening(control, request.through, setup_mode);
  return std::nullopt;
}

// One run of the posting, inside its transaction: the work area's entries posted or left, each
// period's automatic entry, and the list of what it did.
class WorkAreaRun {
 public:
  // control_ is a copy read here, so the run must be built after open_months to see the moved
  // periods; later updates of the file do not show in it. settings_ is derived from control_, so
  // control_ must stay declared before it.
  WorkAreaRun(Files& files, const PostingRequest& request, PostingOutcome& outcome)
      : files_(files),
        request_(request),
        outcome_(outcome),
        control_(read_control(files)),
        settings_(*posting_settings(control_)),
        posting_{files.control, files.accounts, files.activity, files.headers, files.lines} {}

  void post_entries() {
    const OpenWindow window = *open_window(control_);
    // The headers are gathered before the first one is posted, since post() erases them from the
    // file being read.
    std::vector<WorkEntryHeader> entries;
    for (int read = files_.work_headers.get_first(); read == FileStatus::Success;
         read = files_.work_headers.get_next()) {
      entries.push_back(files_.work_headers.record);
    }
    std::size_t done = 0;
    for (const WorkEntryHeader& header : entries) {
      // Called ahead of every hundredth entry: 250 entries give calls at 100 and 200, and none at
      // the end.
      if (++done % 100 == 0 && request_.progress) request_.progress(done, entries.size());
      post_or_leave(header, window);
    }
  }

  void post_automatic_entries() {
    // They hand out serials of their own.
    std::vector<std::string> automatic;
    for (const auto& [key, period_totals] : by_period_) {
      AutomaticEntry entry{key.first,
                           "Entry for JOURNAL ENTRY POST",
                           "LIST Dated : " + request_.entry_date,
                           key.second ? EntryType::YearToDate : EntryType::Normal,
                           request_.user_id,
                           request_.entry_date};
      const std::string serial = post_profit_loss_entry(posting_, entry, period_totals);
      // An empty serial means that no entry was made. Totals without amounts can be in the map,
      // because post_or_leave creates them even for entries it then leaves.
      if (serial.empty()) continue;
      automatic.push_back("Entry " + serial + "    Jrn GL" + entry.period.yymm().substr(2) +
                          "  Period " + entry.period.screen() + "  Type " +
                          std::string(1, static_cast<char>(entry.entry_type)) + "  " +
                          entry.description_1);
      automatic.push_back("   001  " + control_.profit_loss_account.str() + pad("", 17) +
                          amount(period_totals.balance_sheet_credits) +
                          amount(period_totals.balance_sheet_debits));
      automatic.push_back("   002  " + std::string(kContraAccount) + pad("", 17) +
                          amount(period_totals.income_credits) +
                          amount(period_totals.income_debits));
      automatic.emplace_back();
    }
    // The lines were held back until here so that the heading appears only when there is an
    // automatic entry.
    if (automatic.empty()) return;
    list("Automatic entries");
    for (const std::string& line : automatic) list(line);
  }

  void list_what_was_left_and_done() {
    if (!left_.empty()) {
      list("Entries left in the work area");
      for (const std::string& line : left_) list(line);
      list("");
    }
    list(std::to_string(outcome_.posted) +
         (outcome_.posted == 1 ? " entry posted, " : " entries posted, ") +
         std::to_string(outcome_.left) + " left in the work area.");
  }

  // The first posting of a new ledger ends its set-up step 4.
  void raise_setup_level() {
    // The copy in control_ decides whether an update is tried; the level is tested again inside it
    // because another station may have changed the record, and a level other than 4 must stay.
    if (outcome_.posted == 0 || std::atoi(control_.setup_level.str().c_str()) != 4) return;
    files_.update_control([](ControlRecord& record) {
      if (std::atoi(record.setup_level.str().c_str()) == 4) record.setup_level.set("5");
    });
    outcome_.level_raised = true;
  }

  void list(const std::string& line) const {
    if (request_.list) request_.list(line);
  }

 private:
  static ControlRecord read_control(Files& files) {
    files.read_control();
    return files.control.record;
  }

  void post_or_leave(const WorkEntryHeader& header, const OpenWindow& window) {
    const std::vector<WorkEntryLine> lines = lines_of(files_, header);
    EntryFacts facts;
    facts.period = Period::from_yymm(header.period.str());
    facts.type = header.entry_type.code();
    // Looks for a posted entry with the same serial and the same unposted flag, so 12 and 12/1
    // count as different entries. The lookup overwrites the shared header buffer.
    files_.headers.record = blank_record<PostedEntryHeader>();
    files_.headers.record.serial = header.serial;
    files_.headers.record.unposted_flag = header.unposted_flag;
    facts.posted_already = files_.headers.get_equal() == FileStatus::Success;
    // Fills facts.classes as well as the balance, so it must run before the totals check below.
    facts.balance = balance_of(files_.accounts, lines, settings_.post_wash, &facts.classes,
                               settings_.asset_liability_top);
    const bool year_to_date = header.entry_type == EntryType::YearToDate;
    // Without a readable period the pointer is null, so posting requires that judge_entry does not
    // answer Post for such an entry: the call to post() dereferences it.
    ClassTotals* period_totals =
        facts.period ? &by_period_[{*facts.period, year_to_date}] : nullptr;
    if (period_totals) {
      // The sum is tried on a copy, so an entry that is left does not count in the period's
      // totals.
      ClassTotals with_entry = *period_totals;
      with_entry += facts.classes;
      facts.period_totals_fit = with_entry.fits();
    }
    const std::string title =
        "Entry " + header.serial.str() + (header.unposted_flag == "1" ? "/1" : "  ") + "  Jrn " +
        header.journal_number.str() + "  Period " +
        (facts.period ? facts.period->screen() : header.period.str()) + "  Type " +
        header.entry_type.str() + "  " + header.description_1.trimmed();
    const EntryVerdict verdict = judge_entry(facts, window.first_open, request_.through);
    if (verdict != EntryVerdict::Post) {
      left_.push_back(title);
      left_.push_back("      left in the work area: " + verdict_text(verdict));
      ++outcome_.left;
      return;
    }
    list(title);
    post(header, lines, facts.type, *period_totals);
  }

  // Posts an entry, lists its lines and takes it out of the work area.
  void post(const WorkEntryHeader& header, const std::vector<WorkEntryLine>& lines, EntryType type,
            ClassTotals& period_totals) {
    // The totals are those the entry balances on; a memo entry's are of all its lines.
    LineAmounts entry_totals;
    for (const PostedLine& line :
         post_entry(posting_, settings_, posted_header_of(header), lines, period_totals)) {
      const std::string account = line.line.account.str();
      list("   " + line.line.line_number.str() + "  " + account +
           (line.account != account ? " (for " + line.account.trimmed() + ")" : "       ") +
           pad("", 10) + amount(line.debit) + amount(line.credit) + (line.memo ? "  memo" : ""));
      if (counts_in_entry_totals(type, line.memo)) {
        entry_totals.debit += line.debit;
        entry_totals.credit += line.credit;
      }
    }
    list(pad("      Entry totals", 32) + amount(entry_totals.debit) + amount(entry_totals.credit));
    list("");
    // The work records go after the entry is posted and in the same transaction, so a committed
    // run does not leave an entry in both places.
    for (const WorkEntryLine& line : lines)
      erase_read_record(files_.work_lines, line, kRemoveFailed);
    erase_read_record(files_.work_headers, header, kRemoveFailed);
    ++outcome_.posted;
  }

  Files& files_;
  const PostingRequest& request_;
  PostingOutcome& outcome_;
  const ControlRecord control_;
  const PostingSettings settings_;
  PostingFiles posting_;
  // Normal and year-to-date entries of one period are kept apart because each kind gets an
  // automatic entry of its own type.
  std::map<std::pair<Period, bool>, ClassTotals> by_period_;  // (period, year to date)
  std::vector<std::string> left_;
};

}  // namespace

PostingOutcome post_work_area(DataLayer& layer, const PostingRequest& request) {
  PostingOutcome outcome;
  Files files(layer);
  StationRegistry registry(layer);
  std::optional<ExclusiveUse> exclusive;
  const auto apply_to_exclusive_files = [&](FileOperation operation) {
    files.control.call(operation);
    files.activity.call(operation);
  };
  // With 2311 as the last open period, posting through 2401 gives 2 months to open; zero or less
  // means there is none.
  const int months = request.through.months_since(request.confirmed.last_open);
  if (months > 0) {
    // Opening months rewrites the whole activity file, hence the exclusive use. The station is
    // registered first because ExclusiveUse is built on the registry.
    registry.register_station();
    exclusive.emplace(registry, apply_to_exclusive_files);
  }
  {
    Transaction transaction(layer);
    files.read_control();
    outcome.refusal = refusal_of(layer, files.control.record, request, months);
    if (!outcome.refusal) {
      if (months > 0) {
        open_months(files, request.through, months);
        outcome.opened_through = request.through;
      }
      WorkAreaRun run(files, request, outcome);
      if (outcome.opened_through) {
        run.list("Accounting periods opened through " + outcome.opened_through->screen());
      }
      run.list("");
      run.post_entries();
      run.post_automatic_entries();
      run.list_what_was_left_and_done();
      run.raise_setup_level();
      // Comes after the other steps, when the counts are final; an exception from it ends the run
      // uncommitted.
      if (request.before_commit && outcome.posted > 0) request.before_commit(outcome);
    }
    // A refused run wrote nothing.
    transaction.commit();
  }
  // Exclusive use is given up after the transaction block has closed, so it still covers the
  // commit.
  if (exclusive) {
    exclusive->end();
    registry.close_station_file();
  }
  return outcome;
}

}  // namespace tresk
