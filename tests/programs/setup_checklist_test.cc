// A new user's first day: from an empty directory through the thirteen steps of the set-up
// checklist, by keys on the menu, to the operating menu and a month posted after it.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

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
  // Runs the keys from the menu and expects to be back on it, at the set-up level given (the
  // level is read as a number: it may stand left- or right-justified).
  void from_menu(const std::string& keys, int level) {
    ledger->run("TRKMENU", keys);
    ASSERT_EQ(ledger->program(), "TRKMENU") << keys;
    EXPECT_EQ(std::atoi(ledger->control().setup_level.str().c_str()), level) << keys;
  }

  std::string report(const std::string& name) {
    return ledger->disk().contents("/ledger/reports/" + name);
  }

  // Step 1, on a new ledger: the initial period first (today's month, 12-26, is offered; the
  // fiscal year began in 01-26, the one before in 01-25), then the control information with
  // the three required accounts and a heading of our own.
  void control_information() {
    from_menu(
        "1<Enter><Enter>01<Enter>26<Enter>01<Enter>25<Enter>Y<Enter>"
        "Harbour Books<Enter><Enter>12<Enter>3900<Enter>3100<Enter>1900<Enter>"
        "<Enter><Enter>COMPILED WITHOUT AUDIT<Enter><F9>",
        1);
  }

  // Step 2: the assets to 1999, the liabilities and equity to 3999, the revenue to 4999, and
  // a range of expenses added after it with the net income as a report total.
  void account_ranges() {
    from_menu(
        "2<Enter><Enter>1999<Enter><Enter>"
        "<Enter><Enter>3999<Enter><Enter>"
        "<Enter><Enter>4999<Enter><Enter>"
        "<S-F1>EXPENSES<Enter><Enter>9998<Enter>D<Enter>TOTAL EXPENSES<Enter>"
        "NET INCOME<Enter><F9>",
        2);
  }

  void office_and_department() {
    from_menu("3<F1>10<Enter>Main office<Enter><Esc><Esc>", 2);
    from_menu("4<F1>1<Enter>Administration<Enter><Esc><Esc>", 2);
  }

  // Step 5: the chart. The control information made the profit/loss, retained earnings and
  // post wash accounts (3900, 3100, 1900) already. Income and expense accounts ask for an
  // office and a department.
  void chart_of_accounts() {
    std::string keys = "5<F1>";
    for (const char* account :
         {"1000<Enter><Enter>Cash at bank<Enter>", "1200<Enter><Enter>Receivables<Enter>",
          "2000<Enter><Enter>Payables<Enter>", "3000<Enter><Enter>Owners capital<Enter>",
          "4000<Enter><Enter>Fees earned<Enter><Enter><Enter>",
          "5000<Enter><Enter>Office rent<Enter>10<Enter>1<Enter>",
          "5100<Enter><Enter>Salaries<Enter><Enter><Enter>"}) {
      keys += account;
    }
    from_menu(keys + "<Esc><Esc>", 3);
    from_menu("6<Esc>", 3);
    const std::string listing = report("CHARTRPT-0001.txt");
    EXPECT_THAT(listing,
                HasSubstr("5000.00    Office rent                    Normal     10     1"));
    EXPECT_THAT(listing, HasSubstr("10 accounts"));
  }

  // A line of an entry: the account, then the debit or the credit.
  static std::string debit(const std::string& account, const std::string& amount) {
    return account + "<Enter>" + amount + "<Enter><Enter>";
  }
  static std::string credit(const std::string& account, const std::string& amount) {
    return account + "<Enter><Enter>" + amount + "<Enter>";
  }

  // Steps 7 and 8: two entries of beginning balances in 12-26 (in set-up they are year to
  // date: the type is Y and cannot be changed), then their proof list.
  void beginning_balances() {
    const std::string opening =
        "OPEN<Enter>12<Enter>01<Enter>26<Enter><Enter><Enter>" + debit("1000", "10000") +
        debit("1200", "2500") + credit("2000", "1500") + credit("3000", "8000") +
        credit("3100", "2000") + credit("4000", "4000") + debit("5000", "1100") +
        debit("5100", "1900") + "<Enter>Opening balances<Enter><F9>";
    const std::string accrued = "ACCR<Enter>12<Enter>20<Enter>26<Enter><Enter><Enter>" +
                                debit("1200", "600") + credit("4000", "600") +
                                debit("5000", "100") + credit("1000", "100") +
                                "<Enter>Accrued fees<Enter><F9>";
    from_menu("7<F1>" + opening + accrued + "<Esc><Esc>", 4);
    from_menu("8<Esc>", 4);
    EXPECT_THAT(report("JECHKRPT-0001.txt"), HasSubstr("2 entries"));
  }

  // Steps 9 and A: posting through the initial period, and the posting report.
  void posting() {
    from_menu("9<Enter><Enter><Esc>", 5);
    EXPECT_THAT(report("JECOMMIT-0001.txt"), HasSubstr("2 entries posted, 0 left"));
    from_menu("A<Esc>", 5);
    EXPECT_THAT(report("JECOMRPT-0001.txt"), HasSubstr("Accrued fees"));
  }

  // Steps B and C: the statements for the month offered, 12-26.
  void statements() {
    from_menu("B<Enter><Enter><Esc>", 5);
    from_menu("C<Enter><Enter><Esc>", 5);
  }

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
  from_menu("D", 99);
  EXPECT_THAT(ledger->screen_text(), HasSubstr("General Ledger Menu"));
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Open periods 12-26 thru 12-26"));
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Enter/Change Journal Entries"));

  // An entry of January 27, typed as an ordinary one, and posted through 01-27: posting opens
  // the month.
  from_menu("7<F1>JAN<Enter>01<Enter>05<Enter>27<Enter>01<Enter>27<Enter><Enter>" +
                debit("1000", "800") + credit("4000", "800") + debit("5100", "300") +
                credit("1000", "300") + "<Enter>January<Enter><F9><Esc><Esc>",
            99);
  from_menu("901<Enter>27<Enter>Y<Esc>", 99);
  EXPECT_THAT(report("JECOMMIT-0002.txt"), HasSubstr("Accounting periods opened through 01-27"));
  EXPECT_EQ(ledger->control().first_open_period, "2612");
  EXPECT_EQ(ledger->control().last_open_period, "2701");
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Open periods 12-26 thru 01-27"));

  // January: cash 9,900.00 + 800.00 - 300.00 = 10,400.00, assets 13,500.00; the profit/loss
  // account 1,500.00 + 800.00 - 300.00 = 2,000.00 (the year is not closed yet, so the fiscal
  // year still begins in 01-26), liabilities and equity 13,500.00.
  from_menu("B01<Enter>27<Enter><Esc>", 99);
  const std::string january = report("BALRPT-0002.txt");
  EXPECT_EQ(figure(january, "  Cash at bank"), "10,400.00");
  EXPECT_EQ(figure(january, "  CURRENT YEAR PROFIT/LOSS"), "2,000.00");
  EXPECT_EQ(figure(january, "TOTAL ASSETS"), "13,500.00");
  EXPECT_EQ(figure(january, "TOTAL LIABILITIES"), figure(january, "TOTAL ASSETS"));
  // The month's own figures: fees 800.00, salaries 300.00 = 37.5 %, net 500.00 = 62.5 %;
  // to date fees 5,400.00, salaries 2,200.00 = 40.7 %, net 2,000.00 = 37.0 %.
  from_menu("C01<Enter>27<Enter><Esc>", 99);
  const std::string january_income = report("PLSTMRPT-0002.txt");
  EXPECT_EQ(columns(january_income, "  Fees earned"), (V{"800.00", "100.0", "5,400.00", "100.0"}));
  EXPECT_EQ(columns(january_income, "  Salaries"), (V{"300.00", "37.5", "2,200.00", "40.7"}));
  EXPECT_EQ(columns(january_income, "NET INCOME"), (V{"500.00", "62.5", "2,000.00", "37.0"}));
}

}  // namespace
}  // namespace tresk
