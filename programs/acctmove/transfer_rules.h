// The rules of moving all activity of one account into another: which pairs of accounts may be
// used, the 27 amounts of an activity record in whole cents, and the transfer itself, which reads
// both accounts afresh and writes everything it changes as one unit.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/data_layer.h"
#include "core/money.h"
#include "core/records/ledger.h"

namespace tresk {

// Balance forward, history balance, the 24 months and the closing amount, in stored order.
inline constexpr std::size_t kActivityAmounts = 27;
using ActivityAmounts = std::array<Money, kActivityAmounts>;

// The amounts of a record in whole cents; empty when one of them is no amount that fits the
// twelve places of an amount field.
std::optional<ActivityAmounts> amounts_of(const ActivityRecord& record);
// Stores the amounts into the record; every other field stays.
void store_amounts(ActivityRecord& record, const ActivityAmounts& amounts);
// The sums, slot by slot; empty when one of them does not fit an amount field.
std::optional<ActivityAmounts> add_amounts(const ActivityAmounts& left,
                                           const ActivityAmounts& right);
// True when the magnitude fits the twelve places of an amount field: 999999999.99 at most.
bool fits_amount_field(Money amount);

enum class AccountClass { BalanceSheet = 1, IncomeOrExpense = 2 };
// Accounts above the control record's asset_liability_top are income or expense, as posting
// counts them.
AccountClass class_of(const std::string& account, const std::string& asset_liability_top);

// Why a pair of accounts or a transfer is refused; the numbers are the program's messages.
enum class TransferRefusal {
  None = 0,
  MustBeBalanceSheet = 1,
  MustBeIncomeOrExpense = 2,
  NoSuchAccount = 3,
  SameAccount = 4,
  GroupOrMemo = 5,
  SumsDoNotFit = 6,
};
// The message of a refusal, "" for None.
std::string refusal_message(TransferRefusal refusal);

// The to account must be of the from account's class, and another account.
TransferRefusal check_account_pair(const std::string& from, const std::string& to,
                                   const std::string& asset_liability_top);

// The files a transfer reads and writes, open.
struct TransferFiles {
  FileBlock<ControlRecord>& control;
  FileBlock<AccountRecord>& accounts;
  FileBlock<ActivityRecord>& activity;
  FileBlock<PostedEntryLine>& lines;
};

// One account's activity as the transfer sees it.
struct AccountActivity {
  std::string account;
  std::string description;
  ActivityRecord first;                  // the account's first activity record
  std::vector<ActivityRecord> later;     // its further records (the year-end transfer's)
  std::optional<ActivityAmounts> total;  // of the first record, and of the later ones when read
};

// One amount of the account's activity (index into ActivityAmounts), its further records'
// included; empty when it does not fit an amount field.
std::optional<Money> amount_at(const AccountActivity& activity, std::size_t index);

struct AccountLook {
  TransferRefusal refusal = TransferRefusal::None;
  AccountActivity activity;
};

// Reads an account for the transfer: its first activity record, and with `whole_activity` its
// further records too, whose amounts count in the total. Refuses an account without activity or
// missing from the chart (NoSuchAccount), and a group, memo or pending one (GroupOrMemo).
AccountLook look_up_account(TransferFiles& files, const std::string& account, bool whole_activity);

struct TransferResult {
  TransferRefusal refusal = TransferRefusal::None;
  AccountActivity from;  // as written: every amount 0
  AccountActivity to;    // as written: the sums
  int lines_moved = 0;
  ControlRecord control;  // as read inside the transfer
};

// Moves all activity of `from` into `to`, reading the control record and both accounts again
// first: the from account's amounts, its further records' included, are added into the to
// account's first record, the from account's first record keeps every amount at 0, its further
// records are deleted, and every posted line of the from account is put on the to account. The
// caller holds the files for exclusive use inside its transaction. A refusal writes nothing.
// A record changed by another station meanwhile is read again and the whole transfer applied
// again; any other failed write raises a program error. `moved_so_far` hears of every thousand
// posted lines moved.
TransferResult transfer_activity(TransferFiles& files, const std::string& from,
                                 const std::string& to,
                                 const std::function<void(int)>& moved_so_far = {});

}  // namespace tresk
