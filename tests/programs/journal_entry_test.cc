#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <random>
#include <set>

#include "core/money.h"
#include "platform/plain_text.h"
#include "programs/shared/journal_number.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// The header of a new entry of December 29, 2026, period 12-26, up to its type.
std::string header(const std::string& type = "") {
  return "JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter>" + type + "<Enter>";
}

std::string line(const std::string& account, const std::string& debit, const std::string& credit) {
  return account + "<Enter>" + debit + "<Enter>" + credit + "<Enter>";
}

// The rest of an entry: a blank account ends the lines, then the two descriptions.
std::string finish(const std::string& description = "Office rent") {
  return "<Enter>" + description + "<Enter><Enter>";
}

std::string amount(const Text<12>& text) {
  std::string value = text.str();
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

TEST(JournalEntry, StoresABalancedEntryTypedByKeys) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "100", "") + line("2000", "", "100") +
                            finish() + "<Esc><Esc>");
  const auto headers = ledger.work_headers();
  ASSERT_EQ(headers.size(), 1U);
  EXPECT_EQ(headers[0].serial, "000001");
  EXPECT_EQ(headers[0].period, "2612");
  EXPECT_EQ(headers[0].entry_date, "261229");
  EXPECT_EQ(headers[0].entry_type, "N");
  EXPECT_EQ(headers[0].user_id, "001");
  EXPECT_EQ(headers[0].description_1.trimmed(), "Office rent");
  const auto lines = ledger.work_lines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].account, "1000.00");
  EXPECT_EQ(amount(lines[0].debit), "100.00");
  EXPECT_EQ(lines[1].account, "2000.00");
  EXPECT_EQ(amount(lines[1].credit), "100.00");
  EXPECT_EQ(ledger.control().last_entry_number.trimmed(), "     1");
}

TEST(JournalEntry, OnAFullDiskTheTypedEntryStaysForF9Again) {
  TestLedger ledger;
  std::string refused;
  ledger.terminal().on(
      "full", [&] { ledger.disk().fail_at(1, testing::MemoryFileSystem::Fault::DiskFull); });
  ledger.terminal().on("room", [&] {
    refused = ledger.screen_text();
    ledger.disk().clear_fault();
  });
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "100", "") + line("2000", "", "100") +
                            "<Enter>Office rent<Enter><Run:full><Enter><Run:room><F9><Esc><Esc>");
  EXPECT_THAT(refused, HasSubstr("The disk is full: nothing was stored."));
  EXPECT_THAT(refused, HasSubstr("Office rent"));
  const auto headers = ledger.work_headers();
  ASSERT_EQ(headers.size(), 1U) << ledger.screen_text();
  EXPECT_EQ(headers[0].description_1.trimmed(), "Office rent");
  EXPECT_EQ(ledger.work_lines().size(), 2U);
}

// The same for a change, wherever in the storing the disk fills: the typed amounts stay, and the
// second F9 stores them over the entry as it was, not as a change that another station made.
TEST(JournalEntry, OnAFullDiskAChangedEntryStaysForF9Again) {
  const std::string past_the_header = "<Enter><Enter><Enter><Enter><Enter><Enter>";
  int refusals = 0;
  for (std::uint64_t call = 1;; ++call) {
    TestLedger ledger;
    ledger.run("JEENTRY", "<F1>" + header() + line("1000", "100", "") + line("2000", "", "100") +
                              finish() + "<Esc><Esc>");
    std::string refused;
    ledger.terminal().on(
        "full", [&] { ledger.disk().fail_at(call, testing::MemoryFileSystem::Fault::DiskFull); });
    ledger.terminal().on("room", [&] {
      refused = ledger.screen_text();
      ledger.disk().clear_fault();
    });
    const std::uint64_t before = ledger.disk().calls();
    ledger.run("JEENTRY", "<F4>000001<F9><F2>" + past_the_header + "<Enter>70<Enter><Enter>" +
                              "<Enter><Enter>70<Run:full><F9><Run:room><F9><Esc><Esc>");
    const bool met = ledger.disk().calls() - before >= call;
    EXPECT_THAT(refused, Not(HasSubstr("Run-time error"))) << "call " << call;
    if (refused.find("The disk is full: nothing was stored.") != std::string::npos) ++refusals;
    const auto lines = ledger.work_lines();
    ASSERT_EQ(lines.size(), 2U) << "call " << call << "\n" << ledger.screen_text();
    EXPECT_EQ(amount(lines[0].debit), "70.00") << "call " << call << "\n" << ledger.screen_text();
    EXPECT_EQ(amount(lines[1].credit), "70.00") << "call " << call;
    if (!met || call > 200) break;
  }
  EXPECT_GT(refusals, 0);
}

TEST(JournalEntry, TheTotalsAreTheLinesWhateverKeysWerePressed) {
  TestLedger ledger;
  // Debit 100, credit 100, then back into the credit with PgDn and retyped as 90.
  ledger.run("JEENTRY",
             "<F1>" + header() + line("1000", "100", "") + "2000<Enter><Enter>100<PgDn>90<F9>");
  EXPECT_TRUE(ledger.work_headers().empty());
  EXPECT_THAT(ledger.row(22), HasSubstr("* Entry balance must be 0.00 *"));
  EXPECT_THAT(ledger.row(20), HasSubstr("10.00"));
}

TEST(JournalEntry, MemoEntriesNeedNotBalance) {
  TestLedger ledger;
  ledger.run("JEENTRY",
             "<F1>" + header("M") + line("7000", "12", "") + finish("Hours") + "<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 1U);
  EXPECT_EQ(ledger.work_headers()[0].entry_type, "M");
}

TEST(JournalEntry, AReversingEntryBecomesTwoEntries) {
  TestLedger ledger("2612", "2701");
  ledger.run("JEENTRY", "<F1>JR02<Enter>12<Enter>31<Enter>26<Enter><Enter><Enter>V<Enter>" +
                            line("1000", "100", "") + line("2000", "", "100") +
                            "<Enter>Accrual<Enter><Esc><Esc>");
  const auto headers = ledger.work_headers();
  ASSERT_EQ(headers.size(), 2U);
  EXPECT_EQ(headers[0].period, "2612");
  EXPECT_EQ(headers[0].description_2.trimmed(), "Entry reverses in next period");
  EXPECT_EQ(headers[1].period, "2701");
  EXPECT_EQ(headers[1].entry_date, "270131");
  EXPECT_EQ(headers[1].description_2.trimmed(), "Reverses entry 000001");
  const auto lines = ledger.work_lines();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(amount(lines[2].credit), "100.00") << "the second entry swaps debit and credit";
  EXPECT_EQ(lines[2].account, "1000.00");
}

TEST(JournalEntry, ARecurringEntryBecomesOneEntryPerPeriod) {
  TestLedger ledger("2611", "2612");
  ledger.run(
      "JEENTRY",
      "<F1>JR03<Enter>11<Enter>30<Enter>26<Enter>11<Enter><Enter>C<Enter>02<Enter>27<Enter>" +
          line("5000", "50", "") + line("1000", "", "50") + "<Enter>Lease<Enter><Esc><Esc>");
  const auto headers = ledger.work_headers();
  ASSERT_EQ(headers.size(), 4U);
  const char* periods[] = {"2611", "2612", "2701", "2702"};
  const char* dates[] = {"261130", "261230", "270130", "270228"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(headers[static_cast<std::size_t>(i)].period, periods[i]);
    EXPECT_EQ(headers[static_cast<std::size_t>(i)].entry_date, dates[i]) << "February has 28 days";
  }
  EXPECT_EQ(headers[0].description_2.trimmed(), "Entry recurs to period 02-27");
  EXPECT_EQ(headers[3].description_2.trimmed(), "Recurring entry from 000001");
  EXPECT_EQ(ledger.work_lines().size(), 8U);
}

// Each case types an entry that would be stored but for the value the rule refuses: a
// finished entry is taken back to one field with <Home> or <Up> and completed with <F9>.
TEST(JournalEntry, FieldsRefuseWhatTheRulesForbid) {
  // A balanced entry of 12-26, the cursor in its second description line.
  const std::string entry =
      header() + line("1000", "5", "") + line("2000", "", "5") + "<Enter>Rent<Enter>Note";
  const std::string to_period = "<Home><Enter><Enter><Enter><Enter>";
  const std::string to_type = to_period + "12<Enter>26<Enter>";
  const std::string memo = header("M") + line("7000", "5", "");
  const struct {
    const char* first_open;
    const char* last_open;
    std::string keys;
    const char* message;  // none: the entry is stored
  } cases[] = {
      {"2612", "2612", "<F1>" + entry + to_period + "11<Enter><Enter><F9>",
       "* Accounting period is closed *"},
      {"2611", "2612", "<F1>" + entry + to_period + "11<Enter><Enter><F9>", nullptr},
      {"2612", "2612", "<F1>" + entry + to_period + "01<Enter>28<Enter><F9>",
       "* This is too far in the future *"},
      {"2611", "2612", "<F1>" + entry + to_type + "Y<Enter><F9>",
       "* Y not allowed in this period *"},
      {"2612", "2612", "<F1>" + entry + to_type + "Y<Enter><F9>", nullptr},
      {"2612", "2701", "<F1>" + entry + to_type + "V<Enter><F9>",
       "* 2nd desc. line must be blank *"},
      // A negative debit would balance the debit above it.
      {"2612", "2612", "<F1>" + header() + line("1000", "5", "") + "2000<Enter>-5<F9>",
       "* No negative numbers please *"},
      {"2612", "2612",
       "<F1>" + header() + line("1000", "5", "") + line("2000", "", "5") + "<Up><Up><Up>7000<F9>",
       "* This is not a NORMAL account *"},
      {"2612", "2612", "<F1>" + memo + "<Up><Up><Up>1000<F9>", "* This is not a MEMO account *"},
      {"2612", "2612", "<F1>" + memo + "<Up><Up><Up>4444<F9>", "* Invalid account number *"},
  };
  for (const auto& [first_open, last_open, keys, message] : cases) {
    TestLedger ledger(first_open, last_open);
    ledger.run("JEENTRY", keys);
    if (message != nullptr) {
      EXPECT_THAT(ledger.row(22), HasSubstr(message)) << keys;
      EXPECT_TRUE(ledger.work_headers().empty()) << keys;
    } else {
      EXPECT_EQ(ledger.work_headers().size(), 1U) << keys << "\n" << ledger.screen_text();
    }
  }
}

// The day is typed before the year, so February 29 is checked again with the year when the
// entry is stored, in a new entry and in a change; the cursor goes back to the day.
TEST(JournalEntry, AnEntryIsStoredOnlyOnADayItsMonthHas) {
  const std::string lines = line("1000", "5", "") + line("2000", "", "5") + finish();
  const std::string to_the_year = "<F4>000001<F9><F2><Enter><Enter><Enter>";
  const struct {
    std::string change;  // after storing the entry of 02/29/28
    std::string date;    // stored, or none when refused
  } cases[] = {
      {"", "280229"},
      {to_the_year + "27<F9>", "280229"},
      {to_the_year + "27<F9>28<F9>", "270228"},
  };
  for (const auto& [change, date] : cases) {
    TestLedger ledger;
    ledger.run("JEENTRY", "<F1>JR01<Enter>02<Enter>29<Enter>28<Enter><Enter><Enter><Enter>" +
                              lines + "<Esc><Esc>");
    ledger.run("JEENTRY", change + "<Esc><Esc>");
    ASSERT_EQ(ledger.work_headers().size(), 1U) << change;
    EXPECT_EQ(ledger.work_headers()[0].entry_date, date) << change;
  }
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>JR01<Enter>02<Enter>29<Enter>27<Enter><Enter><Enter><Enter>" + lines);
  EXPECT_TRUE(ledger.work_headers().empty());
  EXPECT_THAT(ledger.row(22), HasSubstr("* That month has no such day *"));
  EXPECT_EQ(ledger.terminal().shown().cursor_row(), 3);
  EXPECT_EQ(ledger.terminal().shown().cursor_column(), 29);
  ledger.run("JEENTRY", "<F1>JR01<Enter>02<Enter>29<Enter>27<Enter><Enter><Enter><Enter>" + lines +
                            "28<F9><Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 1U);
  EXPECT_EQ(ledger.work_headers()[0].entry_date, "270228");
}

// An entry has at most 999 lines, and the message says so whole in its 33 characters.
TEST(JournalEntry, AnEntryHoldsAtMost999Lines) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "1", "") + line("2000", "", "1") +
                            finish() + "<Esc><Esc>");
  {
    auto lines = work_line_file(ledger.layer());
    lines.open();
    WorkEntryLine last = ledger.work_lines().back();
    for (int number = 3; number <= 999; ++number) {
      lines.record = last;
      lines.record.line_number.set(three_digits(number));
      lines.record.credit.set(*Money().text(12));
      ASSERT_EQ(lines.insert(), FileStatus::Success);
    }
    lines.close();
  }
  std::string keys = "<F4>000001<F9><F2><Enter><Enter><Enter><Enter><Enter><Enter>";
  for (int page = 0; page < 77; ++page) keys += "<PgDn>";
  for (int row = 1; row < 12; ++row) keys += "<Down>";
  ledger.run("JEENTRY", keys + "1000<Enter>");
  EXPECT_THAT(ledger.row(22), HasSubstr("* No more than 999 lines *")) << ledger.screen_text();
}

// Posting carries an entry's totals into its period's automatic entry, whose amounts have twelve
// characters: an entry whose totals do not fit them is refused, balanced or not.
TEST(JournalEntry, RefusesAnEntryWhoseTotalsPostingCannotCarry) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "999999999.99", "") +
                            line("1200", "999999999.99", "") + line("2000", "", "999999999.99") +
                            line("2000", "", "999999999.99") + finish());
  EXPECT_TRUE(ledger.work_headers().empty());
  EXPECT_THAT(ledger.row(22), HasSubstr("* Totals over 999,999,999.99 *"));
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "999999999.99", "") +
                            line("2000", "", "999999999.99") + finish() + "<Esc><Esc>");
  EXPECT_EQ(ledger.work_headers().size(), 1U);
}

// December 26 is closed, and with it every month of fiscal year 26, but the year-end close has
// not run. A year-to-date entry of January would go into the income balances forward that the
// year-end close then resets to 0, and its result into retained earnings: it waits until the
// year is closed. Other entries go in as before.
TEST(JournalEntry, AYearToDateEntryWaitsForTheYearEndCloseOfTheYearBefore) {
  TestLedger ledger("2701", "2701");
  {
    auto control = ledger_control_file(ledger.layer());
    control.open();
    control.get_first();
    control.record.fiscal_year_flags.set("000000000000100000000000");  // 01-26
    ASSERT_EQ(control.update(), 0);
    control.close();
  }
  const std::string january = "JR01<Enter>01<Enter>15<Enter>27<Enter><Enter><Enter>";
  ledger.run("JEENTRY", "<F1>" + january + "Y<Enter>");
  EXPECT_THAT(ledger.row(22), HasSubstr("* Close fiscal year 26 first *"));
  ledger.run("JEENTRY", "<F1>" + january + "<Enter>" + line("1000", "10", "") +
                            line("4000", "", "10") + finish() + "<Esc><Esc>");
  EXPECT_EQ(ledger.work_headers().size(), 1U);

  ledger.run("YEARSHUT", "Y");
  EXPECT_EQ(ledger.control().fiscal_year_flags.str().substr(0, 1), "1");
  ledger.run("JEENTRY", "<F1>" + january + "Y<Enter>" + line("1000", "10", "") +
                            line("4000", "", "10") + finish() + "<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 2U);
  EXPECT_EQ(ledger.work_headers()[1].entry_type, "Y");
}

TEST(JournalEntry, AnAccountMissingFromTheChartIsTakenAsNormal) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>" + header() + "4444<Enter>");
  EXPECT_THAT(ledger.row(6), HasSubstr("*** Not in file ***"));
}

TEST(JournalEntry, ALinesDescriptionIsThatOfTheAccountItShowsEvenWhenRefused) {
  // The first line took 1000.00, Cash at bank; then another account is typed over it.
  const struct {
    const char* account;
    const char* shown;
  } cases[] = {
      {"9999", "9999.00  *** Not in file ***"},  // out of the field's range
      {"7000", "7000.00  Memo: hours billed"},   // not for a normal entry
      {"-1", "-001.00  *** Not in file ***"},
  };
  for (const auto& [account, shown] : cases) {
    TestLedger ledger;
    ledger.run("JEENTRY", "<F1>" + header() + "1000<Enter><Up>" + account + "<Enter>");
    EXPECT_THAT(ledger.row(6), HasSubstr(shown)) << account;
  }
}

TEST(JournalEntry, FindsChangesAndDeletesAnEntry) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "100", "") + line("2000", "", "100") +
                            finish() + header() + line("1000", "40", "") + line("2000", "", "40") +
                            finish("Second") + "<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 2U);
  // Find the second entry by its serial, change its first line's debit and credit to 70.
  const std::string past_the_header = "<Enter><Enter><Enter><Enter><Enter><Enter>";
  ledger.run("JEENTRY", "<F4>000002<F9><F2>" + past_the_header + "<Enter>70<Enter><Enter>" +
                            "<Enter><Enter>70<F9><Esc><Esc>");
  auto headers = ledger.work_headers();
  ASSERT_EQ(headers.size(), 2U);
  auto lines = ledger.work_lines();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(amount(lines[2].debit), "70.00");
  EXPECT_EQ(amount(lines[3].credit), "70.00");
  // Delete the first entry: its lines go with it; the other's stay.
  ledger.run("JEENTRY", "<F4>000001<F9><F3>Y<Esc><Esc>");
  headers = ledger.work_headers();
  ASSERT_EQ(headers.size(), 1U);
  EXPECT_EQ(headers[0].serial, "000002");
  lines = ledger.work_lines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].serial, "000002");
}

TEST(JournalEntry, ALongEntryScrollsThroughItsWindow) {
  TestLedger ledger;
  std::string keys = header();
  for (int i = 0; i < 10; ++i) keys += line("1000", "10", "") + line("2000", "", "10");
  keys += finish("Twenty lines") + "<Esc><Esc>";
  ledger.run("JEENTRY", keys);
  ASSERT_EQ(ledger.work_lines().size(), 20U);
  // Loading shows lines 1-13 and totals of all 20; PgDn shows lines 14-20.
  ledger.run("JEENTRY", "<F4>000001<F9>");
  EXPECT_THAT(ledger.row(20), HasSubstr("100.00"));
  EXPECT_THAT(ledger.row(6), HasSubstr("1000.00"));
  ledger.run("JEENTRY", "<F4>000001<F9><PgDn>");
  EXPECT_THAT(ledger.row(6), HasSubstr("2000.00")) << "line 14 in row 1";
  EXPECT_THAT(ledger.row(13), ::testing::Not(HasSubstr(".00"))) << "rows past line 20 are empty";
}

TEST(JournalEntry, UpOnTheFirstRowScrollsTheWindowUpALine) {
  TestLedger ledger;
  std::string keys = header();
  for (int i = 0; i < 6; ++i) keys += line("1000", "10", "") + line("2000", "", "10");
  keys += line("4000", "5", "") + line("5000", "", "5") + finish("Fourteen lines") + "<Esc><Esc>";
  ledger.run("JEENTRY", keys);
  ASSERT_EQ(ledger.work_lines().size(), 14U);
  // In a change, PgDn shows line 14 in row 1; Up there brings line 13 back above it, and the
  // cursor stays on row 1.
  const std::string to_the_first_row =
      "<F4>000001<F9><F2><Enter><Enter><Enter><Enter><Enter><Enter>";
  ledger.run("JEENTRY", to_the_first_row + "<PgDn><Up>");
  EXPECT_THAT(ledger.row(6), HasSubstr("4000.00"));
  EXPECT_THAT(ledger.row(7), HasSubstr("5000.00"));
  EXPECT_EQ(ledger.terminal().shown().cursor_row(), 6);
  // At the top of the entry Up leaves the window as it is and goes to the header.
  ledger.run("JEENTRY", to_the_first_row + "<Up>");
  EXPECT_THAT(ledger.row(6), HasSubstr("1000.00"));
  EXPECT_EQ(ledger.terminal().shown().cursor_row(), 3);
}

TEST(JournalEntry, StoringTheFirstEntriesOfANewLedgerEndsItsSetUpStep) {
  TestLedger ledger;
  ledger.set_setup_level("3");
  // In set-up mode every entry is a year-to-date entry of the first open period.
  ledger.run("JEENTRY", "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter>" +
                            line("1000", "100", "") + line("2000", "", "100") + finish("Opening") +
                            "<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 1U);
  EXPECT_EQ(ledger.work_headers()[0].entry_type, "Y");
  EXPECT_EQ(ledger.control().setup_level.trimmed(), "4");
}

// The amount shown in a column of a screen row, zero when it shows none. A value the field
// refused stays on the screen as typed (left-justified, without its decimals) and counts not.
Money shown_amount(const std::string& row, std::size_t column) {
  const std::string text = row.substr(column - 1, 12);
  if (text[11] == ' ' || text[9] != '.') return Money();
  return Money::from_text(text).value_or(Money());
}

TEST(JournalEntry, AfterAnyEditingKeysTheTotalsAreTheLinesAndOnlyBalancedEntriesAreStored) {
  const std::uint64_t seed = 1229;
  std::mt19937_64 random(seed);
  const char* vocabulary[] = {"1000", "2000",   "5000", "25",    "7.5",     "<Enter>", "<Enter>",
                              "<Up>", "<Down>", "<BS>", "<Tab>", "<S-Tab>", "0",       "<F10>"};
  int stored = 0;
  for (int run = 0; run < 40; ++run) {
    TestLedger ledger;
    std::string keys = "<F1>" + header() + line("1000", "10", "") + line("2000", "", "10");
    for (int k = 0; k < 50; ++k) keys += vocabulary[random() % std::size(vocabulary)];
    ledger.run("JEENTRY", keys + "<F9>");
    const std::vector<WorkEntryLine> lines = ledger.work_lines();
    if (lines.empty()) {
      // Not stored: what the totals line says is what the rows hold.
      Money debit;
      Money credit;
      for (int row = 6; row <= 18; ++row) {
        const std::string account = ledger.glyph_row(row).substr(5, 7);
        if (account == "       " || account < "0001.00") continue;
        debit += shown_amount(ledger.glyph_row(row), 49);
        credit += shown_amount(ledger.glyph_row(row), 64);
      }
      const std::string totals = ledger.glyph_row(20);
      EXPECT_EQ(shown_amount(totals, 49).cents(), debit.cents())
          << "seed " << seed << " run " << run << "\n"
          << ledger.screen_text();
      EXPECT_EQ(shown_amount(totals, 64).cents(), credit.cents())
          << "seed " << seed << " run " << run;
      continue;
    }
    ++stored;
    Money debit;
    Money credit;
    for (const WorkEntryLine& stored_line : lines) {
      debit += *Money::from_text(stored_line.debit.str());
      credit += *Money::from_text(stored_line.credit.str());
    }
    EXPECT_EQ(debit.cents(), credit.cents()) << "seed " << seed << " run " << run;
  }
  EXPECT_GT(stored, 0) << "some runs store their entry";
}

// Twelve lines that fill the window up to its last row: six debits of 10 on 1000.00, then
// credits of 10 on 2000.00 with `last_credit` on the twelfth.
std::string twelve_lines(const std::string& last_credit) {
  std::string keys = "<F1>" + header();
  for (int i = 0; i < 6; ++i) keys += line("1000", "10", "");
  for (int i = 0; i < 5; ++i) keys += line("2000", "", "10");
  return keys + line("2000", "", last_credit);
}

// A value refused on the last row, left with Up and paged away, comes back with PgDn as if it
// had been accepted. Storing checks every line again: the first that fails is brought into the
// window with its message and the cursor on it, and nothing is stored until it is corrected.
TEST(JournalEntry, AValueRefusedAndLeftIsRefusedAgainWhenTheEntryIsStored) {
  const struct {
    const char* name;
    std::string keys;
    const char* message;
    // The totals line after the refusal: the refused value counts not, nor does a line on a memo
    // account.
    const char* totals;
    const char* correction;  // typed where the cursor stands
    const char* account;     // line 13 as stored
    const char* debit;
    const char* credit;
  } cases[] = {
      {"negative debit", twelve_lines("5") + "1000<Enter>-5<Enter><Up><PgDn><F9>",
       "* No negative numbers please *", "60.00          55.00", "0<Enter>5<F9>", "1000.00", "0.00",
       "5.00"},
      {"memo account", twelve_lines("15") + "1000<Enter>5<Enter><Up><Up>7000<Enter><Up><PgDn><F9>",
       "* This is not a NORMAL account *", "60.00          65.00", "1000<F9>", "1000.00", "5.00",
       "0.00"},
      {"not an amount", twelve_lines("15") + "1000<Enter>5.123<Enter><Up><PgDn><F9>",
       "* This is not an amount *", "60.00          65.00", "5<F9>", "1000.00", "5.00", "0.00"},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    ledger.run("JEENTRY", c.keys);
    EXPECT_TRUE(ledger.work_headers().empty()) << c.name;
    EXPECT_THAT(ledger.row(22), HasSubstr(c.message)) << c.name << "\n" << ledger.screen_text();
    EXPECT_THAT(ledger.row(20), HasSubstr(c.totals)) << c.name;
    ledger.run("JEENTRY", c.keys + c.correction + "<Esc><Esc>");
    const auto lines = ledger.work_lines();
    ASSERT_EQ(lines.size(), 13U) << c.name << "\n" << ledger.screen_text();
    EXPECT_EQ(lines[12].account, c.account) << c.name;
    EXPECT_EQ(amount(lines[12].debit), c.debit) << c.name;
    EXPECT_EQ(amount(lines[12].credit), c.credit) << c.name;
  }
}

// An account made a memo or a group account after entries used it: each entry is still found,
// shown with the message of its line, and can be corrected or deleted.
TEST(JournalEntry, AnEntryWhoseAccountBecameUnfitIsFoundAndCanBeCorrectedOrDeleted) {
  TestLedger ledger;
  ledger.add_accounts({{"5100.00", "Travel"}});
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "10", "") + line("5000", "", "10") +
                            finish() + header() + line("1000", "20", "") + line("5100", "", "20") +
                            finish("Trips") + "<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 2U);
  {
    auto accounts = account_file(ledger.layer());
    accounts.open();
    for (const auto& [account, type] : {std::pair{"5000.00", "M"}, std::pair{"5100.00", "G"}}) {
      accounts.record.account.set(account);
      ASSERT_EQ(accounts.get_equal(), FileStatus::Success);
      accounts.record.type.set(type);
      ASSERT_EQ(accounts.update(), FileStatus::Success);
    }
    accounts.close();
  }
  ledger.run("JEENTRY", "<F4>000001<F9>");
  EXPECT_THAT(ledger.row(7), HasSubstr("5000.00"));
  EXPECT_THAT(ledger.row(22), HasSubstr("* This is not a NORMAL account *"));
  // Loading copied each line's fields into the line file, and nothing from past the record.
  for (const TempEntryLine& loaded : [&] {
         std::vector<TempEntryLine> lines;
         auto file = temp_line_file(ledger.layer());
         file.open();
         for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
           lines.push_back(file.record);
         file.close();
         return lines;
       }()) {
    EXPECT_TRUE(is_blank(loaded.reserved_46.str())) << loaded.line_number.str();
  }

  // Stored as it stands it is refused at its line; corrected there, it is stored.
  ledger.run("JEENTRY", "<F4>000001<F9><F2><F9>2000<F9><Esc><Esc>");
  auto lines = ledger.work_lines();
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[1].account, "2000.00") << ledger.screen_text();
  ledger.run("JEENTRY", "<F4>000002<F9><F3>Y<Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 1U);
  EXPECT_EQ(ledger.work_lines().size(), 2U);
}

// Posted entries are never purged, so after the counter wraps the serials it comes to may be
// held: it passes over each one that a posted entry or one in the work area holds.
TEST(JournalEntry, AfterTheWrapTheSerialsStillHeldArePassedOver) {
  TestLedger ledger;
  {
    auto posted = posted_header_file(ledger.layer());
    auto waiting = work_header_file(ledger.layer());
    posted.open();
    waiting.open();
    for (const char* serial : {"000002", "000003"}) {
      posted.record = blank_record<PostedEntryHeader>();
      posted.record.serial.set(serial);
      posted.record.unposted_flag.set("0");
      posted.record.period.set("2611");
      ASSERT_EQ(posted.insert(), FileStatus::Success);
    }
    // An unposting's offsetting entry waits under the serial of the entry it reverses.
    waiting.record = blank_record<WorkEntryHeader>();
    waiting.record.serial.set("000004");
    waiting.record.unposted_flag.set("1");
    waiting.record.period.set("2612");
    ASSERT_EQ(waiting.insert(), FileStatus::Success);
    posted.close();
    waiting.close();
    auto control = ledger_control_file(ledger.layer());
    control.open();
    control.get_first();
    control.record.last_entry_number.set_right("999998");
    ASSERT_EQ(control.update(), FileStatus::Success);
    control.close();
  }
  ledger.run("JEENTRY", "<F1>" + header() + line("1000", "5", "") + line("2000", "", "5") +
                            finish() + header() + line("1000", "6", "") + line("2000", "", "6") +
                            finish() + "<Esc><Esc>");
  std::vector<std::string> serials;
  for (const WorkEntryHeader& h : ledger.work_headers()) serials.push_back(h.serial.str());
  EXPECT_THAT(serials, ::testing::ElementsAre("000004", "000005", "999999"));
  EXPECT_EQ(ledger.control().last_entry_number.trimmed(), "     5");
  // The posting takes the waiting entries, and its automatic entry the next free serial.
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  auto posted = posted_header_file(ledger.layer());
  posted.open();
  serials.clear();
  for (int read = posted.get_first(); read == FileStatus::Success; read = posted.get_next()) {
    serials.push_back(posted.record.serial.str());
  }
  posted.close();
  EXPECT_THAT(serials,
              ::testing::ElementsAre("000002", "000003", "000004", "000005", "000006", "999999"));
}

// When every serial is held, none is handed out (the store is refused) and the counter stays.
TEST(JournalEntry, TheSerialSearchGoesOnceRoundTheCounter) {
  const auto held_of = [](std::set<std::string> held) {
    return [held](const std::string& serial) { return held.count(serial) > 0; };
  };
  const struct {
    long counter;
    std::set<std::string> held;
    long serial;  // 0: none is free
    long counter_after;
  } cases[] = {
      {0, {}, 1, 1},
      {999997, {"999998"}, 999999, 1},
      {999998, {"999999", "000002"}, 3, 3},
      {999999, {}, 2, 2},  // a counter out of its range counts as the wrap
  };
  for (const auto& c : cases) {
    const std::optional<SerialStep> step = first_free_serial(c.counter, held_of(c.held));
    ASSERT_TRUE(step) << c.counter;
    EXPECT_EQ(step->serial, c.serial) << c.counter;
    EXPECT_EQ(step->counter, c.counter_after) << c.counter;
  }
  long asked = 0;
  EXPECT_FALSE(first_free_serial(5, [&](const std::string&) {
    ++asked;
    return true;
  }));
  EXPECT_EQ(asked, 999999) << "every serial is asked about once";
}

// Both stations type an entry at once; the second stores its own while the first is still on
// its description, which it then stores.
TEST(JournalEntry, TwoStationsStoringAtOnceGetDifferentSerials) {
  TestLedger first;
  auto second = first.another_station("002");
  first.terminal().on("other", [&] {
    second->run("JEENTRY",
                "<F1>" + header() + line("1000", "6", "") + line("2000", "", "6") + finish());
  });
  first.run("JEENTRY", "<F1>" + header() + line("1000", "5", "") + line("2000", "", "5") +
                           "<Enter><Run:other>Office rent<Enter><Enter>");
  const auto headers = first.work_headers();
  ASSERT_EQ(headers.size(), 2U);
  EXPECT_NE(headers[0].serial, headers[1].serial);
  EXPECT_EQ(headers[0].user_id, "002") << "the second station stored first";
  EXPECT_EQ(headers[1].user_id, "001");
  EXPECT_EQ(first.control().last_entry_number.trimmed(), "     2");
}

TEST(JournalEntry, AnEntryChangedAtAnotherStationMeanwhileIsNotOverwritten) {
  TestLedger first;
  first.run("JEENTRY", "<F1>" + header() + line("1000", "5", "") + line("2000", "", "5") +
                           finish() + "<Esc><Esc>");
  auto second = first.another_station("002");
  // While the first station changes the entry, the second one rewrites its description.
  first.terminal().on("other", [&] {
    auto headers = work_header_file(second->layer());
    headers.open();
    headers.get_first();
    headers.record.description_1.set("Changed there");
    headers.update();
    headers.close();
  });
  first.run("JEENTRY", "<F4>000001<F9><F2><Run:other><F9>");
  EXPECT_THAT(first.row(25), HasSubstr("Another station changed this record"))
      << first.screen_text();
  EXPECT_EQ(first.work_headers()[0].description_1.trimmed(), "Changed there");
  const auto lines = first.work_lines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(amount(lines[0].debit), "5.00") << "the refused change wrote none of its lines";
}

TEST(JournalEntry, AnEntryForAMonthClosedAtAnotherStationMeanwhileIsNotStored) {
  TestLedger first("2611", "2612");
  auto second = first.another_station("002");
  // While the first station types an entry for 11-26, the second one closes that month.
  first.terminal().on("close", [&] {
    auto control = ledger_control_file(second->layer());
    control.open();
    control.get_first();
    control.record.first_open_period.set("2612");
    control.update();
    control.close();
  });
  const std::string november = "JR01<Enter>11<Enter>30<Enter>26<Enter>11<Enter>26<Enter><Enter>";
  first.run("JEENTRY", "<F1>" + november + line("1000", "5", "") + line("2000", "", "5") +
                           "<Enter>Rent<Enter><Run:close><Enter>");
  EXPECT_THAT(first.screen_text(), HasSubstr("* Accounting period is closed *"));
  EXPECT_TRUE(first.work_headers().empty());
  EXPECT_TRUE(first.work_lines().empty());
  EXPECT_EQ(first.control().last_entry_number.trimmed(), "     0") << "no serial was used up";
}

// Two stations found entry 000001. The second changes what the entry's header does not hold (its
// lines), or the entry as a whole, and the first then stores or deletes from its older screen:
// nothing of the first is written, it is told, and it is shown the second's version, which it
// can store again as it now stands.
TEST(JournalEntry, AStationWorkingFromAnOlderScreenIsShownTheOtherStationsVersion) {
  const std::string past_the_header = "<Enter><Enter><Enter><Enter><Enter><Enter>";
  const struct {
    const char* name;
    std::string other_keys;          // the second station's keys, the entry found
    std::string first_keys;          // the first station's command on the found entry
    std::vector<std::string> lines;  // the work lines afterwards: account debit credit
    const char* date;
    const char* told;
  } cases[] = {
      {"lines alone",
       "<F2>" + past_the_header + "<Enter>150<Enter><Enter><Enter><Enter>90<F9>",
       "<F2><F9>",
       {"1000.00 150.00 0.00", "4000.00 0.00 90.00", "4000.00 0.00 60.00"},
       "261229",
       "Another station changed this record"},
      {"date and lines",
       "<F2><Enter><Enter>28<Enter><Enter><Enter><Enter><Enter>150<Enter><Enter><Enter><Enter>90<"
       "F9>",
       "<F2><F9>",
       {"1000.00 150.00 0.00", "4000.00 0.00 90.00", "4000.00 0.00 60.00"},
       "261228",
       "Another station changed this record"},
      {"a line deleted",
       "<F2>" + past_the_header +
           "<Enter><Enter><Enter><Enter><Enter>100<Enter><Enter><Enter>0<F9>",
       "<F2><F9>",
       {"1000.00 100.00 0.00", "4000.00 0.00 100.00"},
       "261229",
       "Another station changed this record"},
      {"the lines, then a delete",
       "<F2>" + past_the_header + "<Enter>150<Enter><Enter><Enter><Enter>90<F9>",
       "<F3>Y",
       {"1000.00 150.00 0.00", "4000.00 0.00 90.00", "4000.00 0.00 60.00"},
       "261229",
       "Another station changed this record"},
      {"the entry deleted", "<F3>Y", "<F2><F9>", {}, nullptr, "Another station deleted"},
  };
  for (const auto& c : cases) {
    TestLedger first;
    first.run("JEENTRY", "<F1>" + header() + line("1000", "100", "") + line("4000", "", "40") +
                             line("4000", "", "60") + finish() + "<Esc><Esc>");
    auto second = first.another_station("002");
    first.terminal().on(
        "other", [&] { second->run("JEENTRY", "<F4>000001<F9>" + c.other_keys + "<Esc><Esc>"); });
    std::string told;
    std::string shown;
    first.terminal().on("told", [&] { told = first.row(25); });
    first.terminal().on("shown", [&] { shown = first.screen_text(); });
    first.run("JEENTRY", "<F4>000001<F9><Run:other>" + c.first_keys +
                             "<Run:told><Enter><Run:shown><F9><Esc><Esc><Esc>");
    EXPECT_THAT(told, HasSubstr(c.told)) << c.name << "\n" << first.screen_text();
    std::vector<std::string> stored;
    for (const WorkEntryLine& l : first.work_lines()) {
      stored.push_back(l.account.str() + " " + amount(l.debit) + " " + amount(l.credit));
    }
    EXPECT_EQ(stored, c.lines) << c.name;
    const auto headers = first.work_headers();
    if (c.date == nullptr) {
      EXPECT_TRUE(headers.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(headers.size(), 1U) << c.name;
    EXPECT_EQ(headers[0].entry_date, c.date) << c.name;
    // The form showed the other station's lines and totals.
    EXPECT_THAT(shown, HasSubstr(c.lines[0].substr(8, 6))) << c.name << "\n" << shown;
  }
}

// A station that only looks at an entry writes nothing: the first stores its change after it.
TEST(JournalEntry, ALookAtAnEntryFromAnotherStationChangesNothing) {
  TestLedger first;
  first.run("JEENTRY", "<F1>" + header() + line("1000", "5", "") + line("2000", "", "5") +
                           finish() + "<Esc><Esc>");
  auto second = first.another_station("002");
  first.terminal().on("look", [&] { second->run("JEENTRY", "<F4>000001<F9><F2><Esc><Esc><Esc>"); });
  first.run("JEENTRY", "<F4>000001<F9><Run:look><F2>JR02<F9><Esc><Esc>");
  EXPECT_THAT(first.screen_text(), Not(HasSubstr("Another station")));
  const auto headers = first.work_headers();
  ASSERT_EQ(headers.size(), 1U);
  EXPECT_EQ(headers[0].journal_number.trimmed(), "JR02");
  EXPECT_EQ(first.work_lines().size(), 2U);
}

// After a delete the neighbouring entry is shown whole: its type, its lines' accounts and totals.
TEST(JournalEntry, AfterADeleteTheNeighbouringEntryIsShownWhole) {
  TestLedger ledger;
  for (const char* amount_text : {"5", "7"}) {
    ledger.run("JEENTRY", "<F1>" + header() + line("1000", amount_text, "") +
                              line("2000", "", amount_text) + finish() + "<Esc><Esc>");
  }
  std::string shown;
  ledger.terminal().on("shown", [&] { shown = ledger.screen_text(); });
  ledger.run("JEENTRY", "<F4><F9><F3>Y<Run:shown><Esc><Esc>");
  EXPECT_THAT(shown, HasSubstr("000002")) << shown;
  EXPECT_THAT(shown, HasSubstr("Type Normal")) << shown;
  EXPECT_THAT(shown, HasSubstr("Cash at bank")) << shown;
  EXPECT_THAT(shown, HasSubstr("Entry totals         7.00           7.00")) << shown;
}

}  // namespace
}  // namespace tresk
