/*
 * Holds the checks and the file work of a transfer. An account is looked up into a first activity
 * record, any later ones and a total that exists only when every amount is readable and fits its
 * field. transfer_activity looks up both accounts, puts the sums into the target's first record,
 * zeroes the source's first, deletes its later ones and then moves the posted lines, all inside
 * one transaction per attempt. Amount records are written only while they still match what was
 * read; otherwise the attempt is undone and begun again.
 */
#include "programs/acctmove/transfer_rules.h"

#include "core/record_writes.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace tresk {
namespace {

// Key 2 of the posted lines: account, then entry number.
constexpr int kLinesByAccount = 2;
// A record that another station changed is read again this often before the transfer gives up.
constexpr int kAttempts = 10;
// The amount fields of a record, const or not, in stored order.
template <typename Record>
auto amount_fields(Record& record) {
  using Field = std::conditional_t<std::is_const_v<Record>, const StoredMoney, StoredMoney>;
  // The order is balance forward, history balance, the 24 months at 2 to 25 and the closing amount
  // at 26. Reading, storing and adding all go through this list, so an index means the same amount
  // everywhere; a new order here must also suit the callers of amount_at.
  std::array<Field*, kActivityAmounts> fields{};
  fields[0] = &record.balance_forward;
  fields[1] = &record.history_balance;
  for (std::size_t slot = 0; slot < kActivitySlots; ++slot)
    fields[2 + slot] = &record.monthly_amounts[slot];
  fields[kActivityAmounts - 1] = &record.closing_amount;
  return fields;
}

bool same_bytes(const ActivityRecord& left, const ActivityRecord& right) {
  // Compares the whole stored image, so a change to any field counts, not just one to an amount.
  return std::memcmp(record_bytes(left), record_bytes(right), sizeof(ActivityRecord)) == 0;
}

void set_activity_key(ActivityRecord& record, const std::string& account, const char* sub_key) {
  record = zero_record<ActivityRecord>();
  record.account.set(account);
  record.sub_key.set(sub_key);
}

// Makes the record read earlier current again and checks that it is still as it was read.
bool read_unchanged(FileBlock<ActivityRecord>& activity, const ActivityRecord& read) {
  // The key for the read comes from the earlier record itself. On success the file also stands on
  // that record, which the update or delete that follows relies on.
  activity.record = read;
  return activity.get_equal() == FileStatus::Success && same_bytes(activity.record, read);
}

// Writes `replacement` over the record as it was read; false when another station changed it.
bool replace_record(FileBlock<ActivityRecord>& activity, const ActivityRecord& read,
                    const ActivityRecord& replacement) {
  if (!read_unchanged(activity, read)) return false;
  // The replacement is a copy of the record read with new amounts, so its key is unchanged.
  activity.record = replacement;
  return write_if_unchanged(activity, FileOperation::Update) == WriteOutcome::Stored;
}

bool delete_record(FileBlock<ActivityRecord>& activity, const ActivityRecord& read) {
  if (!read_unchanged(activity, read)) return false;
  return write_if_unchanged(activity, FileOperation::Delete) == WriteOutcome::Stored;
}

constexpr int kProgressLines = 1000;

// Puts every posted line of `from` on `to`. A line changed meanwhile is read again and moved.
int move_posted_lines(FileBlock<PostedEntryLine>& lines, const std::string& from,
                      const std::string& to, const std::function<void(int)>& moved_so_far) {
  const auto first_line_of_from = [&lines, &from] {
    // The search starts from the account with a zero serial, along the key that sorts lines by
    // account.
    lines.record = blank_record<PostedEntryLine>();
    lines.record.account.set(from);
    std::memset(lines.record.serial.bytes, 0, sizeof lines.record.serial.bytes);
    if (lines.get_greater_or_equal(kLinesByAccount) != FileStatus::Success ||
        lines.record.account != from) {
      return static_cast<int>(FileStatus::NotFound);
    }
    return static_cast<int>(FileStatus::Success);
  };
  int moved = 0;
  // Each round searches from the start again: a moved line now sorts under `to`, so the first line
  // found under `from` is the next one to move. This needs two different accounts, since with
  // equal ones the same line would be found forever; check_account_pair has refused that case
  // beforehand.
  while (true) {
    const int status = apply_to_current(lines, first_line_of_from,
                                        [&to](PostedEntryLine& line) { line.account.set(to); });
    if (status == FileStatus::NotFound) return moved;
    if (status != FileStatus::Success) {
      raise_file_failure(lines.name(), FileOperation::Update, status,
                         "A posted line of account " + from + " could not be moved to " + to + ".");
    }
    // The count rises before it is tested, and even when there is no callback. With 2500 lines,
    // reports come at 1000 and 2000.
    if (++moved % kProgressLines == 0 && moved_so_far) moved_so_far(moved);
  }
}

}  // namespace

bool fits_amount_field(Money amount) {
  // The sign is dropped before measuring, so a debit and a credit of the same size fit alike.
  return (amount.is_negative() ? -amount : amount).text(kAmountWidth).has_value();
}

std::optional<ActivityAmounts> amounts_of(const ActivityRecord& record) {
  ActivityAmounts amounts;
  const auto fields = amount_fields(record);
  for (std::size_t i = 0; i < kActivityAmounts; ++i) {
    const std::optional<Money> amount = fields[i]->amount();
    // One unreadable or oversized amount voids the whole set; the callers then refuse the transfer
    // rather than move part of it.
    if (!amount || !fits_amount_field(*amount)) return std::nullopt;
    amounts[i] = *amount;
  }
  return amounts;
}

void store_amounts(ActivityRecord& record, const ActivityAmounts& amounts) {
  // Only the amounts are overwritten; the key and the other fields of the record stay.
  const auto fields = amount_fields(record);
  for (std::size_t i = 0; i < kActivityAmounts; ++i) fields[i]->set(amounts[i]);
}

std::optional<ActivityAmounts> add_amounts(const ActivityAmounts& left,
                                           const ActivityAmounts& right) {
  ActivityAmounts sums;
  for (std::size_t i = 0; i < kActivityAmounts; ++i) {
    sums[i] = left[i] + right[i];
    // All or nothing: one sum that is too wide leaves no result, even if the other 26 fit.
    if (!fits_amount_field(sums[i])) return std::nullopt;
  }
  return sums;
}

AccountClass class_of(const std::string& account, const std::string& asset_liability_top) {
  // This compares text, which agrees with the order of the numbers because accounts have a fixed
  // NNNN.xx shape. With a top of 2999, account 1000.00 is balance sheet and 3000.00 is income or
  // expense.
  return account > asset_liability_top ? AccountClass::IncomeOrExpense : AccountClass::BalanceSheet;
}

std::string refusal_message(TransferRefusal refusal) {
  switch (refusal) {
    case TransferRefusal::None:
      // The empty text makes the message row blank when it is shown.
      return "";
    case TransferRefusal::MustBeBalanceSheet:
      return "* This account must be an Asset or Liability *";
    case TransferRefusal::MustBeIncomeOrExpense:
      return "* This account must be an Income or Expense *";
    case TransferRefusal::NoSuchAccount:
      return "* This account does not exist *";
    case TransferRefusal::SameAccount:
      return "* This is the same account *";
    case TransferRefusal::GroupOrMemo:
      return "* Group and Memo accounts cannot be used *";
    case TransferRefusal::SumsDoNotFit:
      return "* The sums would not fit an amount field *";
  }
  return "";
}

TransferRefusal check_account_pair(const std::string& from, const std::string& to,
                                   const std::string& asset_liability_top) {
  // The source sets the class and the refusal names the class the target must have: from a balance
  // sheet account to an expense account gives MustBeBalanceSheet. Whether the accounts exist is
  // left to look_up_account.
  const AccountClass from_class = class_of(from, asset_liability_top);
  if (class_of(to, asset_liability_top) != from_class) {
    return from_class == AccountClass::BalanceSheet ? TransferRefusal::MustBeBalanceSheet
                                                    : TransferRefusal::MustBeIncomeOrExpense;
  }
  if (from == to) return TransferRefusal::SameAccount;
  return TransferRefusal::None;
}

std::optional<Money> amount_at(const AccountActivity& activity, std::size_t index) {
  std::optional<Money> sum = Money{};
  const auto add = [&](const ActivityRecord& record) {
    const std::optional<Money> amount = amount_fields(record)[index]->amount();
    // Once the sum is lost it stays lost. A partial sum that is too wide also loses it, even if a
    // later record would bring it back into range, just as add_amounts does for the total.
    if (!sum || !amount) {
      sum.reset();
      return;
    }
    *sum += *amount;
    if (!fits_amount_field(*sum)) sum.reset();
  };
  add(activity.first);
  for (const ActivityRecord& record : activity.later) add(record);
  return sum;
}

AccountLook look_up_account(TransferFiles& files, const std::string& account, bool whole_activity) {
  AccountLook look;
  AccountActivity& found = look.activity;
  found.account = account;
  set_activity_key(files.activity.record, account, " ");
  // The read finds the first record at or after the blank sub key, which may belong to the next
  // account, so the account is compared as well. An account needs both an activity record and an
  // account record to count as existing.
  if (files.activity.get_greater_or_equal() != FileStatus::Success ||
      files.activity.record.account != account) {
    look.refusal = TransferRefusal::NoSuchAccount;
    return look;
  }
  found.first = files.activity.record;
  files.accounts.record = blank_record<AccountRecord>();
  files.accounts.record.account.set(account);
  if (files.accounts.get_equal() != FileStatus::Success) {
    look.refusal = TransferRefusal::NoSuchAccount;
    return look;
  }
  // Lower-case types are accounts still pending in a conversion.
  if (files.accounts.record.type != AccountType::Normal) {
    look.refusal = TransferRefusal::GroupOrMemo;
    return look;
  }
  found.description = files.accounts.record.description.trimmed();
  found.total = amounts_of(found.first);
  // Without the whole activity, `later` stays empty and the total covers the first record alone.
  if (!whole_activity) return look;
  // The first record is read again by its key so that get_next goes on from there; the walk ends
  // at the next account or the end of the file.
  files.activity.record = found.first;
  if (files.activity.get_equal() != FileStatus::Success) return look;
  while (files.activity.get_next() == FileStatus::Success &&
         files.activity.record.account == account) {
    found.later.push_back(files.activity.record);
    const auto amounts = amounts_of(files.activity.record);
    // A missing total stays missing, yet the remaining records are still collected.
    found.total = found.total && amounts ? add_amounts(*found.total, *amounts) : std::nullopt;
  }
  return look;
}

TransferResult transfer_activity(TransferFiles& files, const std::string& from,
                                 const std::string& to,
                                 const std::function<void(int)>& moved_so_far) {
  // Ten attempts are made; the eleventh round only reports the failure.
  for (int attempt = 1;; ++attempt) {
    if (attempt > kAttempts) {
      raise_file_failure(files.activity.name(), FileOperation::Update,
                         FileStatus::ChangedByOtherStation,
                         "The activity of account " + from + " kept changing at another station.");
    }
    // Each attempt is undone whole when a record turns out to have changed meanwhile.
    Transaction scope(files.activity.layer());
    TransferResult result;
    const int read = files.control.get_first();
    if (read != FileStatus::Success) {
      raise_file_failure(files.control.name(), FileOperation::GetFirst, read,
                         "The control record could not be read.");
    }
    // Stored ahead of the first check, so the caller gets the current control record with a
    // refusal too. Every refusal below returns before anything is written.
    result.control = files.control.record;
    result.refusal = check_account_pair(from, to, result.control.asset_liability_top.str());
    if (result.refusal != TransferRefusal::None) return result;
    AccountLook from_look = look_up_account(files, from, true);
    AccountLook to_look = look_up_account(files, to, false);
    // When both accounts are refused, the source's reason is the one reported.
    result.refusal =
        from_look.refusal != TransferRefusal::None ? from_look.refusal : to_look.refusal;
    if (result.refusal != TransferRefusal::None) return result;
    result.from = from_look.activity;
    result.to = to_look.activity;
    // A missing total on either side ends as SumsDoNotFit, the same as a sum that is too wide.
    std::optional<ActivityAmounts> sums;
    if (result.from.total && result.to.total)
      sums = add_amounts(*result.to.total, *result.from.total);
    if (!sums) {
      result.refusal = TransferRefusal::SumsDoNotFit;
      return result;
    }

    // Say a month holds 100.00 in the source's first record, 25.00 in a later one and 40.00 in the
    // target. The target gets 165.00, the source's first record 0.00, and the later record is
    // deleted. The emptied first record stays on file, so the source can still be looked up.
    ActivityRecord emptied = result.from.first;
    store_amounts(emptied, ActivityAmounts{});
    ActivityRecord summed = result.to.first;
    store_amounts(summed, *sums);
    bool applied = replace_record(files.activity, result.from.first, emptied);
    for (const ActivityRecord& later : result.from.later) {
      // After one failure the && skips the remaining writes, as the attempt is going to be undone
      // anyway.
      applied = applied && delete_record(files.activity, later);
    }
    applied = applied && replace_record(files.activity, result.to.first, summed);
    // Leaves the scope without a commit, so the next attempt starts from the files as they were
    // and reads everything again.
    if (!applied) continue;
    // Lines are moved only after all amounts are stored, so a conflict over the amounts costs no
    // line work.
    result.lines_moved = move_posted_lines(files.lines, from, to, moved_so_far);

    // The result now describes the accounts as stored, not as they were read.
    result.from.first = emptied;
    result.from.later.clear();
    result.from.total = ActivityAmounts{};
    result.to.first = summed;
    result.to.total = sums;
    scope.commit();
    return result;
  }
}

}  // namespace tresk
