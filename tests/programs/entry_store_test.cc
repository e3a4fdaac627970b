#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/file_blocks.h"
#include "programs/jeentry/entry_store.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::TestLedger;

TempEntryLine typed_line(const char* number, const char* account, const char* debit,
                         const char* credit) {
  TempEntryLine line = blank_record<TempEntryLine>();
  line.serial.set("000000");
  line.unposted_flag.set("0");
  line.line_number.set(number);
  line.account.set(account);
  line.debit.set(debit);
  line.credit.set(credit);
  return line;
}

// A recurring entry of 11-26 to 02-27 with a line of no amount between its two lines.
WorkEntryHeader recurring_lease() {
  WorkEntryHeader header = blank_record<WorkEntryHeader>();
  header.journal_number.set("JR03");
  header.period.set("2611");
  header.entry_date.set("261130");
  header.entry_type.set(EntryType::Recurring);
  header.recur_to_period.set("2702");
  header.description_1.set("Lease");
  return header;
}

const std::vector<TempEntryLine> kLeaseLines = {
    typed_line("001", "5000.00", "       50.00", "            "),
    typed_line("002", "2000.00", "        0.00", "            "),
    typed_line("003", "1000.00", "            ", "       50.00"),
};

// Stores the lease as the store hook does, inside the transaction of the record command.
StoreOutcome store_lease(TestLedger& ledger) {
  DataLayer& layer = ledger.layer();
  auto headers = work_header_file(layer);
  auto lines = work_line_file(layer);
  auto accounts = account_file(layer);
  auto control = ledger_control_file(layer);
  headers.open();
  lines.open();
  accounts.open();
  control.open();
  EntryFiles files{headers, lines, accounts, control};
  Transaction command(layer);
  const StoreOutcome outcome = store_new_entry(layer, files, recurring_lease(), kLeaseLines);
  if (outcome.result == StoreResult::Stored) command.commit();
  return outcome;
}

// Each month of the set holds its own lines: under its serial and period, the line of no amount
// left out, the numbers kept.
TEST(EntryStore, ARecurringEntryIsStoredAsItsMonthsEachWithItsLines) {
  TestLedger ledger("2611", "2612");
  ASSERT_EQ(store_lease(ledger).result, StoreResult::Stored);
  const auto headers = ledger.work_headers();
  ASSERT_EQ(headers.size(), 4U);
  std::map<std::string, std::string> period_of;
  for (const WorkEntryHeader& header : headers)
    period_of[header.serial.str()] = header.period.str();
  const auto lines = ledger.work_lines();
  ASSERT_EQ(lines.size(), 8U);
  std::map<std::string, std::string> numbers;
  for (const WorkEntryLine& line : lines) {
    ASSERT_TRUE(period_of.count(line.serial.str())) << line.serial.str();
    EXPECT_EQ(line.period.str(), period_of[line.serial.str()]);
    numbers[line.serial.str()] += line.line_number.str();
  }
  for (const auto& [serial, kept] : numbers) EXPECT_EQ(kept, "001003") << serial;
  EXPECT_EQ(ledger.control().last_entry_number.trimmed(), "     4");
}

}  // namespace
}  // namespace tresk
