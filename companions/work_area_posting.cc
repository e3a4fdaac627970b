#include "companions/work_area_posting.h"

#include <cstdlib>
#include <map>

#include "core/file_blocks.h"
#include "core/station_registry.h"
#include "programs/xmodpost/activity_posting.h"

namespace tresk {
namespace {

constexpr const char* kRemoveFailed = "A journal entry could not be removed from the work area.";

std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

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
    int status = FileStatus::ChangedByOtherStation;
    while (status == FileStatus::ChangedByOtherStation) {
      read_control();
      change(control.record);
      status = control.update();
    }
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
  files.work_lines.record = blank_record<WorkEntryLine>();
  files.work_lines.record.serial = header.serial;
  files.work_lines.record.unposted_flag = header.unposted_flag;
  for (int read = files.work_lines.get_greater_or_equal();
       read == FileStatus::Success && files.work_lines.record.serial == header.serial &&
       files.work_lines.record.unposted_flag == header.unposted_flag;
       read = files.work_lines.get_next()) {
    found.push_back(files.work_lines.record);
  }
  return found;
}

// The account a line is posted to: its own, or the post wash account when it is missing from
// the chart, pending in a conversion or a group; with the account's type.
std::pair<std::string, char> posting_account(Files& files, const std::string& account,
                                             const std::string& post_wash) {
  files.accounts.record = blank_record<AccountRecord>();
  files.accounts.record.account.set(account);
  if (files.accounts.get_equal() == FileStatus::Success) {
    const char type = files.accounts.record.type[0];
    if (type == 'N' || type == 'M') return {account, type};
  }
  return {post_wash, 'N'};
}

struct Totals {
  std::map<std::pair<int, bool>, ClassTotals> by_period;  // (month index, year to date)
};

}  // namespace

PostingOutcome post_work_area(DataLayer& layer, const PostingRequest& request) {
  PostingOutcome outcome;
  Files files(layer);
  StationRegistry registry(layer);
  bool exclusive = false;
  const auto apply_to_exclusive_files = [&](FileOperation operation) {
    files.control.call(operation);
    files.activity.call(operation);
  };
  const int months = request.through.month_index() - request.confirmed.last_open.month_index();
  if (months > 0) {
    registry.register_station();
    registry.begin_exclusive_use(apply_to_exclusive_files);
    exclusive = true;
  }
  try {
    Transaction transaction(layer);
    files.read_control();
    const auto window = open_window(files.control.record);
    const bool setup_mode = std::atoi(files.control.record.setup_level.str().c_str()) < 99;
    if (!window || window->first_open != request.confirmed.first_open ||
        window->last_open != request.confirmed.last_open) {
      outcome.refusal = "* The open periods were changed at another station; nothing was posted *";
    } else if (request.through < window->first_open) {
      outcome.refusal = "* " + request.through.screen() + " is before the first open period *";
    } else if (months > 0) {
      outcome.refusal = check_opening(files.control.record, request.through, setup_mode);
    }
    if (outcome.refusal) {
      transaction.commit();  // nothing was written
    } else {
      if (months > 0) {
        open_months(files, request.through, months);
        outcome.opened_through = request.through;
      }
      files.read_control();
      const ControlRecord control = files.control.record;
      const Period last_open = *Period::from_yymm(control.last_open_period.str());
      const std::string top = control.asset_liability_top.str();
      const std::string post_wash = control.post_wash_account.str();

      std::vector<WorkEntryHeader> entries;
      for (int read = files.work_headers.get_first(); read == FileStatus::Success;
           read = files.work_headers.get_next()) {
        entries.push_back(files.work_headers.record);
      }
      Totals totals;
      std::vector<std::string> left;
      for (const WorkEntryHeader& header : entries) {
        const std::vector<WorkEntryLine> lines = lines_of(files, header);
        EntryFacts facts;
        facts.period = Period::from_yymm(header.period.str());
        facts.memo = header.entry_type == "M";
        files.headers.record = blank_record<PostedEntryHeader>();
        files.headers.record.serial = header.serial;
        files.headers.record.unposted_flag = header.unposted_flag;
        facts.posted_already = files.headers.get_equal() == FileStatus::Success;
        for (const WorkEntryLine& line : lines) {
          const auto debit = Money::from_text(line.debit.str());
          const auto credit = Money::from_text(line.credit.str());
          if (!debit || !credit) {
            facts.amounts_readable = false;
            continue;
          }
          facts.debits += *debit;
          facts.credits += *credit;
        }
        const std::string title =
            "Entry " + header.serial.str() + (header.unposted_flag == "1" ? "/1" : "  ") +
            "  Jrn " + header.journal_number.str() + "  Period " +
            (facts.period ? facts.period->screen() : header.period.str()) + "  Type " +
            header.entry_type.str() + "  " + header.description_1.trimmed();
        const EntryVerdict verdict = judge_entry(facts, window->first_open, request.through);
        if (verdict != EntryVerdict::Post) {
          left.push_back(title);
          left.push_back("      left in the work area: " + verdict_text(verdict));
          ++outcome.left;
          continue;
        }

        PostedEntryHeader& posted = files.headers.record;
        posted = blank_record<PostedEntryHeader>();
        posted.serial = header.serial;
        posted.unposted_flag = header.unposted_flag;
        posted.journal_number = header.journal_number;
        posted.period = header.period;
        posted.entry_date = header.entry_date;
        posted.entry_type = header.entry_type;
        posted.description_1 = header.description_1;
        posted.description_2 = header.description_2;
        posted.user_id = header.user_id;
        if (const int status = files.headers.insert(); status != FileStatus::Success) {
          raise_file_failure(files.headers.name(), FileOperation::Insert, status,
                             "The entry " + header.serial.str() + " could not be posted.");
        }
        outcome.list.push_back(title);
        const bool year_to_date = header.entry_type == "Y";
        const int slot = year_to_date ? kBalanceForwardSlot : facts.period->slot(last_open);
        for (const WorkEntryLine& line : lines) {
          const Money debit = *Money::from_text(line.debit.str());
          const Money credit = *Money::from_text(line.credit.str());
          const auto [account, type] = posting_account(files, line.account.str(), post_wash);
          PostedEntryLine& out = files.lines.record;
          out = line;
          out.account.set(account);
          if (const int status = files.lines.insert(); status != FileStatus::Success) {
            raise_file_failure(
                files.lines.name(), FileOperation::Insert, status,
                "A line of the entry " + header.serial.str() + " could not be posted.");
          }
          add_to_activity(files.activity, account, slot, debit, credit);
          const bool memo_line = facts.memo || type == 'M';
          if (!memo_line) {
            totals.by_period[{facts.period->month_index(), year_to_date}].add(account, top, debit,
                                                                              credit);
          }
          outcome.list.push_back(
              "   " + line.line_number.str() + "  " + account +
              (account != line.account.str() ? " (for " + line.account.trimmed() + ")"
                                             : "       ") +
              pad("", 10) + amount(debit) + amount(credit) + (memo_line ? "  memo" : ""));
        }
        outcome.list.push_back(pad("      Entry totals", 32) + amount(facts.debits) +
                               amount(facts.credits));
        outcome.list.emplace_back();
        for (const WorkEntryLine& line : lines)
          erase_read_record(files.work_lines, line, kRemoveFailed);
        erase_read_record(files.work_headers, header, kRemoveFailed);
        ++outcome.posted;
      }

      // The automatic entries, period by period; they hand out serials of their own.
      std::vector<std::string> automatic;
      PostingFiles posting{files.control, files.activity, files.headers, files.lines};
      for (const auto& [key, period_totals] : totals.by_period) {
        AutomaticEntry entry{*Period::from_index(key.first),
                             "Entry for JOURNAL ENTRY POST",
                             "LIST Dated : " + request.entry_date,
                             key.second ? 'Y' : 'N',
                             request.user_id,
                             request.entry_date};
        const std::string serial = post_profit_loss_entry(posting, entry, period_totals);
        if (serial.empty()) continue;
        automatic.push_back("Entry " + serial + "    Jrn GL" + entry.period.yymm().substr(2) +
                            "  Period " + entry.period.screen() + "  Type " +
                            std::string(1, entry.entry_type) + "  " + entry.description_1);
        automatic.push_back("   001  " + control.profit_loss_account.str() + pad("", 17) +
                            amount(period_totals.balance_sheet_credits) +
                            amount(period_totals.balance_sheet_debits));
        automatic.push_back("   002  " + std::string(kContraAccount) + pad("", 17) +
                            amount(period_totals.income_credits) +
                            amount(period_totals.income_debits));
        automatic.emplace_back();
      }
      if (!automatic.empty()) {
        outcome.list.emplace_back("Automatic entries");
        outcome.list.insert(outcome.list.end(), automatic.begin(), automatic.end());
      }
      if (!left.empty()) {
        outcome.list.emplace_back("Entries left in the work area");
        outcome.list.insert(outcome.list.end(), left.begin(), left.end());
        outcome.list.emplace_back();
      }
      outcome.list.push_back(std::to_string(outcome.posted) +
                             (outcome.posted == 1 ? " entry posted, " : " entries posted, ") +
                             std::to_string(outcome.left) + " left in the work area.");

      if (outcome.posted > 0 && std::atoi(control.setup_level.str().c_str()) == 4) {
        files.update_control([](ControlRecord& record) {
          if (std::atoi(record.setup_level.str().c_str()) == 4) record.setup_level.set("5");
        });
        outcome.level_raised = true;
      }
      if (request.before_commit && outcome.posted > 0) request.before_commit(outcome);
      transaction.commit();
    }
  } catch (...) {
    if (exclusive) {
      registry.end_exclusive_use(apply_to_exclusive_files);
      registry.close_station_file();
    }
    throw;
  }
  if (exclusive) {
    registry.end_exclusive_use(apply_to_exclusive_files);
    registry.close_station_file();
  }
  return outcome;
}

}  // namespace tresk
