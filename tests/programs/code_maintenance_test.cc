/*
 * Drives the office, department and chart programs by keys, then reads the ledger's files
 * directly, so that a test sees what was stored as well as what the screen says. The code tests
 * place an account that carries a code in the account file and expect a delete or change of that
 * code to be refused. One of them lets a second station store the account in the middle of the
 * first station's dialogue. The chart tests compare the listing line by line and look for the
 * report on the ledger's disk.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "companions/chart_listing.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TestLedger;

// Each entry is the stored code with its leading blanks, one space and the trimmed name, so office
// 1 comes back as "   1 Downtown". The entries keep the file's order, which the expected lists
// rely on.
std::vector<std::string> office_codes(TestLedger& ledger) {
  std::vector<std::string> codes;
  auto file = office_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    codes.push_back(file.record.office_code.str() + " " + file.record.office_name.trimmed());
  file.close();
  return codes;
}

// Codes keep their full width of three characters: department 1 is "  1".
std::vector<std::string> department_codes(TestLedger& ledger) {
  std::vector<std::string> codes;
  auto file = department_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    codes.push_back(file.record.department_code.str());
  file.close();
  return codes;
}

TEST(OfficeCodes, ACodeThatAnAccountCarriesIsNeitherDeletedNorChanged) {
  // An empty message marks a case that must go through. Account 4100.00 carries office 1, so its
  // code has to stay, but its name may change: the Enter before Harbour leaves the code as it
  // stands. No account carries office 2, so it can be deleted or become 3.
  const struct {
    const char* keys;
    std::vector<std::string> offices;
    const char* message;
  } cases[] = {
      {"<F4>1<F9><F3>Y", {"   1 Downtown", "   2 Uptown"}, "Account 4100.00 carries this office"},
      {"<F4>1<F9><F2>3<Enter><Enter>", {"   1 Downtown", "   2 Uptown"}, "cannot be changed"},
      {"<F4>1<F9><F2><Enter>Harbour<Enter><Esc><Esc>", {"   1 Harbour", "   2 Uptown"}, ""},
      {"<F4>2<F9><F3>Y<Esc><Esc>", {"   1 Downtown"}, ""},
      {"<F4>2<F9><F2>3<Enter><Enter><Esc><Esc>", {"   1 Downtown", "   3 Uptown"}, ""},
  };
  for (const auto& [keys, offices, message] : cases) {
    // Each case needs a fresh ledger, since the keys delete and rename offices.
    TestLedger ledger;
    ledger.run("SITEMNT", "<F1>1<Enter>Downtown<Enter>2<Enter>Uptown<Enter><Esc><Esc>");
    auto accounts = account_file(ledger.layer());
    accounts.open();
    accounts.record = blank_record<AccountRecord>();
    accounts.record.account.set("4100.00");
    accounts.record.type.set("N");
    // The code is right-aligned in four characters, the form in which the office file holds it.
    accounts.record.office.set("   1");
    accounts.insert();
    accounts.close();
    // The permitted cases end with two Escs; the refused ones stop earlier, so that their message
    // is still in row 25 when it is read.
    ledger.run("SITEMNT", keys);
    EXPECT_EQ(office_codes(ledger), offices) << keys;
    if (*message != '\0') {
      EXPECT_THAT(ledger.row(25), HasSubstr(message)) << keys;
    }
  }
}

TEST(DepartmentCodes, ACodeThatAnAccountCarriesIsNotDeleted) {
  TestLedger ledger;
  ledger.run("UNITMNT", "<F1>1<Enter>Media<Enter>2<Enter>Creative<Enter><Esc><Esc>");
  EXPECT_THAT(department_codes(ledger), ElementsAre("  1", "  2"));
  ledger.add_accounts({{"4100.00", "Fees"}});
  auto accounts = account_file(ledger.layer());
  accounts.open();
  accounts.record.account.set("4100.00");
  // The stored account has to be loaded before its department is set; update then writes its other
  // fields back as they were.
  accounts.get_equal();
  accounts.record.department.set("  2");
  accounts.update();
  accounts.close();
  ledger.run("UNITMNT", "<F4>2<F9><F3>Y");
  EXPECT_THAT(ledger.row(25), HasSubstr("Account 4100.00 carries this department"));
  // No account carries department 1, so the same keys delete it, while department 2, refused
  // above, is still on file.
  ledger.run("UNITMNT", "<F4>1<F9><F3>Y<Esc><Esc>");
  EXPECT_THAT(department_codes(ledger), ElementsAre("  2"));
}

// An account stored with the code at another station while the code's delete or change waits
// for its last key: the delete or change is refused, and the account keeps a code on file.
TEST(OfficeCodes, ACodeGivenToAnAccountElsewhereMeanwhileStays) {
  const struct {
    const char* keys;  // <Run:elsewhere> where the other station stores its account
    const char* message;
  } cases[] = {
      {"<F4>20<F9><F3><Run:elsewhere>Y", "Account 5200.00 carries this office"},
      {"<F4>20<F9><F2>21<Run:elsewhere><Enter><Enter>", "cannot be changed"},
  };
  for (const auto& [keys, message] : cases) {
    TestLedger ledger;
    ledger.run("SITEMNT", "<F1>20<Enter>Branch<Enter><Esc><Esc>");
    auto other = ledger.another_station("002");
    // The handler runs when the key script reaches <Run:elsewhere>, after F3 or after the new code
    // 21 is typed. A search of the accounts made before that point would find nothing, so the
    // refusal depends on one made after it.
    ledger.terminal().on("elsewhere", [&] {
      other->run("ACCTCHRT", "<F1>5200<Enter><Enter>Travel<Enter>20<Enter><Enter><Esc><Esc>");
    });
    ledger.run("SITEMNT", keys);
    EXPECT_THAT(ledger.row(25), HasSubstr(message)) << keys;
    // A single office 20 rules out the delete, the change to 21 and a second record left by half a
    // change.
    EXPECT_EQ(office_codes(ledger), std::vector<std::string>{"  20 Branch"}) << keys;
    auto accounts = account_file(ledger.layer());
    accounts.open();
    accounts.record.account.set("5200.00");
    ASSERT_EQ(accounts.get_equal(), FileStatus::Success) << keys;
    EXPECT_EQ(accounts.record.office.str(), "  20") << keys;
    accounts.close();
  }
}

TEST(OfficeCodes, ASearchRightAfterAddingFindsTheNewCode) {
  // Adding ends with Esc, which leaves the framework's status at 1; the search must still start.
  TestLedger ledger;
  // Adding and searching stay in one run, so that the search meets the status the Esc has just
  // left.
  ledger.run("SITEMNT", "<F1>10<Enter>Main office<Enter><Esc><F4>10<F9>");
  EXPECT_THAT(ledger.row(5), HasSubstr("Main office"));
  EXPECT_THAT(ledger.row(24), HasSubstr("<F2>"));
}

TEST(ChartListing, ListsTheWholeChart) {
  TestLedger ledger;
  // A description of the full thirty characters still leaves a blank before the type; the
  // contra account and what lies above it are listed too.
  ledger.add_accounts({{"9999.00", "Profit/loss contra"},
                       {"1900.00", "OTHER MODULE POST WASH ACCOUNT"},
                       {"9999.50", "Above the contra account"}});
  std::vector<std::string> lines;
  list_chart(ledger.layer(), [&](const std::string& line) { lines.push_back(line); });
  // This has to stop the test, because begin() + 6 below is undefined for a listing of fewer than
  // six lines.
  ASSERT_GE(lines.size(), 6U);
  EXPECT_EQ(lines[0], "Harbour Light Advertising");
  EXPECT_EQ(lines[1], "Chart of Accounts Listing");
  EXPECT_EQ(lines[2], "Printed 12/29/2026");
  // Six lines of heading are skipped. The remainder must match in full: thirteen accounts, with
  // the group 1200 counted as one of them, then a blank line and the total.
  const std::vector<std::string> body(lines.begin() + 6, lines.end());
  EXPECT_THAT(body,
              ElementsAre("1000.00    Cash at bank                   Normal",
                          "1200     Receivables                      Group",
                          "1200.00    Receivables, clients           Normal",
                          "1900.00    OTHER MODULE POST WASH ACCOUNT Normal",
                          "2000.00    Payables                       Normal",
                          "3800.00    Retained earnings              Normal",
                          "3900.00    Profit and loss                Normal",
                          "4000.00    Commission income              Normal",
                          "5000.00    Salaries                       Normal",
                          "7000.00    Memo: hours billed             Memo",
                          "9000.00    Post wash                      Normal",
                          "9999.00    Profit/loss contra             Normal",
                          "9999.50    Above the contra account       Normal", "", "13 accounts"));
}

TEST(ChartListing, TheReportIsWrittenToTheLedgersOwnReportsFolder) {
  TestLedger ledger;
  // The Esc leads back to the menu, and the report must still be on disk after that.
  ledger.run("CHARTRPT", "<Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_THAT(ledger.disk().contents("/ledger/reports/CHARTRPT-0001.txt"),
              HasSubstr("Chart of Accounts Listing"));
}

}  // namespace
}  // namespace tresk
