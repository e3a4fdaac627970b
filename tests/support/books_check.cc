/*
 * Reads the ledger's files through the data layer and lists in words each way the books fail to
 * balance. The memo accounts are gathered first, since both later checks leave them out. Then the
 * posted and the waiting entries are summed one by one, and last the activity file is summed by
 * slot, split into balance sheet and income at the account named in the control record. Sums are
 * whole cents, so a difference of one cent counts.
 */
#include "tests/support/books_check.h"

#include <cstdint>
#include <map>
#include <set>

#include "core/file_blocks.h"
#include "core/money.h"
#include "core/period.h"

namespace tresk::testing {
namespace {

// A file that does not open gives no records, and reading stops at the first status that is not 0.
// Each record is copied out, because the block reads the next one into the same place.
template <typename Record>
std::vector<Record> all_records(FileBlock<Record> block) {
  std::vector<Record> found;
  if (block.open() != 0) return found;
  for (int read = block.get_first(); read == 0; read = block.get_next()) {
    found.push_back(block.record);
  }
  block.close();
  return found;
}

std::int64_t cents(const StoredMoney& value) {
  return value.get().cents();
}

// An entry is known by its serial number and unposted flag together, so equal serials with
// different flags are summed apart. Lines are summed even when no header carries their key.
template <typename Header>
void check_entries(const std::vector<Header>& headers, const std::vector<JournalLine>& lines,
                   const std::set<std::string>& memo_accounts, const std::string& where,
                   std::vector<std::string>& faults) {
  std::set<std::string> memo;
  for (const Header& header : headers) {
    if (header.entry_type == "M") memo.insert(header.serial.str() + header.unposted_flag.str());
  }
  std::map<std::string, std::int64_t> balance;
  for (const JournalLine& line : lines) {
    const std::string entry = line.serial.str() + line.unposted_flag.str();
    const auto debit = Money::from_text(line.debit.str());
    const auto credit = Money::from_text(line.credit.str());
    if (!debit || !credit) {
      // The line is left out of the sums, so its entry may be reported as out of balance too.
      faults.push_back(where + " entry " + entry + " line " + line.line_number.str() +
                       ": an amount that does not read");
      continue;
    }
    if (memo.count(entry) == 0 && memo_accounts.count(line.account.str()) == 0) {
      // Debits of 10000 cents against credits of 9950 leave 50, reported as out by 50 cents.
      balance[entry] += debit->cents() - credit->cents();
    }
  }
  for (const auto& [entry, difference] : balance) {
    if (difference != 0) {
      faults.push_back(where + " entry " + entry + " is out by " + std::to_string(difference) +
                       " cents");
    }
  }
}

}  // namespace

std::vector<std::string> books_out_of_balance(DataLayer& layer, bool closed_months) {
  std::vector<std::string> faults;
  // Memo accounts are outside the books.
  std::set<std::string> memo_accounts;
  for (const AccountRecord& account : all_records(account_file(layer))) {
    if (account.type == "M" || account.type == "m") memo_accounts.insert(account.account.str());
  }
  check_entries(all_records(posted_header_file(layer)), all_records(posted_line_file(layer)),
                memo_accounts, "posted", faults);
  check_entries(all_records(work_header_file(layer)), all_records(work_line_file(layer)),
                memo_accounts, "waiting", faults);

  auto control = ledger_control_file(layer);
  if (control.open() != 0) return faults;
  const bool has_control = control.get_first() == 0;
  // The control record stays in the block after the close and is read from there below.
  control.close();
  if (!has_control) return faults;
  const std::string top = control.record.asset_liability_top.str();
  const auto first = Period::from_yymm(control.record.first_open_period.str());
  const auto last = Period::from_yymm(control.record.last_open_period.str());
  // When either period does not read, every slot is checked.
  const int open_slots = first && last ? first->slot(*last) : kActivitySlots;
  std::int64_t balance_sheet[kActivitySlots + 1] = {};
  // Index 0 holds the balance forward and index n the month in monthly_amounts[n - 1], hence the
  // extra element.
  std::int64_t income[kActivitySlots + 1] = {};
  for (const ActivityRecord& record : all_records(activity_file(layer))) {
    if (memo_accounts.count(record.account.str()) != 0) continue;
    // The accounts are compared as text, and the top account itself belongs to the balance sheet.
    std::int64_t* sums = record.account.str() <= top ? balance_sheet : income;
    sums[0] += cents(record.balance_forward);
    for (int slot = 1; slot <= kActivitySlots; ++slot) {
      sums[slot] += cents(record.monthly_amounts[slot - 1]);
    }
  }
  for (int slot = 0; slot <= (closed_months ? kActivitySlots : open_slots); ++slot) {
    const std::string where = slot == 0 ? "the balance forward" : "slot " + std::to_string(slot);
    if (balance_sheet[slot] != 0) {
      faults.push_back("the balance sheet is out by " + std::to_string(balance_sheet[slot]) +
                       " cents in " + where);
    }
    if (income[slot] != 0) {
      faults.push_back("income and expense are out by " + std::to_string(income[slot]) +
                       " cents in " + where);
    }
  }
  return faults;
}

}  // namespace tresk::testing
