/*
 * Posts the close of a fiscal year as one transaction. The control record is read again and
 * compared with the year the caller was shown; then the balances forward are reset, the new year's
 * first month is flagged and the result is moved by a two-line entry. The activity records are
 * changed by the same amounts as the entry's lines, so the two agree. A failure raised on the way
 * leaves before the commit, which is the last step.
 */
#include "programs/yearshut/year_end_rules.h"

#include "core/record_writes.h"

#include "core/file_blocks.h"
#include "programs/shared/amount_text.h"
#include "programs/shared/journal_number.h"
#include "programs/shared/posting_rules.h"

namespace tresk {
namespace {

// Adds the amount to the balance forward and to a month of the account's year-end record.
void add_to_year_end_activity(FileBlock<ActivityRecord>& activity, const std::string& account,
                              int slot, Money amount) {
  // Slots count from 1 and the array from 0, so slot 4 is element 3; a slot of 0 must never get
  // here.
  change_activity(activity, account, "1", [&](ActivityRecord& record) {
    record.balance_forward.add(amount);
    record.monthly_amounts[static_cast<std::size_t>(slot - 1)].add(amount);
  });
}

std::string amount_column(Money magnitude, const std::string& file) {
  std::string text = format_amount_text(magnitude);
  // The text must fit 12 characters, and one holding a percent sign is refused as well, so the
  // entry never carries a cut or unusable amount.
  if (text.size() > 12 || text.find('%') != std::string::npos) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {file, 0, 0, 0,
                        "The year's result " + magnitude.plain_text() +
                            " does not fit the amount field of the entry."});
  }
  return text;
}

void write_line(FileBlock<PostedEntryLine>& lines, const std::string& serial, const char* number,
                const std::string& account, Period period, Money amount) {
  PostedEntryLine& l = lines.record;
  // Both lines of an entry go through this one buffer. Without the blanking, the first line's
  // debit would still stand beside the second line's credit.
  l = blank_record<PostedEntryLine>();
  l.serial.set(serial);
  l.unposted_flag.set("0");
  l.line_number.set(number);
  l.account.set(account);
  l.period.set(period.yymm());
  // A credit below half a cent goes to the credit column, anything else to the debit.
  if (amount.is_negative()) {
    // The column itself tells the sign, so the amount is stored without it: -150.00 becomes 150.00
    // in the credit column.
    l.credit.set(amount_column(-amount, lines.name()));
  } else {
    l.debit.set(amount_column(amount, lines.name()));
  }
  const int status = lines.insert();
  if (status != FileStatus::Success) {
    raise_file_failure(lines.name(), FileOperation::Insert, status,
                       "Line " + std::string(number) + " of the profit-or-loss entry " + serial +
                           " could not be written.");
  }
}

}  // namespace

bool module_within_year(const ControlRecord& control, const FiscalYear& year) {
  for (const auto& slot : control.module_months) {
    const std::string month = slot.str();
    // A blank month or "0000" sets no limit. For a year ending 2612, a module at 2611 or 2612
    // holds the close up, while one at 2701 does not.
    if (month > "0000" && !(year.end.yymm() < month)) return true;
  }
  return false;
}

std::string month_end_day(Period period) {
  // A month has 28 to 31 days, so this is always two digits and completes a YYMMDD date: 2612 and
  // 31 give 261231.
  return std::to_string(period.days());
}

YearCloseOutcome close_fiscal_year(DataLayer& layer, const FiscalYear& year,
                                   const std::string& user_id,
                                   const std::function<void(const std::string&)>& resetting) {
  YearCloseOutcome outcome;
  auto control = ledger_control_file(layer);
  auto activity = activity_file(layer);
  control.open();
  activity.open();
  Transaction transaction(layer);
  if (control.get_first() != FileStatus::Success) {
    raise_file_failure(control.name(), FileOperation::GetFirst, control.status(),
                       "The control record could not be read.");
  }
  const ControlRecord now = control.record;
  const auto found = find_fiscal_year(now);
  const auto last_open = Period::from_yymm(now.last_open_period.str());
  const auto first_open = Period::from_yymm(now.first_open_period.str());
  // Slots count back from the last open period, which is slot 1. With 2703 last open, a year
  // ending 2612 is in slot 4. An unreadable last open period gives 0, which the test below
  // refuses, as it does 1, where no later month exists to flag.
  const int flag = last_open ? year.end.slot(*last_open) : 0;
  if (!found || found->start != year.start || found->end != year.end ||
      year_state(now, year) != YearState::PeriodsClosed || flag < 2 || flag > kActivitySlots) {
    outcome.refusal = kYearChangedElsewhere;
    control.close();
    activity.close();
    return outcome;
  }

  // Income and expense start the new year at 0; balance-sheet accounts, retained earnings among
  // them, keep their balances.
  const std::string top = now.asset_liability_top.str();
  for (int read = activity.get_first(); read == FileStatus::Success; read = activity.get_next()) {
    // Accounts compare as text, and the top account itself keeps its balance. The profit-or-loss
    // account is read only after this loop, so its balance survives only if its number is not
    // above the top.
    if (!(activity.record.account.str() > top)) continue;
    if (resetting) resetting(activity.record.account.str());
    activity.record.balance_forward.set(Money());
    const int status = activity.update();
    if (status != FileStatus::Success) {
      raise_file_failure(activity.name(), FileOperation::Update, status,
                         "The balance forward of account " + activity.record.account.str() +
                             " could not be reset.");
    }
  }

  // The flag is set on the record as read again here, not on the earlier copy. In the example of
  // slot 4, 2701 is slot 3, which is byte 2.
  const int written = apply_to_current(
      control, [&control] { return control.get_first(); },
      [flag](ControlRecord& c) {
        // The flag of the month after the year's last one, one slot nearer the last open period.
        c.fiscal_year_flags.bytes[flag - 2] = '1';
      });
  if (written != FileStatus::Success) {
    raise_file_failure(control.name(), FileOperation::Update, written,
                       "The start of the new fiscal year could not be marked.");
  }

  const std::string profit_loss = now.profit_loss_account.str();
  const std::string retained = now.retained_earnings_account.str();
  // The entry is made only while the month after the year is the first open one. With 2702 first
  // open, or no retained earnings account, the year is still closed but no entry is written and
  // the outcome has no serial.
  if (first_open->months_since(year.end) == 1 && !now.retained_earnings_account.is_blank()) {
    Money result;
    // The result is the sum of the balances forward in both of the account's records: 1,000.00 and
    // 200.00 make 1,200.00.
    for (const char* sub_key : {"0", "1"}) {
      read_activity(activity, profit_loss, sub_key);
      result += activity.record.balance_forward.get();
    }
    // A zero result takes no journal number and writes no entry.
    if (!result.is_zero()) {
      auto headers = posted_header_file(layer);
      auto lines = posted_line_file(layer);
      headers.open();
      lines.open();
      const std::string serial = next_journal_number(control);
      PostedEntryHeader& h = headers.record;
      h = blank_record<PostedEntryHeader>();
      h.serial.set(serial);
      h.unposted_flag.set("0");
      h.journal_number.set("PL" + year.name);
      h.period.set(year.end.yymm());
      h.entry_date.set(year.end.yymm() + month_end_day(year.end));
      h.entry_type.set(EntryType::Extraordinary);
      h.description_1.set("** Automatic Journal Entry **");
      h.description_2.set("Profit/Loss to Retained Earn.");
      h.user_id.set(user_id);
      const int status = headers.insert();
      if (status != FileStatus::Success) {
        raise_file_failure(headers.name(), FileOperation::Insert, status,
                           "The profit-or-loss entry " + serial + " could not be written.");
      }
      // The lines cancel each other. A balance of -500.00 gives a debit of 500.00 here, which
      // clears the account, and a credit of 500.00 to retained earnings.
      write_line(lines, serial, "001", profit_loss, year.end, -result);
      write_line(lines, serial, "002", retained, year.end, result);
      const int slot = year.end.slot(*last_open);
      add_to_year_end_activity(activity, retained, slot, result);
      // Only the year-end record changes: with 1,000.00 and 200.00 before, the second becomes
      // -1,000.00 and the account's two balances add up to 0.
      add_to_year_end_activity(activity, profit_loss, slot, -result);
      headers.close();
      lines.close();
      outcome.serial = serial;
      outcome.result = result;
    }
  }
  transaction.commit();
  control.close();
  activity.close();
  return outcome;
}

}  // namespace tresk
