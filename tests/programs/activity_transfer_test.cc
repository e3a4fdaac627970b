/*
 * Drives the ACCTMOVE program with scripted keys and compares the ledger before and after.
 * fill_books writes a small balanced set of books through the data layer, run plays the keys, and
 * activity, line_accounts and books read the files back. Because amounts are compared as whole
 * cents, a moved sum must match exactly, not nearly. Some tests act through hooks in the middle of
 * a run, such as a posting at a second station. The last two cut the transfer at one file system
 * call after another and look at what is left on the disk.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>

#include "core/money.h"
#include "tests/support/cut_work.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// One balance forward, one history balance, 24 months and one closing amount: 1 + 1 + 24 + 1. The
// last index is therefore 26, and the months take 2 to 25.
constexpr std::size_t kAmounts = 27;

// An activity record: the first of its 27 amounts in cents (balance forward, history balance,
// the 24 months from the last open one back, the closing amount); the rest are 0.
struct Activity {
  const char* account;
  const char* sub_key;
  // May be shorter than 27, since write_activity sets only what is listed. It must not be longer:
  // index 27 would reach past the 24 months.
  std::vector<std::int64_t> cents;
};

// Gives the 27 separate fields one numbering, so that loops can treat them alike. Index 2 is the
// newest month, monthly_amounts[0], and index 25 is monthly_amounts[23]. The index is not checked,
// and the pointer leads into the record passed in, so it must not outlive that record.
StoredMoney* amount_fields(ActivityRecord& record, std::size_t index) {
  if (index == 0) return &record.balance_forward;
  if (index == 1) return &record.history_balance;
  if (index == kAmounts - 1) return &record.closing_amount;
  return &record.monthly_amounts[index - 2];
}

std::int64_t cents(const StoredMoney& amount) {
  return amount.get().cents();
}

// Must return void because ASSERT_EQ leaves the function with a plain return. A failed insert
// therefore ends this function only; the calling test goes on, marked as failed.
void write_activity(TestLedger& ledger, const std::vector<Activity>& records) {
  auto file = activity_file(ledger.layer());
  file.open();
  for (const Activity& a : records) {
    // Zeroed for each record, so that amounts of the account before do not stay in the months this
    // one leaves out.
    file.record = zero_record<ActivityRecord>();
    file.record.account.set(a.account);
    file.record.sub_key.set(a.sub_key);
    for (std::size_t i = 0; i < a.cents.size(); ++i) {
      amount_fields(file.record, i)->set(Money::from_cents(a.cents[i]));
    }
    // Budget fields that the transfer must leave alone.
    file.record.budget_year.set("26");
    file.record.distribution.set("E");
    // Percent and annual amount are taken from the account number, so they differ between
    // accounts: 1000.00 gets percent 100 and 1200.00 gets 120. If a transfer copied them along
    // with the amounts, the comparison afterwards would show it.
    file.record.percent.set(std::string(a.account).substr(0, 3));
    file.record.annual_amount.set_right(a.account);
    ASSERT_EQ(file.insert(), 0);
  }
  file.close();
}

// The key joins account and sub key, as in 1000.00/1 for a year-end record. Each record is copied
// into the map, so the result stays usable as a snapshot after the file is closed and the program
// has run.
std::map<std::string, ActivityRecord> activity(TestLedger& ledger) {
  std::map<std::string, ActivityRecord> records;
  auto file = activity_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == 0; s = file.get_next()) {
    records[file.record.account.str() + "/" + file.record.sub_key.str()] = file.record;
  }
  file.close();
  return records;
}

// Takes the record by value because amount_fields needs one it may change, while the callers hold
// constant snapshots.
std::vector<std::int64_t> amounts(ActivityRecord record) {
  std::vector<std::int64_t> found;
  for (std::size_t i = 0; i < kAmounts; ++i) found.push_back(cents(*amount_fields(record, i)));
  return found;
}

// Takes a data layer and not a ledger, so a second station can post through its own. The period is
// fixed at 2612. Amounts are texts set to the right of their field, so 45.50 reads back with seven
// spaces before it.
void post_line(DataLayer& layer, const std::string& serial, const std::string& line,
               const std::string& account, const std::string& debit, const std::string& credit) {
  auto file = posted_line_file(layer);
  file.open();
  file.record = blank_record<PostedEntryLine>();
  file.record.serial.set(serial);
  file.record.unposted_flag.set("0");
  file.record.line_number.set(line);
  file.record.account.set(account);
  file.record.period.set("2612");
  file.record.debit.set_right(debit);
  file.record.credit.set_right(credit);
  ASSERT_EQ(file.insert(), 0);
  file.close();
}

// The posted lines by entry and line number: their account.
std::map<std::string, std::string> line_accounts(TestLedger& ledger) {
  // Keys look like 000002/003, which lets a test name a single line of an entry.
  std::map<std::string, std::string> found;
  auto file = posted_line_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == 0; s = file.get_next()) {
    found[file.record.serial.str() + "/" + file.record.line_number.str()] =
        file.record.account.str();
  }
  file.close();
  return found;
}

// Everything a transfer may change, as text: the activity records whole, and the posted lines
// without their protection bytes, which every write draws afresh.
std::string books(TestLedger& ledger) {
  std::string text;
  for (const auto& [key, record] : activity(ledger)) {
    // The length is given explicitly because a record holds NUL bytes, and a string built from the
    // pointer alone would end at the first of them. Comparing the raw bytes covers the budget
    // fields as well as the amounts.
    text += key + std::string(record_bytes(record), sizeof record) + "\n";
  }
  auto file = posted_line_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == 0; s = file.get_next()) {
    const PostedEntryLine& l = file.record;
    // Only these five fields of a line enter the text, so a change to its period or flag would not
    // show here.
    text += l.serial.str() + l.line_number.str() + l.account.str() + l.credit.str() +
            l.debit.str() + "\n";
  }
  file.close();
  return text;
}

// Each of the 27 amounts, summed over every account and record.
std::vector<std::int64_t> totals(TestLedger& ledger) {
  // A transfer shifts amounts between records, so these 27 sums must be the same before and after
  // it, whatever accounts took part.
  std::vector<std::int64_t> sums(kAmounts, 0);
  for (const auto& [key, record] : activity(ledger)) {
    const auto found = amounts(record);
    for (std::size_t i = 0; i < kAmounts; ++i) sums[i] += found[i];
  }
  return sums;
}

// Cash 1000.00 with a year-end record, receivables 1200.00 with its own, 1500.00 whose account
// is not in the chart, and payables 2000.00 that balance them; income 4000.00 against salaries
// 5000.00; and a memo account with activity.
void fill_books(TestLedger& ledger) {
  // Both with an amount in the 17th month back, August of the year before.
  std::vector<std::int64_t> year_end(19, 0);
  // Index 18 is monthly_amounts[16]. With DEC26 at place 0 and DEC25 at place 12, place 16 is
  // AUG25.
  year_end[18] = 99;
  // Each value is the negative of what the other balance-sheet records hold at that index. At
  // index 0 they hold 10000 - 2000 + 555 = 8555, at index 2 they hold 10 + 70 + 1 = 81, and at
  // index 3 they hold -4550 + 4000 = -550. Changing an amount of one of those accounts means
  // changing it here too, or expect_balanced fails.
  std::vector<std::int64_t> payables = {-8555, -2500, -81, 550, -300, 0, 0, 0, -7};
  // Nine values are listed above; index 18 exists only after the vector has grown to 19.
  payables.resize(19, 0);
  payables[18] = -99;
  write_activity(ledger, {
                             {"1000.00", "0", {10000, 2500, 10, -4550, 300, 0, 0, 0, 7}},
                             {"1000.00", "1", year_end},
                             {"1200.00", "0", {-2000, 0, 70, 4000}},
                             {"1200.00", "1", {555}},
                             {"1500.00", "0", {0, 0, 1}},
                             {"2000.00", "0", payables},
                             {"4000.00", "0", {0, 0, -1000}},
                             {"5000.00", "0", {0, 0, 1000}},
                             {"7000.00", "0", {0, 0, 12}},
                         });
  // Five lines in two entries. Two of them belong to 1000.00 and must change account, two belong
  // to 2000.00 and must not, and the last already carries 1200.00, the account the others move to.
  post_line(ledger.layer(), "000001", "001", "1000.00", "0.10", "");
  post_line(ledger.layer(), "000001", "002", "2000.00", "", "0.10");
  post_line(ledger.layer(), "000002", "001", "2000.00", "45.50", "");
  post_line(ledger.layer(), "000002", "002", "1000.00", "", "45.50");
  post_line(ledger.layer(), "000002", "003", "1200.00", "", "0.00");
}

// Every amount of the normal balance-sheet accounts adds up to zero, and so does every amount of
// income and expense.
void expect_balanced(TestLedger& ledger) {
  std::vector<std::int64_t> balance_sheet(kAmounts, 0);
  std::vector<std::int64_t> income(kAmounts, 0);
  for (const auto& [key, record] : activity(ledger)) {
    // The memo account holds 12 cents with nothing against them, so counting it would break either
    // sum.
    if (record.account == "7000.00") continue;
    // Compares text, which orders the accounts correctly because their numbers all have the same
    // width: 2000.00 sorts before 3999.00 and 4000.00 after it.
    auto& sums = record.account.str() <= "3999.00" ? balance_sheet : income;
    const auto found = amounts(record);
    for (std::size_t i = 0; i < kAmounts; ++i) sums[i] += found[i];
  }
  EXPECT_EQ(balance_sheet, std::vector<std::int64_t>(kAmounts, 0));
  EXPECT_EQ(income, std::vector<std::int64_t>(kAmounts, 0));
}

// Stops at the question with both accounts on screen, so a test can append its own answer or a
// hook. kMove is the same keys with the question answered.
constexpr const char* kLook = "1000<Enter>1200<Enter>";
constexpr const char* kMove = "1000<Enter>1200<Enter>Y<Enter>";

TEST(ActivityTransfer, ShowsBothAccountsMonthByMonth) {
  TestLedger ledger("2612", "2612");
  fill_books(ledger);
  ledger.run("ACCTMOVE", kLook);
  // The from panel counts the year-end record in; the to panel shows the first record only.
  EXPECT_THAT(ledger.row(7), HasSubstr("1000.00 Cash at bank"));
  EXPECT_THAT(ledger.row(7), HasSubstr("1200.00 Receivables, clients"));
  // The left panel starts at column 0 with the newer twelve months and at column 20 with the older
  // twelve; the right panel starts at column 41. The ten cents are index 2 of record 1000.00/0.
  EXPECT_EQ(ledger.glyph_row(9).substr(0, 20), "DEC26        0.10  \xb3");
  EXPECT_EQ(ledger.glyph_row(10).substr(0, 19), "NOV26       45.50CR");
  EXPECT_EQ(ledger.glyph_row(15).substr(0, 19), "JUN26        0.07  ");
  EXPECT_EQ(ledger.glyph_row(20).substr(0, 19), "JAN26        0.00  ");
  EXPECT_EQ(ledger.glyph_row(9).substr(20, 20), "DEC25        0.00  \xba");
  // This amount exists only in record 1000.00/1, so it proves that the year-end record was added
  // in.
  EXPECT_EQ(ledger.glyph_row(13).substr(20, 19), "AUG25        0.99  ");
  EXPECT_EQ(ledger.glyph_row(20).substr(20, 19), "JAN25        0.00  ");
  EXPECT_EQ(ledger.glyph_row(9).substr(41, 20), "DEC26        0.70  \xb3");
  EXPECT_EQ(ledger.glyph_row(10).substr(41, 19), "NOV26       40.00  ");
  EXPECT_THAT(ledger.row(22), HasSubstr("Are you sure ?"));
  EXPECT_THAT(ledger.row(22), HasSubstr("(Y/N)"));
  EXPECT_EQ(ledger.program(), "ACCTMOVE");
}

TEST(ActivityTransfer, MovesEveryAmountAndLineAndTheBooksStillBalance) {
  TestLedger ledger("2612", "2612");
  fill_books(ledger);
  // Checks the starting books first, so that a failure of the same call at the end points to the
  // transfer.
  expect_balanced(ledger);
  const auto before = activity(ledger);
  const auto totals_before = totals(ledger);
  ledger.run("ACCTMOVE", kMove);
  EXPECT_THAT(ledger.row(6), HasSubstr("The activity was moved to account 1200.00"));
  // The form is empty again, for the next transfer.
  EXPECT_EQ(ledger.row(4).substr(52, 7), "       ");
  EXPECT_EQ(ledger.row(9).substr(0, 39), std::string(39, ' '));

  const auto after = activity(ledger);
  EXPECT_EQ(after.count("1000.00/1"), 0U) << "the year-end record of the from account is deleted";
  // The main record of the from account stays in the file with 27 zeros; only its year-end record
  // goes.
  EXPECT_EQ(amounts(after.at("1000.00/0")), std::vector<std::int64_t>(kAmounts, 0));
  const auto from = amounts(before.at("1000.00/0"));
  const auto from_year_end = amounts(before.at("1000.00/1"));
  const auto to = amounts(before.at("1200.00/0"));
  const auto moved = amounts(after.at("1200.00/0"));
  for (std::size_t i = 0; i < kAmounts; ++i) {
    // At index 2 this is 70 + 10 + 0 = 80 cents, at index 3 it is 4000 - 4550 + 0 = -550, and at
    // index 18 the 99 comes from the year-end record alone.
    EXPECT_EQ(moved[i], to[i] + from[i] + from_year_end[i]) << "amount " << i;
  }
  // Sums in whole cents: 0.10 and 0.70 make 0.80, not the double next to it.
  EXPECT_EQ(after.at("1200.00/0").monthly_amounts[0].stored(), 0.8);
  // The year-end record of the receiving account takes no part and keeps its 5.55.
  EXPECT_EQ(amounts(after.at("1200.00/1")), amounts(before.at("1200.00/1")));
  for (const char* key : {"1000.00/0", "1200.00/0"}) {
    EXPECT_EQ(after.at(key).budget_year, before.at(key).budget_year) << key;
    EXPECT_EQ(after.at(key).annual_amount, before.at(key).annual_amount) << key;
    EXPECT_EQ(after.at(key).percent, before.at(key).percent) << key;
  }
  EXPECT_EQ(totals(ledger), totals_before);
  expect_balanced(ledger);

  const auto lines = line_accounts(ledger);
  EXPECT_EQ(lines.at("000001/001"), "1200.00");
  EXPECT_EQ(lines.at("000001/002"), "2000.00");
  EXPECT_EQ(lines.at("000002/002"), "1200.00");
  EXPECT_EQ(lines.at("000002/003"), "1200.00");
  auto file = posted_line_file(ledger.layer());
  file.open();
  // The read goes by entry, flag and line number, so these are set on a blank record, and the
  // credit checked below can only come from the file.
  file.record = blank_record<PostedEntryLine>();
  file.record.serial.set("000002");
  file.record.unposted_flag.set("0");
  file.record.line_number.set("002");
  ASSERT_EQ(file.get_equal(), 0) << "a moved line still reads back through its protection";
  EXPECT_EQ(file.record.credit.trimmed(), "       45.50");
  file.close();

  // Esc leaves for the menu.
  ledger.run("ACCTMOVE", "<Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
}

// A transfer of many lines says how far it got while it works, a thousand lines at a time.
TEST(ActivityTransfer, ATransferOfManyLinesShowsItsProgress) {
  TestLedger ledger("2612", "2612");
  fill_books(ledger);
  {
    // The block ends before the program starts, so the lines are committed and the transaction
    // object is gone by then.
    Transaction transaction(ledger.layer());
    // 1250 entries of two lines each give 1000.00 another 2500 lines besides its two from
    // fill_books. Any number from 2000 to 2999 brings exactly two reports.
    for (int entry = 3; entry <= 1252; ++entry) {
      // Six digits and the closing NUL need seven characters, so eight are enough for these
      // entries.
      char serial[8];
      std::snprintf(serial, sizeof serial, "%06d", entry);
      post_line(ledger.layer(), serial, "001", "1000.00", "1.00", "");
      post_line(ledger.layer(), serial, "002", "1000.00", "", "1.00");
    }
    transaction.commit();
  }
  std::vector<std::string> shown;
  // The same row can be presented several times in succession, so a text is kept only when it
  // differs from the last one kept. The callback fills a local vector, which must live as long as
  // the run.
  ledger.terminal().on_present([&](const Screen& screen) {
    const std::string row = screen.row_text(23);
    if (row.find("lines moved") != std::string::npos && (shown.empty() || shown.back() != row)) {
      shown.push_back(row);
    }
  });
  ledger.run("ACCTMOVE", kMove);
  ASSERT_EQ(shown.size(), 2U) << "2,501 lines of 1000.00";
  EXPECT_THAT(shown[0], HasSubstr("PLEASE WAIT . . .  1000 lines moved"));
  EXPECT_THAT(shown[1], HasSubstr("PLEASE WAIT . . .  2000 lines moved"));
  EXPECT_THAT(ledger.row(6), HasSubstr("The activity was moved to account 1200.00"));
  EXPECT_EQ(line_accounts(ledger).at("001252/002"), "1200.00");
}

TEST(ActivityTransfer, RefusesAccountsThatCannotTakePart) {
  // Each case is typed into fresh books and must stop before the question. The first two show that
  // both accounts must come from the same side of the books, whichever side the first one is on.
  const struct {
    const char* keys;
    const char* message;
  } cases[] = {
      {"4000<Enter>1000<Enter>", "* This account must be an Income or Expense *"},
      {"1000<Enter>5000<Enter>", "* This account must be an Asset or Liability *"},
      {"1000<Enter>1000<Enter>", "* This is the same account *"},
      {"3800<Enter>", "* This account does not exist *"},  // in the chart, without activity
      {"1500<Enter>", "* This account does not exist *"},  // activity, not in the chart
      {"1000<Enter>1300<Enter>", "* This account does not exist *"},
      {"7000<Enter>", "* Group and Memo accounts cannot be used *"},
      {"1000<Enter>2000<Enter>", "* The sums would not fit an amount field *"},
  };
  for (const auto& [keys, message] : cases) {
    TestLedger ledger("2612", "2612");
    fill_books(ledger);
    {
      // With the 25.00 of 1000.00 this history balance exceeds the twelve places of an amount.
      auto file = activity_file(ledger.layer());
      file.open();
      file.record = zero_record<ActivityRecord>();
      file.record.account.set("2000.00");
      file.record.sub_key.set("0");
      // Reads the whole record before one field of it is changed, so the update writes the other
      // amounts back as they were.
      file.get_equal();
      file.record.history_balance.store(999999999.99);
      file.update();
      file.close();
    }
    const std::string before = books(ledger);
    // The count goes on from whatever happened before, so only its rise during the run tells of a
    // beep.
    const int beeps = ledger.beeps();
    ledger.run("ACCTMOVE", keys);
    // The column expected below for a text of 28 characters is (82 - 28) / 2 - 1 = 26. A missing
    // text gives npos and fails the same comparison.
    const std::string text = message;
    // Centred on row 6.
    EXPECT_EQ(ledger.row(6).find(text), (82 - text.size()) / 2 - 1) << keys;
    EXPECT_GT(ledger.beeps(), beeps) << keys;
    EXPECT_THAT(ledger.row(22), Not(HasSubstr("Are you sure"))) << keys;
    EXPECT_EQ(books(ledger), before) << keys;
  }
}

TEST(ActivityTransfer, AnsweringNoGoesBackToTheFirstAccountAndMovesNothing) {
  TestLedger ledger("2612", "2612");
  fill_books(ledger);
  const std::string before = books(ledger);
  // After N the next account typed lands in the from field, so 5000.00 replaces 1000.00 there.
  ledger.run("ACCTMOVE", std::string(kLook) + "N<Enter>5000<Enter>");
  EXPECT_THAT(ledger.row(7), HasSubstr("5000.00 Salaries"));
  EXPECT_EQ(books(ledger), before);
}

TEST(ActivityTransfer, TheQuestionIsAnsweredWithAKeyNotPassedWithF9) {
  TestLedger ledger("2612", "2612");
  fill_books(ledger);
  const std::string before = books(ledger);
  // After N the accounts stand; F9 checks both again and stops at the question.
  ledger.run("ACCTMOVE", std::string(kLook) + "Y<F9>");
  EXPECT_THAT(ledger.row(22), HasSubstr("Are you sure ?"));
  ledger.run("ACCTMOVE", std::string(kLook) + "N<Enter><F9>");
  EXPECT_THAT(ledger.row(22), HasSubstr("Are you sure ?"));
  EXPECT_THAT(ledger.row(7), HasSubstr("1200.00 Receivables, clients"));
  EXPECT_EQ(books(ledger), before);
  // The same keys as before with Y and Enter added: after F9 has led back to the question, an
  // answer typed there does move the activity.
  ledger.run("ACCTMOVE", std::string(kLook) + "N<Enter><F9>Y<Enter>");
  EXPECT_EQ(amounts(activity(ledger).at("1000.00/0")), std::vector<std::int64_t>(kAmounts, 0));

  // F9 in the from field with no to account yet: the to account is asked for, and the question
  // typed after it counts.
  TestLedger second("2612", "2612");
  // Needs books of its own, because the first ledger has already been through a transfer.
  fill_books(second);
  second.run("ACCTMOVE", "1000<F9>1200<Enter>Y<Enter>");
  EXPECT_EQ(amounts(activity(second).at("1000.00/0")), std::vector<std::int64_t>(kAmounts, 0));
}

TEST(ActivityTransfer, APostingAtAnotherStationWhileTheScreenIsReadIsMovedToo) {
  TestLedger ledger("2612", "2612");
  fill_books(ledger);
  // A second station on the same files with its own data layer. The hook uses it while run is
  // under way, so it must outlive that call.
  auto other = ledger.another_station("002");
  ledger.terminal().on("post", [&] {
    auto file = activity_file(other->layer());
    file.open();
    file.record = zero_record<ActivityRecord>();
    file.record.account.set("1000.00");
    file.record.sub_key.set("0");
    ASSERT_EQ(file.get_equal(), 0);
    // 0.10 becomes 5.10 after this station has already shown 0.10, in step with the line of 5.00
    // posted below.
    file.record.monthly_amounts[0].store(5.10);
    ASSERT_EQ(file.update(), 0);
    file.close();
    post_line(other->layer(), "000003", "001", "1000.00", "5.00", "");
  });
  ledger.run("ACCTMOVE", std::string(kLook) + "<Run:post>Y<Enter>");
  EXPECT_THAT(ledger.row(6), HasSubstr("moved to account 1200.00"));
  const auto after = activity(ledger);
  EXPECT_EQ(amounts(after.at("1000.00/0")), std::vector<std::int64_t>(kAmounts, 0));
  // 580 cents. A transfer that used the amounts read for the screen would arrive at 10 + 70 = 80.
  EXPECT_EQ(cents(after.at("1200.00/0").monthly_amounts[0]), 510 + 70);
  EXPECT_EQ(line_accounts(ledger).at("000003/001"), "1200.00");
}

TEST(ActivityTransfer, AnAccountDeletedAtAnotherStationMeanwhileStopsTheTransfer) {
  TestLedger ledger("2612", "2612");
  fill_books(ledger);
  auto other = ledger.another_station("002");
  std::string left_there;
  ledger.terminal().on("delete", [&] {
    auto file = activity_file(other->layer());
    file.open();
    // Both activity records go before the account itself, so that no activity is left behind
    // without its account.
    for (const char* sub_key : {"0", "1"}) {
      file.record = zero_record<ActivityRecord>();
      file.record.account.set("1200.00");
      file.record.sub_key.set(sub_key);
      ASSERT_EQ(file.get_equal(), 0);
      ASSERT_EQ(file.erase(), 0);
    }
    file.close();
    auto chart = account_file(other->layer());
    chart.open();
    chart.record.account.set("1200.00");
    ASSERT_EQ(chart.get_equal(), 0);
    ASSERT_EQ(chart.erase(), 0);
    chart.close();
    // Taken right after the deletion, so the comparison below shows that the stopped transfer
    // wrote nothing at all, not even to the from account.
    left_there = books(*other);
  });
  ledger.run("ACCTMOVE", std::string(kLook) + "<Run:delete>Y<Enter>");
  EXPECT_THAT(ledger.row(6), HasSubstr("* This account does not exist *"));
  EXPECT_EQ(books(ledger), left_there);
  // The form stands for correction, the cursor in the first account.
  EXPECT_THAT(ledger.row(4), HasSubstr("1000.00"));
  EXPECT_THAT(ledger.row(22), Not(HasSubstr("Are you sure")));
}

TEST(ActivityTransfer, ATransferCutAtAnyCallMovesAllOrNothing) {
  std::string untouched;
  std::string moved;
  {
    // An undisturbed run supplies the only two states accepted below. This works because
    // fill_books writes the same books every time and books leaves out the bytes that change with
    // each write.
    TestLedger probe("2612", "2612");
    fill_books(probe);
    untouched = books(probe);
    probe.run("ACCTMOVE", kMove);
    moved = books(probe);
  }
  using Fault = testing::MemoryFileSystem::Fault;
  for (const auto fault : {Fault::Error, Fault::Kill, Fault::PowerCut}) {
    int cut = 0;
    // Has no upper limit of its own. It ends with the first call number the run never reaches, so
    // it adapts when the program makes more or fewer calls.
    for (std::uint64_t call = 1;; ++call) {
      auto disk = std::make_shared<testing::MemoryFileSystem>();
      auto ledger = std::make_unique<TestLedger>("2612", "2612", disk);
      fill_books(*ledger);
      // Whatever a station that lives on shows after the failure, it waits with the files
      // given back.
      bool held_while_waiting = false;
      ledger->terminal().on("wait", [&] {
        // Counts only for Error, because after the other two faults no station is left to wait.
        held_while_waiting = fault == Fault::Error && ledger->layer().store().in_exclusive_use();
      });
      // Armed after fill_books, so that the fault does not hit the preparation of the books.
      disk->fail_at(call, fault);
      try {
        ledger->run("ACCTMOVE", std::string(kMove) + "<Run:wait>");
      } catch (const testing::PowerCut&) {
        // The station died.
      } catch (const ProgramError&) {
        // The fault met the harness's own reading before the program started.
      }
      // Read before the fault is cleared and the books are opened again, so that later calls do
      // not count as part of the run.
      const bool failed = disk->calls() >= call;
      disk->clear_fault();
      EXPECT_FALSE(held_while_waiting) << "call " << call << ", fault " << static_cast<int>(fault);
      // The first ledger is closed before a new one opens the same disk.
      ledger.reset();
      // After a power cut only what was synced is left, kept, dropped or torn at random.
      std::shared_ptr<testing::MemoryFileSystem> rebooted = disk;
      if (fault == Fault::PowerCut) rebooted = disk->after_power_cut(call);
      TestLedger after("2612", "2612", rebooted);
      const std::string found = books(after);
      EXPECT_TRUE(found == untouched || found == moved)
          << "call " << call << ", fault " << static_cast<int>(fault);
      if (found == untouched) ++cut;
      // Stops at the first failed expectation too, since the calls that follow would mostly repeat
      // it.
      if (::testing::Test::HasFailure() || !failed) break;
    }
    // At least one fault must have left the books untouched; otherwise the loop would not have
    // interrupted any transfer before it took effect.
    EXPECT_GT(cut, 0);
  }
}

TEST(ActivityTransfer, ACutTransferRunsAgainToTheSameBooks) {
  // Hands the sweep over to the shared helper: prepare builds new books, run must be able to start
  // again on books where it was cut, and files names what the helper looks at.
  const testing::CutWork transfer{
      .prepare =
          [] {
            auto ledger = std::make_unique<TestLedger>("2612", "2612");
            fill_books(*ledger);
            return ledger;
          },
      .run = [](TestLedger& ledger) { ledger.run("ACCTMOVE", kMove); },
      .files = {"GLCTL", "GLACCTNN", "GLACTVTY", "GLPSTJE", "GLPSTAMT"}};
  using Fault = testing::MemoryFileSystem::Fault;
  for (const Fault fault : {Fault::Kill, Fault::DiskFull, Fault::PowerCut}) {
    EXPECT_GT(testing::cut_at_every_call(transfer, fault).found_none, 0);
  }
}

}  // namespace
}  // namespace tresk
