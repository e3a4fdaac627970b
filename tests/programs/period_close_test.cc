#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "core/dictionary.h"
#include "core/money.h"
#include "programs/prdshut/close_rules.h"
#include "programs/prdshut/period_close.h"
#include "programs/prdshut/progress_display.h"
#include "suite/program_steps.h"
#include "tests/support/cut_work.h"
#include "tests/support/module_postings.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

void edit_control(TestLedger& ledger, const std::function<void(ControlRecord&)>& edit) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  edit(control.record);
  ASSERT_EQ(control.update(), 0);
  control.close();
}

// Activity of one record: the balance forward and amounts by period (YYMM), in cents.
struct Activity {
  const char* account;
  std::int64_t forward;
  std::map<std::string, std::int64_t> months;
  const char* sub_key = "0";
};

void write_activity(TestLedger& ledger, const std::vector<Activity>& records) {
  const Period last = *Period::from_yymm(ledger.control().last_open_period.str());
  auto file = activity_file(ledger.layer());
  file.open();
  for (const Activity& a : records) {
    file.record = zero_record<ActivityRecord>();
    file.record.account.set(a.account);
    file.record.sub_key.set(a.sub_key);
    file.record.balance_forward.set(Money::from_cents(a.forward));
    file.record.closing_amount.store(12.5);
    for (const auto& [yymm, cents] : a.months) {
      const int slot = Period::from_yymm(yymm)->slot(last);
      file.record.monthly_amounts[slot - 1].set(Money::from_cents(cents));
    }
    ASSERT_EQ(file.insert(), 0);
  }
  file.close();
}

std::map<std::string, ActivityRecord> activity(TestLedger& ledger) {
  std::map<std::string, ActivityRecord> records;
  auto file = activity_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == 0; s = file.get_next()) {
    records[file.record.account.str() + file.record.sub_key.str()] = file.record;
  }
  file.close();
  return records;
}

std::int64_t cents(const StoredMoney& amount) {
  return amount.get().cents();
}

// The balance-sheet accounts add up to zero, and so do income and expense with 9999.00: balance
// forward and the open months.
void expect_balanced(TestLedger& ledger) {
  const ControlRecord control = ledger.control();
  const Period first = *Period::from_yymm(control.first_open_period.str());
  const Period last = *Period::from_yymm(control.last_open_period.str());
  std::int64_t balance_sheet = 0;
  std::int64_t income = 0;
  for (const auto& [key, record] : activity(ledger)) {
    std::int64_t total = cents(record.balance_forward);
    for (int slot = 1; slot <= first.slot(last); ++slot) {
      total += cents(record.monthly_amounts[slot - 1]);
    }
    (record.account.str() <= control.asset_liability_top.str() ? balance_sheet : income) += total;
  }
  EXPECT_EQ(balance_sheet, 0);
  EXPECT_EQ(income, 0);
}

// Open 01-87 thru 06-87, a fiscal year ending in December whose first month is marked.
std::unique_ptr<TestLedger> ledger_of_1987() {
  auto ledger = std::make_unique<TestLedger>("8701", "8706");
  edit_control(*ledger,
               [](ControlRecord& c) { c.fiscal_year_flags.set("000001000000000000000000"); });
  return ledger;
}

// Each month's net result went to 3900.00 and 9999.00, as posting leaves it.
const std::vector<Activity> kActivity = {
    {"1000.00", 10000, {{"8701", 5000}, {"8702", 700}, {"8704", 100}}},
    {"2000.00", -10000, {{"8701", -3000}, {"8702", -300}}},
    {"3900.00", 0, {{"8701", -2000}, {"8702", -400}, {"8704", -100}}},
    {"3900.00", 0, {}, "1"},
    {"4000.00", 0, {{"8701", -2500}, {"8702", -400}, {"8704", -100}}},
    {"5000.00", 0, {{"8701", 500}}},
    {"9999.00", 0, {{"8701", 2000}, {"8702", 400}, {"8704", 100}}},
};

TEST(PeriodClose, TheFiveRulesRefuseAPeriodByKeys) {
  const char* kNotOpen = "* The period you've requested is not an open period *";
  const struct {
    const char* first;
    const char* last;
    const char* end_month;
    const char* flags;
    const char* module_month;
    const char* keys;
    const char* message;  // "" when the period passes
  } cases[] = {
      {"8701", "8706", "12", "000001", "", "03<Enter>87<Enter>", ""},
      {"8701", "8706", "12", "000001", "", "06<Enter>87<Enter>",
       "* You cannot close all open periods.  At least 1 period must remain open. *"},
      {"8701", "8706", "12", "000001", "", "12<Enter>86<Enter>", kNotOpen},
      {"8701", "8706", "12", "000001", "", "08<Enter>87<Enter>", kNotOpen},
      {"8701", "8706", "12", "000000", "", "03<Enter>87<Enter>",
       "* You must close last year before you may close any more periods *"},
      {"8705", "8708", "06", "0000", "", "07<Enter>87<Enter>",
       "* You cannot close periods in separate fiscal years *"},
      {"8705", "8708", "06", "0000", "", "05<Enter>87<Enter>", ""},
      {"8701", "8706", "12", "000001", "8703", "03<Enter>87<Enter>",
       "* You cannot close a period that has not been closed in all other modules *"},
      {"8701", "8706", "12", "000001", "8704", "03<Enter>87<Enter>", ""},
      // Early years keep their leading zeros.
      {"0901", "0906", "12", "000001", "", "02<Enter>09<Enter>", ""},
  };
  for (const auto& c : cases) {
    TestLedger ledger(c.first, c.last);
    edit_control(ledger, [&](ControlRecord& r) {
      r.fiscal_year_end_month.set(c.end_month);
      r.fiscal_year_flags.set(c.flags);
      // The last of the eight slots is kept as stored; the modules' own are read again.
      r.module_months[7].set(c.module_month);
    });
    ledger.run("PRDSHUT", c.keys);
    const std::string trace = std::string(c.first) + " " + c.keys;
    if (*c.message == '\0') {
      EXPECT_EQ(ledger.row(15).find_first_not_of(' '), std::string::npos) << trace;
      EXPECT_THAT(ledger.row(22), HasSubstr("(Y/N)")) << trace;
      EXPECT_THAT(ledger.row(22), HasSubstr("Are you ready to start the closing process ?"))
          << trace;
    } else {
      EXPECT_THAT(ledger.row(15), HasSubstr(c.message)) << trace;
      EXPECT_GE(ledger.beeps(), 1) << trace;
    }
  }
}

TEST(PeriodClose, PgUpGoesBackToTheMonth) {
  TestLedger ledger("8701", "8706");
  ledger.run("PRDSHUT", "03<Enter>87<PgUp>");
  EXPECT_EQ(ledger.terminal().shown().cursor_row(), 14);
  EXPECT_EQ(ledger.terminal().shown().cursor_column(), 60);
}

TEST(PeriodClose, TheFormListsTheModulesThatHoldTheCloseBack) {
  auto ledger = ledger_of_1987();
  testing::install_modules(*ledger);
  testing::move_modules_to(*ledger, *Period::from_yymm("8703"));
  ledger->run("PRDSHUT", "03<Enter>87<Enter>");
  EXPECT_THAT(ledger->row(15),
              HasSubstr("* You cannot close a period that has not been closed in all other "
                        "modules *"));
  EXPECT_EQ(ledger->row(5).substr(6, 27), "Current periods by module :");
  const char* modules[] = {"Production Billing", "Media Billing", "Accounts Receivable",
                           "Accounts Payable"};
  for (int i = 0; i < 4; ++i) {
    const std::string row = ledger->row(6 + i);
    EXPECT_EQ(row.substr(15, std::string(modules[i]).size()), modules[i]) << row;
    EXPECT_EQ(row.substr(45, 5), "03-87") << row;
  }
}

// Checkbook's month holds the close back only while a posting waits in its interface file.
TEST(PeriodClose, CheckbookWithNothingToPostDoesNotHoldTheCloseBack) {
  for (const bool waiting : {false, true}) {
    auto ledger = ledger_of_1987();
    edit_control(*ledger, [](ControlRecord& c) {
      c.module_months[static_cast<int>(ModuleSlot::Checkbook)].set("8703");
    });
    // Checkbook's interface file is there: the menu finds the module installed.
    auto dictionary = file_dictionary(ledger->layer());
    dictionary.open();
    prepare_file(ledger->layer(), dictionary, "CB2GL");
    dictionary.close();
    if (waiting) {
      ledger->layer().common().chain_parameters.set_checkbook_installed(true);
      testing::add_posting(checkbook_posting_file(ledger->layer()), *Period::from_yymm("8703"),
                           "1000.00", "5.00", "0.00");
    }
    const auto stored_month = [&] {
      return ledger->control().module_months[static_cast<int>(ModuleSlot::Checkbook)].str();
    };
    ledger->run("TRKMENU", "I03<Enter>87<Enter>");
    // Opening the form writes nothing; the months go with the confirmed period.
    EXPECT_EQ(stored_month(), "8703");
    if (waiting) {
      EXPECT_THAT(ledger->screen_text(), HasSubstr("not been closed in all other modules"));
    } else {
      EXPECT_THAT(ledger->row(22), HasSubstr("(Y/N)"));
      ledger->run("TRKMENU", "I03<Enter>87<Enter>Y<F9>");
      EXPECT_EQ(ledger->control().through_period.str(), "8703");
      EXPECT_EQ(stored_month(), "    ");
    }
  }
}

TEST(PeriodClose, ShowsTheOpenPeriodsAndTheNotice) {
  auto ledger = ledger_of_1987();
  ledger->run("PRDSHUT", "03<Enter>87<Enter>");
  EXPECT_THAT(ledger->row(3), HasSubstr("Accounting periods 01-87 thru 06-87 are currently open."));
  EXPECT_THAT(ledger->row(16),
              HasSubstr("This process will close periods January, 1987 thru March, 1987."));
  EXPECT_EQ(ledger->row(14).substr(59, 5), "03-87");
  // The confirmation offers "N"; Enter on it goes back to the month.
  EXPECT_EQ(ledger->row(22).substr(59, 1), "N");
  ledger->run("PRDSHUT", "03<Enter>87<Enter><Enter>02<Enter>87<Enter>");
  EXPECT_THAT(ledger->row(16),
              HasSubstr("This process will close periods January, 1987 thru February, 1987."));
  EXPECT_EQ(ledger->control().first_open_period.str(), "8701");
}

TEST(PeriodClose, NoPostWashAccountEndsTheRunBeforeTheForm) {
  auto ledger = ledger_of_1987();
  edit_control(*ledger, [](ControlRecord& c) { c.post_wash_account.set(""); });
  ledger->run("PRDSHUT", "");
  EXPECT_THAT(ledger->row(7), HasSubstr("existing account number has not been set."));
  ledger->run("PRDSHUT", "x");
  EXPECT_EQ(ledger->program(), "TRKMENU");
}

TEST(PeriodClose, ConfirmingStartsTheRunThroughThePostings) {
  auto ledger = ledger_of_1987();
  // Y and F9 store the period; the posting of the work area shows its list; the other modules'
  // posting is the next step.
  ledger->run("PRDSHUT", "03<Enter>87<Enter>Y<F9><Esc>");
  EXPECT_EQ(ledger->program(), "XMODPOST");
  const ControlRecord control = ledger->control();
  EXPECT_EQ(control.through_period.str(), "8703");
  EXPECT_EQ(control.first_open_period.str(), "8701");
  const SharedCommon& common = ledger->station().common();
  EXPECT_EQ(common.close_first_period, "8701");
  EXPECT_EQ(common.close_through_period, "8703");
  EXPECT_EQ(common.step_stack, std::string("0") + static_cast<char>(ProgramStep::PeriodClose));
  EXPECT_EQ(common.report_parameters.substr(0, 4), "0387");
  // A new report-options file holds one record with the defaults.
  auto options = report_options_file(ledger->layer());
  ASSERT_EQ(options.open(), 0);
  ASSERT_EQ(options.get_first(), 0);
  const ReportOptionsRecord& r = options.record;
  EXPECT_EQ(r.option_5.str() + r.option_6.str() + r.option_16.str() + r.option_17.str() +
                r.option_18.str() + r.option_19.str(),
            "ANNYNY");
  EXPECT_NE(options.get_next(), 0);
  options.close();
}

// The confirmed period goes onto the control record as it is at the confirmation: a write
// elsewhere that leaves the open periods alone does not stop it and is kept; a close elsewhere
// since the form opened is shown, and nothing is stored.
TEST(PeriodClose, TheConfirmedPeriodIsStoredOnlyOverTheOpenPeriodsShown) {
  const struct {
    const char* what;
    std::function<void(ControlRecord&)> elsewhere;
    bool stored;
  } cases[] = {
      {"a serial taken", [](ControlRecord& c) { c.last_entry_number.set_right("7"); }, true},
      {"01-87 closed", [](ControlRecord& c) { c.first_open_period.set("8702"); }, false},
  };
  for (const auto& c : cases) {
    for (const char* after : {"", "x"}) {
      auto ledger = ledger_of_1987();
      ledger->terminal().on("elsewhere", [&] { edit_control(*ledger, c.elsewhere); });
      ledger->run("PRDSHUT", std::string("03<Enter>87<Enter>Y<Run:elsewhere><F9>") + after);
      const ControlRecord control = ledger->control();
      EXPECT_EQ(control.through_period.str(), c.stored ? "8703" : "    ") << c.what;
      if (c.stored) {
        EXPECT_EQ(ledger->program(), "JECOMMIT") << c.what;
        EXPECT_EQ(control.last_entry_number.str(), "     7") << c.what;
        break;
      }
      EXPECT_EQ(ledger->program(), "PRDSHUT") << c.what;
      if (*after == '\0') {
        EXPECT_THAT(ledger->row(25), HasSubstr("Another station changed this record")) << c.what;
      } else {
        EXPECT_THAT(ledger->row(3), HasSubstr("periods 02-87 thru 06-87 are currently open"));
      }
    }
  }
}

TEST(PeriodClose, EscapeOrNoInTheFormClosesNothing) {
  for (const char* keys : {"03<Enter>87<Enter><Esc>", "03<Enter>87<Enter>N<F9>"}) {
    auto ledger = ledger_of_1987();
    ledger->run("TRKMENU", std::string("I") + keys);
    EXPECT_EQ(ledger->control().first_open_period.str(), "8701") << keys;
    if (std::string(keys).find('N') != std::string::npos) {
      // "N" with F9 keeps the user on the confirmation.
      EXPECT_EQ(ledger->program(), "PRDSHUT") << keys;
      EXPECT_THAT(ledger->row(22), HasSubstr("(Y/N)")) << keys;
    } else {
      EXPECT_EQ(ledger->program(), "TRKMENU") << keys;
      EXPECT_EQ(ledger->station().common().step_stack, "0") << keys;
    }
  }
}

// The station is in the middle of closing 01-87 thru `through`, after `step` chained back, with
// the reports of `report_month` next.
void back_in_the_close(TestLedger& ledger, const std::string& through, int step,
                       const std::string& report_month, bool year_end) {
  SharedCommon& common = ledger.station().common();
  common.step_stack = std::string("0") + (year_end ? "\x01" : "") +
                      static_cast<char>(ProgramStep::PeriodClose) + static_cast<char>(step);
  common.close_first_period = "8701";
  common.close_through_period = through;
  Transaction transaction(ledger.layer());
  store_report_options(ledger.layer(), *Period::from_yymm(report_month), "");
  transaction.commit();
}

// A ledger in the middle of closing 01-87 thru `through`, after `step` chained back.
std::unique_ptr<TestLedger> closing_run(const std::string& through, int step,
                                        const std::string& report_month = "8701",
                                        bool year_end = false) {
  auto ledger = ledger_of_1987();
  edit_control(*ledger, [&](ControlRecord& c) { c.through_period.set(through); });
  write_activity(*ledger, kActivity);
  back_in_the_close(*ledger, through, step, report_month, year_end);
  return ledger;
}

TEST(PeriodClose, ThePostWashAccountMustHoldNothingInTheMonthsToClose) {
  const struct {
    std::map<std::string, std::int64_t> months;
    bool passes;
    // The year-end record of the account, when it has one.
    std::map<std::string, std::int64_t> year_end_months = {};
  } cases[] = {
      {{{"8701", 5000}, {"8702", -5000}}, true},
      {{{"8701", 5000}}, false},
      // A later open month does not count.
      {{{"8704", 5000}}, true},
      // Record by record: the posted activity must come to nothing before the year-end record
      // is added.
      {{{"8701", 5000}}, false, {{"8702", -5000}}},
      {{}, true, {{"8704", 5000}}},
  };
  for (const auto& c : cases) {
    auto ledger = closing_run("8702", ProgramStep::OtherModules, "8705");
    write_activity(*ledger, {{"9000.00", 0, c.months}});
    if (!c.year_end_months.empty()) {
      write_activity(*ledger, {{"9000.00", 0, c.year_end_months, "1"}});
    }
    ledger->run("PRDSHUT", c.passes ? "" : "x");
    if (c.passes) {
      // The balance sheet of the first open month is next.
      EXPECT_EQ(ledger->program(), "BALRPT");
      EXPECT_THAT(ledger->screen_text(), HasSubstr("As of January 31, 1987"));
    } else {
      EXPECT_EQ(ledger->program(), "TRKMENU");
      EXPECT_EQ(ledger->station().common().step_stack, "0");
      EXPECT_EQ(ledger->station().common().close_through_period, "");
      auto shown = closing_run("8702", ProgramStep::OtherModules, "8705");
      write_activity(*shown, {{"9000.00", 0, c.months}});
      if (!c.year_end_months.empty()) {
        write_activity(*shown, {{"9000.00", 0, c.year_end_months, "1"}});
      }
      shown->run("PRDSHUT", "");
      EXPECT_THAT(shown->row(7), HasSubstr("existing account number has activity."));
    }
  }
}

TEST(PeriodClose, EachMonthsReportsThenTheRoll) {
  auto ledger = closing_run("8702", ProgramStep::IncomeStatement);
  expect_balanced(*ledger);
  // 01-87 printed; 02-87's balance sheet and income statement print; then the last question.
  // Enter alone does not answer while the block is shown.
  ledger->run("PRDSHUT", "y<Esc><Esc>Y<Enter>y");
  EXPECT_EQ(ledger->program(), "TRKMENU");
  const ControlRecord control = ledger->control();
  EXPECT_EQ(control.first_open_period.str(), "8703");
  const auto records = activity(*ledger);
  EXPECT_EQ(cents(records.at("1000.000").balance_forward), 15700);
  EXPECT_EQ(cents(records.at("2000.000").balance_forward), -13300);
  EXPECT_EQ(cents(records.at("4000.000").balance_forward), -2900);
  EXPECT_EQ(cents(records.at("9999.000").balance_forward), 2400);
  // The closed months stay as history.
  EXPECT_EQ(cents(records.at("1000.000").monthly_amounts[5]), 5000);
  for (const auto& [key, record] : records) EXPECT_EQ(cents(record.closing_amount), 0) << key;
  expect_balanced(*ledger);
  EXPECT_EQ(ledger->station().common().step_stack, "0");
}

TEST(PeriodClose, NoOrEscapeAtTheReportsQuestion) {
  {
    // "N": the same month's reports again.
    auto ledger = closing_run("8702", ProgramStep::IncomeStatement);
    ledger->run("PRDSHUT", "n");
    EXPECT_EQ(ledger->program(), "BALRPT");
    EXPECT_THAT(ledger->screen_text(), HasSubstr("As of January 31, 1987"));
  }
  {
    auto ledger = closing_run("8702", ProgramStep::IncomeStatement);
    ledger->run("PRDSHUT", "<Esc>");
    EXPECT_EQ(ledger->program(), "TRKMENU");
    EXPECT_EQ(ledger->station().common().step_stack, "0");
    EXPECT_EQ(ledger->control().first_open_period.str(), "8701");
  }
  {
    // "N" at the last question closes nothing.
    auto ledger = closing_run("8701", ProgramStep::IncomeStatement);
    ledger->run("PRDSHUT", "YN");
    EXPECT_EQ(ledger->program(), "TRKMENU");
    EXPECT_EQ(ledger->control().first_open_period.str(), "8701");
    EXPECT_EQ(cents(activity(*ledger).at("1000.000").balance_forward), 10000);
  }
}

TEST(PeriodClose, YearEndModeZeroesIncomeAndExpenseAndGoesBack) {
  auto ledger = closing_run("8702", ProgramStep::IncomeStatement, "8702", true);
  ledger->run("PRDSHUT", "YY");
  EXPECT_EQ(ledger->program(), "YEARSHUT");
  EXPECT_EQ(ledger->control().first_open_period.str(), "8703");
  const auto records = activity(*ledger);
  EXPECT_EQ(cents(records.at("1000.000").balance_forward), 15700);
  EXPECT_EQ(cents(records.at("3900.000").balance_forward), -2400);
  EXPECT_EQ(cents(records.at("4000.000").balance_forward), 0);
  EXPECT_EQ(cents(records.at("9999.000").balance_forward), 0);
  // The year-end close took its step back; these months do not end its year.
  EXPECT_EQ(ledger->station().common().step_stack, "0\x01");
  EXPECT_THAT(ledger->screen_text(), HasSubstr("was not closed"));
}

TEST(PeriodClose, ARecordChangedElsewhereAbandonsTheRun) {
  // Another station moved the close-through period, or closed periods meanwhile.
  for (const char* keys : {"", "x"}) {
    for (const char* field : {"through", "first"}) {
      auto ledger = closing_run("8702", ProgramStep::IncomeStatement, "8702");
      edit_control(*ledger, [&](ControlRecord& c) {
        (std::string(field) == "through" ? c.through_period : c.first_open_period).set("8703");
      });
      ledger->run("PRDSHUT", keys);
      if (*keys == '\0') {
        EXPECT_THAT(ledger->row(15), HasSubstr(kCloseChangedElsewhere)) << field;
      } else {
        EXPECT_EQ(ledger->program(), "TRKMENU") << field;
        EXPECT_EQ(ledger->station().common().step_stack, "0") << field;
      }
      EXPECT_EQ(cents(activity(*ledger).at("1000.000").balance_forward), 10000) << field;
    }
  }
  // The roll itself reads the record again under exclusive use.
  auto ledger = closing_run("8702", ProgramStep::IncomeStatement, "8702");
  edit_control(*ledger, [](ControlRecord& c) { c.first_open_period.set("8702"); });
  const RollOutcome outcome = roll_balances(
      ledger->layer(), {*Period::from_yymm("8701"), *Period::from_yymm("8702")}, false);
  EXPECT_EQ(outcome.refusal, kCloseChangedElsewhere);
  EXPECT_EQ(ledger->control().first_open_period.str(), "8702");
  EXPECT_EQ(cents(activity(*ledger).at("1000.000").balance_forward), 10000);
}

TEST(PeriodClose, ThePostingStepStopsWhenTheCloseWasChangedElsewhere) {
  auto ledger = closing_run("8702", ProgramStep::PostJournal);
  ledger->station().common().step_stack.pop_back();  // the posting runs now
  edit_control(*ledger, [](ControlRecord& c) { c.through_period.set("8705"); });
  ledger->run("JECOMMIT", "x");
  EXPECT_EQ(ledger->program(), "TRKMENU");
  EXPECT_EQ(ledger->station().common().step_stack, "0");
  EXPECT_EQ(ledger->station().common().close_through_period, "");
}

TEST(PeriodClose, TheProgressDisplayEstimatesTheEndAlsoPastMidnight) {
  // 200 records, started at 23:59:50; after 40 records it is 00:00:10: 20 seconds for a fifth.
  testing::ScriptedTerminal terminal;
  FixedClock clock({2026, 12, 29}, {23, 59, 50});
  Console console(terminal, clock);
  ProgressDisplay display(console, {7, 1}, {15, 4});
  display.start_progress_display(200);
  clock.set({2026, 12, 30}, {0, 0, 10});
  for (int record = 1; record <= 40; ++record) display.update_progress_display("1000.00");
  display.finish();
  const auto row = [&](int number) { return terminal.shown().row_text(number); };
  EXPECT_THAT(row(7), HasSubstr("Total transactions to process: 200"));
  EXPECT_THAT(row(9), HasSubstr("Working on transaction number: 40"));
  EXPECT_THAT(row(11), HasSubstr(" Time started:         23:59:50"));
  EXPECT_THAT(row(12), HasSubstr(" Current time:         00:00:10"));
  EXPECT_THAT(row(13), HasSubstr(" Estimated completion: 00:01:30"));
  EXPECT_EQ(row(5).substr(63, 7), "1000.00");
}

TEST(PeriodClose, TheRollWithoutItsActivityFileRaisesAndMovesNoPeriod) {
  auto ledger = closing_run("8702", ProgramStep::IncomeStatement, "8702");
  ledger->station().store().remove_file("GLACTVTY.DAT");
  ledger->station().store().remove_file("GLACTVTY.IDX");
  EXPECT_THROW(roll_balances(ledger->layer(),
                             {*Period::from_yymm("8701"), *Period::from_yymm("8702")}, false),
               ProgramError);
  EXPECT_EQ(ledger->control().first_open_period.str(), "8701");
}

TEST(PeriodClose, AFailedCallLeavesTheRollWholeOrUndone) {
  // Every call of the file system in turn fails once: all records and the period, or nothing.
  for (std::uint64_t call = 1;; ++call) {
    auto ledger = closing_run("8702", ProgramStep::IncomeStatement, "8702");
    ledger->disk().fail_at(call, testing::MemoryFileSystem::Fault::Error);
    bool failed = false;
    try {
      roll_balances(ledger->layer(), {*Period::from_yymm("8701"), *Period::from_yymm("8702")},
                    false);
    } catch (const std::exception&) {
      failed = true;
    }
    ledger->disk().clear_fault();
    EXPECT_FALSE(ledger->layer().store().in_exclusive_use()) << "call " << call;
    EXPECT_EQ(ledger->layer().lock_mode, 0) << "call " << call;
    // What a station that starts afresh finds on the disk.
    auto other = std::make_unique<TestLedger>(
        "8701", "8706", std::shared_ptr<testing::MemoryFileSystem>(ledger->disk().copy()));
    const auto records = activity(*other);
    if (other->control().first_open_period.str() == "8703") {
      EXPECT_EQ(cents(records.at("1000.000").balance_forward), 15700) << "call " << call;
      EXPECT_EQ(cents(records.at("9999.000").balance_forward), 2400) << "call " << call;
    } else {
      EXPECT_TRUE(failed) << "call " << call;
      EXPECT_EQ(cents(records.at("1000.000").balance_forward), 10000) << "call " << call;
      for (const auto& [key, record] : records) {
        EXPECT_EQ(cents(record.closing_amount), 1250) << key << " call " << call;
      }
    }
    expect_balanced(*other);
    if (!failed) break;
  }
}

TEST(PeriodClose, ACutRollIsFoundWholeOrNotAtAllAndRunsAgainToTheSameBooks) {
  const struct {
    bool year_end;
    const char* report_month;
    const char* keys;
  } cases[] = {
      // The close's last step prints the statements of 01-87 and 02-87 and rolls them.
      {false, "8701", "y<Esc><Esc>Y<Enter>y"},
      // For the year-end close the reports printed already; income and expense start at 0.
      {true, "8702", "YY"},
  };
  for (const auto& c : cases) {
    const testing::CutWork roll{
        .prepare =
            [&] {
              return closing_run("8702", ProgramStep::IncomeStatement, c.report_month, c.year_end);
            },
        .run = [&](TestLedger& ledger) { ledger.run("PRDSHUT", c.keys); },
        // The user starts the close again and comes back to the same step.
        .again =
            [&](TestLedger& ledger) {
              back_in_the_close(ledger, "8702", ProgramStep::IncomeStatement, c.report_month,
                                c.year_end);
              ledger.run("PRDSHUT", c.keys);
            },
        .files = {"GLCTL", "GLACTVTY"}};
    using Fault = testing::MemoryFileSystem::Fault;
    for (const Fault fault :
         {Fault::Kill, Fault::DiskFull, Fault::PowerCut, Fault::Error, Fault::Broken}) {
      EXPECT_GT(testing::cut_at_every_call(roll, fault).found_none, 0) << c.keys;
    }
  }
}

// From a close's confirmation to its end, its months take no new entry and no posting at
// another station; abandoned, or with its station gone, they are free again.
TEST(PeriodClose, WhileAStationClosesItsMonthsTakeNoNewWorkElsewhere) {
  const auto entry = [](const std::string& month, const std::string& description) {
    return "<F1>JR01<Enter>" + month + "<Enter>28<Enter>26<Enter>" + month +
           "<Enter>26<Enter><Enter>1000<Enter>7.77<Enter><Enter>2000<Enter><Enter>7.77<Enter>"
           "<Enter>" +
           description + "<Enter><Enter>";
  };
  const std::string leave = "<Esc><Esc>";
  const std::string refused = "11-26 is being closed at another station";
  TestLedger closer("2611", "2612");
  auto other = closer.another_station("002");
  other->run("JEENTRY", entry("11", "POSTED") + leave);  // the close's posting takes it
  closer.run("PRDSHUT", "11<Enter>26<Enter>Y<F9>");      // confirmed; its posting shows the list
  ASSERT_EQ(closer.program(), "JECOMMIT");
  ASSERT_TRUE(other->work_headers().empty());

  // Unposting would leave the offsetting entry and the copy in a month that is being closed.
  other->run("UNDOPOST", "1<Enter>Y<Enter>");
  EXPECT_THAT(other->screen_text(),
              HasSubstr("* This journal entry's period is being closed at another station *"));
  EXPECT_TRUE(other->work_headers().empty());

  other->run("JEENTRY", entry("11", "LATE"));
  EXPECT_THAT(other->row(22), HasSubstr("* 11-26: a close is under way *"));
  EXPECT_TRUE(other->work_headers().empty());
  other->run("JEENTRY", entry("12", "DECEMBER") + leave);  // a month the close leaves open
  ASSERT_EQ(other->work_headers().size(), 1U);
  for (const char* program : {"JECOMMIT", "XMODPOST"}) {
    other->run(program, "12<Enter>26<Enter>");
    EXPECT_THAT(other->screen_text(), HasSubstr(refused + "; nothing was posted")) << program;
  }
  EXPECT_EQ(other->work_headers().size(), 1U);

  // A second close waits for the first.
  auto third = closer.another_station("003");
  third->run("PRDSHUT", "11<Enter>26<Enter>Y<F9>");
  EXPECT_THAT(third->row(PeriodClose::kMessageRow), HasSubstr(refused));
  EXPECT_EQ(third->program(), "PRDSHUT");

  // Abandoned (back at the menu), the close frees its months.
  closer.run("TRKMENU", "");
  other->run("JEENTRY", entry("11", "LATE") + leave);
  EXPECT_EQ(other->work_headers().size(), 2U);

  // So does a station that ended in the middle of its close, whose posting took LATE.
  closer.run("PRDSHUT", "11<Enter>26<Enter>Y<F9>");
  other->run("JEENTRY", entry("11", "LATER"));
  EXPECT_THAT(other->row(22), HasSubstr("* 11-26: a close is under way *"));
  EXPECT_EQ(other->work_headers().size(), 1U);
  closer.station_disk().kill();
  other->run("JEENTRY", entry("11", "LATER") + leave);
  EXPECT_EQ(other->work_headers().size(), 2U);
}

// Another station opens the close's form, sees it and leaves, between the questions of a close
// of two months: in a close from the menu and in one on behalf of the year-end close. Both
// months are closed, and the close-through period stays the one confirmed.
TEST(PeriodClose, ALookAtTheFormElsewhereStopsNoClose) {
  const struct {
    const char* program;
    const char* first;
    const char* last;
    const char* flags;
    const char* start_keys;
    const char* end_keys;
    const char* question;
    const char* through;
  } cases[] = {
      {"PRDSHUT", "2605", "2607", "100000000000100000000000", "06<Enter>26<Enter>Y<F9>", "",
       "Did the reports for 05-26 print correctly?", "2606"},
      // The year-end close then says that the year is closed.
      {"YEARSHUT", "2611", "2701", "000000000000100000000000", "Y", "<Enter>",
       "Did the reports for 11-26 print correctly?", "2612"},
  };
  for (const auto& c : cases) {
    TestLedger ledger(c.first, c.last);
    edit_control(ledger, [&](ControlRecord& control) { control.fiscal_year_flags.set(c.flags); });
    auto other = ledger.another_station("002");
    std::string seen;
    ledger.terminal().on("look", [&] {
      seen = ledger.screen_text();
      other->run("TRKMENU", "I");
      EXPECT_THAT(other->row(3), HasSubstr("are currently open.")) << c.program;
      other->run("PRDSHUT", "<Esc>");
      EXPECT_EQ(other->program(), "TRKMENU") << c.program;
    });
    // The posting of the work area lists nothing, the other modules have nothing to post, and
    // each month's two statements are shown and closed.
    const std::string month = "<Esc><Esc>";
    ledger.run(c.program, std::string(c.start_keys) + "<Esc>x" + month + "<Run:look>Y" + month +
                              "YY" + c.end_keys);
    EXPECT_THAT(seen, HasSubstr(c.question)) << c.program;
    const ControlRecord control = ledger.control();
    EXPECT_EQ(control.first_open_period.str(), Period::from_yymm(c.through)->next()->yymm())
        << c.program;
    EXPECT_EQ(control.through_period.str(), c.through) << c.program;
    EXPECT_EQ(ledger.program(), "TRKMENU") << c.program;
  }
}

}  // namespace
}  // namespace tresk
