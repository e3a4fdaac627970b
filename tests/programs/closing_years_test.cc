// Two fiscal years kept by keys on the menu: entries, all six modules posted, every month
// closed through the whole chain of programs with its statements, and both ways of closing a
// year.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>
#include <optional>
#include <vector>

#include "core/dictionary.h"
#include "core/money.h"
#include "core/period.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

struct Posting {
  const char* account;
  const char* debit;
  const char* credit;
};

class ClosingYears : public ::testing::Test {
 protected:
  ClosingYears() {
    auto dictionary = file_dictionary(ledger.layer());
    dictionary.open();
    for (const char* name :
         {"PB2GL", "MB2GL", "AR2GL", "AP2GL", "CB2GL", "PBCONTRL", "MBCTL", "ARCTL", "APACCTCN"}) {
      prepare_file(ledger.layer(), dictionary, name);
    }
    dictionary.close();
    // As the menu finds them, so that the file blocks reach the modules' files.
    for (SharedCommon* common : {&ledger.station().common(), &ledger.layer().common()}) {
      common->production_installed = common->media_installed = 1;
      common->receivables_installed = common->payables_installed = 1;
      common->chain_parameters.set(378, '1');
    }
    // Fiscal years run January to December; the last two began in 01-26 and 01-25.
    auto control = ledger_control_file(ledger.layer());
    control.open();
    control.get_first();
    control.record.fiscal_year_flags.set("000000000001000000000001");
    control.update();
    control.close();
    ledger.disk().make_directory("/ledger/pay");
    ledger.disk().set_contents("/ledger/GLPA.CTL", "/ledger,/pay,01\r\n");
  }

  // The four modules with control files are in `yymm` now.
  void move_modules_to(const Period& month) {
    const std::string yymm = month.yymm();
    const std::string year4 = (month.year() >= 80 ? "19" : "20") + yymm.substr(0, 2);
    DataLayer& layer = ledger.layer();
    const auto put = [](auto block, auto set) {
      block.open();
      const bool found = block.get_first() == 0;
      if (!found) block.record = blank_record<std::decay_t<decltype(block.record)>>();
      set(block.record);
      ASSERT_EQ(found ? block.update() : block.insert(), 0) << block.name();
      block.close();
    };
    put(production_control_file(layer), [&](ProductionControlRecord& r) {
      r.month.set(yymm.substr(2, 2));
      r.year.set(year4);
    });
    put(media_control_file(layer), [&](MediaControlRecord& r) {
      r.a.month.set(yymm.substr(2, 2));
      r.a.year.set(year4);
    });
    put(receivables_control_file(layer), [&](ReceivablesControlRecord& r) {
      r.year.set(yymm.substr(0, 2));
      r.month.set(yymm.substr(2, 2));
    });
    put(payables_control_file(layer), [&](PayablesControlRecord& r) {
      r.a.year.set(yymm.substr(0, 2));
      r.a.month.set(yymm.substr(2, 2));
    });
  }

  // Leaves a balanced pair of postings for the month in each module's interface file and a
  // payroll transfer file; `size` varies the amounts.
  void leave_postings(const Period& month, int size) {
    DataLayer& layer = ledger.layer();
    const std::string yymm = month.yymm();
    const auto amount = [&](int module) {
      return std::to_string(size * 10 + module) + "." + std::to_string(10 + module);
    };
    const auto pair = [&](auto block, int module, auto fill) {
      ASSERT_EQ(block.open(), 0);
      for (int line = 0; line < 2; ++line) {
        block.record = blank_record<std::decay_t<decltype(block.record)>>();
        const std::string text = amount(module);
        fill(block.record, line == 0 ? "1200.00" : "4000.00", line == 0 ? text : "0.00",
             line == 0 ? "0.00" : text);
        ASSERT_EQ(block.insert(), 0);
      }
      block.close();
      book("1200.00", month, Money::from_text(amount(module))->cents());
      book("4000.00", month, -Money::from_text(amount(module))->cents());
    };
    const auto module_record = [&](ModulePostingRecord& r, const char* account,
                                   const std::string& debit, const std::string& credit) {
      r.account.set(account);
      r.year.set(yymm.substr(0, 2));
      r.month.set(yymm.substr(2, 2));
      r.debit.set_right(debit);
      r.credit.set_right(credit);
    };
    pair(production_posting_file(layer), 1, module_record);
    pair(media_posting_file(layer), 2,
         [&](MediaPostingRecord& r, const char* account, const std::string& debit,
             const std::string& credit) {
           r.account.set(account);
           r.period.set(yymm);
           r.debit.set_right(debit);
           r.credit.set_right(credit);
         });
    pair(receivables_posting_file(layer), 3, module_record);
    pair(payables_posting_file(layer), 4, module_record);
    pair(checkbook_posting_file(layer), 5, module_record);
    // Payroll: salaries paid from the bank.
    const std::string pay = amount(6);
    const auto line = [&](const char* account, const std::string& value) {
      std::string text = std::string(account) + "  " + yymm.substr(2, 2) + "  " + yymm.substr(0, 2);
      return text + std::string(17 - value.size(), ' ') + value + "\r\n";
    };
    ledger.disk().set_contents("/ledger/pay/TRESKP01.DAT",
                               line("5000.00", pay) + line("1000.00", "-" + pay));
    book("5000.00", month, Money::from_text(pay)->cents());
    book("1000.00", month, -Money::from_text(pay)->cents());
  }

  void book(const std::string& account, const Period& month, std::int64_t cents) {
    bookings.push_back({account, month, cents});
  }

  template <typename Record>
  static std::vector<Record> all_records(FileBlock<Record> block) {
    std::vector<Record> found;
    if (block.open() != 0) return found;
    for (int read = block.get_first(); read == 0; read = block.get_next()) {
      found.push_back(block.record);
    }
    block.close();
    return found;
  }

  static void add_posting(FileBlock<ModulePostingRecord> block, const Period& month,
                          const char* account, const char* debit, const char* credit) {
    ASSERT_EQ(block.open(), 0);
    block.record = blank_record<ModulePostingRecord>();
    block.record.account.set(account);
    block.record.year.set(month.yymm().substr(0, 2));
    block.record.month.set(month.yymm().substr(2, 2));
    block.record.debit.set_right(debit);
    block.record.credit.set_right(credit);
    ASSERT_EQ(block.insert(), 0);
    block.close();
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
    return found == records.end() ? 0
                                  : Money::from_double(found->second.balance_forward.get()).cents();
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
      std::int64_t balance = Money::from_double(record.balance_forward.get()).cents();
      sums[0] += balance;
      for (int slot = 1; slot <= 24; ++slot) {
        const std::int64_t amount =
            Money::from_double(record.monthly_amounts[slot - 1].get()).cents();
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

  struct Booking {
    std::string account;
    Period month;
    std::int64_t cents;
  };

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
    move_modules_to(month);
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
    move_modules_to(next);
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
