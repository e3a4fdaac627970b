#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>

#include "core/money.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::TestLedger;

// The ledger's last open period is 12-26, so 24 months of the window are history: column 2 is
// slot 24 (01-25) and the last history column is slot 2 (11-26).
struct Activity {
  Activity(const char* account_number, double history_balance = 0,
           std::map<int, double> slot_amounts = {}, double forward = 0, const char* sub = "0")
      : account(account_number),
        history(history_balance),
        months(std::move(slot_amounts)),
        balance_forward(forward),
        sub_key(sub) {}
  const char* account;
  double history;
  std::map<int, double> months;  // slot: amount
  double balance_forward;
  const char* sub_key;
};

void put_activity(TestLedger& ledger, const std::vector<Activity>& records) {
  auto file = activity_file(ledger.layer());
  file.open();
  for (const Activity& a : records) {
    ActivityRecord& r = file.record;
    r = blank_record<ActivityRecord>();
    r.account.set(a.account);
    r.sub_key.set(a.sub_key);
    r.balance_forward.store(a.balance_forward);
    r.history_balance.store(a.history);
    for (auto& amount : r.monthly_amounts) amount.set(Money());
    r.closing_amount.store(0);
    for (const auto& [slot, amount] : a.months) r.monthly_amounts[slot - 1].store(amount);
    file.insert();
  }
  file.close();
}

std::optional<ActivityRecord> activity_of(TestLedger& ledger, const std::string& account,
                                          const std::string& sub_key = "0") {
  auto file = activity_file(ledger.layer());
  file.open();
  file.record.account.set(account);
  file.record.sub_key.set(sub_key);
  std::optional<ActivityRecord> found;
  if (file.get_equal() == FileStatus::Success) found = file.record;
  file.close();
  return found;
}

double history_of(TestLedger& ledger, const std::string& account) {
  return activity_of(ledger, account)->history_balance.stored();
}

void update_control(TestLedger& ledger, const std::function<void(ControlRecord&)>& change) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  change(control.record);
  control.update();
  control.close();
}

// Fourteen accounts with activity: more than a page. The last page starts at 1200.00.
void fill_fourteen(TestLedger& ledger) {
  ledger.add_accounts({{"1100.00", "Petty cash"},
                       {"1300.00", "Work in progress"},
                       {"1400.00", "Prepaid rent"},
                       {"1500.00", "Equipment"},
                       {"1600.00", "Deposits"}});
  std::vector<Activity> records;
  for (const char* account :
       {"1000.00", "1100.00", "1200.00", "1300.00", "1400.00", "1500.00", "1600.00", "2000.00",
        "3800.00", "3900.00", "4000.00", "5000.00", "7000.00", "9000.00"}) {
    records.push_back({account, 1});
  }
  put_activity(ledger, records);
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(AccountHistory, WritesTheEditedHistoryBalanceAndMonthIntoTheActivity) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 100, {{24, 5}, {2, 7}, {1, 30}}, 112},
                        {"2000.00", -50, {{23, -12.5}}, -62.5}});
  // Descriptions; 150 as the history balance, Tab to 01-25, 9 there, F9 at once.
  ledger.run("ACTHSTRY", "<Enter>150<Tab>9<F9>");
  const ActivityRecord cash = *activity_of(ledger, "1000.00");
  EXPECT_EQ(cash.history_balance.stored(), 150);
  EXPECT_EQ(cash.monthly_amounts[23].stored(), 9);
  EXPECT_EQ(cash.monthly_amounts[1].stored(), 7);
  EXPECT_EQ(cash.monthly_amounts[0].stored(), 30);
  EXPECT_EQ(cash.balance_forward.stored(), 112);
  EXPECT_EQ(history_of(ledger, "2000.00"), -50);
  // The grid stays, with the account's totals: 150 + 9 + 7 against 112.
  EXPECT_EQ(ledger.program(), "ACTHSTRY");
  EXPECT_THAT(ledger.row(5), HasSubstr("Cash at bank"));
  EXPECT_THAT(ledger.row(5), HasSubstr("150.00           9.00           0.00"));
  EXPECT_THAT(ledger.row(21), HasSubstr("166.00         112.00          54.00CR"));
  EXPECT_THAT(ledger.row(6), HasSubstr("Payables"));
  EXPECT_THAT(ledger.row(6), HasSubstr("0.00          12.50CR"));
  EXPECT_THAT(ledger.row(18), HasSubstr("9.00          12.50CR"));
  // Saved: Esc leaves without a question.
  ledger.run("ACTHSTRY", "<Enter>150<F9><Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
}

TEST(AccountHistory, TheColumnKeysMoveThePeriodsPastTheMiddle) {
  const struct {
    const char* keys;
    const char* headings;   // row 4 from column 36
    const char* first_row;  // row 5 from column 36
    int beeps;
  } cases[] = {
      {"", "               HST.BAL.       JAN 25", "                     100.00           5.00", 0},
      {"<Tab>", "HST.BAL.       JAN 25         FEB 25",
       "      100.00           5.00           0.00", 0},
      {"<Tab><Tab><S-Tab>", "HST.BAL.       JAN 25", "      100.00           5.00", 0},
      {"<S-Tab>", "               HST.BAL.       JAN 25", "                     100.00", 1},
      {"<S-F2>", "OCT 26         NOV 26        ", "        0.00           7.00              ", 0},
      {"<S-F2><Tab>", "OCT 26         NOV 26", "        0.00           7.00", 1},
      {"<S-F2><S-F1>", "               HST.BAL.       JAN 25", "                     100.00", 0},
      {"<S-F1>", "               HST.BAL.", "                     100.00", 1},
      // F10 before any column key copies the right neighbour; there is no column further left.
      {"<F10>", "               HST.BAL.       JAN 25",
       "                       5.00           5.00", 1},
      // After Tab, F10 copies the column left behind and moves on; after Shift-Tab the other way.
      {"<Tab><F10>", "JAN 25         FEB 25         MAR 25", "      100.00           0.00", 0},
      {"<Tab><Tab><S-Tab><F10>", "               HST.BAL.       JAN 25",
       "                     100.00           0.00", 0},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    put_activity(ledger, {{"1000.00", 100, {{24, 5}, {2, 7}}, 112}});
    ledger.run("ACTHSTRY", std::string("<Enter>") + c.keys);
    EXPECT_THAT(ledger.row(4).substr(35), StartsWith(c.headings)) << c.keys;
    EXPECT_THAT(ledger.row(5).substr(35), StartsWith(c.first_row)) << c.keys;
    EXPECT_EQ(ledger.beeps(), c.beeps) << c.keys;
  }
}

TEST(AccountHistory, WithEveryMonthOpenOnlyTheHistoryBalanceIsEdited) {
  for (const char* keys : {"<Tab>", "<S-F2>", "<F10>"}) {
    TestLedger ledger("2501", "2612");
    put_activity(ledger, {{"1000.00", 100, {{24, 5}}, 105}});
    ledger.run("ACTHSTRY", std::string("N") + keys + "<F9>");
    EXPECT_EQ(ledger.beeps(), 1) << keys;
    EXPECT_EQ(history_of(ledger, "1000.00"), 100) << keys;
    EXPECT_EQ(trimmed(ledger.row(4).substr(35)), "               HST.BAL.") << keys;
    EXPECT_EQ(trimmed(ledger.row(5).substr(35)), "                     100.00") << keys;
    // Every month is open: nothing is history but the history balance.
    EXPECT_THAT(ledger.row(21), HasSubstr("100.00         105.00           5.00")) << keys;
  }
}

TEST(AccountHistory, TheGridKeysMakeOnlyTheirOwnMove) {
  // Shift-Tab comes with the editor's upward move, Shift-F1 with Enter's: neither moves the
  // cursor, so the amount goes to the account of row 2.
  for (const char* keys :
       {"<Down><Tab><S-Tab>55<F9>", "<Down><Tab><S-F1>55<F9>", "<Down><F10>55<F9>"}) {
    TestLedger ledger;
    fill_fourteen(ledger);
    ledger.run("ACTHSTRY", std::string("N") + keys);
    EXPECT_EQ(history_of(ledger, "1000.00"), 1) << keys;
    EXPECT_EQ(history_of(ledger, "1100.00"), 55) << keys;
  }
}

TEST(AccountHistory, MarksTheFirstMonthOfAFiscalYear) {
  TestLedger ledger;
  update_control(ledger,
                 [](ControlRecord& c) { c.fiscal_year_flags.set("000000000001000000000001"); });
  put_activity(ledger, {{"1000.00", 100}});
  ledger.run("ACTHSTRY", "<Enter>");
  EXPECT_THAT(ledger.row(4), HasSubstr("HST.BAL.       *JAN 25"));
  EXPECT_THAT(ledger.row(3), HasSubstr("* - Indicates the first month of a fiscal year."));
  ledger.run("ACTHSTRY", "<Enter><S-F2>");
  EXPECT_THAT(ledger.row(3), Not(HasSubstr("Indicates")));
}

TEST(AccountHistory, ScrollsPagesAndGoesToAnAccount) {
  const struct {
    const char* keys;
    const char* top;    // the account in row 1
    const char* go_to;  // the Go-to field
    int beeps;
  } cases[] = {
      {"", "1000.00", "1000.00", 0},
      {"<Up>", "1000.00", "1000.00", 1},
      {"<PgUp>", "1000.00", "1000.00", 1},
      // Enter on the bottom row brings in the next account; the cursor stays on row 12.
      {"<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>",
       "1100.00", "7000.00", 0},
      {"<Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down><Down>",
       "1200.00", "9000.00", 1},
      {"<PgDn>", "1200.00", "1200.00", 0},
      {"<PgDn><PgDn>", "1200.00", "1200.00", 1},
      {"<PgDn><Up>", "1100.00", "1100.00", 0},
      {"<PgDn><PgUp>", "1000.00", "1000.00", 0},
      {"<S-F4>", "1200.00", "1200.00", 0},
      {"<S-F4><S-F3>", "1000.00", "1000.00", 0},
      {"<Home>1100<Enter>", "1100.00", "1100.00", 0},
      // An account on the last page shows the last page, with the cursor on that account.
      {"<Home>5000<Enter>", "1200.00", "5000.00", 0},
      {"<Home>5000<Enter><Down>", "1200.00", "7000.00", 0},
      // Enter on a blank Go-to field goes back to the grid.
      {"<Home><Enter>", "1000.00", "1000.00", 0},
      // While display-only the Go-to field is passed over: F9 leaves the page where it is.
      {"<Down><Down><Down><Down><F9>", "1000.00", "1400.00", 0},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    fill_fourteen(ledger);
    ledger.run("ACTHSTRY", std::string("N") + c.keys);
    EXPECT_EQ(ledger.row(5).substr(2, 7), c.top) << c.keys;
    EXPECT_EQ(ledger.row(3).substr(8, 7), c.go_to) << c.keys;
    EXPECT_EQ(ledger.beeps(), c.beeps) << c.keys;
  }
}

TEST(AccountHistory, RefusesAnAccountThatHasNoActivity) {
  TestLedger ledger;
  fill_fourteen(ledger);
  ledger.run("ACTHSTRY", "N<Home>1234<Enter>");
  EXPECT_THAT(ledger.row(17), HasSubstr("*Account not found*"));
  // The field waits for another account.
  ledger.run("ACTHSTRY", "N<Home>1234<Enter>4000<Enter>");
  EXPECT_EQ(ledger.row(5).substr(2, 7), "1200.00");
  EXPECT_EQ(ledger.row(3).substr(8, 7), "4000.00");
  EXPECT_THAT(ledger.row(17), Not(HasSubstr("not found")));
}

TEST(AccountHistory, AMoveRefusedOnTheLastAccountLeavesTheCursor) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 1}, {"2000.00", 2}, {"4000.00", 3}});
  // Rows without an account cannot be entered: Enter on the third row stays there.
  ledger.run("ACTHSTRY", "N<Enter><Enter><Enter>77<F9>");
  EXPECT_EQ(history_of(ledger, "4000.00"), 77);
  EXPECT_EQ(history_of(ledger, "1000.00"), 1);
  EXPECT_EQ(ledger.beeps(), 1);
  EXPECT_EQ(trimmed(ledger.row(8)), "");
}

TEST(AccountHistory, EditedRowsSurvivePagingAndGoingTo) {
  for (const char* keys : {"250<Enter><Home>1000<Enter><F9>", "250<PgDn><PgUp><F9>",
                           "250<S-F4><S-F3><F9>", "250<Home>1100<Enter><S-F3><F9>"}) {
    TestLedger ledger;
    fill_fourteen(ledger);
    ledger.run("ACTHSTRY", std::string("N") + keys);
    EXPECT_EQ(history_of(ledger, "1000.00"), 250) << keys;
    EXPECT_THAT(ledger.row(5), HasSubstr("250.00")) << keys;
  }
  // Rows that scrolled off are written by F9 from the work file, and it is empty afterwards.
  TestLedger ledger;
  fill_fourteen(ledger);
  ledger.run("ACTHSTRY", "N250<PgDn><F9>");
  EXPECT_EQ(history_of(ledger, "1000.00"), 250);
  auto work = history_work_file(ledger.layer());
  work.open();
  EXPECT_NE(work.get_first(), FileStatus::Success);
  work.close();
}

TEST(AccountHistory, KeepsActivityOfAnAccountMissingFromTheChartUnlessItIsEmpty) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 1}, {"1111.00", 0, {{3, 45}}}, {"2222.00"}});
  ledger.run("ACTHSTRY", "<Enter>");
  EXPECT_TRUE(activity_of(ledger, "1111.00").has_value());
  EXPECT_EQ(activity_of(ledger, "1111.00")->monthly_amounts[2].stored(), 45);
  EXPECT_FALSE(activity_of(ledger, "2222.00").has_value());
  EXPECT_THAT(ledger.row(6), HasSubstr("*** Not in file ***"));
}

TEST(AccountHistory, ShowsTheYearEndTransferWithTheAccountAndSavesItApart) {
  TestLedger ledger;
  put_activity(ledger, {{"3800.00", 10, {{24, 4}}, 0, "0"}, {"3800.00", 5, {{24, 1}}, 0, "1"}});
  ledger.run("ACTHSTRY", "<Enter>");
  EXPECT_THAT(ledger.row(5), HasSubstr("15.00           5.00"));
  ledger.run("ACTHSTRY", "<Enter>20<Tab>8<F9>");
  EXPECT_EQ(history_of(ledger, "3800.00"), 15);
  EXPECT_EQ(activity_of(ledger, "3800.00")->monthly_amounts[23].stored(), 7);
  EXPECT_EQ(activity_of(ledger, "3800.00", "1")->history_balance.stored(), 5);
  EXPECT_EQ(activity_of(ledger, "3800.00", "1")->monthly_amounts[23].stored(), 1);
  ledger.run("ACTHSTRY", "<Enter>");
  EXPECT_THAT(ledger.row(5), HasSubstr("20.00           8.00"));
}

TEST(AccountHistory, TheClosedPeriodTotalIsExactCents) {
  TestLedger ledger;
  update_control(ledger,
                 [](ControlRecord& c) { c.fiscal_year_flags.set("000000000001000000000001"); });
  // 0.10 + 0.70 is 0.80 to the cent: the difference is nothing, not a cent of credit.
  put_activity(ledger, {{"1000.00", 0.10, {{24, 0.70}}, 0.80},
                        {"4000.00", 0, {{24, -100}, {12, -40}, {11, -2.5}}, -42.5},
                        {"7000.00", 3, {}, 3, "0"}});
  ledger.run("ACTHSTRY", "<Enter>");
  EXPECT_THAT(ledger.row(21), HasSubstr("0.80           0.80           0.00  "));
  EXPECT_THAT(ledger.row(18), HasSubstr("0.10          99.30CR"));
  // An income account totals only the months of the current fiscal year, from 01-26: editing
  // 01-25 changes its cell and the history balances, not its total.
  ledger.run("ACTHSTRY", "<Enter><Down><Tab>-90<Enter>");
  EXPECT_THAT(ledger.row(6), HasSubstr("0.00          90.00CR"));
  EXPECT_THAT(ledger.row(18), HasSubstr("0.10          89.30CR"));
  ledger.run("ACTHSTRY", "<Enter><Down><Tab>-90<Enter><Up>");
  EXPECT_THAT(ledger.row(21), HasSubstr("42.50CR        42.50CR         0.00  "));
  // A memo account never counts in the history balances.
  ledger.run("ACTHSTRY", "<Enter><Down><Down>50<Up>");
  EXPECT_THAT(ledger.row(7), HasSubstr("50.00"));
  EXPECT_THAT(ledger.row(18), HasSubstr("0.10          99.30CR"));
}

TEST(AccountHistory, ShowsCreditsWithCrAndEditsThemWithAMinus) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", -0.004}, {"2000.00", -12.5}});
  ledger.run("ACTHSTRY", "N");
  EXPECT_THAT(ledger.row(5), HasSubstr("        0.00  "));
  EXPECT_THAT(ledger.row(6), HasSubstr("       12.50CR"));
  ledger.run("ACTHSTRY", "N<Enter>");
  EXPECT_THAT(ledger.row(6), HasSubstr("      -12.50  "));
  // Enter on it changes nothing.
  ledger.run("ACTHSTRY", "N<Enter><Enter><Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
}

// Every amount the cell picture holds is shown whole; a cell whose amount is too large to be
// edited with its sign is offered as it is shown, and passes as it is or takes what is typed.
TEST(AccountHistory, ShowsLargeAmountsWholeAndLetsTheirCellsBePassed) {
  TestLedger ledger;
  put_activity(ledger,
               {{"1000.00", 1000010385.75}, {"1200.00", -1500000000}, {"2000.00", -150000000.55}});
  ledger.run("ACTHSTRY", "N");
  EXPECT_THAT(ledger.row(5), HasSubstr(" 1000010385.75  "));
  EXPECT_THAT(ledger.row(6), HasSubstr(" 1500000000.00CR"));
  EXPECT_THAT(ledger.row(7), HasSubstr("  150000000.55CR"));
  ledger.run("ACTHSTRY", "N<Enter><Enter>");
  EXPECT_THAT(ledger.row(7), HasSubstr(" -150000000.55  "));
  ledger.run("ACTHSTRY", "N<Enter><Enter><Enter><Up><Down><Up><Up><F9><Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU") << "nothing was changed";
  EXPECT_DOUBLE_EQ(history_of(ledger, "1000.00"), 1000010385.75);
  EXPECT_DOUBLE_EQ(history_of(ledger, "1200.00"), -1500000000);
  EXPECT_DOUBLE_EQ(history_of(ledger, "2000.00"), -150000000.55);
  ledger.run("ACTHSTRY", "N<Enter>-5<Enter><F9><Esc>");
  EXPECT_DOUBLE_EQ(history_of(ledger, "1200.00"), -5);
}

TEST(AccountHistory, AsksToSaveChangesOnEsc) {
  const struct {
    const char* keys;
    double saved;
    const char* program;
  } cases[] = {
      {"150<Enter><Esc>Y", 150, "ACTHSTRY"},
      {"150<Enter><Esc>Y<Esc>", 150, "TRKMENU"},
      {"150<Enter><Esc>N", 100, "TRKMENU"},
      {"150<Enter><Esc><Esc>", 100, "ACTHSTRY"},
      {"150<Enter><Esc><Esc><F9>", 150, "ACTHSTRY"},
      // Enter alone does not answer, and other letters are not answers.
      {"150<Enter><Esc><Enter>x<Enter>", 100, "ACTHSTRY"},
      // Typed but not accepted: the Esc drops it, and there is nothing to ask.
      {"150<Esc>", 100, "TRKMENU"},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    put_activity(ledger, {{"1000.00", 100}});
    ledger.run("ACTHSTRY", std::string("N") + c.keys);
    EXPECT_EQ(history_of(ledger, "1000.00"), c.saved) << c.keys;
    EXPECT_EQ(ledger.program(), c.program) << c.keys;
  }
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 100}});
  ledger.run("ACTHSTRY", "N150<Enter><Esc>");
  EXPECT_THAT(ledger.glyph_row(18), HasSubstr("Save changes? \xdb (Y/N)"));
}

TEST(AccountHistory, KeepsWhatAnotherStationPostedMeanwhile) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 100, {{1, 10}}, 100}});
  auto second = ledger.another_station("002");
  ledger.terminal().on("post", [&] {
    // The other station posts 40 to the open month 12-26 and rolls nothing.
    auto file = activity_file(second->layer());
    file.open();
    file.record.account.set("1000.00");
    file.record.sub_key.set("0");
    file.get_equal();
    file.record.monthly_amounts[0].store(50);
    file.update();
    file.close();
  });
  ledger.run("ACTHSTRY", "N150<Run:post><F9>");
  const ActivityRecord cash = *activity_of(ledger, "1000.00");
  EXPECT_EQ(cash.history_balance.stored(), 150);
  EXPECT_EQ(cash.monthly_amounts[0].stored(), 50);
  EXPECT_EQ(cash.balance_forward.stored(), 100);
}

// Both stations have the grid open on 5100.00, history balance 20 and 10.00 in FEB 25 (slot 23).
// The other one (002) saves while this one waits for a key, then this one saves: each keeps the
// other's change, and what this one only looked at writes nothing.
TEST(AccountHistory, AStationWorkingFromAnOlderGridKeepsWhatTheOtherSaved) {
  const struct {
    const char* name;
    const char* keys;  // this station's
    double history;
  } cases[] = {
      {"an amount beside the other's", "N50<Run:other><F9>", 50},
      {"an amount typed and typed back", "N30<Tab><S-Tab>20<Run:other><F9>", 20},
      {"a second save with nothing typed since", "N50<F9><Run:other><F9>", 50},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    ledger.add_accounts({{"5100.00", "Rent"}});
    put_activity(ledger, {{"5100.00", 20, {{23, 10}}, 30}});
    auto second = ledger.another_station("002");
    ledger.terminal().on("other", [&] { second->run("ACTHSTRY", "N<Tab><Tab>100<F9><Esc>"); });
    // After the save the grid shows what is stored: FEB 25 two columns on.
    ledger.run("ACTHSTRY", std::string(c.keys) + "<Tab><Tab>");
    const ActivityRecord rent = *activity_of(ledger, "5100.00");
    EXPECT_EQ(rent.history_balance.stored(), c.history) << c.name;
    EXPECT_EQ(rent.monthly_amounts[22].stored(), 100) << c.name;
    EXPECT_EQ(rent.balance_forward.stored(), 30) << c.name;
    EXPECT_THAT(ledger.screen_text(), Not(HasSubstr("Another station"))) << c.name;
    EXPECT_EQ(ledger.row(5).substr(50, 12), "      100.00") << c.name;
  }
}

// The other station changes the cell this one edits, or closes or moves the account: this one's
// save writes nothing, says so, and shows the account as it is stored now.
TEST(AccountHistory, ASaveOverAnAccountChangedClosedOrMovedElsewhereIsRefused) {
  struct Stored {
    const char* account;
    const char* sub_key;
    double history;
    int slot;
    double amount;  // in the slot
  };
  const struct {
    const char* name;
    const char* first_open;
    const char* last_open;
    std::vector<Activity> activity;
    const char* other_program;
    const char* other_keys;
    std::vector<Stored> stored;
    // The cells of the row above and of the edited account's, and its Open Beg Bal below.
    const char* shown;
  } cases[] = {
      {"the same cell",
       "2612",
       "2612",
       {{"5000.00", 10, {}, 100}, {"5100.00", 20, {{23, 10}}, 30}},
       "ACTHSTRY",
       "N<Down>70<F9><Esc>",
       {{"5100.00", "0", 70, 23, 10}},
       "       10.00       70.00       30.00"},
      {"the activity moved to 5000.00",
       "2612",
       "2612",
       {{"5000.00", 10, {}, 100}, {"5100.00", 20, {{23, 10}}, 30}},
       "ACCTMOVE",
       "5100<Enter>5000<Enter>Y<Enter><Esc>",
       {{"5100.00", "0", 0, 23, 0}, {"5000.00", "0", 30, 23, 10}},
       "       30.00        0.00        0.00"},
      // As after a year-end close: nothing forward on either account, and the history balance
      // typed over was nothing before and after the transfer.
      {"the activity moved with nothing forward",
       "2612",
       "2612",
       {{"5000.00", 10, {}, 0}, {"5100.00", 0, {{23, 10}}, 0}},
       "ACCTMOVE",
       "5100<Enter>5000<Enter>Y<Enter><Esc>",
       {{"5100.00", "0", 0, 23, 0}, {"5000.00", "0", 10, 23, 10}},
       "       10.00        0.00        0.00"},
      // Every month of fiscal year 26 is closed; its close moves the loss of 3900.00 to retained
      // earnings in DEC 26 (slot 3).
      {"the year closed",
       "2701",
       "2702",
       {{"1000.00", 0, {}, -1500}, {"3900.00", 0, {}, 1500}},
       "YEARSHUT",
       "Y<Enter>",
       {{"3900.00", "0", 0, 3, 0}, {"3900.00", "1", 0, 3, -1500}, {"3800.00", "1", 0, 3, 1500}},
       "        0.00        0.00        0.00"},
  };
  for (const auto& c : cases) {
    TestLedger ledger(c.first_open, c.last_open);
    ledger.add_accounts({{"5100.00", "Rent"}});
    update_control(ledger, [](ControlRecord& control) {
      control.fiscal_year_flags.set("000000000000010000000000");
    });
    put_activity(ledger, c.activity);
    auto second = ledger.another_station("002");
    ledger.terminal().on("other", [&] { second->run(c.other_program, c.other_keys); });
    const std::string edited = c.activity[1].account;
    std::string told;
    ledger.terminal().on("told", [&] {
      told = ledger.row(25);
      for (const Stored& s : c.stored) {
        const std::optional<ActivityRecord> record = activity_of(ledger, s.account, s.sub_key);
        ASSERT_TRUE(record.has_value()) << c.name << " " << s.account << " " << s.sub_key;
        EXPECT_EQ(record->history_balance.stored(), s.history) << c.name << " " << s.account;
        EXPECT_EQ(record->monthly_amounts[s.slot - 1].stored(), s.amount)
            << c.name << " " << s.account;
      }
    });
    std::string shown;
    ledger.terminal().on("shown", [&] {
      shown = ledger.row(5).substr(50, 12) + ledger.row(6).substr(50, 12) +
              ledger.row(21).substr(50, 12);
    });
    // Shown as stored, the account takes a new amount.
    ledger.run("ACTHSTRY", "N<Down>50<Run:other><F9><Run:told><Enter><Run:shown>55<F9>");
    EXPECT_THAT(told,
                HasSubstr("Another station changed " + edited + " meanwhile; nothing was saved"))
        << c.name << "\n"
        << ledger.screen_text();
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(activity_of(ledger, edited)->history_balance.stored(), 55) << c.name;
  }
}

TEST(AccountHistory, AKilledSaveWritesAllOrNothing) {
  // The station dies at each call of the file system in turn once F9 is pressed: the two edited
  // accounts are saved together or not at all.
  for (std::uint64_t call = 1;; ++call) {
    auto disk = std::make_shared<testing::MemoryFileSystem>();
    auto ledger = std::make_unique<TestLedger>("2612", "2612", disk);
    fill_fourteen(*ledger);
    ledger->terminal().on("arm",
                          [&] { disk->fail_at(call, testing::MemoryFileSystem::Fault::Kill); });
    try {
      ledger->run("ACTHSTRY", "N250<Enter>260<Run:arm><F9>");
    } catch (const testing::PowerCut&) {
      // The station died.
    }
    const bool failed = disk->calls() >= call;
    disk->clear_fault();
    ledger.reset();
    TestLedger again("2612", "2612", disk);
    again.run("ACTHSTRY", "N");
    const bool first = history_of(again, "1000.00") == 250;
    EXPECT_EQ(first, history_of(again, "1100.00") == 260) << "call " << call;
    EXPECT_TRUE(first || history_of(again, "1000.00") == 1) << "call " << call;
    EXPECT_TRUE(failed || first) << "call " << call;
    if (::testing::Test::HasFailure() || !failed) break;
  }
}

TEST(AccountHistory, RefusesToSaveWhenThePeriodsMovedMeanwhile) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 100, {{24, 5}}, 100}});
  auto second = ledger.another_station("002");
  ledger.terminal().on("open", [&] {
    update_control(*second, [](ControlRecord& c) { c.last_open_period.set("2701"); });
  });
  ledger.run("ACTHSTRY", "N150<Tab>6<Run:open><F9>");
  EXPECT_THAT(ledger.row(25), HasSubstr("Periods were opened or closed meanwhile"));
  EXPECT_EQ(history_of(ledger, "1000.00"), 100);
  EXPECT_EQ(activity_of(ledger, "1000.00")->monthly_amounts[23].stored(), 5);
  // Nothing can be saved now, so Esc leaves without asking.
  ledger.run("ACTHSTRY", "N150<Tab>6<Run:open><F9><Enter><Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
}

TEST(AccountHistory, LeavesAtOnceWhenThereIsNoActivity) {
  TestLedger ledger;
  ledger.run("ACTHSTRY", "<Enter>");
  EXPECT_THAT(ledger.row(25), HasSubstr("There is no account activity to show."));
  ledger.run("ACTHSTRY", "<Enter><Enter>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
}

TEST(AccountHistory, TheMenuStartsIt) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 100}});
  ledger.run("TRKMENU", "F");
  EXPECT_EQ(ledger.program(), "ACTHSTRY");
  EXPECT_THAT(ledger.row(25), HasSubstr("Display account numbers or descriptions ?"));
}

}  // namespace
}  // namespace tresk
