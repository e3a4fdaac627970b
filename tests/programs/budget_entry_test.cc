/*
 * Tests budgeting at two levels. The BudgetRules tests call the rounding, spreading, text and
 * fiscal year functions directly with tables of cases. The BudgetEntry tests play keys to the
 * BUDGETS program through BudgetLedger, which prepares a ledger and reads stored budgets and
 * activity records back. A budget lives in two places, twelve month records and the budget fields
 * of the activity record, so many tests check both. The later tests let a second station or a
 * failing disk step in during a run and check that the two places still agree.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "programs/budgets/budget_rules.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

Money cents(std::int64_t amount) {
  return Money::from_cents(amount);
}

// --- the rules -------------------------------------------------------------------------------

TEST(BudgetRules, RoundsToTheDigitAHalfAwayFromZero) {
  // The result is numerator / denominator, rounded first to the cent and then to a multiple of
  // 10^k cents. An amount that is not zero after the first step becomes at least one unit: 1000.00
  // / 12 with k = 5 gives 1000.00, not 0. But 0.4 of a cent is already zero after the first step
  // and stays zero.
  const struct {
    std::int64_t numerator;  // cents
    std::int64_t denominator;
    int k;
    std::int64_t expected;  // cents
  } cases[] = {
      {4, 10, 0, 0},               // 0.004 is nothing
      {5, 10, 0, 1},               // half a cent goes away from zero
      {-5, 10, 0, -1},             //
      {-1234567, 10, 0, -123457},  // -1234.567
      {100000, 12, 0, 8333},       // 83.333...
      {100000, 12, 1, 8330},       //
      {100000, 12, 2, 8300},       //
      {100000, 12, 3, 8000},       //
      {100000, 12, 4, 10000},      //
      {100000, 12, 5, 100000},     // never rounded away
      {96, 1, 1, 100},             // 0.96 to tens of cents
      {15, 1, 1, 20},              // a half of each digit goes away from zero
      {-15, 1, 1, -20},            //
      {30, 1, 2, 100},             // 0.30 in whole units is 1.00
      {149, 1, 2, 100},            //
      {150, 1, 2, 200},            //
      {-150, 1, 2, -200},          //
      {1495, 10, 2, 200},          // 1.495: to the cent first (1.50), then to the unit
      {2500, 1, 3, 3000},          //
      {-25000, 1, 4, -30000},      //
      {150000, 1, 5, 200000},      //
      {149999, 1, 5, 100000},      //
      {-1, 1, 5, -100000},         //
  };
  for (const auto& c : cases) {
    // The second argument is the factor the amount is multiplied by. It is 1 here, so these cases
    // test the division and the rounding alone.
    EXPECT_EQ(round_budget(cents(c.numerator), 1, c.denominator, c.k).cents(), c.expected)
        << c.numerator << "/" << c.denominator << " k=" << c.k;
  }
}

TEST(BudgetRules, SpreadsInAllThreeWaysAtEveryDigit) {
  MonthActuals rising;  // 10.00, 20.00, ... 120.00: 780.00 in all
  MonthActuals flat;    // 100.00 a month
  for (std::size_t m = 0; m < kBudgetMonths; ++m) {
    // 1000 cents times the month number, so months 1, 6 and 12 have different shares and a month
    // taken from the wrong place would show.
    rising[m] = cents(1000 * static_cast<std::int64_t>(m + 1));
    flat[m] = cents(10000);
  }
  // In the E rows the total is the annual amount at every digit, because the spread makes up for
  // its rounding: 12 times 83.33 is only 999.96, and the rest is added to some of the months. The
  // P rows round each month by itself, so their total may drift: at k = 4 January's 12.82 is
  // raised to 100.00 and the months add up to 1300.00.
  const struct {
    char way;             // E evenly, P prorated, I increase
    std::int64_t amount;  // the annual amount in cents, or the percentage
    int k;
    std::int64_t first, sixth, last, total;  // cents
  } cases[] = {
      {'E', 100000, 0, 8333, 8333, 8333, 100000},
      {'E', 100000, 1, 8330, 8330, 8330, 100000},
      {'E', 100000, 2, 8300, 8300, 8300, 100000},
      {'E', 100000, 3, 8000, 8000, 8000, 100000},
      {'E', 100000, 4, 10000, 10000, 0, 100000},
      {'E', 100000, 5, 100000, 0, 0, 100000},
      {'E', -100000, 2, -8300, -8300, -8300, -100000},
      {'E', 1000, 2, 100, 100, 0, 1000},  // 10.00: ten months of 1.00, and two of nothing
      {'P', 100000, 0, 1282, 7692, 15385, 99999},
      {'P', 100000, 1, 1280, 7690, 15390, 100000},
      {'P', 100000, 2, 1300, 7700, 15400, 100000},
      {'P', 100000, 3, 1000, 8000, 15000, 100000},
      {'P', 100000, 4, 10000, 10000, 20000, 130000},
      {'P', 100000, 5, 100000, 100000, 100000, 1200000},
      {'P', -78000, 0, -1000, -6000, -12000, -78000},
      {'I', 10, 0, 11000, 11000, 11000, 132000},
      {'I', 10, 1, 11000, 11000, 11000, 132000},
      {'I', 10, 2, 11000, 11000, 11000, 132000},
      {'I', 10, 3, 11000, 11000, 11000, 132000},
      {'I', 10, 4, 10000, 10000, 10000, 120000},
      {'I', 10, 5, 100000, 100000, 100000, 1200000},
      {'I', 5, 0, 10500, 10500, 10500, 126000},
  };
  for (const auto& c : cases) {
    MonthAmounts months;
    if (c.way == 'E') months = spread_evenly(cents(c.amount), c.k);
    if (c.way == 'P') months = spread_prorated(cents(c.amount), rising, c.k);
    // For an increase the amount column holds the percentage itself: 10 on 100.00 a month gives
    // 110.00.
    if (c.way == 'I') months = apply_increase(flat, static_cast<int>(c.amount), c.k);
    const std::string name =
        std::string(1, c.way) + " " + std::to_string(c.amount) + " k=" + std::to_string(c.k);
    EXPECT_EQ(months[0].cents(), c.first) << name;
    EXPECT_EQ(months[5].cents(), c.sixth) << name;
    EXPECT_EQ(months[11].cents(), c.last) << name;
    EXPECT_EQ(total_of(months).cents(), c.total) << name;
    // Computes 10^k cents, the unit of the digit: k = 2 gives 100, which is whole currency units.
    // Each month must be a multiple of it, including those that take up the rest of an even
    // spread.
    std::int64_t unit = 1;
    for (int i = 0; i < c.k; ++i) unit *= 10;
    for (const Money month : months) EXPECT_EQ(month.cents() % unit, 0) << name;
  }
}

TEST(BudgetRules, ProratingOnActualsThatAddUpToNothingGivesNothing) {
  MonthActuals actuals;
  actuals[0] = cents(5000);
  // The two months cancel out, so the divisor of the shares is zero although there was activity.
  // The result must be zero months, the same as for a year with no actuals at all.
  actuals[1] = cents(-5000);
  EXPECT_EQ(total_of(spread_prorated(cents(120000), actuals, 0)), Money());
  EXPECT_EQ(total_of(spread_prorated(cents(120000), MonthActuals{}, 0)), Money());
}

TEST(BudgetRules, BudgetTextsHaveNoZeroBeforeThePoint) {
  // Every text is twelve characters wide. Only the zero before the point of a fraction is dropped:
  // 50 cents give .50, while zero itself stays 0.00.
  const struct {
    std::int64_t amount;
    const char* text;
  } cases[] = {{12345, "      123.45"}, {50, "         .50"},        {-5, "        -.05"},
               {0, "        0.00"},     {-99999999, "  -999999.99"}, {99999999999, "999999999.99"}};
  for (const auto& [amount, text] : cases) {
    EXPECT_EQ(budget_text(cents(amount)).value_or("none"), text) << amount;
  }
  // Needs thirteen characters, one more than the field, so there is no text at all rather than a
  // shortened one. A negative amount reaches that limit one digit earlier because of its sign, as
  // the next case shows.
  EXPECT_FALSE(budget_text(cents(100000000000)));
  EXPECT_FALSE(budget_text(cents(-10000000000)));
}

TEST(BudgetRules, TheRoundingDigitStepsRoundAndStartsAtMostAtThree) {
  // There are six digits, 0 to 5, so six steps from 2 pass through 5 and 0 and end at 2 again.
  // Digits 4 and 5 can be reached by stepping but not as a start: a stored 4 starts at 0.
  int k = starting_rounding_digit('2');
  for (int i = 0; i < 6; ++i) k = next_rounding_digit(k);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(starting_rounding_digit('4'), 0);
  EXPECT_EQ(starting_rounding_digit(' '), 0);
  EXPECT_EQ(starting_rounding_digit('3'), 3);
}

ControlRecord control_of(const char* last_open, const char* year_end, const char* flags) {
  // Starts blank and sets only the three fields these tests vary.
  ControlRecord control = blank_record<ControlRecord>();
  control.last_open_period.set(last_open);
  control.fiscal_year_end_month.set(year_end);
  control.fiscal_year_flags.set(flags);
  return control;
}

TEST(BudgetRules, TheTableHoldsTheYearsThatBeganWithinTwoYearsAndTheNextOne) {
  // Slots count back from the last open month, which is slot 1. With 2612 open last, 2601 is slot
  // 12 and 2501 is slot 24; the year still to come starts at 2701, slot 0, and slots below that
  // lie further ahead. The character at place n of the flags belongs to slot n, so a 1 in fourth
  // place marks 2609. The expected order is the current year, the one before it and the next.
  const struct {
    const char* last_open;
    const char* year_end;
    const char* flags;
    std::vector<std::string> years;  // year, first period, slot
  } cases[] = {
      // Calendar years flagged where they begin.
      {"2612", "12", "000000000001000000000001", {"26 2601 12", "25 2501 24", "27 2701 0"}},
      // The first month of a year counts without a flag.
      {"2601", "12", "000000000000000000000000", {"26 2601 1", "25 2501 13", "27 2701 -11"}},
      // July to June.
      {"2609", "06", "000000000000000000000000", {"26 2607 3", "25 2507 15", "27 2707 -9"}},
      // A flag marks a first month off the year's rhythm.
      {"2612", "12", "000100000000000000000000", {"26 2609 4", "25 2501 24", "27 2709 -8"}},
      // Years of the 2000s keep their zero; the table starts no earlier than 01-00.
      {"0103", "12", "000000000000000000000000", {"01 0101 3", "00 0001 15", "02 0201 -9"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> years;
    for (const BudgetYear& year :
         build_fiscal_year_table(control_of(c.last_open, c.year_end, c.flags))) {
      const std::string two = year.first_period.yymm().substr(0, 2);
      years.push_back(two + " " + year.first_period.yymm() + " " + std::to_string(year.first_slot));
      // The year takes its number from its first month, so July 2026 to June 2027 is year 26.
      EXPECT_EQ(year.year, std::stoi(two));
    }
    EXPECT_EQ(years, c.years) << c.last_open << " " << c.flags;
  }
  // Without a last open month there is nothing to count from, and the table is empty.
  EXPECT_TRUE(build_fiscal_year_table(control_of("    ", "12", "")).empty());
}

// --- the program by keys -----------------------------------------------------------------------

void set_slots(ActivityRecord& record, int from, int to, std::int64_t amount_cents,
               std::int64_t step_cents = 0) {
  // Runs from the older month to the newer one, as higher slots lie further back, and adds the
  // step after each month. Slots 24 to 13 with 1000 and a step of 1000 give JAN 25 10.00 and DEC
  // 25 120.00. A slot is one more than its index in monthly_amounts.
  for (int slot = from; slot >= to; --slot) {
    record.monthly_amounts[slot - 1].store(static_cast<double>(amount_cents) / 100.0);
    amount_cents += step_cents;
  }
}

// Calendar fiscal years, 26 open from January to December, with activity for 4000.00 (last
// year 100.00 a month, this year 50.00), 5000.00 (last year 10.00, 20.00, ... 120.00) and the
// liability 2000.00. Records as the chart makes them: every budget byte NUL.
void fill_budget_ledger(TestLedger& ledger) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  // The ledger already has a control record; it is read first so that the update changes two
  // fields and keeps the rest.
  control.get_first();
  // Marks slots 12 and 24 as first months, which with 2612 open last are 2601 and 2501.
  control.record.fiscal_year_flags.set("000000000001000000000001");
  // Rounding starts at the cent, so a test that wants a coarser digit has to step there with
  // Shift-F10.
  control.record.budget_digit.set("0");
  control.update();
  control.close();
  auto activity = activity_file(ledger.layer());
  activity.open();
  for (const char* account : {"2000.00", "4000.00", "5000.00"}) {
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set(account);
    activity.record.sub_key.set("0");
    if (std::string(account) == "4000.00") {
      set_slots(activity.record, 24, 13, 10000);
      set_slots(activity.record, 12, 1, 5000);
    }
    if (std::string(account) == "5000.00") set_slots(activity.record, 24, 13, 1000, 1000);
    activity.insert();
  }
  activity.close();
}

// An activity record without activity, as the chart makes it.
void insert_activity(TestLedger& ledger, const char* account) {
  auto activity = activity_file(ledger.layer());
  activity.open();
  activity.record = zero_record<ActivityRecord>();
  activity.record.account.set(account);
  activity.record.sub_key.set("0");
  activity.insert();
  activity.close();
}

// A prepared ledger with readers for both places a budget is stored in. The constructor fills the
// books, so each new object starts without any budget.
struct BudgetLedger {
  BudgetLedger() : ledger("2601", "2612") { fill_budget_ledger(ledger); }

  // Reads the main record, sub key 0. The status is not checked, so the account must have such a
  // record for the result to mean anything.
  ActivityRecord activity(const std::string& account) {
    auto file = activity_file(ledger.layer());
    file.open();
    file.record = zero_record<ActivityRecord>();
    file.record.account.set(account);
    file.record.sub_key.set("0");
    file.get_equal();
    file.close();
    return file.record;
  }

  // The stored budgets of an account: period and amount, in period order.
  std::vector<std::string> budgets(const std::string& account) {
    std::vector<std::string> found;
    auto file = budget_file(ledger.layer());
    file.open();
    file.record = blank_record<BudgetRecord>();
    file.record.account.set(account);
    // The blank period sorts before the real ones, so the first read lands on the earliest budget
    // of the account. The account is compared on each round because the reads run on into the next
    // account; an account without budgets gives an empty list.
    for (int read = file.get_greater_or_equal();
         read == FileStatus::Success && file.record.account == account; read = file.get_next()) {
      std::string amount = file.record.budget_amount.str();
      // Drops the padding, so an amount of 100.00 in period 2601 comes out as "2601 100.00". A
      // field of spaces only becomes empty.
      amount.erase(0, amount.find_first_not_of(' '));
      found.push_back(file.record.period.str() + " " + amount);
    }
    file.close();
    return found;
  }

  // Writes the budget fields past the program, for states its form would not produce by itself,
  // such as a year outside the table. The record is read first so that its actuals are kept, and
  // no month budgets are written, so the two places may disagree on purpose.
  void store_budget_fields(const std::string& account, const char* year, const char* way,
                           const char* percent, const char* annual) {
    auto file = activity_file(ledger.layer());
    file.open();
    file.record = zero_record<ActivityRecord>();
    file.record.account.set(account);
    file.record.sub_key.set("0");
    file.get_equal();
    file.record.budget_year.set(year);
    file.record.distribution.set(way);
    file.record.percent.set_right(percent);
    file.record.annual_amount.set_right(annual);
    file.update();
    file.close();
  }

  TestLedger& run(const std::string& keys) { return ledger.run("BUDGETS", keys); }

  TestLedger ledger;
};

// The list that budgets returns for a calendar year with the same amount in each month. The year
// is two digits, as in 26 for 2601 to 2612.
std::vector<std::string> twelve(const std::string& first_year, const std::string& amount) {
  std::vector<std::string> months;
  for (int m = 1; m <= 12; ++m) {
    months.push_back(first_year + (m < 10 ? "0" : "") + std::to_string(m) + " " + amount);
  }
  return months;
}

// Finds 4000.00 and starts changing it: the cursor is in the fiscal year.
const std::string kChange4000 = "<F4>4000<F9><F2>";

TEST(BudgetEntry, TheMenuStartsItAndItShowsLastYearsActualsBesideTheBudgets) {
  BudgetLedger books;
  TestLedger& ledger = books.ledger;
  // Starts from the menu, where G opens the program; the keys after it are already for BUDGETS.
  ledger.run("TRKMENU", "G<F4>4000<F9>");
  EXPECT_EQ(ledger.program(), "BUDGETS");
  EXPECT_THAT(ledger.row(3), HasSubstr("4000.00   Commission income"));
  EXPECT_THAT(ledger.row(5), HasSubstr("Fiscal year 26   Distribution  Evenly"));
  EXPECT_THAT(ledger.row(7), HasSubstr("Previous actuals"));
  EXPECT_THAT(ledger.row(9), ContainsRegex("JAN 25 +100\\.00   +JAN 26 +0\\.00"));
  EXPECT_THAT(ledger.row(20), ContainsRegex("DEC 25 +100\\.00   +DEC 26 +0\\.00"));
  // Twelve months of 100.00 last year, and no budget yet.
  EXPECT_THAT(ledger.row(22),
              ContainsRegex("Prev\\. Yr\\. Total +1200\\.00 +Budget Total +0\\.00"));
  EXPECT_THAT(ledger.row(24), HasSubstr("<F3>=Clr"));
  // PgDn shows this year's actuals, PgUp last year's again.
  ledger.run("BUDGETS", "<F4>4000<F9><PgDn>");
  // The left column now shows this year's 50.00 a month, which adds up to 600.00.
  EXPECT_THAT(ledger.row(7), HasSubstr("Current actuals"));
  EXPECT_THAT(ledger.row(9), ContainsRegex("JAN 26 +50\\.00"));
  EXPECT_THAT(ledger.row(22), ContainsRegex("Total +600\\.00"));
  ledger.run("BUDGETS", "<F4>4000<F9><PgDn><PgUp>");
  EXPECT_THAT(ledger.row(9), ContainsRegex("JAN 25 +100\\.00"));
}

TEST(BudgetEntry, StoresAnAnnualAmountSpreadEvenlyWithTheRecord) {
  BudgetLedger books;
  // The first Enter keeps the fiscal year offered, E chooses the distribution, 1000 is the annual
  // amount, and F9 stores.
  books.run(kChange4000 + "<Enter>E<Enter>1000<Enter><F9>");
  EXPECT_THAT(books.ledger.row(9), ContainsRegex("JAN 26 +83\\.33  "));
  // Twelve times 83.33 is 999.96. The four cents that are missing go to some of the months, one
  // cent each, and May is one of them.
  EXPECT_THAT(books.ledger.row(13), ContainsRegex("MAY 26 +83\\.34  "));
  EXPECT_THAT(books.ledger.row(22), ContainsRegex("Budget Total +1000\\.00"));
  EXPECT_THAT(books.ledger.screen_text(), Not(HasSubstr("WARNING")));
  const std::vector<std::string> stored = books.budgets("4000.00");
  ASSERT_EQ(stored.size(), 12U);
  EXPECT_EQ(stored[0], "2601 83.33");
  EXPECT_EQ(stored[4], "2605 83.34");
  EXPECT_EQ(stored[11], "2612 83.33");
  const ActivityRecord record = books.activity("4000.00");
  EXPECT_EQ(record.budget_year, "26");
  EXPECT_EQ(record.distribution, "E");
  EXPECT_EQ(record.annual_amount, "     1000.00");
  // Index 23 is slot 24, January of last year. The save writes the same record that holds the
  // actuals, so it must put them back unchanged.
  EXPECT_DOUBLE_EQ(record.monthly_amounts[23].stored(), 100.0) << "the actuals are kept";
}

TEST(BudgetEntry, ProratesByLastYearAndIncreasesLastYearByAPercentage) {
  BudgetLedger books;
  // 5000.00 had 10.00, 20.00, ... 120.00: 780.00 prorated over them.
  books.run("<F4>5000<F9><F2><Enter>P<Enter>780<Enter><F9>");
  std::vector<std::string> expected;
  // The annual amount equals last year's total, so each share is the old month itself: 780.00
  // times 30.00 / 780.00 is 30.00 for March.
  for (int m = 1; m <= 12; ++m) {
    expected.push_back("26" + std::string(m < 10 ? "0" : "") + std::to_string(m) + " " +
                       std::to_string(10 * m) + ".00");
  }
  EXPECT_EQ(books.budgets("5000.00"), expected);
  // 10 percent on 100.00 a month, and the annual amount is their total.
  books.run(kChange4000 + "<Enter>I<Enter>10<Enter><F9>");
  EXPECT_EQ(books.budgets("4000.00"), twelve("26", "110.00"));
  // Twelve months of 110.00. With an increase the annual amount is a result and is not typed.
  EXPECT_EQ(books.activity("4000.00").annual_amount, "     1320.00");
  EXPECT_EQ(books.activity("4000.00").percent, " 10");
  EXPECT_THAT(books.ledger.screen_text(), Not(HasSubstr("WARNING")));
}

TEST(BudgetEntry, RoundsToTheDigitThatShiftF10Steps) {
  BudgetLedger books;
  // Shift-F10 ends the year and the distribution: whole units from then on.
  books.run(kChange4000 + "<S-F10>E<S-F10>1000.40<Enter><F9>");
  // Two steps from 0 lead to digit 2. A twelfth of 1000.40 is 83.37, which rounds to 83.00; twelve
  // of those make 996.00, and May is among the months that get 1.00 more. The annual amount is
  // rounded as well, to 1000.00.
  const std::vector<std::string> stored = books.budgets("4000.00");
  ASSERT_EQ(stored.size(), 12U);
  EXPECT_EQ(stored[0], "2601 83.00");
  EXPECT_EQ(stored[4], "2605 84.00");
  EXPECT_EQ(stored[11], "2612 83.00");
  EXPECT_EQ(books.activity("4000.00").annual_amount, "     1000.00");
  // Six steps come round to the cent again.
  books.run(kChange4000 +
            "<S-F10><Up><S-F10><Up><S-F10><Up><S-F10><Up><S-F10><Up><S-F10><Up>"
            "<Enter><Enter>1000.40<Enter><F9>");
  // Here the cents are back: 1000.40 / 12 is 83.366..., so January gets 83.37. Up returns to the
  // year field after each Shift-F10, since that key also ends the field.
  EXPECT_EQ(books.budgets("4000.00")[0], "2601 83.37");
}

TEST(BudgetEntry, RefusesWhatCannotBeBudgeted) {
  BudgetLedger books;
  books.run("<F4>2000<F9>");
  EXPECT_THAT(books.ledger.row(6),
              HasSubstr("* Asset and Liability accounts cannot be budgeted. *"));
  EXPECT_THAT(books.ledger.row(25), HasSubstr("Record not found"));
  // Browsing passes over the liability: before 4000.00 there is nothing to show.
  books.run("<F4>4000<F9><F8>");
  // F8 goes to the record before. The only one there is 2000.00, which cannot be budgeted, so the
  // screen stays where it was.
  EXPECT_THAT(books.ledger.row(3), HasSubstr("4000.00"));

  // Some amounts fit as typed and grow too wide only by rounding. One step makes tens of cents the
  // unit, so 999999999.99 becomes 1000000000.00, which has thirteen characters for a field of
  // twelve. Five steps do the same to 999999999.
  const struct {
    const char* keys;
    const char* message;
  } refusals[] = {
      {"24<Enter>", "* This year is not within GL's range of fiscal years *"},
      {" <Enter>", "* The year field may not be empty *"},
      {"<Enter><Enter>99999999999<Enter>", ""},
      {"<Enter><Enter>999999999.99<S-F10>", "* The amounts would not fit their fields *"},
      {"<S-F10><Up><S-F10><Up><S-F10><Up><S-F10><Up><S-F10><Up><Enter><Enter>999999999<Enter>",
       "* The amounts would not fit their fields *"},
  };
  for (const auto& [keys, message] : refusals) {
    BudgetLedger fresh;
    const int beeps = fresh.ledger.beeps();
    fresh.run(kChange4000 + keys + "<F9>");
    EXPECT_THAT(fresh.ledger.row(6), HasSubstr(message)) << keys;
    EXPECT_GT(fresh.ledger.beeps(), beeps) << keys;
    // F9 follows each refusal, so this also shows that a refused form cannot be stored by pressing
    // on.
    EXPECT_TRUE(fresh.budgets("4000.00").empty()) << keys;
  }
}

TEST(BudgetEntry, CreditsShowAsCrAndAreEditedAndStoredSigned) {
  BudgetLedger books;
  // Stored directly and without month budgets, so that the annual amount and the months differ
  // from the start.
  books.store_budget_fields("4000.00", "26", "E", "", "-1200.00");
  books.run("<F4>4000<F9>");
  EXPECT_THAT(books.ledger.row(5), HasSubstr("$     1200.00CR"));
  books.run(kChange4000 + "<Enter><Enter>");
  // In the field itself the credit is a minus sign in front, the way it is typed and stored; CR
  // appears only once the field has been left.
  EXPECT_THAT(books.ledger.row(5), HasSubstr("$    -1200.00  "));
  // Unchanged, the annual amount spreads nothing: the months stay as stored.
  books.run(kChange4000 + "<Enter><Enter><Enter>");
  EXPECT_THAT(books.ledger.row(5), HasSubstr("$     1200.00CR"));
  EXPECT_THAT(books.ledger.row(9), ContainsRegex("JAN 26 +0\\.00  "));
  // A month typed as -50 is a credit and lowers the total; F10 copies it into the next month.
  books.run(kChange4000 + "<Enter><Enter><Enter>-50<Enter><F10><F9>");
  EXPECT_THAT(books.ledger.row(9), ContainsRegex("JAN 26 +50\\.00CR"));
  EXPECT_THAT(books.ledger.row(10), ContainsRegex("FEB 26 +50\\.00CR"));
  // Two months of -50.00 against an annual amount of -1200.00, hence the warning below.
  EXPECT_THAT(books.ledger.row(22), ContainsRegex("Budget Total +100\\.00CR"));
  EXPECT_THAT(books.ledger.screen_text(), HasSubstr("WARNING"));
  const std::vector<std::string> stored = books.budgets("4000.00");
  ASSERT_EQ(stored.size(), 12U);
  EXPECT_EQ(stored[0], "2601 -50.00");
  EXPECT_EQ(stored[1], "2602 -50.00");
  // A save writes all twelve months, including those left at zero.
  EXPECT_EQ(stored[2], "2603 0.00");
  EXPECT_EQ(books.activity("4000.00").annual_amount, "    -1200.00");
}

TEST(BudgetEntry, GoingThroughTheFormAgainKeepsMonthsTypedByHand) {
  BudgetLedger books;
  // The percentage fills each month with 110.00, then January is overwritten by hand. The months
  // now add up to 500.00 + 11 * 110.00 = 1710.00 against an annual amount of 1320.00, which
  // explains the warning.
  books.run(kChange4000 + "<Enter>I<Enter>10<Enter>500<F9>");
  EXPECT_EQ(books.budgets("4000.00")[0], "2601 500.00");
  EXPECT_THAT(books.ledger.screen_text(), HasSubstr("WARNING"));
  // F2 and F9 at once, and F2 with Enter through the percent: the typed month stays.
  books.run(kChange4000 + "<F9>");
  EXPECT_EQ(books.budgets("4000.00")[0], "2601 500.00");
  books.run(kChange4000 + "<Enter><Enter><Enter><F9>");
  EXPECT_EQ(books.budgets("4000.00")[0], "2601 500.00");
  // February still has what the percentage gave, so the months were neither computed anew nor
  // lost.
  EXPECT_EQ(books.budgets("4000.00")[1], "2602 110.00");
  // The same percentage on the next account computes its own months.
  books.run(kChange4000 + "<Enter><Enter><Enter><F9><F7><F2><Enter>I<Enter>10<Enter><F9>");
  EXPECT_THAT(books.ledger.row(3), HasSubstr("5000.00"));
  // 10.00 and 10 percent; December's 120.00 becomes 132.00. The percentage typed equals the one
  // used on the account before, and that must not be mistaken for an unchanged field.
  EXPECT_EQ(books.budgets("5000.00")[0], "2601 11.00");
  EXPECT_EQ(books.budgets("5000.00")[11], "2612 132.00");
}

TEST(BudgetEntry, AnIncreaseKeepsItsAnnualAmountAndWarnsOnlyWhenTheTotalsDiffer) {
  BudgetLedger books;
  books.run(kChange4000 + "<Enter>I<Enter>10<Enter><F9>");
  EXPECT_EQ(books.activity("4000.00").annual_amount, "     1320.00");
  books.run("<F4>4000<F9>");
  EXPECT_THAT(books.ledger.row(5), ContainsRegex("Increase +% 10 +\\$ +1320\\.00"));
  EXPECT_THAT(books.ledger.screen_text(), Not(HasSubstr("WARNING")));
  books.run(kChange4000 + "<F9>");
  // Storing again without typing a percentage must not replace the annual amount.
  EXPECT_EQ(books.activity("4000.00").annual_amount, "     1320.00");
  EXPECT_THAT(books.ledger.screen_text(), Not(HasSubstr("WARNING")));
  // A credit total against the same credit annual amount is no difference; a debit annual
  // amount against a credit total is one.
  books.store_budget_fields("4000.00", "26", "E", "", "-1320.00");
  std::string months = "-110<Enter>";
  // F10 copies the month before and moves on, so eleven of them fill February to December with
  // -110.00. There is no F9 in these keys: going past the last month stores.
  for (int m = 2; m <= 12; ++m) months += "<F10>";
  books.run(kChange4000 + "<Enter><Enter><Enter>" + months);
  EXPECT_EQ(books.budgets("4000.00")[11], "2612 -110.00");
  EXPECT_THAT(books.ledger.row(22), ContainsRegex("Budget Total +1320\\.00CR"));
  EXPECT_THAT(books.ledger.screen_text(), Not(HasSubstr("WARNING")));
  // The same size with the other sign. The comparison must use signed amounts, since 1320.00 and
  // -1320.00 would look equal without their signs.
  books.store_budget_fields("4000.00", "26", "E", "", "1320.00");
  books.run("<F4>4000<F9>");
  EXPECT_THAT(books.ledger.screen_text(), HasSubstr("WARNING"));
}

TEST(BudgetEntry, AYearThatLeftTheTableShowsZerosNotTheRecordBefore) {
  BudgetLedger books;
  books.run(kChange4000 + "<Enter>E<Enter>1200<Enter><F9>");
  // The table holds 25, 26 and 27 here, so 20 is a year the program can show but has no months
  // for.
  books.store_budget_fields("5000.00", "20", "E", "", "600.00");
  // 4000.00 with its 100.00 a month is on screen first, so amounts left over from it would appear
  // under 5000.00.
  books.run("<F4>4000<F9><F7>");
  EXPECT_THAT(books.ledger.row(3), HasSubstr("5000.00"));
  EXPECT_THAT(books.ledger.row(5), HasSubstr("Fiscal year 20"));
  EXPECT_THAT(books.ledger.row(9), ContainsRegex("JAN 19 +JAN 20 +0\\.00"));
  EXPECT_THAT(books.ledger.row(22), ContainsRegex("Budget Total +0\\.00"));
  // It cannot be stored until a year of the table is typed.
  books.run("<F4>5000<F9><F2><F9>");
  EXPECT_THAT(books.ledger.row(6), HasSubstr("* This year is not within GL's range"));
  EXPECT_TRUE(books.budgets("5000.00").empty());
  books.run("<F4>5000<F9><F2>25<Enter><Enter>300<F9>");
  // A year typed from the table makes the record usable again: 300.00 / 12 is 25.00 a month.
  EXPECT_EQ(books.budgets("5000.00"), twelve("25", "25.00"));
  EXPECT_EQ(books.activity("5000.00").budget_year, "25");
}

TEST(BudgetEntry, NothingIsRoundedBlankedOrStoredThatTheUserDidNotAskFor) {
  BudgetLedger books;
  // Months passed over after Shift-F10 keep their cents: only what is typed is rounded anew.
  books.run(kChange4000 + "<Enter>E<Enter>1000<Enter><S-F10><S-F10><Enter><Enter><F9>");
  std::vector<std::string> stored = books.budgets("4000.00");
  ASSERT_EQ(stored.size(), 12U);
  // The digit was stepped to whole units after the spread, yet the cents are still there. Rounding
  // applies when an amount is entered, not when the digit changes.
  EXPECT_EQ(stored[0], "2601 83.33");
  EXPECT_EQ(stored[3], "2604 83.33");
  EXPECT_EQ(stored[4], "2605 83.34");
  // Two years are budgeted one after the other, 1200.00 for 26 and then 600.00 for 25. The
  // activity record has room for one year only and now names 25 with 600.00.
  books.run(kChange4000 + "<Enter>E<Enter>1200<Enter><F9>");
  books.run(kChange4000 + "25<Enter><Enter>600<Enter><F9>");
  // Another year shows the total of its own months as the annual amount, and the increase
  // keeps the annual amount until a percentage is typed.
  books.run(kChange4000 + "26<Enter>");
  EXPECT_THAT(books.ledger.row(5), HasSubstr("$     1200.00"));
  // The run before left without storing, so this one starts from year 25 and its 600.00 again.
  // Choosing Increase and passing the empty percentage keeps that amount.
  books.run(kChange4000 + "<Enter>I<Enter><F9>");
  EXPECT_THAT(books.ledger.row(5), ContainsRegex("Increase +% +\\$      600\\.00"));
  EXPECT_EQ(books.activity("4000.00").annual_amount, "      600.00");
  // Clr stores the twelve zeros of the year shown and nothing of the form: a record that was
  // never budgeted shows this year, evenly, and keeps none of it.
  books.run("<F4>5000<F9><F3>Y");
  // Clearing writes twelve records with 0.00 and does not remove them, so the account has budgets
  // afterwards although its record still names no budget year.
  EXPECT_EQ(books.budgets("5000.00"), twelve("26", "0.00"));
  const ActivityRecord record = books.activity("5000.00");
  EXPECT_EQ(
      record.budget_year.trimmed() + record.distribution.trimmed() + record.annual_amount.trimmed(),
      "");
}

TEST(BudgetEntry, ClearStoresTwelveZeroBudgetsAndKeepsTheRecord) {
  BudgetLedger books;
  books.run(kChange4000 + "<Enter>E<Enter>1200<Enter><F9>");
  ASSERT_EQ(books.budgets("4000.00"), twelve("26", "100.00"));
  // The run ends at the question. Nothing has been cleared yet; the Y or N of the later runs
  // decides.
  books.run("<F4>4000<F9><F3>");
  EXPECT_THAT(books.ledger.row(25), HasSubstr("Should I clear this record? (Y/N)"));
  // Enter on the highlighted Clr clears, although Chg has the same first letter.
  books.run("<F4>4000<F9><Tab><Tab>");
  EXPECT_THAT(books.ledger.row(25), HasSubstr("clear this record, after confirmation"));
  books.run("<F4>4000<F9><Tab><Tab><Enter>");
  EXPECT_THAT(books.ledger.row(25), HasSubstr("Should I clear this record? (Y/N)"));
  books.run("<F4>4000<F9><F3>N");
  EXPECT_EQ(books.budgets("4000.00"), twelve("26", "100.00"));
  books.run("<F4>4000<F9><F3>Y");
  EXPECT_EQ(books.budgets("4000.00"), twelve("26", "0.00"));
  // The activity record must still be found under its account: only the budget amounts are
  // cleared.
  EXPECT_EQ(books.activity("4000.00").account, "4000.00");
  EXPECT_THAT(books.ledger.row(9), ContainsRegex("JAN 26 +0\\.00"));
}

TEST(BudgetEntry, AFiscalYearFromJulyIsStoredUnderItsOwnMonths) {
  TestLedger ledger("2607", "2609");
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  control.record.fiscal_year_end_month.set("06");
  // Places 3 and 15 mark the first months. With 2609 open last these are 2607 and 2507, which
  // agrees with a year that ends in month 06.
  control.record.fiscal_year_flags.set("001000000000001000000000");
  control.update();
  control.close();
  insert_activity(ledger, "5000.00");
  ledger.run("BUDGETS", "<F4>5000<F9><F2><Enter><Enter>1200<F9>");
  EXPECT_THAT(ledger.row(9), HasSubstr("JUL 26"));
  EXPECT_THAT(ledger.row(20), HasSubstr("JUN 27"));
  auto budgets = budget_file(ledger.layer());
  budgets.open();
  std::vector<std::string> periods;
  // Reads the whole file without choosing an account, which is enough because only 5000.00 has
  // been budgeted. The periods must run over the turn of the year, from 2612 to 2701.
  for (int read = budgets.get_first(); read == FileStatus::Success; read = budgets.get_next()) {
    periods.push_back(budgets.record.period.str());
  }
  EXPECT_EQ(periods, (std::vector<std::string>{"2607", "2608", "2609", "2610", "2611", "2612",
                                               "2701", "2702", "2703", "2704", "2705", "2706"}));
}

TEST(BudgetEntry, APostingAtAnotherStationMeanwhileStoresNoneOfTheMonths) {
  BudgetLedger books;
  auto second = books.ledger.another_station("002");
  // Runs after the months have been spread on screen and before F9, so the save meets a record
  // that is no longer the one it read.
  books.ledger.terminal().on("posting", [&] {
    auto activity = activity_file(second->layer());
    activity.open();
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set("4000.00");
    activity.record.sub_key.set("0");
    activity.get_equal();
    // Index 0 is December 26, the newest month. 75.00 replaces the 50.00 this station has read.
    activity.record.monthly_amounts[0].store(75.0);
    activity.update();
    activity.close();
  });
  books.run(kChange4000 + "<Enter>E<Enter>1200<Enter><Run:posting><F9>");
  EXPECT_THAT(books.ledger.row(25), HasSubstr("Another station changed this record"))
      << books.ledger.screen_text();
  EXPECT_TRUE(books.budgets("4000.00").empty());
  const ActivityRecord record = books.activity("4000.00");
  EXPECT_DOUBLE_EQ(record.monthly_amounts[0].stored(), 75.0);
  // The field still holds only the NUL bytes the record was created with, so the refused save did
  // not touch the budget fields either.
  EXPECT_EQ(record.annual_amount.view().find_first_not_of('\0'), std::string::npos);
}

TEST(BudgetEntry, ABudgetThatHoldsNoAmountIsNeverShownOrSavedAsNothing) {
  BudgetLedger books;
  {
    auto file = budget_file(books.ledger.layer());
    file.open();
    file.record = blank_record<BudgetRecord>();
    file.record.account.set("4000.00");
    file.record.period.set("2603");
    // Text where an amount belongs. Set to the right of twelve characters it has four spaces in
    // front, which is how the message quotes it.
    file.record.budget_amount.set_right("OVERFLOW");
    ASSERT_EQ(file.insert(), 0);
    file.close();
  }
  books.run("<F4>4000<F9>");
  EXPECT_THAT(books.ledger.screen_text(), HasSubstr("for 03-26 holds \"    OVERFLOW\""));
  // Whatever is typed after it, the month keeps what it holds.
  books.run(kChange4000 + "<F9><Enter><Esc><Esc>");
  EXPECT_THAT(books.budgets("4000.00"), ElementsAre("2603 OVERFLOW"));

  // The same for the annual amount, which is in the activity record and is therefore read by
  // another path than the months.
  books.store_budget_fields("5000.00", "26", "E", "", "OVERFLOW");
  books.run("<F4>5000<F9>");
  EXPECT_THAT(books.ledger.screen_text(), HasSubstr("annual budget of 5000.00 holds"));
}

TEST(BudgetEntry, AFailedWriteStoresNeitherTheMonthsNorTheRecord) {
  int refused = 0;
  // Takes new books for each failing call, so that one failure cannot influence the next attempt.
  for (std::uint64_t failing = 1; failing <= 40; ++failing) {
    BudgetLedger books;
    // Armed just before F9: finding the record and filling in the form are past, and the fault can
    // hit only the save and what follows it.
    books.ledger.terminal().on("fail", [&] {
      books.ledger.disk().fail_at(failing, testing::MemoryFileSystem::Fault::Error);
    });
    books.run(kChange4000 + "<Enter>E<Enter>1200<Enter><Run:fail><F9>");
    books.ledger.disk().clear_fault();
    const std::vector<std::string> stored = books.budgets("4000.00");
    const bool record_stored = books.activity("4000.00").annual_amount == "     1200.00";
    // The twelve months and the activity record must be stored together. Months without their
    // annual amount, or the reverse, would match neither side of this condition.
    EXPECT_TRUE((stored.empty() && !record_stored) ||
                (stored == twelve("26", "100.00") && record_stored))
        << "failing call " << failing << ": " << stored.size() << " months";
    if (stored.empty()) ++refused;
  }
  // The early calls fail the save; the late ones come after it.
  EXPECT_GT(refused, 0);
  // At least one of the forty attempts must get through, which shows that the range goes beyond
  // the last call the save depends on.
  EXPECT_LT(refused, 40);
}

// --- two stations --------------------------------------------------------------------------

// Twelve months: January's amount, then eleven of another.
std::vector<std::string> january_and_rest(const std::string& january, const std::string& rest) {
  std::vector<std::string> months = twelve("26", rest);
  months[0] = "2601 " + january;
  return months;
}

// 4000.00 is budgeted 1200.00 evenly. While this station has it on screen, station 002 changes
// what goes with the record; this station then stores or clears from its old screen. Nothing of
// the other's change is lost: this station is told, sees the other's whole version, and stores
// from there.
TEST(BudgetEntry, AChangeAtAnotherStationIsShownNotOverwritten) {
  // Each case names what 002 does, what is typed here, and what must be stored at two moments:
  // when the message appears and when the run is over. In the third case 002 stores 600.00, which
  // is 50.00 a month, and the 2400.00 typed here must not come through.
  const struct {
    const char* name;
    std::string other;  // at 002
    std::string keys;   // here: <Run:other> where 002 acts, <Run:told> at the message
    int row;            // what <Run:seen> finds after the message
    const char* shown;
    std::vector<std::string> kept;  // stored when the message is shown
    std::vector<std::string> at_end;
  } cases[] = {
      {"a month, before F2", kChange4000 + "<Enter><Enter><Enter>50<F9>",
       "<F4>4000<F9><Run:other><F2><F9><Run:told><Enter><Run:seen><F9>", 9, "JAN 26 +50\\.00  ",
       january_and_rest("50.00", "100.00"), january_and_rest("50.00", "100.00")},
      {"a month, during the change", kChange4000 + "<Enter><Enter><Enter>50<F9>",
       "<F4>4000<F9><F2><Enter><Enter><Run:other><Enter>70<F9><Run:told><Enter><Run:seen><F9>", 9,
       "JAN 26 +50\\.00  ", january_and_rest("50.00", "100.00"),
       january_and_rest("50.00", "100.00")},
      {"the annual amount", kChange4000 + "<Enter><Enter>600<Enter><F9>",
       "<F4>4000<F9><F2><Run:other><Enter><Enter>2400<Enter><F9><Run:told><Enter><Run:seen><F9>", 5,
       "\\$ +600\\.00  ", twelve("26", "50.00"), twelve("26", "50.00")},
      {"a month, then Clr", kChange4000 + "<Enter><Enter><Enter>50<F9>",
       "<F4>4000<F9><Run:other><F3>Y<Run:told><Enter><Run:seen><F3>Y", 9, "JAN 26 +50\\.00  ",
       january_and_rest("50.00", "100.00"), twelve("26", "0.00")},
  };
  for (const auto& c : cases) {
    BudgetLedger books;
    // Gives every month 100.00 first, so a January of 50.00 can only come from station 002.
    books.run(kChange4000 + "<Enter><Enter>1200<Enter><F9>");
    auto other = books.ledger.another_station("002");
    std::string told;
    std::string seen;
    std::vector<std::string> kept;
    // The other station plays its whole run inside this one, at the point where the key
    // <Run:other> stands.
    books.ledger.terminal().on("other", [&] { other->run("BUDGETS", c.other); });
    books.ledger.terminal().on("told", [&] {
      told = books.ledger.row(25);
      // Must be read inside the hook, as the keys that follow store or clear once more and would
      // hide what the refused attempt left.
      kept = books.budgets("4000.00");
    });
    books.ledger.terminal().on("seen", [&] { seen = books.ledger.row(c.row); });
    books.run(c.keys);
    EXPECT_THAT(told, HasSubstr("Another station changed this record meanwhile")) << c.name;
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_THAT(seen, ContainsRegex(c.shown)) << c.name;
    EXPECT_EQ(books.budgets("4000.00"), c.at_end) << c.name;
  }
  // The annual amount stored from the other's version is the other's.
  BudgetLedger books;
  auto other = books.ledger.another_station("002");
  books.ledger.terminal().on(
      "other", [&] { other->run("BUDGETS", kChange4000 + "<Enter><Enter>600<Enter><F9>"); });
  // The Enter after the first F9 dismisses the message and brings up the other's version; the
  // second F9 stores that one, without the 2400.00.
  books.run(kChange4000 + "<Run:other><Enter><Enter>2400<Enter><F9><Enter><F9>");
  EXPECT_EQ(books.activity("4000.00").annual_amount, "      600.00");
  EXPECT_EQ(books.budgets("4000.00"), twelve("26", "50.00"));
}

// An account deleted at another station while its budget is on screen: neither a change nor Clr
// writes a budget for it.
TEST(BudgetEntry, NothingIsStoredForAnAccountDeletedAtAnotherStation) {
  // The two ways to write budgets, a change and Clr, each with the account deleted in between.
  for (const char* keys : {"<F2><F9>", "<F3>Y"}) {
    BudgetLedger books;
    books.ledger.add_accounts({{"6000.00", "Rent"}});
    insert_activity(books.ledger, "6000.00");
    books.run("<F4>6000<F9><F2><Enter><Enter>1200<Enter><F9>");
    ASSERT_EQ(books.budgets("6000.00"), twelve("26", "100.00"));
    auto other = books.ledger.another_station("002");
    // Deletes the account through the chart program and not through the files, so that what
    // belongs to it goes as it would in daily work.
    books.ledger.terminal().on("other",
                               [&] { other->run("ACCTCHRT", "<F4>6000<Enter><F9><F3>Y"); });
    std::string told;
    books.ledger.terminal().on("told", [&] { told = books.ledger.row(25); });
    books.run(std::string("<F4>6000<F9><Run:other>") + keys + "<Run:told>");
    EXPECT_THAT(told, HasSubstr("Another station deleted or changed this record")) << keys;
    // Twelve budgets were there before, so they went with the account, and this station has not
    // written them again.
    EXPECT_TRUE(books.budgets("6000.00").empty()) << keys;
  }
}

// Another station that only looks, browses and leaves changes nothing: this one stores.
TEST(BudgetEntry, ALookAtAnotherStationStopsNoChange) {
  BudgetLedger books;
  books.run(kChange4000 + "<Enter><Enter>1200<Enter><F9>");
  auto other = books.ledger.another_station("002");
  // F2 opens the record for a change and Esc leaves it; then the station browses to the next
  // account and back. None of this may count as a change here.
  books.ledger.terminal().on(
      "other", [&] { other->run("BUDGETS", "<F4>4000<F9><F2><Esc><F7><F8><Esc><Esc>"); });
  std::string told;
  books.ledger.terminal().on("told", [&] { told = books.ledger.row(25); });
  books.run(kChange4000 + "<Run:other><Enter><Enter>600<Enter><F9><Run:told>");
  EXPECT_THAT(told, Not(HasSubstr("Another station")));
  // 600.00 / 12: the change typed here was stored at the first F9, without a message in between.
  EXPECT_EQ(books.budgets("4000.00"), twelve("26", "50.00"));
}

}  // namespace
}  // namespace tresk
