/*
 * Replays scripted keystrokes in SPANDEF on a test ledger and checks the screen rows, the stored
 * range records and the control record against what the keys should have done. Most cases seed the
 * files with store_ranges, sometimes swap the chart of accounts with replace_chart, call run with
 * a key string, and then read back through stored_ranges or snapshot. Files persist between runs
 * on one ledger, while edits that were not saved are gone, so a later run starts again from what
 * is stored. One case works on StatementList directly, without a screen. The last cases add disk
 * faults and a second station on the same ledger.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <deque>
#include <map>

#include "programs/spandef/statement_layout.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

// Limits are four-digit texts such as "1050". Only pointers are kept, so the text behind them must
// outlive the Subrange; literals do, and full_ranges keeps its built texts alive for this reason.
struct Subrange {
  const char* title;
  const char* minimum;
  const char* maximum;
};

// The fields with defaults come last, so that a case without sub-ranges or a report total can stop
// its braces after the title.
struct Range {
  int number;
  const char* minimum;
  const char* maximum;
  const char* balance;
  const char* title;
  std::vector<Subrange> subranges = {};
  const char* report_total = "";
};

// Stores the ranges in this order of the statements, and required accounts inside the balance
// sheet, so that the chart of the test ledger decides the limits.
void store_ranges(TestLedger& ledger, const std::vector<Range>& ranges) {
  auto file = statement_range_file(ledger.layer());
  file.open();
  int place = 0;
  for (const Range& range : ranges) {
    StatementRangeRecord& r = file.record;
    // The same record buffer serves each round. Without blanking it, sub-range slots filled for
    // one range would be stored again with the next range that has fewer of them.
    r = blank_record<StatementRangeRecord>();
    r.range_number.set_right(std::to_string(range.number));
    // The position is stored as a raw byte, 1 for the first range and not the character '1', and
    // it follows the order of the vector, not the range number. The position checks further down
    // therefore compare with plain numbers.
    r.statement_position[0] = static_cast<char>(++place);
    r.minimum_prefix.set(range.minimum);
    r.maximum_prefix.set(range.maximum);
    r.normal_balance.set(range.balance);
    r.range_title.set(range.title);
    r.range_total_title.set(std::string("TOTAL ") + range.title);
    r.report_total_title.set(range.report_total);
    // The slot count of the record is not checked here, so a caller must pass no more sub-ranges
    // than a record holds.
    for (std::size_t k = 0; k < range.subranges.size(); ++k) {
      r.subrange_titles[k].set(range.subranges[k].title);
      r.subrange_total_titles[k].set(std::string("TOTAL ") + range.subranges[k].title);
      r.subrange_minimums[k].set(range.subranges[k].minimum);
      r.subrange_maximums[k].set(range.subranges[k].maximum);
    }
    file.insert();
  }
  file.close();
  auto control = ledger_control_file(ledger.layer());
  control.open();
  // The control record is read before its fields are set, so the update changes these four and
  // keeps the rest as the ledger had them.
  control.get_first();
  // The highest of the three accounts set here, so it is the one that decides how low the maximum
  // of LIABILITIES may go: the hints of the limits cases start at 2900 because of it.
  control.record.profit_loss_account.set("2900.00");
  control.record.retained_earnings_account.set("2800.00");
  control.record.post_wash_account.set("2700.00");
  // Matches the end of LIABILITIES in the usual layout, 2999, with the highest cents.
  control.record.asset_liability_top.set("2999.99");
  control.update();
  control.close();
}

// A layout that verification accepts: it starts at 0001, ends at 9998, and each minimum is the
// previous maximum plus one, as 1999 and 2000. Cases that expect F9 to save rely on this.
const std::vector<Range> kThreeRanges = {{1, "0001", "1999", "D", "ASSETS"},
                                         {2, "2000", "2999", "C", "LIABILITIES"},
                                         {3, "3000", "9998", "C", "INCOME"}};

// Reads the file to the first status other than Success and keys the records by number, so a test
// can ask for a range wherever it stands in the file. The stoi call accepts the leading blanks of
// a right-aligned number but throws on a blank one.
std::map<int, StatementRangeRecord> stored_ranges(TestLedger& ledger) {
  std::map<int, StatementRangeRecord> result;
  auto file = statement_range_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next()) {
    result[std::stoi(file.record.range_number.str())] = file.record;
  }
  file.close();
  return result;
}

// Joins the raw bytes of all range records, in number order, with those of the control record. Two
// equal snapshots mean that no byte of either changed, including fields that no test names; other
// files are not covered.
std::string snapshot(TestLedger& ledger) {
  std::string text;
  for (const auto& [number, record] : stored_ranges(ledger)) {
    text += std::string(record_bytes(record), sizeof record);
  }
  const ControlRecord control = ledger.control();
  return text + std::string(record_bytes(control), sizeof control);
}

TEST(StatementRanges, AnEmptyFileGetsTheDefaultRanges) {
  TestLedger ledger;
  // No key is pressed: opening the program is enough to write the ten records.
  ledger.run("SPANDEF", "");
  const auto ranges = stored_ranges(ledger);
  ASSERT_EQ(ranges.size(), 10U);
  EXPECT_EQ(ranges.at(1).range_title.trimmed(), "ASSETS");
  EXPECT_EQ(ranges.at(2).range_title.trimmed(), "LIABILITIES");
  EXPECT_EQ(ranges.at(3).range_total_title.trimmed(), "TOTAL INCOME");
  // A number that is not in use still has a record, with a blank title.
  EXPECT_TRUE(ranges.at(7).range_title.is_blank());
  EXPECT_THAT(ledger.row(12), HasSubstr("ASSETS"));
  EXPECT_THAT(ledger.row(13), HasSubstr("TOTAL ASSETS"));
  EXPECT_THAT(ledger.row(15), HasSubstr("LIABILITIES"));
  // Column 0 is skipped, and the 48 columns after it must hold nothing but the separator glyph.
  EXPECT_EQ(ledger.glyph_row(17).substr(1, 48), std::string(48, '\xc4'))
      << "the separator stands under the liabilities";
  EXPECT_THAT(ledger.row(18), HasSubstr("REVENUE"));
}

TEST(StatementRanges, BlankRecordsShowTheDefaultLinesWithTheirSeparator) {
  TestLedger ledger;
  // This first run exists only to create the records that are then altered by hand.
  ledger.run("SPANDEF", "");
  auto file = statement_range_file(ledger.layer());
  file.open();
  for (int n = 1; n <= 3; ++n) {
    file.record.range_number.set_right(std::to_string(n));
    // The key is set and the full record read before the title is blanked, so the update stores
    // the other fields unchanged.
    file.get_equal();
    file.record.range_title.set("");
    file.update();
  }
  // Range 7 is missing altogether.
  file.record.range_number.set_right("7");
  file.get_equal();
  file.erase();
  file.close();
  ledger.run("SPANDEF", "");
  // With records present but untitled the third range reads INCOME AND EXPENSE, while an empty
  // file gives REVENUE on the same row; the two defaults are separate.
  EXPECT_THAT(ledger.row(18), HasSubstr("INCOME AND EXPENSE"));
  EXPECT_EQ(ledger.glyph_row(17).substr(1, 48), std::string(48, '\xc4'));
  const auto ranges = stored_ranges(ledger);
  ASSERT_EQ(ranges.count(7), 1U) << "a placeholder takes the missing number";
  // A placeholder holds a letter as its position, unlike a range in use, whose first byte is a
  // small number.
  EXPECT_EQ(ranges.at(7).statement_position, "I");
  EXPECT_EQ(ranges.at(7).normal_balance, "C");
}

TEST(StatementRanges, TypedRangesAreSavedWithTheBalanceSheetTop) {
  TestLedger ledger;
  // With an empty list only the control record is prepared and no range is stored, so the program
  // starts from its defaults.
  store_ranges(ledger, {});
  ledger.set_setup_level(" 1");
  // ASSETS 0001-1999, LIABILITIES from 2000 to 2999, REVENUE from 3000 to 9998, then F9.
  ledger.run("SPANDEF",
             "<Enter><Enter>1999<Enter><Enter><Enter><Enter>2999<Enter><Enter><Enter><Enter>"
             "9998<Enter><Enter><F9>");
  const auto ranges = stored_ranges(ledger);
  // Only the three maximums are typed. The minimums are those the program supplies, such as 3000,
  // one past the typed 2999.
  EXPECT_EQ(ranges.at(1).minimum_prefix, "0001");
  EXPECT_EQ(ranges.at(1).maximum_prefix, "1999");
  EXPECT_EQ(ranges.at(2).maximum_prefix, "2999");
  EXPECT_EQ(ranges.at(3).minimum_prefix, "3000");
  EXPECT_EQ(ranges.at(3).maximum_prefix, "9998");
  EXPECT_EQ(ranges.at(3).statement_position[0], 3);
  const ControlRecord control = ledger.control();
  EXPECT_EQ(control.asset_liability_top, "2999.99");
  EXPECT_EQ(control.setup_level, " 2");
  // Reaching the menu shows that F9 was accepted; after a refused save the program is still
  // SPANDEF.
  EXPECT_EQ(ledger.program(), "TRKMENU");
}

// A level ending in 1 goes up to 2 with its first character kept, as "11" to "12". A level already
// at 2, or at "99", must come through the save unchanged.
TEST(StatementRanges, OnlyTheSetUpLevelsOfThisStepAreRaised) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{" 1", " 2"}, {"11", "12"}, {" 2", " 2"}, {"99", "99"}};
  for (const auto& [before, after] : cases) {
    TestLedger ledger;
    store_ranges(ledger, kThreeRanges);
    ledger.set_setup_level(before);
    ledger.run("SPANDEF", "<F9>");
    EXPECT_EQ(ledger.control().setup_level, after) << before;
  }
}

TEST(StatementRanges, VerificationRefusesABrokenLayout) {
  // Each layout departs from the valid one in a single place. Starting INCOME at 3001 leaves 3000
  // uncovered, and starting it at 2999 takes a number of LIABILITIES. CASH up to 2050 runs past
  // the 1999 of ASSETS, and DEBTORS from 1050 begins inside CASH, which ends at 1099.
  const struct {
    std::vector<Range> ranges;
    const char* message;
  } cases[] = {
      {{{1, "0002", "1999", "D", "ASSETS"},
        {2, "2000", "2999", "C", "LIABILITIES"},
        {3, "3000", "9998", "C", "INCOME"}},
       "* low range must be 0001 *"},
      {{{1, "0001", "1999", "D", "ASSETS"},
        {2, "2000", "2999", "C", "LIABILITIES"},
        {3, "3001", "9998", "C", "INCOME"}},
       "* skipped some numbers *"},
      {{{1, "0001", "1999", "D", "ASSETS"},
        {2, "2000", "2999", "C", "LIABILITIES"},
        {3, "2999", "9998", "C", "INCOME"}},
       "* Ranges have overlapped *"},
      {{{1, "0001", "1999", "D", "ASSETS"},
        {2, "2000", "2999", "C", "LIABILITIES"},
        {3, "3000", "9997", "C", "INCOME"}},
       "* high range must be 9998 *"},
      {{{1, "0001", "1999", "D", "ASSETS", {{"CASH", "1000", "2050"}}},
        {2, "2000", "2999", "C", "LIABILITIES"},
        {3, "3000", "9998", "C", "INCOME"}},
       "* Number is in next range *"},
      {{{1, "0001", "1999", "D", "ASSETS", {{"CASH", "1000", "1099"}, {"DEBTORS", "1050", "1199"}}},
        {2, "2000", "2999", "C", "LIABILITIES"},
        {3, "3000", "9998", "C", "INCOME"}},
       "* Ranges have overlapped *"},
  };
  for (const auto& [ranges, message] : cases) {
    TestLedger ledger;
    store_ranges(ledger, ranges);
    // Opening the program may itself write, as it adds placeholders for absent numbers. Doing that
    // before the snapshot leaves the refused F9 as the only thing that could make the two
    // snapshots differ.
    ledger.run("SPANDEF", "");
    const std::string before = snapshot(ledger);
    ledger.run("SPANDEF", "<F9>");
    EXPECT_THAT(ledger.row(13), HasSubstr(message)) << message;
    EXPECT_EQ(snapshot(ledger), before) << message;
    EXPECT_EQ(ledger.program(), "SPANDEF") << message;
  }
}

// A blank minimum gets its own message, not the one for skipped numbers.
TEST(StatementRanges, ABlankMinimumOfALaterRangeAsksForANumber) {
  TestLedger ledger;
  store_ranges(ledger, {{1, "0001", "1999", "D", "ASSETS"},
                        {2, "2000", "2999", "C", "LIABILITIES"},
                        {3, "", "9998", "C", "INCOME"}});
  ledger.run("SPANDEF", "<F9>");
  EXPECT_THAT(ledger.row(13), HasSubstr("* A number is required.      *"));
}

TEST(StatementRanges, ARangeWithoutATitleIsRefusedNotDropped) {
  StatementList list;
  StatementRangeRecord record = blank_record<StatementRangeRecord>();
  record.range_number.set_right("1");
  record.minimum_prefix.set("0001");
  record.maximum_prefix.set("9998");
  record.normal_balance.set("D");
  record.range_title.set("ASSETS");
  list.append_range(record);
  list.finish_loading();
  // The list has to pass with its title first, so that the later refusal can only come from
  // blanking it.
  ASSERT_TRUE(list.verify(RangeLimits{"0001", "9998", "0001", "9998"}).ok);
  StatementLine range = list.line(1);
  range.title.set("");
  list.set_line(1, range);
  const VerifyResult result = list.verify(RangeLimits{"0001", "9998", "0001", "9998"});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message.text, "* A title is required.       *");
}

// The chart of the test ledger is replaced by the accounts given.
void replace_chart(TestLedger& ledger, const std::vector<const char*>& accounts) {
  // The first record is read again after each erase, so emptying the chart does not depend on
  // where the file stands after a deletion. An empty list of accounts leaves an empty chart, which
  // cases use to keep accounts from limiting the ranges.
  auto chart = account_file(ledger.layer());
  chart.open();
  while (chart.get_first() == FileStatus::Success) chart.erase();
  for (const char* number : accounts) {
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(number);
    chart.record.type.set("N");
    chart.insert();
  }
  chart.close();
}

TEST(StatementRanges, LimitsKeepEveryAccountInItsSection) {
  // The lowest maximum allowed is the last account the range holds, the highest is one below the
  // next account. For range 1, ending at 1999, the accounts 1200 and 2100 give 1200 thru 2099, so
  // 2100 is too high and 1100 too low. For range 2 the required 2900 outranks 2500, and account
  // 4000 gives 3999.
  const struct {
    std::vector<const char*> accounts;
    const char* keys;
    const char* hint;
  } cases[] = {
      // Range 1 may not take 2100 in, nor leave 1200 out; range 2 the same with 2500 and 4000.
      {{"1010.00", "1200.00", "2100.00", "2500.00", "4000.00"},
       "<Enter><Enter>2100<Enter>",
       "* use a number 1200 thru 2099*"},
      {{"1010.00", "1200.00", "2100.00", "2500.00", "4000.00"},
       "<Enter><Enter>1100<Enter>",
       "* use a number 1200 thru 2099*"},
      {{"1010.00", "1200.00", "2100.00", "2500.00", "4000.00"},
       "<PgDn><Enter><Enter>4000<Enter>",
       "* use a number 2900 thru 3999*"},
      // The profit/loss account (2900.00) stays in the balance sheet, above account 2500.
      {{"1010.00", "1200.00", "2100.00", "2500.00", "4000.00"},
       "<PgDn><Enter><Enter>2800<Enter>",
       "* use a number 2900 thru 3999*"},
      // A range 2 without accounts of its own: range 1 is bounded by the next account only.
      {{"1200.00", "4000.00"}, "<Enter><Enter>4000<Enter>", "* use a number 1200 thru 3999*"},
  };
  for (const auto& [accounts, keys, hint] : cases) {
    TestLedger ledger;
    store_ranges(ledger, kThreeRanges);
    replace_chart(ledger, accounts);
    ledger.run("SPANDEF", keys);
    EXPECT_THAT(ledger.row(13), HasSubstr("* No reassigning A&L accts.  *")) << keys;
    EXPECT_THAT(ledger.row(14), HasSubstr(hint)) << keys;
  }
}

TEST(StatementRanges, TheStoredMaximaAreAlwaysAccepted) {
  TestLedger ledger;
  store_ranges(ledger, kThreeRanges);
  replace_chart(ledger, {"1200.00", "4000.00"});
  // Enter passes over the stored maximum 1999 without changing it. The limit check must accept
  // that value although LIABILITIES holds no account of the chart.
  ledger.run("SPANDEF", "<Enter><Enter><Enter><F9>");
  EXPECT_EQ(ledger.program(), "TRKMENU") << ledger.row(13) << ledger.row(14);
}

// The same keys act by the kind of line. Shift-F1 adds a sub-range on a range or sub-range line
// and a range on a total line; Shift-F2 deletes on the former and adds a report total on the
// latter. So in the fourth case the first Shift-F2 succeeds and the second is refused, and in the
// last case eight sub-ranges are added before the ninth is refused.
TEST(StatementRanges, LineCommandsRefuseWhatTheLayoutForbids) {
  const struct {
    const char* keys;
    // The message does not appear on the same row in all cases, so each case names its row.
    int row;
    const char* message;
  } cases[] = {
      {"<S-F2>", 13, "* This is a permanent range  *"},
      {"<PgDn><S-F2>", 13, "* This is a permanent range  *"},
      // INCOME ends at 9998: no room for a range after it.
      {"<PgDn><PgDn><Down><S-F1>", 13, "* Need a range opening first *"},
      {"<Down><S-F2><Up><S-F2>", 13, "* Report total already exists*"},
      {"<S-F1><S-F1><S-F1><S-F1><S-F1><S-F1><S-F1><S-F1><S-F1>", 12,
       "* Max sub-ranges/range is 8 *"},
  };
  for (const auto& [keys, row, message] : cases) {
    TestLedger ledger;
    store_ranges(ledger, kThreeRanges);
    ledger.run("SPANDEF", keys);
    EXPECT_THAT(ledger.row(row), HasSubstr(message)) << keys;
  }
}

// CASH runs from 0001 to 1049. A DEBTORS that starts at 1050 leaves no gap, yet the new sub-range
// is accepted; only a DEBTORS with the same minimum as CASH, 0001, causes the refusal.
TEST(StatementRanges, ASubRangeNeedsAnOpeningOnlyWhereTheNextOneStartsWithIt) {
  const struct {
    const char* next_minimum;
    bool refused;
  } cases[] = {{"1050", false}, {"0001", true}};
  for (const auto& [next_minimum, refused] : cases) {
    TestLedger ledger;
    store_ranges(ledger, {{1,
                           "0001",
                           "1999",
                           "D",
                           "ASSETS",
                           {{"CASH", "0001", "1049"}, {"DEBTORS", next_minimum, "1199"}}},
                          {2, "2000", "2999", "C", "LIABILITIES"},
                          {3, "3000", "9998", "C", "INCOME"}});
    // Shift-F1 on CASH adds a sub-range between CASH and DEBTORS.
    ledger.run("SPANDEF", "<Down><S-F1>");
    // Both checks compare a found flag with the expected outcome, so each case must show either
    // the message or the new line, and not both.
    EXPECT_EQ(ledger.row(13).find("* Need a range opening first *") != std::string::npos, refused)
        << next_minimum;
    EXPECT_EQ(ledger.row(12).find("NEW SUB-RANGE") != std::string::npos, !refused) << next_minimum;
  }
}

TEST(StatementRanges, EveryFieldOfTheLastLineCanBeReached) {
  TestLedger ledger;
  store_ranges(ledger, {{1, "0001", "1999", "D", "ASSETS"},
                        {2, "2000", "2999", "C", "LIABILITIES"},
                        {3, "3000", "9998", "C", "INCOME", {}, "NET INCOME"}});
  // PgDn goes from range to range and stops at the last line, the report total of INCOME.
  ledger.run("SPANDEF", "<PgDn><PgDn><PgDn>NET INCOME<Enter>");
  EXPECT_THAT(ledger.row(12), HasSubstr("NET INCOME"));
  ledger.run("SPANDEF", "<PgDn><PgDn><PgDn>NET INCOME<Enter>Y<Enter>");
  // Past its last field the last line goes on at line 1.
  EXPECT_THAT(ledger.row(12), HasSubstr("ASSETS"));
  // The keys are typed again from the start because only a run that ends in F9 stores the report
  // total's last field.
  ledger.run("SPANDEF", "<PgDn><PgDn><PgDn>NET INCOME<Enter>Y<Enter><F9>");
  EXPECT_EQ(stored_ranges(ledger).at(3).percent_base, "Y");
}

TEST(StatementRanges, SubRangesAreAddedDeletedAndSavedInOrder) {
  TestLedger ledger;
  store_ranges(ledger, {{1, "0001", "1999", "D", "ASSETS", {{"CASH", "0001", "1049"}}},
                        {2, "2000", "2999", "C", "LIABILITIES"},
                        {3, "3000", "9998", "C", "INCOME"}});
  // On CASH, add a sub-range below it: it offers 1050 to 1150.
  ledger.run("SPANDEF", "<Down><S-F1>");
  EXPECT_THAT(ledger.row(12), HasSubstr("NEW SUB-RANGE"));
  // The offer starts one past the 1049 of CASH and ends 100 higher.
  EXPECT_THAT(ledger.row(12), HasSubstr("1050 1150"));
  ledger.run("SPANDEF", "<Down><S-F1>DEBTORS<Enter><Enter><Enter><F9>");
  auto ranges = stored_ranges(ledger);
  EXPECT_EQ(ranges.at(1).subrange_titles[1].trimmed(), "DEBTORS");
  EXPECT_EQ(ranges.at(1).subrange_minimums[1], "1050");
  EXPECT_EQ(ranges.at(1).subrange_maximums[1], "1150");
  // Typing a title replaces that text only; the total title keeps the wording it was created with.
  // The save also shows that sub-ranges need not fill their range, as 1151 to 1999 belongs to
  // none.
  EXPECT_EQ(ranges.at(1).subrange_total_titles[1].trimmed(), "NEW SUB-RANGE TOTAL");
  // Deleting CASH moves DEBTORS into the first slot.
  ledger.run("SPANDEF", "<Down><S-F2>Y<F9>");
  ranges = stored_ranges(ledger);
  EXPECT_EQ(ranges.at(1).subrange_titles[0].trimmed(), "DEBTORS");
  EXPECT_TRUE(ranges.at(1).subrange_titles[1].is_blank());
}

// The new range takes number 2 and LIABILITIES moves to 4, since 1 to 3 are taken. The order on
// the statement is carried by the position and not by the number: LIABILITIES is second and EQUITY
// third. Only the maximum is typed; the minimum follows from 2499.
TEST(StatementRanges, ANewRangeAfterTheLiabilitiesBecomesRangeTwo) {
  TestLedger ledger;
  store_ranges(ledger, {{1, "0001", "1999", "D", "ASSETS"},
                        {2, "2000", "2499", "C", "LIABILITIES"},
                        {3, "3000", "9998", "C", "INCOME"}});
  // On TOTAL LIABILITIES: a new range 2500-2999 below it, then range 3 is left as it is.
  ledger.run("SPANDEF", "<PgDn><Down><S-F1>EQUITY<Enter><Enter>2999<Enter><F9>");
  const auto ranges = stored_ranges(ledger);
  EXPECT_EQ(ranges.at(2).range_title.trimmed(), "EQUITY");
  EXPECT_EQ(ranges.at(2).maximum_prefix, "2999");
  EXPECT_EQ(ranges.at(2).statement_position[0], 3);
  EXPECT_EQ(ranges.at(4).range_title.trimmed(), "LIABILITIES") << "the lowest free number";
  EXPECT_EQ(ranges.at(4).statement_position[0], 2);
  EXPECT_EQ(ranges.at(2).report_total_title.trimmed(), "NEW REPORT TOTAL");
  EXPECT_EQ(ledger.control().asset_liability_top, "2999.99");
}

TEST(StatementRanges, TheSeparatorFollowsTheLiabilities) {
  TestLedger ledger;
  store_ranges(ledger, {{1, "0001", "1999", "D", "ASSETS"},
                        {2, "2000", "2499", "C", "LIABILITIES"},
                        {3, "3000", "9998", "C", "INCOME"}});
  ledger.run("SPANDEF", "<PgDn><Down><S-F1>");
  // The new range 2 on row 12, its total, its report total, then the separator.
  EXPECT_THAT(ledger.row(12), HasSubstr("NEW RANGE"));
  EXPECT_THAT(ledger.row(15), HasSubstr("NEW REPORT TOTAL"));
  EXPECT_EQ(ledger.glyph_row(16).substr(1, 48), std::string(48, '\xc4'));
  // The row above the new range must be blank in these columns, or the separator was drawn again
  // without being moved.
  EXPECT_EQ(ledger.glyph_row(11).substr(1, 5), "     ") << "no separator is left above";
}

TEST(StatementRanges, DeletingTheLastRangeFreesItsNumber) {
  TestLedger ledger;
  store_ranges(ledger, {{1, "0001", "1999", "D", "ASSETS"},
                        {2, "2000", "2999", "C", "LIABILITIES"},
                        {3, "3000", "3999", "C", "INCOME"},
                        {4, "4000", "9998", "D", "EXPENSES"}});
  // N keeps it; Y deletes it, and the total of INCOME becomes current.
  ledger.run("SPANDEF", "<PgDn><PgDn><PgDn><S-F2>N<S-F2>Y");
  EXPECT_THAT(ledger.row(12), HasSubstr("TOTAL INCOME"));
  EXPECT_THAT(ledger.row(14), ::testing::Not(HasSubstr("EXPENSES")));
  // INCOME now has to reach 9998.
  ledger.run("SPANDEF", "<PgDn><PgDn><PgDn><S-F2>Y<Up><Enter><Enter>9998<Enter><Enter><F9>");
  const auto ranges = stored_ranges(ledger);
  // The record of number 4 stays in the file with its fields blanked, which is why at(4) finds it.
  EXPECT_TRUE(ranges.at(4).range_title.is_blank());
  EXPECT_TRUE(ranges.at(4).maximum_prefix.is_blank());
  EXPECT_EQ(ranges.at(3).maximum_prefix, "9998");
}

std::vector<Range> ten_ranges() {
  std::vector<Range> ranges = {{1, "0001", "0999", "D", "ASSETS"},
                               {2, "1000", "1999", "C", "LIABILITIES"}};
  static const char* titles[] = {"R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10"};
  static const char* minima[] = {"2000", "3000", "4000", "5000", "6000", "7000", "8000", "9000"};
  static const char* maxima[] = {"2999", "3999", "4999", "5999", "6999", "7999", "8999", "9998"};
  // The arrays start with the third range, so index k gives number k + 3: the last round, k = 7,
  // makes range 10 from 9000 to 9998.
  for (int k = 0; k < 8; ++k) ranges.push_back({k + 3, minima[k], maxima[k], "C", titles[k]});
  return ranges;
}

TEST(StatementRanges, ARefusedCommandLeavesTheListAsItWas) {
  TestLedger ledger;
  store_ranges(ledger, ten_ranges());
  replace_chart(ledger, {});
  // Room below R3 for an eleventh range, but no number left for it.
  const std::string keys = "<PgDn><PgDn><Enter><Enter>2899<Enter><Enter><S-F1>";
  ledger.run("SPANDEF", keys);
  EXPECT_THAT(ledger.row(12), HasSubstr("* You already have 10 ranges *"));
  // Enter then goes on from the total of R3 to R4, which keeps its title.
  ledger.run("SPANDEF", keys + "<Enter>");
  EXPECT_THAT(ledger.row(12), HasSubstr(" R4 "));
}

// Five ranges of eight sub-ranges and a report total need more than the list's 100 lines.
std::vector<Range> full_ranges(int count, int last_subranges) {
  // The tables hold five ranges, so count may not exceed 5. Each range gets all its sub-ranges
  // except the last, which gets last_subranges.
  std::vector<Range> ranges;
  static const char* minima[] = {"0001", "2000", "3000", "4000", "5000"};
  static const char* maxima[] = {"1999", "2999", "3999", "4999", "9998"};
  for (int k = 0; k < count; ++k) {
    Range range{k + 1, minima[k], maxima[k], k == 0 ? "D" : "C", "RANGE", {}, "REPORT TOTAL"};
    const int subranges = k == count - 1 ? last_subranges : kSubranges;
    // The sub-ranges keep bare pointers into these strings. A deque does not move its elements on
    // push_back, where a vector could and would leave the pointers dangling; being static, the
    // strings also outlive the call.
    static std::deque<std::string> texts;
    const int base = std::stoi(minima[k]) / 10 * 10;
    for (int s = 0; s < subranges; ++s) {
      // The first sub-range starts at the minimum of the range and not at the rounded base. For
      // 0001 the base is 0, which gives 0001 to 0009, then 0010 to 0019, and so on.
      texts.push_back(four_digits(s == 0 ? std::stoi(minima[k]) : base + 10 * s));
      const char* minimum = texts.back().c_str();
      texts.push_back(four_digits(base + 10 * s + 9));
      range.subranges.push_back({"SUB", minimum, texts.back().c_str()});
    }
    ranges.push_back(range);
  }
  return ranges;
}

TEST(StatementRanges, TheListKeepsWithinItsHundredLines) {
  {
    // 4 x 21 lines and 13 lines, the last of them line 96: a sub-range still fits on the last
    // range, another range does not.
    TestLedger ledger;
    store_ranges(ledger, full_ranges(5, 4));
    replace_chart(ledger, {});
    // Four PgDn reach the fifth range. A sub-range takes two lines, itself and its total, so the
    // fourth one stands 1 + 3 x 2 = 7 lines below the range line.
    const std::string last_subrange =
        "<PgDn><PgDn><PgDn><PgDn><Down><Down><Down><Down><Down><Down><Down>";
    ledger.run("SPANDEF", last_subrange + "<S-F1>");
    EXPECT_THAT(ledger.row(12), HasSubstr("NEW SUB-RANGE"));
    // The fifth PgDn lands on the last line, the report total, where Shift-F1 asks for another
    // range.
    ledger.run("SPANDEF", "<PgDn><PgDn><PgDn><PgDn><PgDn><S-F1>");
    EXPECT_THAT(ledger.row(12), HasSubstr("REPORT TOTAL"));
    EXPECT_THAT(ledger.row(13), HasSubstr("* You've hit the line limit  *"));
  }
  {
    // A fifth block of 21 lines does not fit: it is neither shown nor cleared by a save.
    TestLedger ledger;
    // Five full blocks would need 5 x 21 = 105 lines.
    store_ranges(ledger, full_ranges(5, 8));
    replace_chart(ledger, {});
    ledger.run("SPANDEF", "<PgDn><PgDn><PgDn><PgDn><PgDn>");
    EXPECT_THAT(ledger.screen_text(), ::testing::Not(HasSubstr("5000")));
    // Range 4 is now the last one in the list, so its maximum has to go from 4999 to 9998 before
    // verification lets the save through.
    ledger.run("SPANDEF", "<PgDn><PgDn><PgDn><Enter><Enter>9998<Enter><Enter><F9>");
    const auto ranges = stored_ranges(ledger);
    EXPECT_EQ(ranges.at(4).maximum_prefix, "9998") << ledger.row(13);
    EXPECT_EQ(ranges.at(5).range_title.trimmed(), "RANGE");
    EXPECT_EQ(ranges.at(5).minimum_prefix, "5000");
  }
}

TEST(StatementRanges, ASaveThatFailsHalfWayChangesNothing) {
  // ASSETS end at 1499, LIABILITIES begin at 1500: two ranges and the control record change.
  const std::string edit = "<Enter><Enter>1499<Enter><Enter><Enter>1500<Enter><Enter>";
  // The run without keys lets the program do its opening writes before the snapshot is taken and
  // the disk calls are counted. Each ledger is built the same way, so the count taken on the probe
  // holds for the later ones.
  auto fresh_ledger = []() {
    auto ledger = std::make_unique<TestLedger>();
    store_ranges(*ledger, kThreeRanges);
    ledger->set_setup_level(" 1");
    ledger->run("SPANDEF", "");
    return ledger;
  };
  // The calls the editing takes before F9; every call of the save is then failed in turn.
  std::uint64_t before_save = 0;
  {
    auto probe = fresh_ledger();
    const std::uint64_t start = probe->disk().calls();
    probe->run("SPANDEF", edit);
    // Kept as a difference, since preparing the ledger has already used disk calls.
    before_save = probe->disk().calls() - start;
  }
  bool saved = false;
  // Moves the fault one disk call further each round until a save gets through. The limit of 500
  // calls only stops the loop if none ever does.
  for (std::uint64_t call = before_save; !saved && call < before_save + 500; ++call) {
    auto ledger = fresh_ledger();
    const std::string before = snapshot(*ledger);
    ledger->disk().fail_at(call, testing::MemoryFileSystem::Fault::Error);
    ledger->run("SPANDEF", edit + "<F9><Enter><Esc><Esc>");
    ledger->disk().clear_fault();
    // The result is read by a new ledger on a copy of the disk, so it shows what was stored and
    // not what the station that met the fault still holds in memory.
    TestLedger after("2612", "2612",
                     std::shared_ptr<testing::MemoryFileSystem>(ledger->disk().copy()));
    // An unchanged snapshot is the right outcome of a failed save. Once anything differs, both
    // ranges and the set-up level must have changed together.
    if (snapshot(after) == before) continue;
    const auto ranges = stored_ranges(after);
    EXPECT_EQ(ranges.at(1).maximum_prefix, "1499") << call;
    EXPECT_EQ(ranges.at(2).minimum_prefix, "1500") << call;
    EXPECT_EQ(after.control().setup_level, " 2") << call;
    saved = true;
  }
  // Without this check the test would pass even if no save had ever been completed.
  EXPECT_TRUE(saved);
}

TEST(StatementRanges, TheLookUpKeysAddNoLine) {
  // The ranges hand over no list: F11 and F12 only beep, where Shift-F1 would add a line.
  TestLedger untouched;
  // Gives the screen and the beep count after the same Down key, so that a difference can only
  // come from the look-up key.
  untouched.run("SPANDEF", "<Down>");
  for (const char* key : {"<F11>", "<F12>"}) {
    TestLedger ledger;
    ledger.run("SPANDEF", std::string("<Down>") + key);
    EXPECT_EQ(ledger.screen_text(), untouched.screen_text()) << key;
    EXPECT_EQ(ledger.beeps(), untouched.beeps() + 1) << key;
  }
}

// --- two stations --------------------------------------------------------------------------

// While this station has the ranges on screen, station 002 saves its own; this station then
// stores from its old screen. It is told, sees the other's ranges, and stores from there.
TEST(StatementRanges, RangesSavedAtAnotherStationAreShownNotOverwritten) {
  // The station here has typed a title or only pressed Enter, and it saves with F9 or by answering
  // Y on leaving. The expected "ASSETS  " ends in blanks so that a leftover ASSETS HERE would not
  // match.
  const struct {
    const char* name;
    const char* other;  // SPANDEF at 002
    const char* keys;   // here: <Run:told> at the message, <Run:seen> after it
    const char* shown;  // on the entry row once the other's ranges are shown
  } cases[] = {
      {"a title", "ASSETS BY 002<F9>", "<Run:other><Enter><F9><Run:told><Enter><Run:seen><F9>",
       "ASSETS BY 002"},
      {"another range's title", "<PgDn><PgDn>INCOME BY 002<F9>",
       "<Run:other>ASSETS HERE<F9><Run:told><Enter><Run:seen><F9>", "ASSETS  "},
      {"a maximum", "<Enter><Enter>1499<Enter><Enter><Enter>1500<Enter><Enter><F9>",
       "<Run:other><Enter><F9><Run:told><Enter><Run:seen><F9>", "0001 1499"},
      {"saved on leaving", "ASSETS BY 002<F9>",
       "<Run:other>ASSETS HERE<Enter><Esc>Y<Run:told><Enter><Run:seen><Esc>", "ASSETS BY 002"},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    store_ranges(ledger, kThreeRanges);
    auto other = ledger.another_station("002");
    std::string before;
    std::string told;
    std::string seen;
    // The callbacks run when the keys reach the matching Run mark, so they must be registered
    // before run is called. The snapshot is taken inside this one, right after the other station's
    // save and before anything is stored here.
    ledger.terminal().on("other", [&] {
      other->run("SPANDEF", c.other);
      before = snapshot(ledger);
    });
    // Captured while the message is up, because the keys that follow clear it.
    ledger.terminal().on("told", [&] { told = ledger.row(25); });
    ledger.terminal().on("seen", [&] { seen = ledger.row(12); });
    ledger.run("SPANDEF", c.keys);
    EXPECT_THAT(told, HasSubstr("Another station changed this record meanwhile")) << c.name;
    EXPECT_THAT(seen, HasSubstr(c.shown)) << c.name;
    // Stored again from the other's version, the ranges are the other's.
    EXPECT_EQ(snapshot(ledger), before) << c.name;
    EXPECT_EQ(ledger.program(), "TRKMENU") << c.name;
  }
}

// Another station that looks at the ranges and leaves, or changes only what the ranges do not
// set in the control record (its serial counter, as a journal entry is stored), stops no save
// here and loses nothing of its own.
TEST(StatementRanges, ALookOrAnEntryAtAnotherStationStopsNoSave) {
  const struct {
    const char* program;
    const char* keys;
  } others[] = {
      {"SPANDEF", "<Enter><Enter><Esc>"},
      {"JEENTRY",
       "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>1000<Enter>5<Enter>"
       "<Enter>2000<Enter><Enter>5<Enter><Enter>Office rent<Enter><Enter>"}};
  for (const auto& [program, keys] : others) {
    TestLedger ledger;
    store_ranges(ledger, kThreeRanges);
    auto other = ledger.another_station("002");
    ledger.terminal().on("other", [&] { other->run(program, keys); });
    ledger.run("SPANDEF", "<Run:other>ASSETS HERE<F9>");
    EXPECT_EQ(ledger.program(), "TRKMENU") << program;
    EXPECT_EQ(stored_ranges(ledger).at(1).range_title.trimmed(), "ASSETS HERE") << program;
    // The serial counted up at the other station must survive this save, which would put back 0 if
    // it wrote the whole control record as first read. The expected texts keep their leading
    // blanks, as trimmed leaves those in place.
    EXPECT_EQ(ledger.control().last_entry_number.trimmed(),
              std::string(program) == "JEENTRY" ? "     1" : "     0")
        << program;
  }
}

}  // namespace
}  // namespace tresk
