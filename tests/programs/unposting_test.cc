/*
 * Drives the unposting of journal entries through the screens of a TestLedger and checks what is
 * left on the screen, in the work area, in the serial counter and in the printed list. Tests seed
 * posted entries by writing records directly, set the counter to match, then feed keystrokes to
 * run(), which goes on through the programs that the keys lead to. State passes from one run() to
 * the next only through the ledger's files and its station, so setup has to come before the first
 * run. The last test skips the screens and calls unpost_entry directly, with one file-system
 * failure per round.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <functional>
#include <sstream>

#include "core/money.h"
#include "programs/undopost/unposting_rules.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// The list is there only between an unposting and its printing, so many tests check that it is
// gone. The printed file carries the number 0001 because each test prints at most once in its own
// ledger.
constexpr const char* kList = "/ledger/UNPST001.RPT";
constexpr const char* kPrinted = "/ledger/reports/UNDORPT-0001.txt";

// One amount line of an entry, with amounts as typed text. An empty side stands for a blank field,
// which the files keep distinct from a stored 0.00.
struct Line {
  const char* account;
  const char* debit;
  const char* credit;
};

// Gives the twelve-character field text: twelve spaces for an empty amount, otherwise the
// formatted money. Both results are dereferenced unchecked, so callers must pass a valid amount
// that fits in twelve characters.
std::string amount_text(const char* amount) {
  return *amount == '\0' ? std::string(12, ' ') : *Money::from_text(amount)->text(12);
}

// A posted entry of December 29, 2026, journal JR01, by user 001.
void post_entry(TestLedger& ledger, const std::string& serial, const std::vector<Line>& lines,
                const char* period = "2612", const char* type = "N", const char* flag = "0") {
  // The files are opened and closed within the helper, so a program run afterwards opens them
  // itself and finds the entry complete.
  auto headers = posted_header_file(ledger.layer());
  auto amounts = posted_line_file(ledger.layer());
  headers.open();
  amounts.open();
  PostedEntryHeader& h = headers.record;
  h = blank_record<PostedEntryHeader>();
  h.serial.set(serial);
  // Flag 0 marks an ordinary entry and 1 the offsetting entry of an unposting. Both may carry the
  // same serial, which is how a test can post an entry together with its reversal.
  h.unposted_flag.set(flag);
  h.journal_number.set("JR01");
  h.period.set(period);
  h.entry_date.set("261229");
  h.entry_type.set(type);
  h.description_1.set("Office rent");
  h.user_id.set("001");
  // A failed ASSERT returns from this helper only, which is also why the helper must return void.
  ASSERT_EQ(headers.insert(), 0);
  int number = 0;
  for (const Line& line : lines) {
    JournalLine& l = amounts.record;
    l = zero_record<JournalLine>();
    l.serial.set(serial);
    l.unposted_flag.set(flag);
    // Lines are numbered from 1. Setting the number to the right leaves spaces before it, and the
    // next step turns those into zeros, so the field holds digits throughout.
    l.line_number.set_right(std::to_string(++number));
    for (char& c : l.line_number.bytes) c = c == ' ' ? '0' : c;
    l.account.set(line.account);
    // Serial, flag and period are repeated on each line and must agree with the header written
    // above.
    l.period.set(period);
    l.debit.set(amount_text(line.debit));
    l.credit.set(amount_text(line.credit));
    l.reserved_55.set("");
    ASSERT_EQ(amounts.insert(), 0);
  }
  headers.close();
  amounts.close();
}

// Sets the first open period as year and month (2612 is December 2026) and the last serial given
// out. The next copy takes last_serial + 1, so the value must be at least the highest serial
// already posted.
void set_counter(TestLedger& ledger, const char* first_open, int last_serial) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  // The update rewrites the record read here, so the fields not set below keep their values.
  control.get_first();
  control.record.first_open_period.set(first_open);
  control.record.last_entry_number.set_right(std::to_string(last_serial));
  ASSERT_EQ(control.update(), 0);
  control.close();
}

// Balanced at 150 = 100 + 50, with one debit against two credits, so that a reversal that mixed up
// sides or lines would show.
const std::vector<Line> kRent = {
    {"1000.00", "150", ""}, {"2000.00", "", "100"}, {"4000.00", "", "50"}};

// A ledger open in 12-26 with entry 000001 posted and the serial counter at 1.
std::unique_ptr<TestLedger> ledger_with_rent() {
  auto ledger = std::make_unique<TestLedger>();
  post_entry(*ledger, "000001", kRent);
  set_counter(*ledger, "2612", 1);
  return ledger;
}

// Strips spaces from both ends. An all-blank field has no first non-space, so the erase empties it
// and the result is "", while a stored zero still reads 0.00.
std::string trimmed(const Text<12>& text) {
  std::string value = text.str();
  value.erase(0, value.find_first_not_of(' '));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

// Each work line as "serial/flag account debit/credit".
std::vector<std::string> work_lines(TestLedger& ledger) {
  std::vector<std::string> lines;
  for (const WorkEntryLine& l : ledger.work_lines()) {
    lines.push_back(l.serial.str() + "/" + l.unposted_flag.str() + " " + l.account.str() + " " +
                    trimmed(l.debit) + "/" + trimmed(l.credit));
  }
  return lines;
}

// A final newline adds no empty element: "a\nb\n" gives two lines. The exact line counts and
// indexes in the tests below depend on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(Unposting, FromTheMenuTheEntryIsReversedCopiedAndListed) {
  auto ledger = ledger_with_rent();
  // E1 picks unposting from the menu, 1 is the serial, Y confirms, and Esc leaves, which starts
  // the printing because something was unposted.
  ledger->run("TRKMENU", "E1<Enter>Y<Enter><Esc>");
  EXPECT_EQ(ledger->program(), "UNDORPT") << "the list is printed on leaving";
  EXPECT_THAT(ledger->row(25), HasSubstr("UNDORPT-0001.txt"));

  const auto headers = ledger->work_headers();
  ASSERT_EQ(headers.size(), 2U);
  // Serial and flag are joined for the comparison: 0000011 is serial 000001 with flag 1, the
  // offsetting entry, and 0000020 is serial 000002 with flag 0, the copy.
  EXPECT_EQ(headers[0].serial.str() + headers[0].unposted_flag.str(), "0000011");
  EXPECT_EQ(headers[0].description_1.trimmed(), "Unposted offsetting entry.");
  EXPECT_EQ(headers[0].description_2.trimmed(), "New entry is #000002");
  EXPECT_EQ(headers[1].serial.str() + headers[1].unposted_flag.str(), "0000020");
  EXPECT_EQ(headers[1].description_1.trimmed(), "Office rent");
  EXPECT_EQ(headers[1].description_2.trimmed(), "Unposted entry from #000001");
  for (const WorkEntryHeader& h : headers) {
    EXPECT_EQ(h.period, "2612");
    EXPECT_EQ(h.entry_date, "261229");
    EXPECT_EQ(h.journal_number, "JR01");
    EXPECT_EQ(h.entry_type, "N");
    EXPECT_EQ(h.user_id, "001");
  }
  // The reversal keeps the old serial and swaps the sides, while the copy keeps the sides under
  // the new serial. The 150.00 debit on 1000.00 thus becomes /150.00 and then 150.00/.
  EXPECT_THAT(work_lines(*ledger),
              ElementsAre("000001/1 1000.00 /150.00", "000001/1 2000.00 100.00/",
                          "000001/1 4000.00 50.00/", "000002/0 1000.00 150.00/",
                          "000002/0 2000.00 /100.00", "000002/0 4000.00 /50.00"));
  // The counter is right-aligned in its field, and trimmed() of the field itself leaves the
  // leading spaces, unlike the helper above.
  EXPECT_EQ(ledger->control().last_entry_number.trimmed(), "     2");

  // Printing deleted the list; what was printed is the list without its end line.
  EXPECT_FALSE(ledger->disk().exists(kList));
  const std::vector<std::string> printed = lines_of(ledger->disk().contents(kPrinted));
  // Guards the iterator range below, which would run past the end of a shorter list.
  ASSERT_GE(printed.size(), 20U);
  // Eighteen lines take in the six heading lines, the whole original entry with its closing rule
  // of dashes, and the first two lines of the reversal. The rest is checked by substring.
  const std::vector<std::string> first_pass(printed.begin(), printed.begin() + 18);
  EXPECT_THAT(
      first_pass,
      ElementsAre("  29DEC26   10:15        Unpost Journal Entry Activity                Page  1",
                  "  GL                        Harbour Light Advertising", "",
                  "JE #  Serial#  Date           Acctng",
                  "      Account  Description    Period   Status          Debit          Credit",
                  "----  -------  -----------    ------  --------  ------------    ------------",
                  "JR01  000001   12/29/26       12-26   ORIGINAL", "",
                  "      1000.00  Cash at bank                           150.00",
                  "      2000.00  Payables                                               100.00",
                  "      4000.00  Commission income                                       50.00",
                  "                                                ------------    ------------",
                  "NORMAL ENTRY BY 001                                   150.00          150.00",
                  "Office rent", "", std::string(80, '-'),
                  "JR01  000001   12/29/26       12-26   REVERSAL", ""));
  const std::string text = ledger->disk().contents(kPrinted);
  EXPECT_THAT(text, HasSubstr("UNPOSTED NORMAL ENTRY BY 001"));
  EXPECT_THAT(text, HasSubstr("JR01  000002   12/29/26       12-26   COPY"));
  EXPECT_THAT(text, HasSubstr("Unposted entry from #000001"));
  EXPECT_THAT(text, Not(HasSubstr("$$END")));
}

// Returns the first monthly amount of an account in cents, debits positive and credits negative.
// The record is looked up by account and sub-key 0, and a missing record counts as 0, so a caller
// can't tell it from a zero balance.
std::int64_t activity_cents(TestLedger& ledger, const char* account) {
  auto file = activity_file(ledger.layer());
  file.open();
  file.record = zero_record<ActivityRecord>();
  file.record.account.set(account);
  file.record.sub_key.set("0");
  const int found = file.get_equal();
  file.close();
  // The record buffer belongs to the file object, so it can still be read after the close.
  return found == 0 ? file.record.monthly_amounts[0].get().cents() : 0;
}

TEST(Unposting, TheOffsettingEntryAndTheCorrectedCopyPostAndTheBooksBalance) {
  TestLedger ledger;
  ledger.run("JEENTRY",
             "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>"
             "1000<Enter>100<Enter><Enter>2000<Enter><Enter>100<Enter>"
             "<Enter>Office rent<Enter><Enter><Esc><Esc>");
  // The entry has to be posted by the program, since post_entry writes no activity and the
  // balances below would have nothing to start from.
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  ASSERT_EQ(activity_cents(ledger, "1000.00"), 10000);
  ledger.run("TRKMENU", "E1<Enter>Y<Enter><Esc>");
  // The copy is 000003 (posting took 000002 for its automatic entry): corrected to 70.
  ledger.run("JEENTRY",
             "<F4>000003<F9><F2><Enter><Enter><Enter><Enter><Enter><Enter>"
             "<Enter>70<Enter><Enter><Enter><Enter>70<F9><Esc><Esc>");
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  EXPECT_TRUE(ledger.work_headers().empty()) << "both entries were posted";
  // The original 100, the offsetting -100 and the corrected copy of 70 add up to 70.00, or 7000
  // cents.
  EXPECT_EQ(activity_cents(ledger, "1000.00"), 7000);
  EXPECT_EQ(activity_cents(ledger, "2000.00"), -7000);
  // Posted, the offsetting entry makes the entry one that was unposted already.
  ledger.run("UNDOPOST", "1<Enter>");
  EXPECT_THAT(ledger.row(5), HasSubstr("* This journal entry has already been unposted *"));
}

// A module's entry may carry a line on a memo account, which counts in no balance. Its copy is
// shown with the totals posting counts, and stored again as it came; a memo line that is typed
// or changed is refused as in any entry.
TEST(Unposting, TheCopyOfAnEntryWithAMemoLineCanBeCorrectedAndPosted) {
  TestLedger ledger;
  post_entry(ledger, "000001",
             {{"1200.00", "1298.33", ""}, {"4000.00", "", "1298.33"}, {"7000.00", "12", ""}});
  set_counter(ledger, "2612", 1);
  ledger.run("UNDOPOST", "1<Enter>Y<Enter><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 2U);
  // Fetches the copy and steps through its header to the first amount line. Each run starts the
  // entry program afresh, so the keys are needed every time.
  const std::string to_the_lines = "<F4>000002<F9><F2><Enter><Enter><Enter><Enter><Enter><Enter>";
  ledger.run("JEENTRY", "<F4>000002<F9>");
  // The memo debit of 12 is left out of both figures. Counted in, it would give a difference of
  // 12.00 rather than 0.00.
  EXPECT_THAT(ledger.row(20), HasSubstr("Difference          0.00      Entry totals      1298.33"));
  EXPECT_THAT(ledger.row(8), HasSubstr("Memo: hours billed"));
  EXPECT_THAT(ledger.row(22), Not(HasSubstr("*")));

  // A memo line typed in is refused; so is the memo line changed.
  ledger.run("JEENTRY", to_the_lines + "<Down><Down><Down>7000<Enter>");
  EXPECT_THAT(ledger.row(22), HasSubstr("* This is not a NORMAL account *"));
  ledger.run("JEENTRY", to_the_lines + "<Down><Down><Enter>13<F9>");
  EXPECT_THAT(ledger.row(22), HasSubstr("* This is not a NORMAL account *"));
  // The credit is still blank here, as unposting copied it, which shows that the refused change to
  // 13 was not stored.
  EXPECT_THAT(work_lines(ledger), ::testing::Contains("000002/0 7000.00 12.00/"));

  // Corrected elsewhere and left as it came, it is stored and posts.
  ledger.run("JEENTRY", to_the_lines + "1000<F9><Esc><Esc>");
  // Once the entry program stores the copy, the blank sides come back as 0.00. That tells a stored
  // line from one left as unposting wrote it.
  EXPECT_THAT(work_lines(ledger), ::testing::Contains("000002/0 1000.00 1298.33/0.00"));
  EXPECT_THAT(work_lines(ledger), ::testing::Contains("000002/0 7000.00 12.00/0.00"));
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  EXPECT_TRUE(ledger.work_headers().empty());
  EXPECT_EQ(activity_cents(ledger, "1000.00"), 129833);
  // Account 1200.00 goes negative because the seeded original never reached the activity file:
  // only the reversal of its 1298.33 debit is counted there, and the copy now debits 1000.00
  // instead.
  EXPECT_EQ(activity_cents(ledger, "1200.00"), -129833);
}

TEST(Unposting, ShowsTheEntryBeforeAskingForConfirmation) {
  auto ledger = ledger_with_rent();
  ledger->run("UNDOPOST", "1<Enter>");
  // The serial typed as 1 is shown filled out with zeros to six digits.
  EXPECT_EQ(ledger->row(4).substr(52, 6), "000001");
  EXPECT_EQ(ledger->row(6).substr(0, 36), "JE #  Serial#  Date           Acctng");
  EXPECT_EQ(ledger->row(10).substr(0, 35), "JR01  000001   12/29/26       12-26");
  EXPECT_EQ(ledger->row(12).substr(0, 60),
            "      1000.00  Cash at bank                           150.00");
  EXPECT_EQ(ledger->row(13).substr(60, 16), "          100.00");
  EXPECT_THAT(ledger->row(16), HasSubstr("NORMAL ENTRY BY 001"));
  EXPECT_THAT(ledger->row(17), HasSubstr("Office rent"));
  EXPECT_EQ(ledger->row(23).substr(3, 14), "Are you sure ?");
  EXPECT_EQ(ledger->row(23).substr(55, 5), "(Y/N)");
  // Showing the entry stores nothing; that waits for the answer to the question.
  EXPECT_TRUE(ledger->work_headers().empty());
}

TEST(Unposting, APreviewShowsFourLinesAndAMemoEntryInWholeNumbers) {
  TestLedger ledger;
  post_entry(ledger, "000003",
             {{"1000.00", "1", ""},
              {"1000.00", "2", ""},
              {"1000.00", "3", ""},
              {"1000.00", "4", ""},
              {"2000.00", "", "10"}});
  post_entry(ledger, "000004", {{"7000.00", "12", ""}}, "2612", "M");
  ledger.run("UNDOPOST", "3<Enter>");
  // Rows 12 to 15 hold the first four lines, and row 16 stands for the fifth. The totals still
  // take in every line: 1 + 2 + 3 + 4 = 10 against the credit of 10.
  EXPECT_THAT(ledger.row(15), HasSubstr("4.00"));
  EXPECT_EQ(ledger.row(16).substr(0, 11), "      . . .");
  EXPECT_THAT(ledger.row(18), HasSubstr("10.00           10.00"));
  ledger.run("UNDOPOST", "4<Enter>");
  // An entry of type M shows its amount without decimals, so 12 appears where a normal entry would
  // show 12.00.
  EXPECT_EQ(ledger.row(12).substr(0, 60),
            "      7000.00  Memo: hours billed                         12");
  EXPECT_EQ(ledger.row(14).substr(0, 15), "MEMO ENTRY BY 0");
}

TEST(Unposting, RefusesEntriesThatCannotBeTakenBack) {
  const char* kNotFound = "* This serial number cannot be found in the posted file *";
  const char* kUnposted = "* This journal entry has already been unposted *";
  const char* kClosed = "* This journal entry is for a closed period and cannot be unposted *";
  const char* kProfitLoss = "* This journal entry contains references to the P&L account *";
  // Each rule is set up in a new ledger, always for serial 000001, so the same keys serve all
  // cases.
  const struct {
    const char* rule;
    std::function<void(TestLedger&)> arrange;
    const char* message;
  } cases[] = {
      {"no such serial", [](TestLedger&) {}, kNotFound},
      {"an offsetting entry is no entry to unpost",
       [](TestLedger& l) { post_entry(l, "000001", kRent, "2612", "N", "1"); }, kNotFound},
      {"a closed period", [](TestLedger& l) { post_entry(l, "000001", kRent, "2611"); }, kClosed},
      {"the profit-or-loss closing account",
       [](TestLedger& l) {
         // The entry balances and its period is open, so the reference to 9999.00 is the only
         // ground for refusal.
         post_entry(l, "000001", {{"3900.00", "5", ""}, {"9999.00", "", "5"}});
       },
       kProfitLoss},
      {"its offsetting entry is posted",
       [](TestLedger& l) {
         post_entry(l, "000001", kRent);
         post_entry(l, "000001", kRent, "2612", "N", "1");
       },
       kUnposted},
      {"its offsetting entry waits in the work area",
       [](TestLedger& l) {
         post_entry(l, "000001", kRent);
         // Leaves the offsetting entry unposted in the work area, so the refusal can't come from
         // the posted file.
         l.run("UNDOPOST", "1<Enter>Y<Enter><Esc>");
       },
       kUnposted},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    c.arrange(ledger);
    // Counted after the setup, because the last case already has two work entries there. The
    // refused attempt must add none.
    const std::size_t stored = ledger.work_headers().size();
    ledger.run("UNDOPOST", "1<Enter>");
    const std::string row = ledger.row(5);
    // The message must be centred on 80 columns: one of 48 characters starts at column 40 - 24 =
    // 16. A missing message gives npos and fails as well.
    EXPECT_EQ(row.find(c.message), 40 - std::string(c.message).size() / 2) << c.rule;
    EXPECT_EQ(ledger.row(23).find("Are you sure"), std::string::npos) << c.rule;
    EXPECT_EQ(ledger.work_headers().size(), stored) << c.rule;
    // The serial stays in its field, to be corrected.
    EXPECT_EQ(ledger.row(4).substr(52, 6), "000001") << c.rule;
  }
}

TEST(Unposting, OnlyAYesConfirmedWithoutF9Unposts) {
  // The expected count is 2 when the offsetting entry and its copy were stored, and 0 when nothing
  // was.
  const struct {
    const char* keys;
    std::size_t headers;
  } cases[] = {
      {"1<Enter>Y<Enter>", 2},
      {"1<Enter>N<Enter>", 0},
      {"1<Enter><Enter>", 0},
      {"1<F9>", 0},          // F9 takes the "N" of the question: refused once
      {"1<F9>Y<Enter>", 2},  // then answered
      {"1<Enter>Y<F9>", 0},  // F9 on the question itself
      {"1<Enter>Y<F9>Y<Enter>", 2},
      {"9<F9>1<Enter>Y<Enter>", 2},  // F9 on a refused serial does not carry over
      {"1<Enter>Y<Esc>", 0},
  };
  for (const auto& c : cases) {
    auto ledger = ledger_with_rent();
    ledger->run("UNDOPOST", c.keys);
    EXPECT_EQ(ledger->work_headers().size(), c.headers) << c.keys;
  }
}

TEST(Unposting, LeavingWithoutUnpostingLeavesNoListBehind) {
  auto ledger = ledger_with_rent();
  ledger->run("UNDOPOST", "1<Enter>N<Enter><Esc>");
  // With nothing unposted, Esc goes back to the menu rather than on to the printing program.
  EXPECT_EQ(ledger->program(), "TRKMENU");
  EXPECT_FALSE(ledger->disk().exists(kList));
  EXPECT_FALSE(ledger->disk().exists(kPrinted));
}

TEST(Unposting, AnUnprintedListIsPrintedBeforeAnythingIsUnposted) {
  auto ledger = ledger_with_rent();
  // Stands for a list from an earlier run that was closed with its end line but never printed.
  ledger->disk().set_contents(kList, "an earlier unposting\n$$END\n");
  ledger->run("UNDOPOST", "");
  EXPECT_THAT(ledger->row(7), HasSubstr("You somehow missed printing your last Unposted"));
  EXPECT_THAT(ledger->row(9), HasSubstr("to journal entries created by the program."));
  EXPECT_EQ(ledger->disk().contents(kList), "an earlier unposting\n$$END\n$$END\n")
      << "every run that opened the list ends it";
  ledger->run("UNDOPOST", "1<Enter>Y<Enter>");
  EXPECT_EQ(ledger->program(), "UNDORPT");
  // The keys that would unpost entry 1 are spent on the warning: the old list gets printed and the
  // program is left before a serial is asked for.
  EXPECT_TRUE(ledger->work_headers().empty()) << "nothing was unposted";
  EXPECT_EQ(ledger->disk().contents(kPrinted), "an earlier unposting\n");
  EXPECT_FALSE(ledger->disk().exists(kList));
  EXPECT_EQ(ledger->station().common().chain_parameters.report_selector(), 1);
  EXPECT_EQ(ledger->station().common().chain_parameters.report_kind(), 5);
}

TEST(Unposting, AListThatWasNotOpenedIsNeitherWrittenNorDeleted) {
  for (const bool unprinted : {true, false}) {
    auto ledger = ledger_with_rent();
    if (unprinted) ledger->disk().set_contents(kList, "an earlier unposting\n$$END\n");
    // Without these two files the program returns to the menu before it opens the list. An old
    // list must then stay byte for byte the same, and no new one may appear.
    ledger->disk().remove("/ledger/GLWRKAMT.DAT");
    ledger->disk().remove("/ledger/GLWRKAMT.IDX");
    ledger->run("UNDOPOST", "x");
    EXPECT_THAT(ledger->screen_text(), Not(HasSubstr("You somehow missed"))) << unprinted;
    EXPECT_EQ(ledger->program(), "TRKMENU") << unprinted;
    if (unprinted) {
      EXPECT_EQ(ledger->disk().contents(kList), "an earlier unposting\n$$END\n");
    } else {
      EXPECT_FALSE(ledger->disk().exists(kList));
    }
  }
}

TEST(Unposting, AFailedUnpostingStoresAndListsNothing) {
  auto ledger = ledger_with_rent();
  // The handler runs when the keys reach Run:fail, after the entry is shown and before Y. The
  // failure therefore strikes the first file-system call made from then on, not one made while
  // looking the entry up.
  ledger->terminal().on(
      "fail", [&] { ledger->disk().fail_at(1, testing::MemoryFileSystem::Fault::Error); });
  ledger->run("UNDOPOST", "1<Enter><Run:fail>Y<Enter><Enter>");
  EXPECT_TRUE(ledger->work_headers().empty());
  // The serial is not used up by the failure: the next unposting can still take 000002.
  EXPECT_EQ(ledger->control().last_entry_number.trimmed(), "     1");
  EXPECT_EQ(ledger->program(), "TRKMENU");
  EXPECT_FALSE(ledger->disk().exists(kList)) << "no list of nothing to warn of next time";
}

TEST(Unposting, ALineThatHoldsNoAmountIsNeverTakenAsNothing) {
  auto ledger = ledger_with_rent();
  {
    // The inner block ends the file object's life before the program opens the same file.
    auto lines = posted_line_file(ledger->layer());
    lines.open();
    ASSERT_EQ(lines.get_first(), 0);
    // Puts letters in the debit of the first line. Read as zero, they would let the entry be
    // reversed with a wrong amount, so the program has to stop and show the text.
    lines.record.debit.set_right("OVERFLOW");
    ASSERT_EQ(lines.update(), 0);
    lines.close();
  }
  ledger->run("UNDOPOST", "1<Enter>");
  EXPECT_THAT(ledger->screen_text(), HasSubstr("OVERFLOW"));
  EXPECT_THAT(ledger->screen_text(), Not(HasSubstr("Are you sure")));
  // Whatever is typed after it, nothing is unposted.
  ledger->run("UNDOPOST", "1<Enter>Y<Enter><Enter><Enter>");
  EXPECT_TRUE(ledger->work_headers().empty());
  EXPECT_EQ(ledger->control().last_entry_number.trimmed(), "     1");
}

TEST(Unposting, TwoUnpostingsInARunEachStartAPage) {
  auto ledger = ledger_with_rent();
  post_entry(*ledger, "000002", kRent);
  // Serial 000002 is already posted, so the counter must stand at 2. Left at 1, the first copy
  // would claim that serial.
  set_counter(*ledger, "2612", 2);
  ledger->run("UNDOPOST", "1<Enter>Y<Enter>2<Enter>Y<Enter><Esc>");
  EXPECT_EQ(ledger->work_headers().size(), 4U);
  const std::vector<std::string> printed = lines_of(ledger->disk().contents(kPrinted));
  // Each unposting fills 36 lines, so the second page starts at index 36, and its first entry
  // follows six heading lines later, at 42.
  ASSERT_EQ(printed.size(), 72U);
  EXPECT_THAT(printed[0], HasSubstr("Page  1"));
  EXPECT_THAT(printed[36], HasSubstr("Page  2"));
  EXPECT_EQ(printed[42], "JR01  000002   12/29/26       12-26   ORIGINAL");
}

TEST(Unposting, ALongEntryGoesOnOverPageBreaksUnderTheHeading) {
  TestLedger ledger;
  // Twenty-nine debits of 1 against one credit of 29 make a balanced entry of thirty lines, long
  // enough to cross page breaks.
  std::vector<Line> lines(29, Line{"5000.00", "1", ""});
  lines.push_back({"1000.00", "", "29"});
  post_entry(ledger, "000001", lines);
  set_counter(ledger, "2612", 1);
  ledger.run("UNDOPOST", "1<Enter>Y<Enter><Esc>");
  // Thirty lines each for the reversal and the copy.
  EXPECT_EQ(ledger.work_lines().size(), 60U);
  const std::vector<std::string> printed = lines_of(ledger.disk().contents(kPrinted));
  // Pages of at most 61 lines, counting the heading as 7.
  std::vector<std::size_t> page_starts;
  for (std::size_t k = 0; k < printed.size(); ++k) {
    if (printed[k].find("Unpost Journal Entry Activity") != std::string::npos) {
      page_starts.push_back(k);
    }
  }
  ASSERT_EQ(page_starts.size(), 3U);
  // The end of the text closes the last page, so the loop can measure each page as the distance to
  // the next start.
  page_starts.push_back(printed.size());
  for (std::size_t p = 0; p + 1 < page_starts.size(); ++p) {
    EXPECT_THAT(printed[page_starts[p]], HasSubstr("Page  " + std::to_string(p + 1)));
    EXPECT_EQ(printed[page_starts[p] + 5].substr(0, 4), "----");
    // The heading is six printed lines but counts as seven, hence the + 1: the first page has 60
    // printed lines and counts as 61.
    EXPECT_LE(page_starts[p + 1] - page_starts[p] + 1, 61U) << "page " << p + 1;
  }
  // The reversal runs over the first break: 15 of its lines on page 1, 15 on page 2.
  EXPECT_EQ(page_starts[1], 60U);
  // Page 1 holds 6 heading lines, 37 for the original, 2 that open the reversal and 15 of its
  // amounts, which makes 60. The amounts resume at 60 + 6 = 66, right under the new heading.
  EXPECT_EQ(printed[59].substr(0, 29), "      5000.00  Salaries      ");
  EXPECT_EQ(printed[66].substr(0, 29), "      5000.00  Salaries      ");
  // The copy starts on page 2, where more than 9 lines were left, and ends on page 3.
  EXPECT_EQ(printed[86], "JR01  000002   12/29/26       12-26   COPY");
  // Page 2 has room for the copy's amounts and totals, so its description is the first thing under
  // the third heading.
  EXPECT_EQ(printed[page_starts[2] + 6], "Office rent");
  std::size_t amount_lines = 0;
  // Searching backwards from position 0 matches only at the start of the line, so this counts
  // lines that begin with the account. The 29 debits appear in the original, the reversal and the
  // copy: 3 x 29 = 87.
  for (const std::string& line : printed) amount_lines += line.rfind("      5000.00", 0) == 0;
  EXPECT_EQ(amount_lines, 87U);
}

TEST(Unposting, AnotherStationBetweenLookingAndConfirmingWins) {
  const struct {
    const char* what;
    std::function<void(TestLedger&)> elsewhere;
    const char* message;
    // Work entries expected at the end: two from the other station's own unposting, or none when
    // it only closed the period. This station must add nothing in either case.
    std::size_t stored_there;
  } cases[] = {
      {"unposted it there", [](TestLedger& other) { other.run("UNDOPOST", "1<Enter>Y<Enter>"); },
       "* This journal entry has already been unposted *", 2},
      {"closed its period", [](TestLedger& other) { set_counter(other, "2701", 1); },
       "* This journal entry is for a closed period and cannot be unposted *", 0},
  };
  for (const auto& c : cases) {
    auto ledger = ledger_with_rent();
    auto other = ledger->another_station("002");
    // Runs the other station's work after this one has shown the entry and before Y is typed. The
    // refusal shows that the conditions are checked again on confirming, not just when the entry
    // is looked up.
    ledger->terminal().on("other", [&] { c.elsewhere(*other); });
    ledger->run("UNDOPOST", "1<Enter><Run:other>Y<Enter>");
    EXPECT_THAT(ledger->row(5), HasSubstr(c.message)) << c.what;
    EXPECT_EQ(ledger->work_headers().size(), c.stored_there) << c.what;
    ledger->run("UNDOPOST", "<Esc>");
    EXPECT_EQ(ledger->program(), "TRKMENU") << c.what << ": this station has nothing to print";
    EXPECT_FALSE(ledger->disk().exists(kList)) << c.what;
  }
}

TEST(Unposting, AFailedCallStoresBothEntriesOrNeither) {
  // Every call of the file system in turn fails once: the offsetting entry and the copy with the
  // serial counter, or nothing at all.
  for (std::uint64_t call = 1;; ++call) {
    // A new ledger for each round, so that call number n always falls at the same point of the
    // same work.
    auto ledger = ledger_with_rent();
    DataLayer& layer = ledger->layer();
    auto headers = posted_header_file(layer);
    auto lines = posted_line_file(layer);
    auto work_headers = work_header_file(layer);
    auto work_amounts = work_line_file(layer);
    auto control = ledger_control_file(layer);
    auto accounts = account_file(layer);
    // The files are opened before the fault is armed, so the count starts with the calls made by
    // unpost_entry itself.
    for (int opened : {headers.open(), lines.open(), work_headers.open(), work_amounts.open(),
                       control.open(), accounts.open()}) {
      ASSERT_EQ(opened, 0);
    }
    UnpostingFiles files{headers, lines, work_headers, work_amounts, control, accounts};
    ledger->disk().fail_at(call, testing::MemoryFileSystem::Fault::Error);
    bool failed = false;
    try {
      const UnpostingOutcome outcome = unpost_entry(layer, files, "000001", nullptr);
      EXPECT_EQ(outcome.refusal, UnpostingMessage::None);
    } catch (const std::exception&) {
      failed = true;
    }
    // Cleared before anything is read back; otherwise a fault that had not yet struck could hit
    // the checks.
    ledger->disk().clear_fault();
    // Opens a second ledger on a copy of the disk, so the checks see what was really stored and
    // not what the first data layer may still hold in memory.
    auto fresh = std::make_unique<TestLedger>(
        "2612", "2612", std::shared_ptr<testing::MemoryFileSystem>(ledger->disk().copy()));
    const std::size_t stored = fresh->work_headers().size();
    // With nothing stored, the call must have thrown, and lines and counter must be untouched.
    // With headers stored, all of it must be there, even if an error came after the point where
    // the changes took hold.
    if (stored == 0) {
      EXPECT_TRUE(failed) << "call " << call;
      EXPECT_TRUE(fresh->work_lines().empty()) << "call " << call;
      EXPECT_EQ(fresh->control().last_entry_number.trimmed(), "     1") << "call " << call;
    } else {
      EXPECT_EQ(stored, 2U) << "call " << call;
      EXPECT_EQ(fresh->work_lines().size(), 6U) << "call " << call;
      EXPECT_EQ(fresh->control().last_entry_number.trimmed(), "     2") << "call " << call;
    }
    // The loop ends with the first round that does not throw, once the call number lies beyond the
    // calls that unposting makes. No fixed count has to be kept up to date.
    if (!failed) break;
  }
}

}  // namespace
}  // namespace tresk
