/*
 * Runs the posting program JECOMMIT, and the proof list JECHKRPT, on a test ledger with a scripted
 * row of keys, then checks the books, the screen and the printed list. Entries reach the work area
 * mainly through add_work_entry; activity_of, posted_headers and posted_lines read back what
 * posting wrote, and expect_classes_add_to_zero checks that it balances. Activity amounts are read
 * as whole cents, debits positive and credits negative. The later tests make a file call fail, or
 * cut the work, at successive calls and require that a posting is found whole or not at all.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cmath>

#include "core/money.h"
#include "suite/program_steps.h"
#include "tests/support/cut_work.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

// Amounts are kept as text so that a test can also put a blank or something unreadable such as
// "OVERFLOW" into the field. The pointers are not owned; the tests pass string literals, which
// live for the whole run.
struct Line {
  const char* account;
  const char* debit;
  const char* credit;
};

// Puts an entry into the work area as the journal entry program leaves it.
void add_work_entry(TestLedger& ledger, const std::string& serial, const std::string& period,
                    const std::string& type, const std::vector<Line>& lines,
                    const std::string& flag = "0") {
  auto headers = work_header_file(ledger.layer());
  auto amounts = work_line_file(ledger.layer());
  headers.open();
  amounts.open();
  headers.record = blank_record<WorkEntryHeader>();
  headers.record.serial.set(serial);
  headers.record.unposted_flag.set(flag);
  headers.record.journal_number.set("JR01");
  headers.record.period.set(period);
  headers.record.entry_date.set("261229");
  headers.record.entry_type.set(type);
  headers.record.description_1.set("Entry " + serial);
  headers.record.user_id.set("001");
  // A fatal assertion leaves only this helper, not the test that called it, and needs a function
  // that returns void.
  ASSERT_EQ(headers.insert(), 0);
  int number = 1;
  for (const Line& line : lines) {
    amounts.record = blank_record<WorkEntryLine>();
    amounts.record.serial.set(serial);
    amounts.record.unposted_flag.set(flag);
    char text[12];
    std::snprintf(text, sizeof text, "%03d", number++);
    amounts.record.line_number.set(text);
    amounts.record.account.set(line.account);
    amounts.record.period.set(period);
    amounts.record.debit.set_right(line.debit);
    amounts.record.credit.set_right(line.credit);
    ASSERT_EQ(amounts.insert(), 0);
  }
  headers.close();
  amounts.close();
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  // The last number used follows the entry just added, so entries have to be added with rising
  // serials. After "000002" it is 2, and the automatic entry that posting writes next gets 000003.
  control.record.last_entry_number.set_right(std::to_string(std::stoi(serial)));
  control.update();
  control.close();
}

// Gives a record of zeros when the account has no activity, so an expected 0 does not tell a
// missing record from an empty one. Slot 1, monthly_amounts[0], is the last open month, and higher
// slots go back in time.
ActivityRecord activity_of(TestLedger& ledger, const std::string& account) {
  auto file = activity_file(ledger.layer());
  file.open();
  file.record = zero_record<ActivityRecord>();
  file.record.account.set(account);
  file.record.sub_key.set("0");
  if (file.get_equal() != 0) file.record = zero_record<ActivityRecord>();
  file.close();
  return file.record;
}

std::int64_t cents(const StoredMoney& value) {
  return value.get().cents();
}

// Collects the headers in the order the file returns them, on which the tests' indexes rely; a
// status other than 0, be it the end or an error, ends the walk.
std::vector<PostedEntryHeader> posted_headers(TestLedger& ledger) {
  std::vector<PostedEntryHeader> found;
  auto file = posted_header_file(ledger.layer());
  file.open();
  for (int read = file.get_first(); read == 0; read = file.get_next()) found.push_back(file.record);
  file.close();
  return found;
}

std::vector<PostedEntryLine> posted_lines(TestLedger& ledger) {
  std::vector<PostedEntryLine> found;
  auto file = posted_line_file(ledger.layer());
  file.open();
  for (int read = file.get_first(); read == 0; read = file.get_next()) found.push_back(file.record);
  file.close();
  return found;
}

// The sums that posting keeps at zero in every slot: the normal balance-sheet accounts, and the
// income and expense accounts with 9999.00.
void expect_classes_add_to_zero(TestLedger& ledger) {
  // Accounts up to and including this one count as balance sheet, the rest as income and expense,
  // by comparing the text. A memo account such as 7000.00 falls in the second group with its
  // one-sided amount, so the check does not suit a ledger where one was posted.
  const std::string top = ledger.control().asset_liability_top.str();
  auto file = activity_file(ledger.layer());
  file.open();
  std::int64_t balance_sheet[25] = {};
  std::int64_t income[25] = {};
  for (int read = file.get_first(); read == 0; read = file.get_next()) {
    std::int64_t* sums = file.record.account.str() <= top ? balance_sheet : income;
    sums[0] += cents(file.record.balance_forward);
    for (int slot = 1; slot <= 24; ++slot)
      sums[slot] += cents(file.record.monthly_amounts[slot - 1]);
  }
  file.close();
  for (int slot = 0; slot <= 24; ++slot) {
    EXPECT_EQ(balance_sheet[slot], 0) << "balance sheet, slot " << slot;
    EXPECT_EQ(income[slot], 0) << "income and expense, slot " << slot;
  }
}

// The keys that post through the offered period and close the list.
constexpr const char* kPostOffered = "<Enter><Enter><Esc>";

TEST(JournalPosting, PostsTheWorkAreaWithTheAutomaticEntryInWholeCents) {
  TestLedger ledger;
  add_work_entry(ledger, "000001", "2612", "N",
                 {{"1000.00", "0.10", "0.00"}, {"4000.00", "0.00", "0.10"}});
  add_work_entry(
      ledger, "000002", "2612", "N",
      {{"1000.00", "0.70", "0.00"}, {"5000.00", "100.00", "0.00"}, {"2000.00", "0.00", "100.70"}});
  ledger.run("JECOMMIT", kPostOffered);

  EXPECT_TRUE(ledger.work_headers().empty());
  EXPECT_TRUE(ledger.work_lines().empty());
  const auto headers = posted_headers(ledger);
  ASSERT_EQ(headers.size(), 3U);
  EXPECT_EQ(headers[0].serial, "000001");
  EXPECT_EQ(headers[2].serial, "000003");
  EXPECT_EQ(headers[2].journal_number, "GL12");
  EXPECT_EQ(headers[2].description_1.trimmed(), "Entry for JOURNAL ENTRY POST");
  // Two lines, three lines and the two of the automatic entry, for 3900.00 and 9999.00.
  EXPECT_EQ(posted_lines(ledger).size(), 7U);

  // 0.10 + 0.70 is 0.80, not 0.79.
  EXPECT_EQ(cents(activity_of(ledger, "1000.00").monthly_amounts[0]), 80);
  // The stored double has to be the one nearest to 0.80; adding 0.10 and 0.70 as doubles gives
  // 0.7999999999999999 and would fail this comparison.
  EXPECT_EQ(activity_of(ledger, "1000.00").monthly_amounts[0].stored(), 0.80);
  // Balance-sheet debits 0.80, credits 100.70: the profit/loss account takes 99.90 as debit.
  EXPECT_EQ(cents(activity_of(ledger, "3900.00").monthly_amounts[0]), 9990);
  // Income and expense come to 100.00 - 0.10 = 99.90 debit, so 9999.00 gets the same amount as
  // credit.
  EXPECT_EQ(cents(activity_of(ledger, "9999.00").monthly_amounts[0]), -9990);
  expect_classes_add_to_zero(ledger);
  // trimmed() leaves the leading blanks, so this also checks that the number stands
  // right-justified in its field.
  EXPECT_EQ(ledger.control().last_entry_number.trimmed(), "     3");
}

// A large posting says how far it got while it works, a hundred entries at a time.
TEST(JournalPosting, ALargePostingShowsItsProgress) {
  TestLedger ledger;
  for (int entry = 1; entry <= 250; ++entry) {
    char serial[8];
    std::snprintf(serial, sizeof serial, "%06d", entry);
    add_work_entry(ledger, serial, "2612", "N",
                   {{"1000.00", "1.00", "0.00"}, {"2000.00", "0.00", "1.00"}});
  }
  std::vector<std::string> shown;
  // The callback looks at the screen as it is presented. A row is kept only when its text differs
  // from the last one kept, so repeated presentations of one count add nothing.
  ledger.terminal().on_present([&](const Screen& screen) {
    const std::string row = screen.row_text(14);
    if (row.find("Posting journal entries") != std::string::npos &&
        (shown.empty() || shown.back() != row)) {
      shown.push_back(row);
    }
  });
  ledger.run("JECOMMIT", kPostOffered);
  // shown[0] is what stood there before the first hundred; then come 100 and 200, and the end at
  // 250 shows no row of its own.
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_THAT(shown[1], HasSubstr("Posting journal entries . . .  100 of 250"));
  EXPECT_THAT(shown[2], HasSubstr("Posting journal entries . . .  200 of 250"));
  EXPECT_TRUE(ledger.work_headers().empty());
  // Debits and credits of 250.00 cancel on the balance sheet, yet the automatic entry is written
  // all the same.
  EXPECT_EQ(posted_headers(ledger).size(), 251U) << "and the automatic entry";
}

// Nine entries, of which 000004 and 000008 post. The list has to give the reason for each of the
// other seven, and they have to stay in the work area.
TEST(JournalPosting, LeavesEntriesThatMayNotPostAndSaysWhy) {
  TestLedger ledger("2611", "2612");
  add_work_entry(ledger, "000001", "2611", "N", {{"1000.00", "5.00", ""}, {"2000.00", "", "5.00"}});
  add_work_entry(ledger, "000002", "2701", "N", {{"1000.00", "1.00", ""}, {"2000.00", "", "1.00"}});
  add_work_entry(ledger, "000003", "2612", "N", {{"1000.00", "2.00", ""}, {"2000.00", "", "1.99"}});
  add_work_entry(ledger, "000004", "2612", "M", {{"7000.00", "12.00", ""}});
  add_work_entry(ledger, "000005", "2612", "N",
                 {{"1000.00", "OVERFLOW", ""}, {"2000.00", "", "1"}});
  add_work_entry(ledger, "000006", "2612", "N", {{"1000.00", "3.00", ""}, {"2000.00", "", "3.00"}});
  // Totals past twelve characters; then two entries that each fit, but not both in the period's
  // automatic entry.
  add_work_entry(ledger, "000007", "2612", "N",
                 {{"1000.00", "999999999.99", ""},
                  {"1200.00", "999999999.99", ""},
                  {"2000.00", "", "999999999.99"},
                  {"2000.00", "", "999999999.99"}});
  // 999999999.99 fills the 12 characters. This entry posts, and the one cent of 000009 would then
  // bring the period's automatic entry to 1000000000.00, which takes 13.
  add_work_entry(ledger, "000008", "2612", "N",
                 {{"1000.00", "999999999.99", ""}, {"2000.00", "", "999999999.99"}});
  add_work_entry(ledger, "000009", "2612", "N", {{"1200.00", "0.01", ""}, {"2000.00", "", "0.01"}});
  {
    // 000006 is in the posted journal already.
    auto posted = posted_header_file(ledger.layer());
    posted.open();
    // Only a header is written, without lines, which is enough to make the serial count as posted.
    posted.record = blank_record<PostedEntryHeader>();
    posted.record.serial.set("000006");
    posted.record.unposted_flag.set("0");
    posted.record.period.set("2612");
    posted.insert();
    posted.close();
  }
  {
    // And then the first open period is closed under entry 000001.
    auto control = ledger_control_file(ledger.layer());
    control.open();
    control.get_first();
    // Moving the first open period to 2612 leaves 2611 closed, while 2612 is still offered as the
    // period to post through.
    control.record.first_open_period.set("2612");
    control.update();
    control.close();
  }
  ledger.run("JECOMMIT", "<Enter><Enter>");
  const std::string list = ledger.disk().contents("/ledger/reports/JECOMMIT-0001.txt");

  const struct {
    const char* serial;
    const char* reason;
  } left[] = {
      {"000001", "its period is closed"},
      {"000002", "its period is after the periods posted"},
      {"000003", "it does not balance"},
      {"000005", "an amount cannot be read or does not fit"},
      {"000006", "an entry with its serial number is posted already"},
      {"000007", "its totals do not fit 12 characters"},
      {"000009", "its period's automatic entry would not fit 12 characters"},
  };
  std::vector<std::string> still;
  for (const auto& header : ledger.work_headers()) still.push_back(header.serial.str());
  // The work area has to hold these serials and no others, in the table's order; the fatal size
  // check protects the indexes in the loop.
  ASSERT_EQ(still.size(), std::size(left));
  for (std::size_t i = 0; i < std::size(left); ++i) {
    EXPECT_EQ(still[i], left[i].serial);
    EXPECT_THAT(list, HasSubstr(left[i].reason)) << left[i].serial;
  }
  // The memo entry posts unbalanced, to its memo account only.
  EXPECT_EQ(cents(activity_of(ledger, "7000.00").monthly_amounts[0]), 1200);
  // The balance-sheet amounts of 000008 cancel, so a memo amount of 12.00 taken into the automatic
  // entry would show up here.
  EXPECT_EQ(cents(activity_of(ledger, "3900.00").monthly_amounts[0]), 0);
  EXPECT_THAT(list, HasSubstr("Entry totals                       12.00          0.00\n"));
  EXPECT_EQ(cents(activity_of(ledger, "1000.00").monthly_amounts[0]), 99999999999);
  EXPECT_THAT(list, HasSubstr("2 entries posted, 7 left in the work area."));
}

TEST(JournalPosting, YearToDateEntriesAndMissingAccounts) {
  TestLedger ledger;
  // Beginning balances: the year-to-date income goes to the balance forward with its own
  // automatic entry.
  add_work_entry(ledger, "000001", "2612", "Y",
                 {{"1000.00", "500.00", ""}, {"4000.00", "", "300.00"}, {"2000.00", "", "200.00"}});
  // An account missing from the chart is posted to the post wash account.
  add_work_entry(ledger, "000002", "2612", "N",
                 {{"8500.00", "40.00", ""}, {"1000.00", "", "40.00"}});
  ledger.run("JECOMMIT", kPostOffered);

  // The Y entry leaves 500.00 - 200.00 = 300.00 debit on the balance sheet, so its automatic entry
  // credits 3900.00 and debits 9999.00 with 300.00, in the balance forward and not in a month.
  EXPECT_EQ(cents(activity_of(ledger, "1000.00").balance_forward), 50000);
  EXPECT_EQ(cents(activity_of(ledger, "4000.00").balance_forward), -30000);
  EXPECT_EQ(cents(activity_of(ledger, "3900.00").balance_forward), -30000);
  EXPECT_EQ(cents(activity_of(ledger, "9999.00").balance_forward), 30000);
  EXPECT_EQ(cents(activity_of(ledger, "9000.00").monthly_amounts[0]), 4000);
  EXPECT_EQ(cents(activity_of(ledger, "8500.00").monthly_amounts[0]), 0);
  // The posted line itself has to carry the wash account, not just the activity. The flag starts
  // false so that a missing line fails the test too.
  bool wash_line = false;
  for (const auto& line : posted_lines(ledger)) {
    if (line.serial == "000002" && line.line_number == "001") wash_line = line.account == "9000.00";
  }
  EXPECT_TRUE(wash_line);
  const auto headers = posted_headers(ledger);
  ASSERT_EQ(headers.size(), 4U);  // the two entries, the period's and the year-to-date one
  // The automatic entries come after the posted ones, the period's N before the year-to-date Y.
  EXPECT_EQ(headers[2].entry_type.str() + headers[3].entry_type.str(), "NY");
  expect_classes_add_to_zero(ledger);
}

TEST(JournalPosting, PostingTheBeginningBalancesEndsSetUpStepFour) {
  TestLedger ledger;
  ledger.set_setup_level("4");
  add_work_entry(ledger, "000001", "2612", "Y",
                 {{"1000.00", "10.00", ""}, {"2000.00", "", "10.00"}});
  ledger.run("JECOMMIT", kPostOffered);
  EXPECT_EQ(ledger.control().setup_level.trimmed(), "5");
  EXPECT_EQ(ledger.station().common().chain_parameters.setup_level(), 5);
  // The list's totals stand under the amounts of the lines.
  const std::string list = ledger.disk().contents("/ledger/reports/JECOMMIT-0001.txt");
  EXPECT_THAT(list, HasSubstr("   002  2000.00                           0.00         10.00\n"
                              "      Entry totals                       10.00         10.00\n"));
  EXPECT_THAT(list, HasSubstr("1 entry posted, 0 left in the work area."));
}

TEST(JournalPosting, OpensTheMonthsUpToThePeriodPostedThrough) {
  TestLedger ledger("2611", "2612");
  {
    auto file = activity_file(ledger.layer());
    file.open();
    for (const char* account : {"1000.00", "2000.00"}) {
      // Opposite signs keep the two accounts at zero in each slot, which the last check of the
      // test needs. The amount grows by 1.10 a slot, so a value found later tells which slot it
      // came from: 24.20 is slot 22.
      const double sign = account[0] == '1' ? 1 : -1;
      file.record = zero_record<ActivityRecord>();
      file.record.account.set(account);
      file.record.sub_key.set("0");
      for (int slot = 1; slot <= 24; ++slot) {
        file.record.monthly_amounts[slot - 1].store(sign * slot * 1.10);
      }
      file.record.history_balance.store(sign * 0.10);
      file.insert();
    }
    file.close();
  }
  add_work_entry(ledger, "000001", "2702", "N", {{"1000.00", "7.00", ""}, {"2000.00", "", "7.00"}});
  ledger.run("JECOMMIT", "02<Enter>27<Enter>Y<Esc>");

  const ControlRecord control = ledger.control();
  EXPECT_EQ(control.first_open_period, "2611");
  EXPECT_EQ(control.last_open_period, "2702");
  // The marks move with their months: they stand at slots 3 and 15, which are now 12-26 and 12-25.
  EXPECT_EQ(control.fiscal_year_flags, "001000000000001000000000");
  const ActivityRecord moved = activity_of(ledger, "1000.00");
  EXPECT_EQ(cents(moved.monthly_amounts[0]), 700);  // 02-27, posted
  EXPECT_EQ(cents(moved.monthly_amounts[1]), 0);    // 01-27, opened empty
  EXPECT_EQ(cents(moved.monthly_amounts[2]), 110);  // 12-26, was slot 1
  EXPECT_EQ(cents(moved.monthly_amounts[23]), 2420);
  // Slots 23 and 24 left the window: 25.30 + 26.40 join the history balance.
  EXPECT_EQ(cents(moved.history_balance), 10 + 2530 + 2640);
  EXPECT_TRUE(ledger.work_headers().empty());
  expect_classes_add_to_zero(ledger);
}

// The refusal comes without the question whether to open the months, so the keys hold no Y.
// Opening 01-27 puts it in slot 1 and 02-25 in slot 24, so an open 01-25 would fall out. With
// 02-27 in slot 1 the window ends at 03-25, and a year marked at 02-25 would be lost.
TEST(JournalPosting, RefusesToOpenMonthsThatTheWindowCannotHold) {
  const struct {
    const char* first_open;
    const char* last_open;
    const char* flags;
    const char* level;
    const char* keys;
    const char* message;
  } cases[] = {
      {"2612", "2612", "100000000000100000000000", "4", "01<Enter>27<Enter>",
       "cannot be opened in set-up mode"},
      {"2501", "2612", "100000000000100000000000", "99", "01<Enter>27<Enter>",
       "The first open period 01-25 would leave the 24 months kept"},
      {"2612", "2612", "000000000000000000000010", "99", "02<Enter>27<Enter>",
       "The fiscal year beginning 02-25 would leave the 24 months kept"},
      {"2612", "2612", "100000000000100000000000", "99", "11<Enter>26<Enter>",
       "11-26 is before the first open period 12-26"},
      // Nothing lies past 12-99: 01-00 is the first month of the ledger's calendar.
      {"9912", "9912", "100000000000100000000000", "99", "01<Enter>00<Enter>",
       "01-00 is before the first open period 12-99"},
  };
  for (const auto& c : cases) {
    TestLedger ledger(c.first_open, c.last_open);
    {
      auto control = ledger_control_file(ledger.layer());
      control.open();
      control.get_first();
      // The flags are written straight into the control record, since the third case needs a year
      // that begins in slot 23, 22 months before 12-26.
      control.record.fiscal_year_flags.set(c.flags);
      control.update();
      control.close();
    }
    ledger.set_setup_level(c.level);
    ledger.run("JECOMMIT", c.keys);
    EXPECT_THAT(ledger.row(22), HasSubstr(c.message)) << c.keys;
    EXPECT_EQ(ledger.control().last_open_period, c.last_open);
    EXPECT_EQ(ledger.program(), "JECOMMIT");
  }
}

TEST(JournalPosting, AnsweringNoOpensNothingAndAsksAgain) {
  TestLedger ledger;
  ledger.run("JECOMMIT", "01<Enter>27<Enter>N");
  EXPECT_EQ(ledger.control().last_open_period, "2612");
  // The period question is back on row 10, and the text about opening periods is gone from the
  // screen.
  EXPECT_THAT(ledger.row(10), HasSubstr("Post journal entries for periods up to and including"));
  EXPECT_THAT(ledger.screen_text(), ::testing::Not(HasSubstr("Open accounting periods")));
}

TEST(JournalPosting, TheProofListCountsItsEntries) {
  TestLedger ledger;
  // Keys for one balanced entry of 250.00, 1000 against 2000, made in the entry program itself.
  // Running them twice puts two entries into the work area.
  const std::string entry =
      "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>1000<Enter>250<Enter><Enter>"
      "2000<Enter><Enter>250<Enter><Enter>Office rent<Enter><F9><Esc><Esc>";
  ledger.run("JEENTRY", entry);
  // Count and word are padded to one width, 13 characters, for "1 entry" as for "2 entries".
  ledger.run("JECHKRPT", "<Esc>");
  EXPECT_THAT(ledger.disk().contents("/ledger/reports/JECHKRPT-0001.txt"),
              HasSubstr("\n1 entry      "));
  ledger.run("JEENTRY", entry);
  ledger.run("JECHKRPT", "<Esc>");
  EXPECT_THAT(ledger.disk().contents("/ledger/reports/JECHKRPT-0002.txt"),
              HasSubstr("\n2 entries    "));
}

TEST(JournalPosting, TheProofListStopsAtALineThatHoldsNoAmount) {
  TestLedger ledger;
  add_work_entry(ledger, "000001", "2612", "N",
                 {{"1000.00", "12.3X", "0.00"}, {"9876.00", "0.00", "12.30"}});
  ledger.run("JECHKRPT", "");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("\"12.3X\", which is no amount"));
  // No report may be left behind that ends halfway.
  EXPECT_FALSE(ledger.disk().exists("/ledger/reports/JECHKRPT-0001.txt"));

  // A line whose account left the chart says so instead of showing another's description.
  TestLedger other;
  add_work_entry(other, "000001", "2612", "N",
                 {{"1000.00", "12.30", "0.00"}, {"9876.00", "0.00", "12.30"}});
  other.run("JECHKRPT", "<Esc>");
  EXPECT_THAT(other.disk().contents("/ledger/reports/JECHKRPT-0001.txt"),
              HasSubstr("9876.00  *** not in the chart ***"));
}

TEST(JournalPosting, TheQuestionSaysHowToLeaveAndEscPostsNothing) {
  TestLedger ledger;
  ledger.run("JECOMMIT", "");
  EXPECT_THAT(ledger.row(24), HasSubstr("<Esc>=Return to the menu"));
  ledger.run("JECOMMIT", "<Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_FALSE(ledger.disk().exists("/ledger/reports/JECOMMIT-0001.txt"));
}

TEST(JournalPosting, AsAStepOfTheCloseItAsksNothing) {
  TestLedger ledger("2611", "2612");
  add_work_entry(ledger, "000001", "2611", "N", {{"1000.00", "1.00", ""}, {"2000.00", "", "1.00"}});
  add_work_entry(ledger, "000002", "2612", "N", {{"1000.00", "2.00", ""}, {"2000.00", "", "2.00"}});
  {
    auto control = ledger_control_file(ledger.layer());
    control.open();
    control.get_first();
    // As a step of the close the program takes the period to post through from the control record
    // instead of asking for it.
    control.record.through_period.set("2611");
    control.update();
    control.close();
  }
  SharedCommon& common = ledger.station().common();
  // The stack as PRDSHUT leaves it when it chains here: the bottom "0" and its own code on top,
  // which tells JECOMMIT who called.
  common.step_stack = std::string("0") + static_cast<char>(ProgramStep::PeriodClose);
  ledger.run("JECOMMIT", "");
  EXPECT_THAT(ledger.screen_text(), ::testing::Not(HasSubstr("up to and including")));
  ASSERT_EQ(ledger.work_headers().size(), 1U);
  EXPECT_EQ(ledger.work_headers()[0].serial, "000002");
}

// NaN, infinity and 1e300 have no value in cents; -9.3e16 would be -9.3e18 cents, just below the
// smallest 64-bit integer of about -9.22e18.
TEST(JournalPosting, AStoredAmountThatIsNoAmountStopsThePostingWithNothingPosted) {
  // A monthly amount overwritten from outside the ledger: a sum with it would overflow.
  for (const double stored : {std::nan(""), HUGE_VAL, 1e300, -9.3e16}) {
    TestLedger ledger;
    add_work_entry(ledger, "000001", "2612", "N",
                   {{"1000.00", "1.00", ""}, {"2000.00", "", "1.00"}});
    // This first posting creates the activity record that is spoiled below, and its automatic
    // entry takes 000002, which is why the next entry is 000003.
    ledger.run("JECOMMIT", kPostOffered);
    auto activity = activity_file(ledger.layer());
    activity.open();
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set("1000.00");
    activity.record.sub_key.set("0");
    ASSERT_EQ(activity.get_equal(), 0);
    activity.record.monthly_amounts[0].store(stored);
    ASSERT_EQ(activity.update(), 0);
    activity.close();
    add_work_entry(ledger, "000003", "2612", "N",
                   {{"1000.00", "5.00", ""}, {"4000.00", "", "5.00"}});
    ledger.run("JECOMMIT", "<Enter><Enter>");  // and the keys run out at the error
    EXPECT_THAT(ledger.screen_text(), HasSubstr("A stored amount is no amount of money")) << stored;
    EXPECT_EQ(ledger.work_headers().size(), 1U) << stored;
    EXPECT_EQ(posted_headers(ledger).size(), 2U) << stored;
  }
}

TEST(JournalPosting, AFailedWriteLeavesTheLedgerAsItWas) {
  // Every call of the file system in turn fails once: the work area is posted whole or not at all.
  for (std::uint64_t call = 1;; ++call) {
    TestLedger ledger;
    add_work_entry(ledger, "000001", "2612", "N",
                   {{"1000.00", "1.00", ""}, {"2000.00", "", "1.00"}});
    add_work_entry(ledger, "000002", "2612", "N",
                   {{"5000.00", "2.00", ""}, {"1000.00", "", "2.00"}});
    ledger.disk().fail_at(call, testing::MemoryFileSystem::Fault::Error);
    // Stays true when the harness throws, so the loop goes on to the next call. Otherwise it turns
    // false once the run needs fewer calls than the one set to fail, and that pass without a fault
    // is the last.
    bool failed = true;
    try {
      ledger.run("JECOMMIT", "<Enter><Enter>");  // and the keys run out in the list
      failed = ledger.disk().calls() >= call;
    } catch (const ProgramError&) {
      // The fault met the harness's own reading before the program started.
    }
    ledger.disk().clear_fault();
    // The books are read by a second station after the fault is cleared, as another user would
    // find them.
    auto other = ledger.another_station("002");
    const std::size_t waiting = other->work_headers().size();
    const std::size_t posted = posted_headers(*other).size();
    if (waiting == 2) {
      EXPECT_EQ(posted, 0U) << "call " << call;
      // A posting would leave 1.00 - 2.00 = -1.00 here, so 0 shows that no amounts were added
      // either.
      EXPECT_EQ(cents(activity_of(*other, "1000.00").monthly_amounts[0]), 0) << "call " << call;
    } else {
      EXPECT_EQ(waiting, 0U) << "call " << call;
      EXPECT_EQ(posted, 3U) << "call " << call;
      expect_classes_add_to_zero(*other);
    }
    if (!failed) break;
  }
}

// The files the cut tests name as the books; the test of the missing list adds the list's own
// files to them.
const std::vector<std::string> kPostingBooks = {"GLCTL",    "GLACTVTY", "GLPSTJE",
                                                "GLPSTAMT", "GLWRKJE",  "GLWRKAMT"};

TEST(JournalPosting, ACutPostingIsFoundWholeOrNotAtAllAndPostsAgainToTheSameBooks) {
  const testing::CutWork posting{
      .prepare =
          [] {
            auto ledger = std::make_unique<TestLedger>("2611", "2612");
            add_work_entry(*ledger, "000001", "2612", "N",
                           {{"1000.00", "0.10", ""}, {"4000.00", "", "0.10"}});
            add_work_entry(
                *ledger, "000002", "2611", "N",
                {{"5000.00", "0.70", ""}, {"4000.00", "0.10", ""}, {"1000.00", "", "0.80"}});
            // An unposted module entry with a memo account's line: its offsetting entry and
            // its copy.
            const std::vector<Line> module_entry = {
                {"1200.00", "42.00", ""}, {"4000.00", "", "42.00"}, {"7000.00", "30.00", ""}};
            std::vector<Line> offsetting;
            // Debit and credit change places, so the two entries cancel line by line, the memo
            // amount of 30.00 included.
            for (const Line& line : module_entry)
              offsetting.push_back({line.account, line.credit, line.debit});
            add_work_entry(*ledger, "000003", "2612", "N", offsetting, "1");
            add_work_entry(*ledger, "000004", "2612", "N", module_entry);
            return ledger;
          },
      .run = [](TestLedger& ledger) { ledger.run("JECOMMIT", kPostOffered); },
      .files = kPostingBooks};
  using Fault = testing::MemoryFileSystem::Fault;
  for (const Fault fault : {Fault::Kill, Fault::DiskFull, Fault::PowerCut}) {
    // At least one cut has to leave nothing posted; otherwise the faults did not reach the work
    // before its commit and the test would prove little.
    EXPECT_GT(testing::cut_at_every_call(posting, fault).found_none, 0);
  }
}

// The list is written after the posting commits: cut in between, the next run says that it may
// be missing and where to see what was posted.
TEST(JournalPosting, CutBeforeItsListTheNextRunSaysTheListMayBeMissing) {
  std::vector<std::string> books = kPostingBooks;
  books.insert(books.end(), {"GLLST001.DAT", "reports/"});
  const testing::CutWork posting{
      .prepare =
          [] {
            auto ledger = std::make_unique<TestLedger>("2611", "2612");
            add_work_entry(*ledger, "000001", "2612", "N",
                           {{"1000.00", "0.10", ""}, {"4000.00", "", "0.10"}});
            return ledger;
          },
      .run = [](TestLedger& ledger) { ledger.run("JECOMMIT", kPostOffered); },
      .again =
          [](TestLedger& ledger) {
            // Told the list may be missing, the user posts again only when it is.
            const bool noted = ledger.layer().store().data_exists("GLLST001");
            const bool listed = ledger.disk().exists("/ledger/reports/JECOMMIT-0001.txt");
            // Without a note the work is posted as usual. With one, the first key answers the
            // notice; then Esc leaves when the list is there, and otherwise the posting keys run
            // again.
            ledger.run("JECOMMIT", !noted   ? kPostOffered
                                   : listed ? "x<Esc>"
                                            : std::string("x") + kPostOffered);
          },
      .files = books,
      .part_done_notice =
          [](TestLedger& ledger) {
            // No keys are given, so the notice stays on the screen. It counts only when it has
            // both the warning and the menu selection where the posted entries can be seen.
            ledger.run("JECOMMIT", "");
            const std::string screen = ledger.screen_text();
            return screen.find("may be missing") != std::string::npos &&
                           screen.find("(menu selection A)") != std::string::npos
                       ? screen
                       : std::string();
          }};
  using Fault = testing::MemoryFileSystem::Fault;
  for (const Fault fault : {Fault::Kill, Fault::DiskFull}) {
    // At least one cut has to fall between the commit and the list.
    EXPECT_GT(testing::cut_at_every_call(posting, fault).found_part, 0);
  }
}

// A full disk met once the posting is committed leaves the books posted; the screen says so and
// names what could not be written, instead of a run-time error.
TEST(JournalPosting, AFullDiskAfterThePostingSaysTheEntriesArePosted) {
  // Counts the faults met after the commit; the check at the end keeps the test from passing when
  // there were none.
  int after_commit = 0;
  for (std::uint64_t call = 1;; ++call) {
    TestLedger ledger("2611", "2612");
    add_work_entry(ledger, "000001", "2612", "N",
                   {{"1000.00", "0.10", ""}, {"4000.00", "", "0.10"}});
    ledger.disk().fail_at(call, testing::MemoryFileSystem::Fault::DiskFull);
    ledger.run("JECOMMIT", "<Enter><Enter>");
    const bool failed = ledger.disk().calls() >= call;
    const std::string screen = ledger.screen_text();
    ledger.disk().clear_fault();
    auto other = ledger.another_station("002");
    // The entry and its automatic entry are there although a call failed, so the fault came after
    // the commit.
    if (failed && posted_headers(*other).size() == 2U) {
      ++after_commit;
      EXPECT_THAT(screen, ::testing::Not(HasSubstr("Run-time error"))) << "call " << call;
      EXPECT_THAT(screen, HasSubstr("posted")) << "call " << call;
    }
    if (!failed) break;
  }
  EXPECT_GT(after_commit, 0);
}

TEST(JournalPosting, ACutOpeningOfMonthsIsFoundWholeOrNotAtAllAndRunsAgainToTheSameBooks) {
  const testing::CutWork opening{
      .prepare =
          [] {
            auto ledger = std::make_unique<TestLedger>("2611", "2612");
            add_work_entry(*ledger, "000001", "2612", "N",
                           {{"1000.00", "3.10", ""}, {"2000.00", "", "3.10"}});
            // This entry lies two months past the last open period, so one run both moves the
            // slots and posts; a cut must not leave the months opened with the entries still
            // waiting.
            add_work_entry(*ledger, "000002", "2702", "N",
                           {{"1000.00", "7.00", ""}, {"2000.00", "", "7.00"}});
            return ledger;
          },
      .run = [](TestLedger& ledger) { ledger.run("JECOMMIT", "02<Enter>27<Enter>Y<Esc>"); },
      .files = kPostingBooks};
  using Fault = testing::MemoryFileSystem::Fault;
  for (const Fault fault : {Fault::Kill, Fault::DiskFull, Fault::PowerCut}) {
    EXPECT_GT(testing::cut_at_every_call(opening, fault).found_none, 0);
  }
}

}  // namespace
}  // namespace tresk
