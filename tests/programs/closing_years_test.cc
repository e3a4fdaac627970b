// Two fiscal years kept by keys on the menu: entries, all six modules posted, every month
// closed through the whole chain of programs with its statements, and both ways of closing a
// year.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>
#include <optional>
#include <vector>

#include "core/money.h"
#include "core/period.h"
#include "tests/support/module_postings.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::add_posting;
using testing::all_records;
using testing::Booking;
using ::testing::HasSubstr;
using testing::install_modules;
using testing::move_modules_to;
using testing::TestLedger;

struct Posting {
  const char* account;
  const char* debit;
  const char* credit;
};

class ClosingYears : public ::testing::Test {
 protected:
  ClosingYears() {
    install_modules(ledger);
    // Fiscal years run January to December; the last two began in 01-26 and 01-25.
    auto control = ledger_control_file(ledger.layer());
    control.open();
    control.get_first();
    control.record.fiscal_year_flags.set("000000000001000000000001");
    control.update();
    control.close();
  }

  void leave_postings(const Period& month, int size) {
    for (const Booking& booking : testing::leave_postings(ledger, month, size)) {
      bookings.push_back(booking);
    }
  }

  void book(const std::string& account, const Period& month, std::int64_t cents) {
    bookings.push_back({account, month, cents});
  }

  static std::string two(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }
  static std::string debit(const std::string& account, const std::string& amount) {
    return account + "<Enter>" + amount + "<Enter><Enter>";
  }
  static std::string credit(const std::string& account, const std::string& amount) {
    return account + "<Enter><Enter>" + amount + "<Enter>";
  }

  // Runs the keys from the menu and expects to be back on it.
  void from_menu(const std::string& keys, const std::string& trace) {
    ledger.run("TRKMENU", keys);
    ASSERT_EQ(ledger.program(), "TRKMENU") << trace << "\n" << ledger.screen_text();
  }

  std::map<std::string, ActivityRecord> activity() {
    std::map<std::string, ActivityRecord> records;
    for (const ActivityRecord& record : all_records(activity_file(ledger.layer()))) {
      records[record.account.str() + record.sub_key.str()] = record;
    }
    return records;
  }
  static std::int64_t forward(const std::map<std::string, ActivityRecord>& records,
                              const std::string& key) {
    const auto found = records.find(key);
    return found == records.end() ? 0 : found->second.balance_forward.get().cents();
  }

  // The balance-sheet accounts add up to zero in the balance forward and in every month, and
  // so do income and expense with 9999.00; each account holds what was booked to it: since the
  // beginning on the balance sheet, since the last year closed in income and expense.
  void expect_books(const std::string& trace) {
    const ControlRecord control = ledger.control();
    const Period first = *Period::from_yymm(control.first_open_period.str());
    const Period last = *Period::from_yymm(control.last_open_period.str());
    const std::string top = control.asset_liability_top.str();
    std::int64_t balance_sheet[25] = {};
    std::int64_t income[25] = {};
    std::map<std::string, std::int64_t> balances;
    for (const auto& [key, record] : activity()) {
      const std::string account = record.account.str();
      if (account == "7000.00") continue;  // the memo account
      std::int64_t* sums = account <= top ? balance_sheet : income;
      std::int64_t balance = record.balance_forward.get().cents();
      sums[0] += balance;
      for (int slot = 1; slot <= 24; ++slot) {
        const std::int64_t amount = record.monthly_amounts[slot - 1].get().cents();
        sums[slot] += amount;
        if (slot <= first.slot(last)) balance += amount;
      }
      if (record.sub_key == "0") balances[account] = balance;
    }
    for (int slot = 0; slot <= 24; ++slot) {
      EXPECT_EQ(balance_sheet[slot], 0) << trace << ": balance sheet, slot " << slot;
      EXPECT_EQ(income[slot], 0) << trace << ": income and expense, slot " << slot;
    }
    std::map<std::string, std::int64_t> expected;
    for (const Booking& booking : bookings) {
      if (booking.account <= top || !income_since || !(booking.month < *income_since)) {
        expected[booking.account] += booking.cents;
      }
    }
    for (const auto& [account, cents] : expected) {
      EXPECT_EQ(balances[account], cents) << trace << ": account " << account;
    }
  }

  TestLedger ledger{"2612", "2612"};
  // What was booked to each account, by month.
  std::vector<Booking> bookings;
  // Income and expense count from this month on: the month after the last year closed.
  std::optional<Period> income_since;
};

TEST_F(ClosingYears, TwoYearsByKeysBalanceAfterEveryStep) {
  Period month = *Period::from_yymm("2612");
  for (int round = 1; round <= 13; ++round) {
    const Period next = *month.next();
    const std::string trace = "month " + month.screen();
    // The modules are still in the month: Production Billing accrues its mid-month charges
    // first, through the menu and back.
    move_modules_to(ledger, month);
    leave_postings(month, round);
    const std::string yymm = month.yymm();
    from_menu("D" + yymm.substr(2) + "<Enter>" + yymm.substr(0, 2) + "<Enter><Esc><Enter>",
              trace + " posting the modules");
    if (round > 1) {
      // Checkbook's posting that the last close left waiting went with them.
      book("2000.00", month, 700);
      book("1000.00", month, -700);
    }
    EXPECT_TRUE(all_records(production_posting_file(ledger.layer())).empty()) << trace;
    EXPECT_FALSE(ledger.disk().exists("/ledger/KSLCHAIN.001")) << trace;

    const std::string amount = std::to_string(100 * round) + ".25";
    from_menu("7<F1>J" + std::to_string(round) + "<Enter>" + two(month.month()) +
                  "<Enter>05<Enter>" + two(month.year()) + "<Enter>" + two(month.month()) +
                  "<Enter>" + two(month.year()) + "<Enter><Enter>" + debit("1000", amount) +
                  credit("4000", amount) + debit("5000", "40.10") + credit("2000", "40.10") +
                  "<Enter>Month " + std::to_string(round) + "<Enter><F9><Esc><Esc>",
              trace + " the entry");
    // Posting through the next month opens it.
    from_menu("9" + two(next.month()) + "<Enter>" + two(next.year()) + "<Enter>Y<Esc>",
              trace + " posting the work area");
    const std::int64_t cents = Money::from_text(amount)->cents();
    book("1000.00", month, cents);
    book("4000.00", month, -cents);
    book("5000.00", month, 4010);
    book("2000.00", month, -4010);
    expect_books(trace + " after posting");
    ASSERT_EQ(ledger.control().last_open_period.str(), next.yymm()) << trace;

    // A late posting from Receivables, which the close posts, and Checkbook already in the
    // next month, which it leaves.
    add_posting(receivables_posting_file(ledger.layer()), month, "1200.00", "3.00", "0.00");
    add_posting(receivables_posting_file(ledger.layer()), month, "4000.00", "0.00", "3.00");
    add_posting(checkbook_posting_file(ledger.layer()), next, "2000.00", "7.00", "0.00");
    add_posting(checkbook_posting_file(ledger.layer()), next, "1000.00", "0.00", "7.00");
    move_modules_to(ledger, next);
    if (month.month() == 12 && month.year() == 26) {
      // The year's last month is still open: the year-end close hands over to the period
      // close, which posts, prints the reports and rolls the month, and then finishes the year.
      from_menu("JY<Esc><Esc><Esc><Esc>YYY", trace + " closing the year with its month open");
      EXPECT_THAT(ledger.screen_text(), ::testing::Not(HasSubstr("was not closed"))) << trace;
      income_since = next;
    } else {
      from_menu("I" + two(month.month()) + "<Enter>" + two(month.year()) +
                    "<Enter>Y<F9><Esc><Esc><Esc><Esc>YY",
                trace + " closing the month");
    }
    book("1200.00", month, 300);
    book("4000.00", month, -300);
    EXPECT_EQ(ledger.control().first_open_period.str(), next.yymm()) << trace;
    EXPECT_TRUE(all_records(receivables_posting_file(ledger.layer())).empty()) << trace;
    EXPECT_EQ(all_records(checkbook_posting_file(ledger.layer())).size(), 2U) << trace;
    expect_books(trace + " after the close");
    month = next;
  }
  // Fiscal year 27 has all its months closed: the year-end close finishes it at once.
  ASSERT_EQ(ledger.control().first_open_period.str(), "2801");
  from_menu("JYY", "closing fiscal year 27");
  income_since = *Period::from_yymm("2801");
  expect_books("after fiscal year 27");
  EXPECT_EQ(ledger.control().fiscal_year_flags.str().substr(0, 1), "1");
  // Each year's profit went to retained earnings.
  const auto records = activity();
  EXPECT_NE(forward(records, "3800.001"), 0);
  EXPECT_EQ(forward(records, "4000.000"), 0);
  EXPECT_EQ(forward(records, "9999.000"), 0);
}

}  // namespace
}  // namespace tresk
