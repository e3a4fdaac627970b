/*
 * Turns a journal entry into posted header and line records, amounts on the accounts' activity and
 * class totals, and turns those totals into the automatic entry of a period. The chart standing of
 * a line's account decides both where the line lands and whether it counts in balances and totals.
 * post_entry fills the ClassTotals that post_profit_loss_entry reads, so a period's entries come
 * first and its automatic entry after them. Amounts reach activity through change_activity, which
 * can apply a change again to a freshly read record. Failures leave as program errors while
 * earlier writes stand, so the caller's transaction has to take those back.
 */
#include "programs/shared/posting_rules.h"

#include "core/record_writes.h"

#include "core/file_blocks.h"
#include "programs/shared/journal_number.h"

namespace tresk {
namespace {

// Slot 0 is the balance forward and month slots count from 1, so slot 1 is monthly_amounts[0] and
// slot 24 is monthly_amounts[23]. The range is not tested here; add_to_activity does that before
// it calls.
StoredMoney& amount_of(ActivityRecord& record, int slot) {
  return slot == kBalanceForwardSlot ? record.balance_forward
                                     : record.monthly_amounts[static_cast<std::size_t>(slot - 1)];
}

void write_line(FileBlock<PostedEntryLine>& lines, const std::string& serial,
                const std::string& line_number, const std::string& account, Period period,
                Money debit, Money credit) {
  // The block still holds the line written before, so it is blanked first; a field not set below
  // would otherwise carry over.
  lines.record = blank_record<PostedEntryLine>();
  lines.record.serial.set(serial);
  lines.record.unposted_flag.set("0");
  lines.record.line_number.set(line_number);
  lines.record.account.set(account);
  lines.record.period.set(period.yymm());
  // An amount too wide for its field raises here, before the insert, so no cut-off amount gets
  // into the journal.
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

ChartStanding standing_of(const std::optional<AccountRecord>& in_chart) {
  if (!in_chart) return ChartStanding::Missing;
  // Tested before the type: a pending account may already carry a normal or memo type, and must
  // still not be posted to.
  if (is_pending(*in_chart)) return ChartStanding::Pending;
  switch (in_chart->type.code()) {
    case AccountType::Normal:
      return ChartStanding::Normal;
    case AccountType::Memo:
      return ChartStanding::Memo;
    case AccountType::Group:
      return ChartStanding::Group;
  }
  return ChartStanding::Unknown;
}

ChartStanding standing_of(FileBlock<AccountRecord>& accounts, std::string_view account) {
  accounts.record = blank_record<AccountRecord>();
  accounts.record.account.set(account);
  if (accounts.get_equal() != FileStatus::Success) return ChartStanding::Missing;
  return standing_of(accounts.record);
}

// The switch names each standing and has no default, so a compiler that warns of unhandled
// enumerators points here when one is added.
PostingAccount choose_posting_account(std::string_view account, ChartStanding standing,
                                      std::string_view post_wash) {
  switch (standing) {
    case ChartStanding::Normal:
      return {std::string(account), false};
    case ChartStanding::Memo:
      return {std::string(account), true};
    case ChartStanding::Missing:
    case ChartStanding::Pending:
    case ChartStanding::Group:
    case ChartStanding::Unknown:
      break;
  }
  // The post wash account is returned as not memo, so a redirected line still counts. A debit of
  // 50.00 on a missing account adds 50.00 to the entry's debits and to the class the post wash
  // account belongs to.
  return {std::string(post_wash), false};
}

PostingAccount posting_account(FileBlock<AccountRecord>& accounts, std::string_view account,
                               std::string_view post_wash) {
  return choose_posting_account(account, standing_of(accounts, account), post_wash);
}

std::optional<LineAmounts> amounts_of(const Text<12>& debit, const Text<12>& credit) {
  const std::optional<Money> debit_amount = Money::from_text(debit.view());
  const std::optional<Money> credit_amount = Money::from_text(credit.view());
  if (!debit_amount || !credit_amount) return std::nullopt;
  return LineAmounts{*debit_amount, *credit_amount};
}

void EntryBalance::add(const PostingAccount& to, Money debit, Money credit) {
  // An entry with a debit of 100.00 on a normal account and a credit of 100.00 on a memo account
  // is therefore 100.00 out of balance.
  if (to.memo) return;
  debits += debit;
  credits += credit;
}

bool EntryBalance::fits() const {
  return debits.text(kAmountWidth) && credits.text(kAmountWidth);
}

// The shortfall goes to the smaller side as a positive amount. Debits of 100.00 against credits of
// 130.00 differ by -30.00 and give a debit of 30.00; the other way round gives a credit of 30.00.
// An even entry gives 0.00 on both sides.
LineAmounts EntryBalance::balancing_line() const {
  const Money over = difference();
  return over.is_negative() ? LineAmounts{-over, Money()} : LineAmounts{Money(), over};
}

bool must_balance(EntryType type) {
  return type != EntryType::Memo;
}

std::optional<PostingSettings> posting_settings(const ControlRecord& control) {
  const std::optional<Period> last_open = Period::from_yymm(control.last_open_period.view());
  if (!last_open) return std::nullopt;
  return PostingSettings{control.post_wash_account.str(), control.asset_liability_top.str(),
                         *last_open};
}

// The entry type is looked at first, so a year-to-date entry gets slot 0 whatever its period. For
// other types a computed slot of 0 is refused, since it would otherwise be taken for the balance
// forward.
std::optional<int> activity_slot(EntryType type, Period period, Period last_open) {
  if (type == EntryType::YearToDate) return kBalanceForwardSlot;
  const int slot = period.slot(last_open);
  if (slot < 1 || slot > kActivitySlots) return std::nullopt;
  return slot;
}

std::vector<PostedLine> post_entry(PostingFiles& files, const PostingSettings& settings,
                                   const PostedEntryHeader& header,
                                   const std::vector<JournalLine>& lines, ClassTotals& totals) {
  const std::string serial = header.serial.str();
  const std::optional<Period> period = Period::from_yymm(header.period.view());
  const std::optional<int> slot =
      period ? activity_slot(header.entry_type.code(), *period, settings.last_open) : std::nullopt;
  // A period that cannot be read and one outside the window both end here, before the first
  // insert, so such an entry leaves nothing behind. The slot comes from the header's period and
  // serves all lines of the entry, whatever period a line itself carries.
  if (!slot) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {files.headers.name(), 0, 0, 0,
                        "The entry " + serial + " is for " + header.period.str() +
                            ", outside the months the ledger keeps."});
  }
  files.headers.record = header;
  if (const int status = files.headers.insert(); status != FileStatus::Success) {
    raise_file_failure(files.headers.name(), FileOperation::Insert, status,
                       "The entry " + serial + " could not be posted.");
  }
  std::vector<PostedLine> posted;
  for (const JournalLine& line : lines) {
    const std::optional<LineAmounts> amounts = amounts_of(line.debit, line.credit);
    // By now the header and the earlier lines are written, so this error counts on the caller to
    // abandon the transaction.
    if (!amounts) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {files.lines.name(), 0, 0, 0,
                          "Line " + line.line_number.str() + " of the entry " + serial +
                              " holds an amount that is not one."});
    }
    const PostingAccount to =
        posting_account(files.accounts, line.account.view(), settings.post_wash);
    PostedEntryLine& out = files.lines.record;
    // Overwrites the line part of the block's record, account included. The posting account
    // therefore has to be set after this assignment, or the account the journal line named would
    // come back.
    out = line;
    out.serial = header.serial;
    out.unposted_flag = header.unposted_flag;
    out.account.set(to.account);
    if (const int status = files.lines.insert(); status != FileStatus::Success) {
      raise_file_failure(
          files.lines.name(), FileOperation::Insert, status,
          "Line " + line.line_number.str() + " of the entry " + serial + " could not be posted.");
    }
    // The copy is taken from the block, so it shows the account posted to, while the second field
    // keeps the account the line named. The two differ when the line went to post wash.
    posted.push_back({files.lines.record, line.account, amounts->debit, amounts->credit, to.memo});
    // A memo line is added to its own account's activity like any other; only the totals below
    // leave it out.
    add_to_activity(files.activity, to.account, *slot, amounts->debit, amounts->credit);
    totals.add(to, settings.asset_liability_top, amounts->debit, amounts->credit);
  }
  return posted;
}

void read_activity(FileBlock<ActivityRecord>& activity, const std::string& account,
                   const std::string& sub_key) {
  // Each round tries to read, then to create. A duplicate on the insert means the record appeared
  // in between, so the second round should find it; two rounds without success end in the error
  // below the loop.
  for (int attempt = 0; attempt < 2; ++attempt) {
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set(account);
    activity.record.sub_key.set(sub_key);
    if (activity.get_equal() == FileStatus::Success) return;
    // Built anew, so that what is inserted does not depend on what the failed read left in the
    // block.
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set(account);
    activity.record.sub_key.set(sub_key);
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
  // The change adds to whatever amount the record holds when it runs, so running it again on a
  // freshly read record does not count it twice. A credit of 25.00 alone lowers the slot by 25.00.
  change_activity(activity, account, "0",
                  [&](ActivityRecord& record) { amount_of(record, slot).add(debit - credit); });
}

// `change` can run more than once for one call, each time on a newly read record, so it should
// alter that record and nothing else.
void change_activity(FileBlock<ActivityRecord>& activity, const std::string& account,
                     const std::string& sub_key,
                     const std::function<void(ActivityRecord&)>& change) {
  const int status = apply_to_current(
      activity,
      [&] {
        read_activity(activity, account, sub_key);
        // read_activity raises its own failures, so reaching this line means the block holds the
        // record.
        return static_cast<int>(FileStatus::Success);
      },
      change);
  if (status != FileStatus::Success) {
    raise_file_failure(activity.name(), FileOperation::Update, status,
                       std::string(sub_key == "1" ? "The year-end activity" : "The activity") +
                           " of account " + account + " could not be written.");
  }
}

void ClassTotals::add(const std::string& account, const std::string& asset_liability_top,
                      Money debit, Money credit) {
  // Compares as text, character by character, so it follows account order only while accounts are
  // written to the same width. With a top of "4999.99", that account itself is balance sheet and
  // "5000.00" is income or expense.
  if (account <= asset_liability_top) {
    balance_sheet_debits += debit;
    balance_sheet_credits += credit;
  } else {
    income_debits += debit;
    income_credits += credit;
  }
  counted = true;
}

ClassTotals& ClassTotals::operator+=(const ClassTotals& other) {
  balance_sheet_debits += other.balance_sheet_debits;
  balance_sheet_credits += other.balance_sheet_credits;
  income_debits += other.income_debits;
  income_credits += other.income_credits;
  // Adding totals that counted no line must not clear the mark set by earlier ones.
  counted = counted || other.counted;
  return *this;
}

bool ClassTotals::fits() const {
  // Each total is tested by itself because the automatic entry writes all four as separate
  // amounts; a small difference between two of them does not help.
  for (const Money total :
       {balance_sheet_debits, balance_sheet_credits, income_debits, income_credits}) {
    if (!total.text(kAmountWidth)) return false;
  }
  return true;
}

std::string post_profit_loss_entry(PostingFiles& files, const AutomaticEntry& entry,
                                   const ClassTotals& totals) {
  // Tested before a journal number is drawn, so a period without counted lines uses none up.
  if (!totals.counted) return "";
  std::string serial = next_journal_number(files.control);
  const std::string profit_loss = files.control.record.profit_loss_account.str();
  const int slot =
      entry.entry_type == EntryType::YearToDate
          ? kBalanceForwardSlot
          : entry.period.slot(*Period::from_yymm(files.control.record.last_open_period.str()));

  PostedEntryHeader& header = files.headers.record;
  header = blank_record<PostedEntryHeader>();
  header.serial.set(serial);
  header.unposted_flag.set("0");
  // The last two digits of the YYMM text: period "9807" gives "07" and the journal number "GL07".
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
  // Activity takes the net of the line, in the example 420.00 - 500.00 = -80.00; the contra
  // account below gets +80.00.
  add_to_activity(files.activity, profit_loss, slot, totals.balance_sheet_credits,
                  totals.balance_sheet_debits);
  write_line(files.lines, serial, "002", kContraAccount, entry.period, totals.income_credits,
             totals.income_debits);
  add_to_activity(files.activity, kContraAccount, slot, totals.income_credits,
                  totals.income_debits);
  return serial;
}

}  // namespace tresk
