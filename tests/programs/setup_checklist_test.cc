// A new user's first day: from an empty directory through the thirteen steps of the set-up
// checklist, by keys on the menu, to the operating menu, a month posted after it and the close
// of the first. The keys are those of the walk in docs/walkthrough.md, read from it.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_ledger.h"
#include "tests/support/walkthrough.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;
using testing::Walkthrough;

// The figure at the end of the report line that begins with the caption, or "" when there is
// no such line.
std::string figure(const std::string& report, const std::string& caption) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(caption, 0) != 0) continue;
    const std::size_t end = line.find_last_not_of(' ');
    const std::size_t start = line.find_last_of(' ', end);
    return line.substr(start + 1, end - start);
  }
  return "";
}

// The income statement's line: the current period's figure and the year to date's, each with
// its percentage when there is one, as the words of the line after the caption.
std::vector<std::string> columns(const std::string& report, const std::string& caption) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(caption, 0) != 0) continue;
    std::istringstream words(line.substr(caption.size()));
    std::vector<std::string> result;
    for (std::string word; words >> word;) result.push_back(word);
    return result;
  }
  return {};
}

class Checklist : public ::testing::Test {
 protected:
  // Runs the walk's block from the menu and expects to be back on it, at the set-up level given
  // (the level is read as a number: it may stand left- or right-justified).
  void from_menu(const std::string& block, int level) {
    const std::string& keys = walk.keys(block);
    ledger->run("TRKMENU", keys);
    ASSERT_EQ(ledger->program(), "TRKMENU") << block;
    EXPECT_EQ(std::atoi(ledger->control().setup_level.str().c_str()), level) << block;
  }

  std::string report(const std::string& name) {
    return ledger->disk().contents("/ledger/reports/" + name);
  }

  // Steps 1 to 4: the initial period and the control information, the statement ranges, an
  // office and a department.
  void control_information() { from_menu("control-information", 1); }
  void account_ranges() { from_menu("account-ranges", 2); }
  void office_and_department() {
    from_menu("offices", 2);
    from_menu("departments", 2);
  }

  // Steps 5 and 6: the chart. The control information made the profit/loss, retained earnings
  // and post wash accounts (3900, 3100, 1900) already.
  void chart_of_accounts() {
    from_menu("chart-of-accounts", 3);
    from_menu("chart-listing", 3);
    const std::string listing = report("CHARTRPT-0001.txt");
    EXPECT_THAT(listing,
                HasSubstr("5000.00    Office rent                    Normal     10     1"));
    EXPECT_THAT(listing,
                HasSubstr("9999.00    NET PROFIT/LOSS                Normal\n\n11 accounts"));
  }

  // Steps 7 and 8: two entries of beginning balances in 12-26, then their proof list.
  void beginning_balances() {
    from_menu("beginning-balances", 4);
    from_menu("proof-list", 4);
    EXPECT_THAT(report("JECHKRPT-0001.txt"), HasSubstr("2 entries"));
  }

  // Steps 9 and A: posting through the initial period, and the posting report.
  void posting() {
    from_menu("posting", 5);
    EXPECT_THAT(report("JECOMMIT-0001.txt"), HasSubstr("2 entries posted, 0 left"));
    from_menu("posting-report", 5);
    EXPECT_THAT(report("JECOMRPT-0001.txt"), HasSubstr("Accrued fees"));
  }

  // Steps B and C: the statements for 12-26.
  void statements() {
    from_menu("balance-sheet", 5);
    from_menu("income-statement", 5);
  }

  Walkthrough walk;
  std::unique_ptr<TestLedger> ledger = TestLedger::empty();
};

TEST_F(Checklist, ANewLedgerFromAnEmptyDirectoryToItsSecondMonth) {
  control_information();
  account_ranges();
  office_and_department();
  chart_of_accounts();
  beginning_balances();
  posting();
  statements();

  // The balance sheet at 12-26, worked out from the two entries:
  //   cash 10,000.00 - 100.00 = 9,900.00; receivables 2,500.00 + 600.00 = 3,100.00;
  //   assets 13,000.00. Payables 1,500.00, capital 8,000.00, retained earnings 2,000.00, and
  //   the year's profit on the profit/loss account: fees 4,600.00 less rent 1,200.00 and
  //   salaries 1,900.00 = 1,500.00; liabilities and equity 13,000.00. The post wash account
  //   holds nothing and is left out.
  const std::string balance = report("BALRPT-0001.txt");
  EXPECT_THAT(balance, HasSubstr("As of December 31, 2026"));
  EXPECT_THAT(balance, HasSubstr("COMPILED WITHOUT AUDIT"));
  EXPECT_EQ(figure(balance, "  Cash at bank"), "9,900.00");
  EXPECT_EQ(figure(balance, "  Receivables"), "3,100.00");
  EXPECT_EQ(figure(balance, "  Payables"), "1,500.00");
  EXPECT_EQ(figure(balance, "  Owners capital"), "8,000.00");
  EXPECT_EQ(figure(balance, "  RETAINED EARNINGS"), "2,000.00");
  EXPECT_EQ(figure(balance, "  CURRENT YEAR PROFIT/LOSS"), "1,500.00");
  EXPECT_EQ(figure(balance, "TOTAL ASSETS"), "13,000.00");
  EXPECT_EQ(figure(balance, "TOTAL LIABILITIES"), figure(balance, "TOTAL ASSETS"));
  EXPECT_THAT(balance, ::testing::Not(HasSubstr("POST WASH")));

  // The income statement for 12-26: beginning balances are year to date, so the month itself
  // shows nothing and the year to date all of it. Percentages of the fees, 4,600.00:
  //   rent 1,200.00 = 26.1 %, salaries 1,900.00 = 41.3 %, expenses 3,100.00 = 67.4 %,
  //   net income 1,500.00 = 32.6 %.
  const std::string income = report("PLSTMRPT-0001.txt");
  using V = std::vector<std::string>;
  EXPECT_EQ(columns(income, "  Fees earned"), (V{"0.00", "4,600.00", "100.0"}));
  EXPECT_EQ(columns(income, "  Office rent"), (V{"0.00", "1,200.00", "26.1"}));
  EXPECT_EQ(columns(income, "  Salaries"), (V{"0.00", "1,900.00", "41.3"}));
  EXPECT_EQ(columns(income, "TOTAL EXPENSES"), (V{"0.00", "3,100.00", "67.4"}));
  EXPECT_EQ(columns(income, "NET INCOME"), (V{"0.00", "1,500.00", "32.6"}));

  // Step D ends set-up: the operating menu, with its one open period.
  from_menu("close-initial-period", 99);
  EXPECT_THAT(ledger->screen_text(), HasSubstr("General Ledger Menu"));
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Open periods 12-26 thru 12-26"));
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Enter/Change Journal Entries"));

  // An entry of January 27, typed as an ordinary one, and posted through 01-27: posting opens
  // the month.
  from_menu("january-entry", 99);
  from_menu("january-posting", 99);
  EXPECT_THAT(report("JECOMMIT-0002.txt"), HasSubstr("Accounting periods opened through 01-27"));
  EXPECT_EQ(ledger->control().first_open_period, "2612");
  EXPECT_EQ(ledger->control().last_open_period, "2701");
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Open periods 12-26 thru 01-27"));

  // January: cash 9,900.00 + 800.00 - 300.00 = 10,400.00, assets 13,500.00; the profit/loss
  // account 1,500.00 + 800.00 - 300.00 = 2,000.00 (the year is not closed yet, so the fiscal
  // year still begins in 01-26), liabilities and equity 13,500.00.
  from_menu("january-balance-sheet", 99);
  const std::string january = report("BALRPT-0002.txt");
  EXPECT_EQ(figure(january, "  Cash at bank"), "10,400.00");
  EXPECT_EQ(figure(january, "  CURRENT YEAR PROFIT/LOSS"), "2,000.00");
  EXPECT_EQ(figure(january, "TOTAL ASSETS"), "13,500.00");
  EXPECT_EQ(figure(january, "TOTAL LIABILITIES"), figure(january, "TOTAL ASSETS"));
  // The month's own figures: fees 800.00, salaries 300.00 = 37.5 %, net 500.00 = 62.5 %;
  // to date fees 5,400.00, salaries 2,200.00 = 40.7 %, net 2,000.00 = 37.0 %.
  from_menu("january-income-statement", 99);
  const std::string january_income = report("PLSTMRPT-0002.txt");
  EXPECT_EQ(columns(january_income, "  Fees earned"), (V{"800.00", "100.0", "5,400.00", "100.0"}));
  EXPECT_EQ(columns(january_income, "  Salaries"), (V{"300.00", "37.5", "2,200.00", "40.7"}));
  EXPECT_EQ(columns(january_income, "NET INCOME"), (V{"500.00", "62.5", "2,000.00", "37.0"}));

  // The close of December: nothing left to post, December's final statements, then the roll.
  from_menu("first-close", 99);
  EXPECT_THAT(report("JECOMMIT-0003.txt"), HasSubstr("0 entries posted, 0 left"));
  const std::string final_sheet = report("BALRPT-0003.txt");
  EXPECT_THAT(final_sheet, HasSubstr("As of December 31, 2026"));
  EXPECT_EQ(figure(final_sheet, "TOTAL ASSETS"), "13,000.00");
  EXPECT_THAT(report("PLSTMRPT-0003.txt"), HasSubstr("For the month ended December 31, 2026"));
  EXPECT_EQ(ledger->control().first_open_period, "2701");
  EXPECT_EQ(ledger->control().last_open_period, "2701");
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Open periods 01-27 thru 01-27"));

  // January's balance sheet after the roll is what it was before it.
  ledger->run("TRKMENU", "B01<Enter>27<Enter><Esc>");
  const std::string after_close = report("BALRPT-0004.txt");
  EXPECT_EQ(figure(after_close, "  Cash at bank"), "10,400.00");
  EXPECT_EQ(figure(after_close, "TOTAL ASSETS"), "13,500.00");
  EXPECT_EQ(figure(after_close, "TOTAL LIABILITIES"), "13,500.00");

  // Every key block of the walk was pressed.
  EXPECT_THAT(walk.not_pressed(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tresk
