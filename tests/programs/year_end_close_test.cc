/*
 * Runs the year-end close against in-memory ledgers and checks the screens, the control record,
 * the balances forward and the posted entry it leaves. The helpers write a small balanced ledger,
 * tests then run YEARSHUT, PRDSHUT or the menu with scripted keys, or call close_fiscal_year
 * directly, and read the files back. Two fixtures carry most cases: one with fiscal year 88 ready
 * to close, one with its last two months still open. The last tests make disk calls fail or cut
 * the work short, and require whole or untouched books or a notice that work is due.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <functional>

#include "core/money.h"
#include "programs/prdshut/close_rules.h"
#include "programs/shared/amount_text.h"
#include "programs/yearshut/year_end_rules.h"
#include "suite/program_steps.h"
#include "tests/support/cut_work.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

TEST(AmountText, TwoDecimalsWithTheSignAndNoBlanks) {
  const struct {
    double amount;  // as stored
    // Expected text. -0.004 rounds to zero cents and must lose its sign, while 9999999999.99 is
    // the widest positive amount that still fits.
    const char* text;
  } cases[] = {
      {-0.004, "0.00"},  {0.25, "0.25"},      {-0.5, "-0.50"},
      {12.344, "12.34"}, {-12.5, "-12.50"},   {1234.56, "1234.56"},
      {100, "100.00"},   {-2000, "-2000.00"}, {9999999999.99, "9999999999.99"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_amount_text(Money::from_double(c.amount)), c.text) << c.amount;
  }
  // Digits that do not fit the ten places before the point are marked.
  EXPECT_EQ(format_amount_text(Money::from_cents(1'234'567'890'150))[0], '%');
  // The sign takes one of the ten places: -1234567890.00 has only ten digits but needs eleven
  // characters, so it is marked like the eleven-digit 12345678901.50 above.
  EXPECT_EQ(format_amount_text(Money::from_cents(-123'456'789'000))[0], '%');
}

// Changes the single control record in place through the edit callback. ASSERT_EQ returns from the
// enclosing function, which therefore has to be void, so a failed update is reported but does not
// stop the calling test.
void edit_control(TestLedger& ledger, const std::function<void(ControlRecord&)>& edit) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  edit(control.record);
  ASSERT_EQ(control.update(), 0);
  control.close();
}

// The flags with "1" at the position (1 = the last open period) of each fiscal-year start.
std::string flags(std::initializer_list<int> positions) {
  // Positions count backwards from the last open period. With 02-89 as the last one, position 2 is
  // 01-89 and position 14 is 01-88, so flags({2, 14}) marks the starts of fiscal years 89 and 88.
  std::string text(24, '0');
  for (int p : positions) text[static_cast<std::size_t>(p - 1)] = '1';
  return text;
}

// One balance-forward record to store. Debits are positive and credits negative, so the cents of a
// balanced set add up to zero.
struct Forward {
  const char* account;
  const char* sub_key;
  std::int64_t cents;
};

// Inserts new records only, so an account and sub key already in the ledger would fail the
// assertion. Each record starts from zero_record, so nothing carries over from the one before.
void write_forwards(TestLedger& ledger, const std::vector<Forward>& records) {
  auto file = activity_file(ledger.layer());
  file.open();
  for (const Forward& f : records) {
    file.record = zero_record<ActivityRecord>();
    file.record.account.set(f.account);
    file.record.sub_key.set(f.sub_key);
    file.record.balance_forward.set(Money::from_cents(f.cents));
    ASSERT_EQ(file.insert(), 0);
  }
  file.close();
}

// Looks up one account and sub key and returns its balance in cents, or -1 when get_equal finds no
// record. Tests use -1 to check that a record was never written, which works because no fixture
// holds a balance of one cent credit.
std::int64_t forward(TestLedger& ledger, const char* account, const char* sub_key = "0") {
  auto file = activity_file(ledger.layer());
  file.open();
  file.record = zero_record<ActivityRecord>();
  file.record.account.set(account);
  file.record.sub_key.set(sub_key);
  const int status = file.get_equal();
  file.close();
  return status == 0 ? file.record.balance_forward.get().cents() : -1;
}

// Balances forward by class; the fixtures have no open-month activity.
void expect_balanced(TestLedger& ledger) {
  // Accounts up to and including this one count as balance sheet, the rest as income and expense.
  // The comparison is on text, so it relies on account numbers of equal width such as 1000.00.
  // Each class must come to zero by itself, which catches a close that moves an amount across
  // without its offset.
  const std::string top = ledger.control().asset_liability_top.str();
  std::int64_t balance_sheet = 0;
  std::int64_t income = 0;
  auto file = activity_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == 0; s = file.get_next()) {
    (file.record.account.str() <= top ? balance_sheet : income) +=
        file.record.balance_forward.get().cents();
  }
  file.close();
  EXPECT_EQ(balance_sheet, 0);
  EXPECT_EQ(income, 0);
}

// Returns the lines in the file's own key order, which is not account order: the closing entry
// yields 3900.00 before 3800.00.
std::vector<PostedEntryLine> posted_lines(TestLedger& ledger) {
  std::vector<PostedEntryLine> lines;
  auto file = posted_line_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == 0; s = file.get_next()) lines.push_back(file.record);
  file.close();
  return lines;
}

// Fiscal year 88 closed through its last month; 01-89 and 02-89 open. A loss of 1234.56.
std::unique_ptr<TestLedger> year_88_closed() {
  auto ledger = std::make_unique<TestLedger>("8901", "8902");
  // Position 14 is 01-88. Position 2, the start of the next year, is left unset, and its
  // appearance is how the tests recognise a finished close.
  edit_control(*ledger, [](ControlRecord& c) { c.fiscal_year_flags.set(flags({14})); });
  // The loss stands twice: as a debit in expense account 5000.00 offset by 9999.00, and in 3900.00
  // offset by 1000.00. Each class therefore balances before the close as well as after it.
  write_forwards(*ledger, {{"1000.00", "0", -123456},
                           {"3900.00", "0", 123456},
                           {"5000.00", "0", 123456},
                           {"9999.00", "0", -123456}});
  return ledger;
}

TEST(YearEndClose, ClosesAYearWhosePeriodsAreClosed) {
  auto ledger = year_88_closed();
  ledger->run("YEARSHUT", "Y");
  // Both centred: the message on row 11, the question for a key on row 25.
  EXPECT_EQ(ledger->row(11).find("FISCAL YEAR 88 IS CLOSED."), 27U);
  EXPECT_EQ(ledger->row(25).find("Press any key to continue."), 27U);
  const ControlRecord control = ledger->control();
  EXPECT_EQ(control.fiscal_year_flags.str(), flags({2, 14}));
  EXPECT_EQ(forward(*ledger, "5000.00"), 0);
  EXPECT_EQ(forward(*ledger, "9999.00"), 0);
  EXPECT_EQ(forward(*ledger, "1000.00"), -123456);
  // The closing entry goes to sub key 1, apart from the current balance under sub key 0. Crediting
  // 3900.00 and debiting 3800.00 by 1234.56 moves the loss into 3800.00 and keeps the balance
  // sheet at zero.
  EXPECT_EQ(forward(*ledger, "3900.00", "1"), -123456);
  EXPECT_EQ(forward(*ledger, "3800.00", "1"), 123456);
  expect_balanced(*ledger);

  auto headers = posted_header_file(ledger->layer());
  headers.open();
  ASSERT_EQ(headers.get_first(), 0);
  EXPECT_EQ(headers.record.journal_number.str(), "PL88");
  EXPECT_EQ(headers.record.entry_date.str(), "881231");
  EXPECT_EQ(headers.record.entry_type.str(), "E");
  headers.close();
  const auto lines = posted_lines(*ledger);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].account.str(), "3900.00");
  EXPECT_EQ(lines[0].credit.trimmed(), "1234.56");
  EXPECT_TRUE(lines[0].debit.is_blank());
  EXPECT_EQ(lines[1].account.str(), "3800.00");
  EXPECT_EQ(lines[1].debit.trimmed(), "1234.56");
}

TEST(YearEndClose, TheResetNamesEachIncomeAndExpenseAccountItResets) {
  auto ledger = year_88_closed();
  std::vector<std::string> reset;
  close_fiscal_year(ledger->layer(), *find_fiscal_year(ledger->control()), "001",
                    [&](const std::string& account) { reset.push_back(account); });
  // Only accounts above the asset and liability top are reported, in account order; 1000.00 and
  // 3900.00 keep their balances and must not appear.
  EXPECT_THAT(reset, ::testing::ElementsAre("5000.00", "9999.00"));
}

TEST(YearEndClose, RetainedEarningsAsTheTopAccountKeepsEarlierYears) {
  auto ledger = year_88_closed();
  // This puts 3800.00 exactly on the boundary and 3900.00 above it. The 5000.00 of earlier
  // earnings stored next must come through the close unchanged, so the top account itself may not
  // be treated as income.
  edit_control(*ledger, [](ControlRecord& c) { c.asset_liability_top.set("3800.00"); });
  write_forwards(*ledger, {{"3800.00", "1", 500000}});
  ledger->run("YEARSHUT", "Y");
  EXPECT_THAT(ledger->row(11), HasSubstr("FISCAL YEAR 88 IS CLOSED."));
  EXPECT_EQ(forward(*ledger, "3800.00", "1"), 500000);
}

TEST(YearEndClose, NoOrEscapeOrAYearNotEndedWritesNothing) {
  for (const char* keys : {"n", "<Esc>"}) {
    auto ledger = year_88_closed();
    ledger->run("YEARSHUT", keys);
    EXPECT_EQ(ledger->program(), "TRKMENU") << keys;
    EXPECT_EQ(ledger->control().fiscal_year_flags.str(), flags({14})) << keys;
    EXPECT_EQ(forward(*ledger, "5000.00"), 123456) << keys;
  }
  // Here the last open period is 03-88 while the year ends in 12-88. The refusal comes without a
  // question, so the run is given no keys.
  TestLedger ledger("8801", "8803");
  edit_control(ledger, [](ControlRecord& c) { c.fiscal_year_flags.set(flags({3})); });
  ledger.run("YEARSHUT", "");
  EXPECT_THAT(ledger.row(11),
              HasSubstr("Fiscal Year 88 includes accounting periods 01-88 thru 12-88"));
  EXPECT_THAT(ledger.row(13),
              HasSubstr("General Ledger only contains accounting periods up to 03-88."));
  EXPECT_THAT(ledger.row(14), HasSubstr("Fiscal Year 88 cannot be closed."));
}

TEST(YearEndClose, AFiscalYearEndingInJune) {
  TestLedger ledger("8707", "8807");
  edit_control(ledger, [](ControlRecord& c) {
    c.fiscal_year_end_month.set("06");
    // Position 1 is 07-88, so position 13 is 07-87, the month after the previous June year end.
    c.fiscal_year_flags.set(flags({13}));
  });
  const auto year = find_fiscal_year(ledger.control());
  ASSERT_TRUE(year);
  EXPECT_EQ(year->start.yymm(), "8707");
  EXPECT_EQ(year->end.yymm(), "8806");
  // 1988 is a leap year and 1989 is not.
  EXPECT_EQ(month_end_day(*Period::from_yymm("8802")), "29");
  EXPECT_EQ(month_end_day(*Period::from_yymm("8902")), "28");
}

// First open 11-88, last 02-89: two months of fiscal year 88 are still open.
std::unique_ptr<TestLedger> year_88_open(const char* module_month) {
  auto ledger = std::make_unique<TestLedger>("8811", "8902");
  edit_control(*ledger, [&](ControlRecord& c) {
    // The last open period is 02-89 as in the closed fixture, so 01-88 is again position 14
    // although the first open month differs.
    c.fiscal_year_flags.set(flags({14}));
    c.module_months[7].set(module_month);  // kept as stored
  });
  write_forwards(*ledger, {{"1000.00", "0", -123456},
                           {"3900.00", "0", 123456},
                           {"5000.00", "0", 123456},
                           {"9999.00", "0", -123456}});
  return ledger;
}

TEST(YearEndClose, HandsOverToThePeriodCloseForAUserWithoutReportOptions) {
  {
    // A module whose month is still 12-88, inside the year to be closed, blocks the hand-over.
    // With 01-89, as in the second run, it goes ahead.
    auto ledger = year_88_open("8812");
    ledger->run("YEARSHUT", "");
    EXPECT_THAT(ledger->row(13), HasSubstr("Another module's current accounting period"));
    EXPECT_NE(ledger->control().through_period.str(), "8812");
  }
  auto ledger = year_88_open("8901");
  // Precondition of the case: the options file must not exist yet, so the record read below can
  // only have been created by the hand-over.
  ASSERT_FALSE(ledger->layer().runtime().file_exists(report_options_file(ledger->layer()).name()));
  ledger->run("YEARSHUT", "Y<Esc>");
  // The period close runs its year-end mode through the postings; the other modules' posting
  // is not in this ledger.
  EXPECT_EQ(ledger->program(), "XMODPOST");
  // The hand-over only records how far to close. The first open period stays 11-88 and the year
  // flags stay as they were until the later programs have done their work.
  EXPECT_EQ(ledger->control().through_period.str(), "8812");
  EXPECT_EQ(ledger->control().first_open_period.str(), "8811");
  EXPECT_EQ(ledger->station().common().close_through_period, "8812");
  auto options = report_options_file(ledger->layer());
  ASSERT_EQ(options.open(), 0);
  ASSERT_EQ(options.get_first(), 0);
  EXPECT_EQ(options.record.report_year.str() + options.record.report_month.str(), "8812");
  options.close();
  EXPECT_EQ(ledger->control().fiscal_year_flags.str(), flags({14}));
}

// The year's open months are closed at another station while the close is asked for: the hand-over
// is not written over what the question showed.
TEST(YearEndClose, AYearWhosePeriodsChangedElsewhereMeanwhileIsNotHandedOver) {
  auto ledger = year_88_open("8901");
  auto other = ledger->another_station("002");
  // The script's <Run:other> calls this between the showing of the question and the Y. The
  // callback refers to the second station, which has to live until the run ends.
  ledger->terminal().on("other", [&] {
    edit_control(*other, [](ControlRecord& c) { c.first_open_period.set("8812"); });
  });
  ledger->run("YEARSHUT", "<Run:other>Y");
  EXPECT_THAT(ledger->row(13), HasSubstr("The open periods were changed at another station"))
      << ledger->screen_text();
  EXPECT_NE(ledger->control().through_period.str(), "8812");
  EXPECT_EQ(ledger->control().first_open_period.str(), "8812");
}

TEST(YearEndClose, BackFromThePeriodCloseItFinishesOnlyAClosedYear) {
  {
    // The roll of the year's last months in year-end mode, then straight on to the year.
    auto ledger = year_88_open("");
    // This, the common fields and the report options below recreate what a hand-over from YEARSHUT
    // leaves, so PRDSHUT can be started directly in year-end mode.
    edit_control(*ledger, [](ControlRecord& c) { c.through_period.set("8812"); });
    SharedCommon& common = ledger->station().common();
    common.step_stack = std::string("0\x01\x02") + static_cast<char>(ProgramStep::IncomeStatement);
    common.close_first_period = "8811";
    common.close_through_period = "8812";
    store_report_options(ledger->layer(), *Period::from_yymm("8812"), "");
    ledger->run("PRDSHUT", "YY");
    EXPECT_EQ(ledger->program(), "YEARSHUT");
    EXPECT_THAT(ledger->row(11), HasSubstr("FISCAL YEAR 88 IS CLOSED."));
    EXPECT_EQ(ledger->control().first_open_period.str(), "8901");
    EXPECT_EQ(ledger->control().fiscal_year_flags.str(), flags({2, 14}));
    EXPECT_EQ(forward(*ledger, "5000.00"), 0);
    EXPECT_EQ(forward(*ledger, "3800.00", "1"), 123456);
    expect_balanced(*ledger);
  }
  {
    // A close that did not reach the year's end: nothing is written and nothing is said closed.
    auto ledger = year_88_open("");
    // The same stack without the income statement step starts YEARSHUT as on its return from the
    // period close. The first open period is still 11-88, before the year's end, so it must report
    // failure and not ask again.
    ledger->station().common().step_stack = "0\x01\x02";
    ledger->run("YEARSHUT", "");
    EXPECT_THAT(ledger->screen_text(), HasSubstr("Fiscal Year 88 was not closed."));
    EXPECT_THAT(ledger->screen_text(), ::testing::Not(HasSubstr("IS CLOSED")));
    EXPECT_EQ(ledger->control().fiscal_year_flags.str(), flags({14}));
    EXPECT_EQ(forward(*ledger, "5000.00"), 123456);
  }
}

TEST(YearEndClose, AFailedCallLeavesTheYearWholeOrUntouched) {
  // Fails the first disk call of the close, then the second and so on, with a fresh ledger each
  // time. The loop ends at the first run that completes because its fault was never reached.
  for (std::uint64_t call = 1;; ++call) {
    auto ledger = year_88_closed();
    // Looked up before the fault is armed, so the count covers only calls made by
    // close_fiscal_year.
    const FiscalYear year = *find_fiscal_year(ledger->control());
    ledger->disk().fail_at(call, testing::MemoryFileSystem::Fault::Error);
    bool failed = false;
    try {
      close_fiscal_year(ledger->layer(), year, "001");
    } catch (const std::exception&) {
      failed = true;
    }
    ledger->disk().clear_fault();
    // A second ledger opened on a copy of the disk sees only what was really stored, not what the
    // first one still holds in memory.
    auto other = std::make_unique<TestLedger>(
        "8901", "8902", std::shared_ptr<testing::MemoryFileSystem>(ledger->disk().copy()));
    // The flag for the new year decides which state to expect. A call may fail after the close has
    // taken hold, so an exception is demanded only where the year is untouched.
    if (other->control().fiscal_year_flags.str() == flags({2, 14})) {
      EXPECT_EQ(forward(*other, "5000.00"), 0) << "call " << call;
      EXPECT_EQ(forward(*other, "3800.00", "1"), 123456) << "call " << call;
      EXPECT_EQ(posted_lines(*other).size(), 2U) << "call " << call;
    } else {
      EXPECT_TRUE(failed) << "call " << call;
      EXPECT_EQ(forward(*other, "5000.00"), 123456) << "call " << call;
      EXPECT_EQ(forward(*other, "3800.00", "1"), -1) << "call " << call;
      EXPECT_EQ(posted_lines(*other).size(), 0U) << "call " << call;
    }
    expect_balanced(*other);
    if (!failed) break;
  }
}

// The roll of the year's last months and the year's own close are two programs: cut between
// them, the months are closed and the year is not, and the menu says so until J finishes it.
TEST(YearEndClose, CutAfterTheRollTheMenuSaysTheYearEndIsDueAndJFinishesIt) {
  // Sets the common fields itself, so it serves both as the first run and as the repeat after a
  // cut.
  const auto close_and_finish = [](TestLedger& ledger) {
    SharedCommon& common = ledger.station().common();
    common.step_stack = std::string("0\x01\x02") + static_cast<char>(ProgramStep::IncomeStatement);
    common.close_first_period = "8811";
    common.close_through_period = "8812";
    ledger.run("PRDSHUT", "YY");
  };
  const testing::CutWork chain{
      .prepare =
          [] {
            auto ledger = year_88_open("");
            edit_control(*ledger, [](ControlRecord& c) { c.through_period.set("8812"); });
            store_report_options(ledger->layer(), *Period::from_yymm("8812"), "");
            return ledger;
          },
      .run = close_and_finish,
      .again =
          [&](TestLedger& ledger) {
            // 01-89 as first open period means the roll was completed, and only J on the menu is
            // left to do. Otherwise the months are still open and the whole chain starts again.
            if (ledger.control().first_open_period.str() == "8901") {
              ledger.run("TRKMENU", "JY");
            } else {
              close_and_finish(ledger);
            }
          },
      .files = {"GLCTL", "GLACTVTY", "GLPSTJE", "GLPSTAMT"},
      .part_done_notice =
          [](TestLedger& ledger) {
            ledger.run("TRKMENU", "");
            const std::string row = ledger.row(7);
            // An empty string means that the menu shows no notice; otherwise the row itself is
            // returned.
            return row.find("End of Year Close of fiscal year 88 is due (J)") == std::string::npos
                       ? std::string()
                       : row;
          }};
  using Fault = testing::MemoryFileSystem::Fault;
  for (const Fault fault : {Fault::Kill, Fault::DiskFull}) {
    // At least one cut must fall between the two programs, or the notice would never have been put
    // to the test.
    EXPECT_GT(testing::cut_at_every_call(chain, fault).found_part, 0);
  }
}

TEST(YearEndClose, ACutYearEndIsFoundWholeOrNotAtAllAndRunsAgainToTheSameBooks) {
  // YEARSHUT alone has no half-done state to announce, so unlike the chain above no notice is
  // given.
  const testing::CutWork close{.prepare = [] { return year_88_closed(); },
                               .run = [](TestLedger& ledger) { ledger.run("YEARSHUT", "Y"); },
                               .files = {"GLCTL", "GLACTVTY", "GLPSTJE", "GLPSTAMT"}};
  using Fault = testing::MemoryFileSystem::Fault;
  for (const Fault fault : {Fault::Kill, Fault::DiskFull, Fault::PowerCut}) {
    // Requires that some cut left no trace of the close, which proves that the cuts reached the
    // work before it took hold.
    EXPECT_GT(testing::cut_at_every_call(close, fault).found_none, 0);
  }
}

}  // namespace
}  // namespace tresk
