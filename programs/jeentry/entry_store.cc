/*
 * Checks a typed entry against the chart and the control record, and writes it to the work area as
 * headers and lines. The screen stays outside: fields are tested through a ColumnCheck and
 * progress is told through StoreProgress. For a new entry, store_new_entry opens a transaction
 * around store_entry_set, which draws serials, has plan_entry_set lay out the set, and writes a
 * header and then its lines for each member. A changed entry goes through store_changed_lines,
 * which deletes the old lines before writing the new ones and relies on the caller's transaction.
 */
#include "programs/jeentry/entry_store.h"

#include <cstdlib>
#include <utility>

#include "core/close_mark.h"
#include "programs/shared/journal_number.h"
#include "programs/shared/posting_rules.h"

namespace tresk {
namespace {

constexpr const char* kNoFreeSerial = "* Every serial number is in use *";

// Calling an empty std::function throws, so a listener that was left unset has to be skipped here.
template <typename... Arguments, typename Function>
void tell(const Function& function, Arguments&&... arguments) {
  if (function) function(std::forward<Arguments>(arguments)...);
}

// Writes the lines with an amount under the serial and period of one entry.
bool store_entry_lines(FileBlock<WorkEntryLine>& work_lines,
                       const std::vector<TempEntryLine>& lines, const std::string& serial,
                       const std::string& period, bool swap, const StoreProgress& progress) {
  tell(progress.entry_begun, serial);
  int count = 0;
  for (const TempEntryLine& typed : lines) {
    WorkEntryLine line = journal_line_of(typed);
    line.serial.set(serial);
    line.unposted_flag.set("0");
    line.period.set(period);
    // A line whose debit and credit both come to zero is left out and not counted. Blanks and
    // unreadable text count as zero too, which is why first_unfit_line must have refused
    // unreadable amounts beforehand.
    if (typed_amount(line.debit.str()).is_zero() && typed_amount(line.credit.str()).is_zero()) {
      continue;
    }
    // Swapping debit and credit turns 100.00 debit into 100.00 credit on the same account, so the
    // second entry of a reversing set undoes the first.
    if (swap) std::swap(line.debit, line.credit);
    tell(progress.line_stored, ++count);
    work_lines.record = line;
    if (work_lines.insert(0) != FileStatus::Success) return false;
  }
  tell(progress.entry_done);
  return true;
}

// One attempt at storing the set.
StoreOutcome store_entry_set(DataLayer& layer, EntryFiles& files, const WorkEntryHeader& typed,
                             const std::vector<TempEntryLine>& lines,
                             const StoreProgress& progress) {
  WorkEntryHeader header = typed;
  // The type is kept apart from the header because the loop below overwrites the header's own type
  // with Normal, while later members of the set still have to be treated by the typed one.
  const EntryType type = header.entry_type.code();
  const std::optional<Period> period = Period::from_yymm(header.period.str());
  if (!period) return {StoreResult::Failed, "* Accounting period is closed *"};
  const std::optional<Period> recur_to =
      type == EntryType::Recurring ? Period::from_yymm(header.recur_to_period.str()) : std::nullopt;
  // The first serial is drawn before the set is planned because the descriptions of the later
  // entries quote it.
  const std::optional<std::string> first_serial = take_journal_number(files.control);
  if (!first_serial) return {StoreResult::NoSerial, kNoFreeSerial};
  const std::vector<SetMember> set = plan_entry_set(
      type, *period, header.entry_date.str(), recur_to, header.description_2.str(), *first_serial);
  // The plan is empty when one of its periods would lie past 12-99, as for a reversing entry in
  // 9912; nothing is written then, not even the first entry.
  if (set.empty()) return {StoreResult::Failed, "* This is too far in the future *"};
  WorkEntryHeader first_header{};
  for (std::size_t k = 0; k < set.size(); ++k) {
    const std::optional<std::string> serial =
        k == 0 ? first_serial : take_journal_number(files.control);
    if (!serial) return {StoreResult::NoSerial, kNoFreeSerial};
    header.serial.set(*serial);
    header.unposted_flag.set("0");
    header.period.set(set[k].period.yymm());
    header.entry_date.set(set[k].date);
    header.description_2.set(set[k].description_2);
    // The set already holds the reversal or the repeats as entries of their own, so its members
    // are stored as normal entries and their recur-to period is cleared.
    if (type == EntryType::Reversing || type == EntryType::Recurring) {
      header.entry_type.set(EntryType::Normal);
    }
    header.recur_to_period.set("");
    header.user_id.set(layer.user_id());
    if (k == 0) first_header = header;
    files.headers.record = header;
    // An empty outcome stands for Failed without a message, which is the result store_new_entry
    // may try again.
    if (files.headers.insert() != FileStatus::Success) return {};
    if (!store_entry_lines(files.lines, lines, *serial, set[k].period.yymm(), set[k].swap_amounts,
                           progress)) {
      return {};
    }
  }
  // The loop leaves the last header of the set in the block. Putting the first one back and
  // reading it by key leaves the block on the stored first entry, as callers expect.
  files.headers.record = first_header;
  if (files.headers.get_equal() != FileStatus::Success) return {};
  return {StoreResult::Stored, std::nullopt};
}

}  // namespace

// Amounts are compared as money and not as text, so "5" equals "5.00" and a blank equals 0.00.
bool same_line(const TempEntryLine& one, const TempEntryLine& other) {
  return one.account == other.account &&
         typed_amount(one.debit.str()) == typed_amount(other.debit.str()) &&
         typed_amount(one.credit.str()) == typed_amount(other.credit.str());
}

std::optional<UnfitLine> first_unfit_line(FileBlock<AccountRecord>& accounts,
                                          const std::vector<TempEntryLine>& lines,
                                          const std::vector<TempEntryLine>& kept, EntryType type,
                                          bool setup_mode, const ColumnCheck& accepts) {
  // A kept line can excuse one typed line. If the entry came with one memo line of 20.00 and now
  // has two alike, the first passes and the second is refused.
  std::vector<bool> kept_taken(kept.size(), false);
  const auto take_kept = [&](const TempEntryLine& line) {
    for (std::size_t k = 0; k < kept.size(); ++k) {
      if (!kept_taken[k] && same_line(kept[k], line)) {
        kept_taken[k] = true;
        return true;
      }
    }
    return false;
  };
  for (const TempEntryLine& line : lines) {
    const int number = std::atoi(line.line_number.str().c_str());
    std::optional<UnfitLine> amount_refused;
    const std::string amounts[] = {line.debit.str(), line.credit.str()};
    for (int column = 1; column <= 2 && !amount_refused; ++column) {
      const std::string& text = amounts[column - 1];
      // The field's own test has to come first: typed_amount turns unreadable text into 0, so the
      // text would otherwise look like an empty amount.
      if (!accepts(column, text)) {
        amount_refused = UnfitLine{number, column, "* This is not an amount *"};
      } else if (typed_amount(text).is_negative()) {
        amount_refused = UnfitLine{number, column, "* No negative numbers please *"};
      }
    }
    // A refused amount keeps the line from being skipped as empty, even if it counts as zero.
    if (!amount_refused && typed_amount(amounts[0]).is_zero() &&
        typed_amount(amounts[1]).is_zero()) {
      continue;
    }
    const std::string account = line.account.str();
    if (!accepts(0, account)) return UnfitLine{number, 0, "* Invalid account number *"};
    const ChartStanding standing = standing_of(accounts, account);
    // The kept lines are consulted only for a memo account that was refused, so lines that pass by
    // themselves do not use one up.
    if (const std::optional<std::string> refusal = check_account(standing, type, setup_mode);
        refusal && !(standing == ChartStanding::Memo && take_kept(line))) {
      return UnfitLine{number, 0, *refusal};
    }
    // The amount's refusal is held back until here so that a bad account on the same line is
    // reported first, in the order of the columns.
    if (amount_refused) return amount_refused;
  }
  return std::nullopt;
}

std::optional<std::string> check_entry_balance(FileBlock<AccountRecord>& accounts,
                                               const std::vector<TempEntryLine>& lines,
                                               EntryType type, std::string_view post_wash) {
  if (!must_balance(type)) return std::nullopt;
  const EntryBalance balance = balance_of(accounts, lines, post_wash);
  if (balance.readable && !balance.fits()) return "* Totals over 999,999,999.99 *";
  // Unreadable amounts share the message of an uneven balance; the size of the totals is judged
  // only when the amounts could be read.
  if (!balance.readable || !balance.is_even()) return "* Entry balance must be 0.00 *";
  return std::nullopt;
}

bool first_line_has_account(const std::vector<TempEntryLine>& lines) {
  // This is a text comparison, so a blank account sorts below the digits and fails, as does an
  // entry without lines.
  return !lines.empty() && lines.front().account.str() >= "0001.00";
}

std::optional<std::string> recheck_periods(DataLayer& layer, FileBlock<ControlRecord>& control,
                                           const WorkEntryHeader& header, bool setup_mode,
                                           OpenPeriods& open) {
  if (control.get_first() != FileStatus::Success) {
    raise_file_failure("GLCTL", FileOperation::GetFirst, control.status(),
                       "The control record could not be read for the open periods.");
  }
  // If the record no longer yields open periods, the caller's earlier value stays and is used for
  // the checks below.
  if (const std::optional<OpenPeriods> now = open_periods_of(control.record, setup_mode)) {
    open = *now;
  }
  const EntryType type = header.entry_type.code();
  const Period period = Period::from_yymm(header.period.str()).value_or(open.first_open);
  std::optional<std::string> refusal = check_period(period, type, open);
  if (!refusal) refusal = check_type_period(type, period, open);
  if (!refusal && type == EntryType::Recurring) {
    const auto recur_to = Period::from_yymm(header.recur_to_period.str());
    if (recur_to) refusal = check_recur_to(*recur_to, period, open);
  }
  // A month that another station is closing takes no new entry: it would stay in the work area.
  if (const auto closing = close_under_way_elsewhere(layer.store(), control.record);
      !refusal && closing && !(period < closing->first) && !(closing->through < period)) {
    // Both ends of the closing range are included: while 2401 through 2402 is being closed, 2402
    // is refused and 2403 is taken.
    refusal = "* " + period.screen() + ": a close is under way *";
  }
  return refusal;
}

StoreOutcome store_new_entry(DataLayer& layer, EntryFiles& files, const WorkEntryHeader& typed,
                             const std::vector<TempEntryLine>& lines,
                             const StoreProgress& progress) {
  StoreOutcome outcome;
  // The outcome starts as Failed, so the first pass runs; Stored and NoSerial both end the loop.
  // Only a stored set is committed.
  for (int attempt = 0; attempt < 3 && outcome.result == StoreResult::Failed; ++attempt) {
    Transaction attempt_scope(layer);
    outcome = store_entry_set(layer, files, typed, lines, progress);
    if (outcome.result == StoreResult::Stored) attempt_scope.commit();
  }
  return outcome;
}

bool store_changed_lines(FileBlock<WorkEntryLine>& work_lines, const WorkEntryHeader& header,
                         const std::vector<TempEntryLine>& lines, const StoreProgress& progress) {
  // The old lines are gone before the first new one is written. If this returns false, the caller
  // must not commit, or the entry would lose its lines.
  delete_entry_lines(work_lines, header.serial.str(), "0");
  return store_entry_lines(work_lines, lines, header.serial.str(), header.period.str(), false,
                           progress);
}

void delete_entry_lines(FileBlock<WorkEntryLine>& work_lines, const std::string& serial,
                        const std::string& flag) {
  while (true) {
    // The search key is built afresh on each pass because the read replaces the record. The read
    // then lands on the first line still left for this serial and flag, and the loop ends when it
    // finds none or a line of another entry.
    work_lines.record = blank_record<WorkEntryLine>();
    work_lines.record.serial.set(serial);
    work_lines.record.unposted_flag.set(flag);
    if (work_lines.get_greater_or_equal(0) != FileStatus::Success ||
        work_lines.record.serial != serial || work_lines.record.unposted_flag != flag) {
      return;
    }
    if (work_lines.erase(0) != FileStatus::Success) {
      throw ProgramError(ErrorNumber::ConversionDeleteFailed,
                         {work_lines.name(), 4, work_lines.status(), 0,
                          "A line of the entry could not be deleted."});
    }
  }
}

}  // namespace tresk
