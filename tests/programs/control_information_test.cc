/*
 * Runs CTLMAINT by keys on a test ledger and compares the control record, the chart of accounts
 * and the screen with what the keys should leave. The scripts count fields from the top of the
 * form: three Enters lead to the profit and loss account, four to retained earnings and twelve to
 * the closing question, so a field added or moved shifts them. Tests that store the form on a
 * ready ledger widen its asset and liability range first. The last test starts from an empty
 * directory and reaches the same form through the menu and LEDSETUP.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <functional>

#include "programs/ctlmaint/control_rules.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// Enter through a field as it stands.
std::string skip(int fields) {
  std::string keys;
  for (int i = 0; i < fields; ++i) keys += "<Enter>";
  return keys;
}

// Changes the control record directly in its file, without the form's checks. get_first loads the
// record before edit sees it, so fields that edit leaves alone are written back as they were.
void edit_control(TestLedger& ledger, const std::function<void(ControlRecord&)>& edit) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  edit(control.record);
  control.update();
  control.close();
}

// The test ledger as set-up leaves it: the income statement's title, and an asset and liability
// range that takes in every required account.
void widen_range(TestLedger& ledger) {
  edit_control(ledger, [](ControlRecord& c) {
    // The test ledger's own top of 3999.00 would leave out the post wash account, 9000.00.
    c.asset_liability_top.set("9500.00");
    c.report_text_3.set("STATEMENT OF INCOME");
  });
}

std::vector<std::string> chart(TestLedger& ledger) {
  std::vector<std::string> accounts;
  auto file = account_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    accounts.push_back(file.record.account.str() + " " + file.record.description.trimmed());
  file.close();
  return accounts;
}

// The range must stay at 3999.00 here, so widen_range is not called: 4500 and 4100 both lie above
// it. The 06 is refused because twelve months are open, 01-26 to 12-26. Fields two, four and five
// stand on rows 4, 6 and 7.
TEST(ControlInformation, RefusesFieldsThatDoNotFitTheLedger) {
  const struct {
    const char* keys;
    int row;
    const char* warning;
  } cases[] = {
      {"<Enter>06<Enter>", 4, "* LESS THAN OPEN PERIODS *"},
      {"<Enter><Enter><Enter>4500<Enter>", 6, "* OUT OF A&L RANGE *"},
      {"<Enter><Enter><Enter><Enter>4100<Enter>", 7, "* OUT OF A&L RANGE *"},
  };
  for (const auto& [keys, row, warning] : cases) {
    TestLedger ledger("2601", "2612");  // twelve open periods; assets and liabilities to 3999.00
    ledger.run("CTLMAINT", keys);
    EXPECT_THAT(ledger.row(row), HasSubstr(warning)) << keys;
    EXPECT_GE(ledger.beeps(), 1) << keys;
  }
}

TEST(ControlInformation, RefusesRequiredAccountsThatAreNotUnique) {
  const struct {
    const char* keys;
    const char* message;
  } cases[] = {
      {"<Enter><Enter><Enter>9000<Enter><Enter><Enter><F9>",
       "Required account numbers must be unique. Press <F9> to continue."},
      {"<Enter><Enter><Enter><Enter>3900<Enter><F9>",
       "Account numbers assigned here must be unique. Press <F9> to continue."},
      {"<Enter><Enter><Enter><Enter>9000<Enter><F9>",
       "Account numbers assigned here must be unique. Press <F9> to continue."},
  };
  for (const auto& [keys, message] : cases) {
    TestLedger ledger;
    // With the narrow range 9000 would be refused as out of range before it could clash with the
    // post wash account.
    widen_range(ledger);
    ledger.run("CTLMAINT", keys);
    EXPECT_THAT(ledger.row(25), HasSubstr(message)) << keys;
    // Both accounts must keep their old numbers, which shows that the refused form was not stored.
    EXPECT_EQ(ledger.control().retained_earnings_account, "3800.00") << keys;
    EXPECT_EQ(ledger.control().profit_loss_account, "3900.00") << keys;
  }
}

// Twelve Enters from the first field, the one that ends the name included, lead to the question;
// one more accepts the "Y" offered there. F9 stores from the first field without asking.
TEST(ControlInformation, StoresOnYesOrF9AndLeavesOnNoOrEsc) {
  const struct {
    std::string keys;
    bool stored;
  } cases[] = {
      {"Studio North<F9>", true},
      {"Studio North<Enter>", false},                 // the question waits
      {"Studio North" + skip(12) + "<Enter>", true},  // "Y" is the answer offered
      {"Studio North" + skip(12) + "N<Enter>", false},
      {"Studio North<Esc>", false},
  };
  for (const auto& [keys, stored] : cases) {
    TestLedger ledger;
    widen_range(ledger);
    ledger.run("CTLMAINT", keys);
    EXPECT_EQ(ledger.control().company_name.trimmed(),
              stored ? "Studio North" : "Harbour Light Advertising")
        << keys;
  }
  TestLedger asked;
  widen_range(asked);
  asked.run("CTLMAINT", "Studio North" + skip(12));
  EXPECT_THAT(asked.row(25), HasSubstr("Are you done with this record?"));
}

TEST(ControlInformation, ThePageKeysMoveThroughTheForm) {
  // PgDn takes the fields as they stand up to the last one, which is asked for; PgUp goes back
  // to the first field.
  TestLedger ledger;
  widen_range(ledger);
  ledger.run("CTLMAINT", "<PgDn>");
  EXPECT_EQ(ledger.terminal().shown().cursor_row(), 22);
  ledger.run("CTLMAINT", "<PgDn><PgUp>");
  EXPECT_EQ(ledger.terminal().shown().cursor_row(), 3);
  EXPECT_EQ(ledger.terminal().shown().cursor_column(), 48);
}

// Storing lifts 0 to 1 and 10 to 11, and leaves 1, 2 and 11 alone. With conversion status 4, level
// 1 becomes 3 instead. An N at the question or an Esc keeps level 0.
TEST(ControlInformation, RaisesTheSetUpLevelOnlyWhenStored) {
  const struct {
    const char* level;
    char conversion;
    std::string keys;
    const char* after;
  } cases[] = {
      {"0", ' ', "<F9>", "1 "},
      {"10", ' ', "<F9>", "11"},
      {"1", ' ', "<F9>", "1 "},
      {"1", '4', "<F9>", "3 "},
      {"2", ' ', "<F9>", "2 "},
      {"11", ' ', "<F9>", "11"},
      {"0", ' ', skip(12) + "N<Enter>", "0 "},
      {"0", ' ', "<Esc>", "0 "},
  };
  for (const auto& [level, conversion, keys, after] : cases) {
    TestLedger ledger;
    widen_range(ledger);
    ledger.set_setup_level(level);
    const std::string status(1, conversion);
    edit_control(ledger, [&status](ControlRecord& c) { c.conversion_status.set(status); });
    ledger.run("CTLMAINT", keys);
    EXPECT_EQ(ledger.control().setup_level, after) << level << " " << keys;
    // The level is also held in the station's chain parameters, which must agree with the file
    // once the form is stored.
    if (keys == "<F9>") {
      EXPECT_EQ(ledger.station().common().chain_parameters.setup_level_text(), after) << level;
    }
  }
}

TEST(ControlInformation, CreatesTheAccountsItNamesWhenStored) {
  TestLedger ledger;
  widen_range(ledger);
  // F9 comes straight after 9100, without an Enter, and must still take that number. 9999.00 is
  // created too, although no key names it.
  ledger.run("CTLMAINT", skip(3) + "3950<Enter>3850<Enter>9100<F9>");
  const auto accounts = chart(ledger);
  for (const char* wanted :
       {"9999.00 NET PROFIT/LOSS", "3950.00 CURRENT YEAR PROFIT/LOSS",
        "9100.00 OTHER MODULE POST WASH ACCOUNT", "3850.00 RETAINED EARNINGS"}) {
    EXPECT_THAT(accounts, ::testing::Contains(std::string(wanted)));
  }
  // A new account needs its activity record as well, found under the account number and sub key 0.
  auto activity = activity_file(ledger.layer());
  activity.open();
  activity.record = zero_record<ActivityRecord>();
  activity.record.account.set("3950.00");
  activity.record.sub_key.set("0");
  EXPECT_EQ(activity.get_equal(), FileStatus::Success);
  activity.close();
  auto account = account_file(ledger.layer());
  account.open();
  account.record.account.set("3950.00");
  ASSERT_EQ(account.get_equal(), FileStatus::Success);
  EXPECT_TRUE(account.record.office.is_blank());
  EXPECT_TRUE(account.record.department.is_blank());
  account.close();

  // Esc must leave the chart as it was. This ledger needs no wider range, because 3950 lies below
  // 3999.00.
  TestLedger left;
  left.run("CTLMAINT", skip(3) + "3950<Enter><Esc>");
  EXPECT_THAT(chart(left), Not(::testing::Contains(std::string("9999.00 NET PROFIT/LOSS"))));
}

// One cent in a single month is enough to lock the account, and the negative case shows that the
// sign does not matter. An activity record with only zeros does not lock it.
TEST(ControlInformation, AnAccountWithActivityCannotBeChanged) {
  const struct {
    double amount;
    bool locked;
  } cases[] = {{0.01, true}, {-0.01, true}, {0.0, false}};
  for (const auto& [amount, locked] : cases) {
    TestLedger ledger;
    widen_range(ledger);
    auto activity = activity_file(ledger.layer());
    activity.open();
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set("3900.00");
    activity.record.sub_key.set("0");
    activity.record.monthly_amounts[5].store(amount);
    activity.insert();
    activity.close();
    // Three Enters and a number: it lands in the profit/loss field, or past it when locked.
    ledger.run("CTLMAINT", skip(3) + "3950<Enter><F9>");
    EXPECT_EQ(ledger.control().profit_loss_account, locked ? "3900.00" : "3950.00") << amount;
  }
}

// The flags count back from the last open month, 06-26: the sixth is set for 01-26 and the
// eighteenth for 01-25. The ruler runs the other way, oldest month first, with 24 months of three
// columns each.
TEST(ControlInformation, TheRulerShowsTheOpenAndClosedMonths) {
  TestLedger ledger("2601", "2606");
  // The current fiscal year began in 01-26, five months before the last open one.
  edit_control(ledger,
               [](ControlRecord& c) { c.fiscal_year_flags.set("000001000000000001000000"); });
  ledger.run("CTLMAINT", "");
  // The literals are split because a hex escape takes in every hex digit that follows: "\xda07"
  // would be read as one escape. The same holds before CLOSED, AU and FISCAL, which begin with hex
  // digits.
  EXPECT_EQ(ledger.glyph_row(10).substr(0, 6),
            "\xda"
            "07-24");
  // The last of the 24 months starts at column 23 * 3 = 69.
  EXPECT_EQ(ledger.glyph_row(10).substr(69, 6),
            "\xda"
            "06-26");
  EXPECT_EQ(ledger.glyph_row(11).substr(0, 7),
            "\xda"
            "CLOSED");
  EXPECT_EQ(ledger.glyph_row(11).substr(54, 4), "OPEN");  // six open months
  EXPECT_EQ(ledger.glyph_row(12).substr(0, 7),
            "\xb3JL\xb3"
            "AU\xb3");
  EXPECT_EQ(ledger.glyph_row(13).substr(0, 4),
            "\xb3"
            "24\xb3");
  // The flags put the current fiscal year at 01-26, the previous one at 01-25.
  EXPECT_EQ(ledger.glyph_row(15).substr(54, 10),
            "\xc0"
            "FISCAL 26");
  // Column 18 is the seventh month, 01-25, six months after 07-24; column 54 is the nineteenth,
  // 01-26.
  EXPECT_EQ(ledger.glyph_row(15).substr(18, 10),
            "\xc0"
            "FISCAL 25");
  EXPECT_THAT(ledger.row(16), HasSubstr("(999.99)"));

  // Years 00 to 09 keep their zeros; a ledger without open periods still has its ruler.
  TestLedger early("0502", "0503");
  early.run("CTLMAINT", "");
  EXPECT_EQ(early.glyph_row(10).substr(69, 6),
            "\xda"
            "03-05");
  EXPECT_EQ(early.glyph_row(10).substr(0, 6),
            "\xda"
            "04-03");
  // Before 01-00 the ruler's months wrap to the century before.
  TestLedger turn("0004", "0005");
  turn.run("CTLMAINT", "");
  // Going back 23 months from 05-00 gives 06-98, so the year must wrap below zero.
  EXPECT_EQ(turn.glyph_row(10).substr(0, 6),
            "\xda"
            "06-98");
  EXPECT_EQ(turn.glyph_row(13).substr(0, 7),
            "\xb3"
            "98\xb3"
            "98\xb3");
  TestLedger blank("    ", "    ");
  blank.run("CTLMAINT", "");
  // Without periods there is no CLOSED label, just the plain frame.
  EXPECT_EQ(blank.glyph_row(11).substr(0, 3), "\xda\xc4\xc4");
  EXPECT_EQ(blank.glyph_row(14).substr(0, 3), "\xc0\xc4\xc4");
}

TEST(ControlInformation, TheBalanceSampleFollowsTheIndicator) {
  TestLedger ledger;
  widen_range(ledger);
  // The seventh field holds the indicator. The sample changes as soon as the field is left, with
  // nothing stored, from (999.99) to a trailing minus.
  ledger.run("CTLMAINT", skip(6) + "N<Enter>");
  EXPECT_THAT(ledger.row(16), HasSubstr("N  999.99-"));
  // The rule is called directly here: -1 leads to level 1, as 0 does.
  EXPECT_EQ(level_after_storing(-1, ' '), 1);
}

// From an empty directory through the initial period and control information to level 1.
TEST(LedgerSetUp, FromAnEmptyDirectoryToLevelOne) {
  auto ledger = TestLedger::empty();
  // The first run stops at the opening screen to look at the proposed month; the next one starts
  // again from the menu.
  ledger->run("TRKMENU", "1");
  EXPECT_EQ(ledger->program(), "LEDSETUP");
  EXPECT_THAT(ledger->row(9), HasSubstr("12-26"));  // today's month is proposed
  // Two Enters accept 12-26 as the initial period; 01-26 and 01-25 are the starts of the two
  // fiscal years, and Y confirms.
  const std::string initial = "<Enter><Enter>01<Enter>26<Enter>01<Enter>25<Enter>Y<Enter>";
  ledger->run("TRKMENU", "1" + initial);
  EXPECT_EQ(ledger->program(), "CTLMAINT");
  EXPECT_EQ(ledger->control().initial_period, "2612");
  // The level stays blank until the control information is stored, so choice 1 leads to CTLMAINT
  // on the next run.
  EXPECT_TRUE(ledger->control().setup_level.is_blank());
  ledger->run("TRKMENU",
              "1Harbour Light<Enter><Enter>12<Enter>3900<Enter>3800<Enter>9000<Enter><F9>");
  EXPECT_EQ(ledger->program(), "TRKMENU");
  const ControlRecord c = ledger->control();
  EXPECT_EQ(c.setup_level, "1 ");
  EXPECT_EQ(c.company_name.trimmed(), "Harbour Light");
  EXPECT_EQ(c.first_open_period, "2612");
  // Counted back from 12-26, the twelfth flag is 01-26 and the twenty-fourth 01-25.
  EXPECT_EQ(c.fiscal_year_flags, "000000000001000000000001");
  EXPECT_EQ(c.asset_liability_top, "9000.00");
  // The three accounts typed in, 3900.00, 3800.00 and 9000.00, and the 9999.00 that storing adds.
  EXPECT_EQ(chart(*ledger).size(), 4U);
  // Step 2 may run now; step 5 not yet.
  ledger->run("TRKMENU", "5");
  EXPECT_THAT(ledger->row(15), HasSubstr("INITIALIZATION STEP IS OUT OF SEQUENCE"));
  EXPECT_THAT(ledger->row(21), HasSubstr("Enter your Account Ranges"));
}

}  // namespace
}  // namespace tresk
