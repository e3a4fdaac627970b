// Whatever a program posts, unposting takes back and journal posting takes again, and the books
// are then as they were; the copy that unposting leaves can be opened and deleted in journal
// entry. Memo accounts' lines and the post wash account's lines come back with the rest.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>

#include "core/money.h"
#include "tests/support/books_check.h"
#include "tests/support/module_postings.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::all_records;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TestLedger;

// Every account's activity in cents: the balance forward, then the 24 months.
using Books = std::map<std::string, std::vector<std::int64_t>>;

Books books_of(TestLedger& ledger) {
  Books books;
  for (const ActivityRecord& record : all_records(activity_file(ledger.layer()))) {
    std::vector<std::int64_t>& amounts = books[record.account.str() + record.sub_key.str()];
    amounts.push_back(record.balance_forward.get().cents());
    for (const StoredMoney& month : record.monthly_amounts) amounts.push_back(month.get().cents());
  }
  return books;
}

bool all_zero(const Books& books) {
  for (const auto& [account, amounts] : books) {
    for (std::int64_t cents : amounts) {
      if (cents != 0) return false;
    }
  }
  return true;
}

// The serial of the posted entry whose first description begins so.
std::string posted_serial(TestLedger& ledger, const std::string& description) {
  for (const PostedEntryHeader& header : all_records(posted_header_file(ledger.layer()))) {
    if (header.description_1.trimmed().starts_with(description)) return header.serial.str();
  }
  ADD_FAILURE() << "no posted entry \"" << description << "\"";
  return "";
}

// Each line of a posted entry as "account debit credit".
std::vector<std::string> posted_lines(TestLedger& ledger, const std::string& serial) {
  std::vector<std::string> lines;
  for (const PostedEntryLine& line : all_records(posted_line_file(ledger.layer()))) {
    if (line.serial != serial || line.unposted_flag != "0") continue;
    lines.push_back(line.account.str() + " " + Money::from_text(line.debit.view())->plain_text() +
                    " " + Money::from_text(line.credit.view())->plain_text());
  }
  return lines;
}

// Unposts the entry, opens and changes its copy in journal entry, and posts the work area; the
// books come back to what they were. Returns the serial of the copy as posted.
std::string unpost_and_post_again(TestLedger& ledger, const std::string& serial) {
  const Books before = books_of(ledger);
  ledger.run("UNDOPOST", serial + "<Enter>Y<Enter><Esc>");
  const auto waiting = ledger.work_headers();
  EXPECT_EQ(waiting.size(), 2U) << serial;
  if (waiting.size() != 2U) return "";
  const std::string copy = waiting[1].serial.str();

  ledger.run("JEENTRY", "<F4>" + copy + "<F9>");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("Unposted entry from #" + serial))
      << "the copy is found in journal entry\n"
      << ledger.screen_text();
  // Changed, it is stored: its lines came with it, a memo account's line in a normal entry too.
  ledger.run("JEENTRY", "<F4>" + copy + "<F9><F2>JR09<F9>");
  EXPECT_EQ(ledger.work_headers()[1].journal_number, "JR09") << ledger.screen_text();

  // The proof list totals them on their normal accounts' lines, as posting balances them.
  ledger.run("JECHKRPT", "<Esc>");
  std::string proof_list;
  for (const std::string& name : ledger.disk().list_directory("/ledger/reports")) {
    if (name.starts_with("JECHKRPT"))
      proof_list = ledger.disk().contents("/ledger/reports/" + name);
  }
  EXPECT_THAT(proof_list, HasSubstr("Unposted entry from #" + serial));
  EXPECT_THAT(proof_list, ::testing::Not(HasSubstr("OUT OF BALANCE"))) << proof_list;

  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  EXPECT_THAT(ledger.work_headers(), IsEmpty()) << "the reversal and the copy are posted";
  EXPECT_EQ(books_of(ledger), before) << serial;
  EXPECT_THAT(testing::books_out_of_balance(ledger.layer()), IsEmpty());
  return copy;
}

TEST(Reposting, AModuleEntryWithMemoAndWashLinesIsTakenBackAndPostedAgain) {
  TestLedger ledger;
  testing::install_modules(ledger);
  for (SharedCommon* common : {&ledger.station().common(), &ledger.layer().common()}) {
    common->production_installed = common->media_installed = common->payables_installed = 0;
  }
  const Period december = *Period::from_yymm("2612");
  // Receivables hands over a memo account's line (7000.00), a line on an account the chart
  // does not hold (6100.00), and lines that do not balance: the post wash account takes 6.00.
  for (const auto& [account, debit, credit] :
       {std::tuple{"1000.00", "42.00", "0.00"}, std::tuple{"4000.00", "0.00", "42.00"},
        std::tuple{"7000.00", "30.00", "0.00"}, std::tuple{"1200.00", "10.00", "0.00"},
        std::tuple{"6100.00", "0.00", "4.00"}}) {
    testing::add_posting(receivables_posting_file(ledger.layer()), december, account, debit,
                         credit);
  }
  ledger.run("XMODPOST", "12<Enter>26<Enter><Esc><Enter>");
  const std::string serial = posted_serial(ledger, "From Accounts Receivable");
  EXPECT_THAT(
      posted_lines(ledger, serial),
      ::testing::ElementsAre("1000.00 42.00 0.00", "1200.00 10.00 0.00", "4000.00 0.00 42.00",
                             "9000.00 0.00 4.00", "7000.00 30.00 0.00", "9000.00 0.00 6.00"));
  // The posting list totals the entry on the lines it balances on.
  const std::string list = ledger.disk().contents("/ledger/reports/XMODRPT-0001.txt");
  EXPECT_THAT(list, HasSubstr("7000.00               30.00          0.00  memo\n"));
  EXPECT_THAT(list, HasSubstr("Entry totals           52.00         52.00\n")) << list;

  const std::string copy = unpost_and_post_again(ledger, serial);

  // Taken back once more, its copy deleted: the reversal alone posts, and nothing is left of the
  // module entry or its automatic entry in the books.
  ledger.run("UNDOPOST", copy + "<Enter>Y<Enter><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 2U);
  const std::string second_copy = ledger.work_headers()[1].serial.str();
  ledger.run("JEENTRY", "<F4>" + second_copy + "<F9><F3>Y<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 1U) << "the copy is deleted";
  for (const WorkEntryLine& line : ledger.work_lines()) EXPECT_EQ(line.serial, copy);
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  EXPECT_THAT(ledger.work_headers(), IsEmpty());
  EXPECT_TRUE(all_zero(books_of(ledger)));
  EXPECT_THAT(testing::books_out_of_balance(ledger.layer()), IsEmpty());
}

TEST(Reposting, JournalEntriesWithAMemoEntryAndAWashedLineAreTakenBackAndPostedAgain) {
  TestLedger ledger;
  const std::string header = "JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter>";
  const auto line = [](const std::string& account, const std::string& debit,
                       const std::string& credit) {
    return account + "<Enter>" + debit + "<Enter>" + credit + "<Enter>";
  };
  // 4444.00 is not in the chart: it is taken as a normal account and posts to the post wash
  // account.
  ledger.run("JEENTRY", "<F1>" + header + "<Enter>" + line("1000", "25", "") +
                            line("4444", "", "25") + "<Enter>Fees<Enter><Enter>" + header +
                            "M<Enter>" + line("7000", "12", "") + "<Enter>Hours<Enter><Enter>" +
                            "<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 2U);
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  ASSERT_THAT(ledger.work_headers(), IsEmpty());
  const std::string fees = posted_serial(ledger, "Fees");
  EXPECT_THAT(posted_lines(ledger, fees),
              ::testing::ElementsAre("1000.00 25.00 0.00", "9000.00 0.00 25.00"));

  unpost_and_post_again(ledger, fees);
  unpost_and_post_again(ledger, posted_serial(ledger, "Hours"));
}

}  // namespace
}  // namespace tresk
