/*
 * Changes activity records and turns a period's class totals into posted records. A caller gathers
 * the period's lines in a ClassTotals and hands it to post_profit_loss_entry, which takes a
 * serial, inserts a header and two lines, and books each line through add_to_activity. The file
 * blocks are shared state: a step overwrites the record in its block. Failures leave as exceptions
 * and nothing here commits, so the caller's transaction has to span the whole sequence.
 */
#include "programs/xmodpost/activity_posting.h"

#include "programs/jeentry/journal_number.h"

namespace tresk {
namespace {

// Slot 1 is monthly_amounts[0] and slot 24 is monthly_amounts[23]. The range is not checked here;
// add_to_activity does that before it calls.
StoredDouble& amount_of(ActivityRecord& record, int slot) {
  return slot == kBalanceForwardSlot ? record.balance_forward
                                     : record.monthly_amounts[static_cast<std::size_t>(slot - 1)];
}

// Reads the account's posted activity into the block, creating it when it is missing.
void read_activity(FileBlock<ActivityRecord>& activity, const std::string& account) {
  // The second round serves one race: the first read misses, the insert meets a duplicate, and the
  // next read finds the record the other station made.
  for (int attempt = 0; attempt < 2; ++attempt) {
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set(account);
    activity.record.sub_key.set("0");
    if (activity.get_equal() == FileStatus::Success) return;
    // The key goes into a fresh zero record, so that nothing the failed read left in the block is
    // stored.
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set(account);
    activity.record.sub_key.set("0");
    const int inserted = activity.insert();
    if (inserted == FileStatus::Success) return;
    // Another station created it meanwhile: read that one.
    if (inserted != FileStatus::Duplicate) {
      raise_file_failure(activity.name(), FileOperation::Insert, inserted,
                         "The activity of account " + account + " could not be created.");
    }
  }
  raise_file_failure(activity.name(), FileOperation::GetEqual, activity.status(),
                     "The activity of account " + account + " could not be read.");
}

void write_line(FileBlock<PostedEntryLine>& lines, const std::string& serial,
                const std::string& line_number, const std::string& account, Period period,
                Money debit, Money credit) {
  lines.record = blank_record<PostedEntryLine>();
  lines.record.serial.set(serial);
  lines.record.unposted_flag.set("0");
  lines.record.line_number.set(line_number);
  lines.record.account.set(account);
  lines.record.period.set(period.yymm());
  lines.record.debit.set(posted_amount_text(debit, lines.name()));
  lines.record.credit.set(posted_amount_text(credit, lines.name()));
  const int status = lines.insert();
  if (status != FileStatus::Success) {
    raise_file_failure(
        lines.name(), FileOperation::Insert, status,
        "Line " + line_number + " of the automatic entry " + serial + " could not be written.");
  }
}

}  // namespace

std::string posted_amount_text(Money amount, const std::string& file_name) {
  const auto text = amount.text(kAmountWidth);
  if (!text) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {file_name, 0, 0, 0,
                        "The amount " + amount.plain_text() + " does not fit its field of " +
                            std::to_string(kAmountWidth) + " characters."});
  }
  return *text;
}

void add_to_activity(FileBlock<ActivityRecord>& activity, const std::string& account, int slot,
                     Money debit, Money credit) {
  if (slot < kBalanceForwardSlot || slot > kActivitySlots) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {activity.name(), 0, 0, 0,
                        "Account " + account + " was to receive activity outside the " +
                            std::to_string(kActivitySlots) + " months the ledger keeps."});
  }
  // The starting value makes the loop run at least once. After another station's change the amount
  // is added to the figure as read again, so neither posting is lost: if 100.00 became 130.00
  // meanwhile, a debit of 20.00 gives 150.00.
  int status = FileStatus::ChangedByOtherStation;
  while (status == FileStatus::ChangedByOtherStation) {
    read_activity(activity, account);
    StoredDouble& amount = amount_of(activity.record, slot);
    amount.set((Money::from_double(amount.get()) + debit - credit).to_double());
    status = activity.update();
  }
  if (status != FileStatus::Success) {
    raise_file_failure(activity.name(), FileOperation::Update, status,
                       "The activity of account " + account + " could not be written.");
  }
}

void ClassTotals::add(const std::string& account, const std::string& asset_liability_top,
                      Money debit, Money credit) {
  // Accounts compare as text: with a top of 4999.99, account 4999.99 is balance sheet and 5000.00
  // is income.
  if (account <= asset_liability_top) {
    balance_sheet_debits += debit;
    balance_sheet_credits += credit;
  } else {
    income_debits += debit;
    income_credits += credit;
  }
  counted = true;
}

std::string post_profit_loss_entry(PostingFiles& files, const AutomaticEntry& entry,
                                   const ClassTotals& totals) {
  if (!totals.counted) return "";
  std::string serial = next_journal_number(files.control);
  const std::string profit_loss = files.control.record.profit_loss_account.str();
  // The control block must hold the control record by now. An ordinary entry's slot is worked out
  // from its period and the last open period.
  const int slot =
      entry.entry_type == EntryType::YearToDate
          ? kBalanceForwardSlot
          : entry.period.slot(*Period::from_yymm(files.control.record.last_open_period.str()));

  PostedEntryHeader& header = files.headers.record;
  header = blank_record<PostedEntryHeader>();
  header.serial.set(serial);
  header.unposted_flag.set("0");
  const std::string month = entry.period.yymm().substr(2);
  header.journal_number.set("GL" + month);
  header.period.set(entry.period.yymm());
  header.entry_date.set(entry.entry_date);
  header.entry_type.set(entry.entry_type);
  header.description_1.set(entry.description_1);
  header.description_2.set(entry.description_2);
  header.user_id.set(entry.user_id);
  const int status = files.headers.insert();
  if (status != FileStatus::Success) {
    raise_file_failure(files.headers.name(), FileOperation::Insert, status,
                       "The automatic entry " + serial + " could not be written.");
  }

  write_line(files.lines, serial, "001", profit_loss, entry.period, totals.balance_sheet_credits,
             totals.balance_sheet_debits);
  add_to_activity(files.activity, profit_loss, slot, totals.balance_sheet_credits,
                  totals.balance_sheet_debits);
  write_line(files.lines, serial, "002", kContraAccount, entry.period, totals.income_credits,
             totals.income_debits);
  add_to_activity(files.activity, kContraAccount, slot, totals.income_credits,
                  totals.income_debits);
  return serial;
}

}  // namespace tresk
