/*
 * Plays the set-up of a ledger through its menu and forms and checks what the screens show, what
 * is stored and which program comes next. Two tests call the rules judge_step, step_number and
 * conflicts_with_module_months directly. The others build a TestLedger, run a program with a
 * string of keys, then read screen rows, the current program and the control record.
 * ledger_at_level writes that record before the menu runs, because the level in it decides which
 * step a key may start. A refusal is therefore looked for both on the screen and in what was left
 * unstored.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "programs/ledsetup/setup_rules.h"
#include "tests/support/module_postings.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

// The levels 10, 11 and 99 do not carry on from 5: steps 7 to 12 are allowed at 5 and refused at
// all three. Level 10 also holds back steps 2 to 6, 13 and 14 with a verdict of its own, which 11
// and 99 lift.
TEST(SetupChecklist, WhichStepMayRunAtWhichLevel) {
  const StepVerdict A = StepVerdict::Allowed;
  const StepVerdict S = StepVerdict::OutOfSequence;
  const StepVerdict N = StepVerdict::ConvertedNotAllowed;
  const StepVerdict C = StepVerdict::ConvertedNeedsAccounts;
  // Steps 0 (a code below "1") to 14 ("E"), one row per level.
  const struct {
    int level;
    std::vector<StepVerdict> verdicts;
  } rows[] = {
      {-1, {S, A, S, S, S, S, S, S, S, S, S, S, S, S, S}},
      {0, {S, A, S, S, S, S, S, S, S, S, S, S, S, S, S}},
      {1, {S, A, A, A, A, S, S, S, S, S, S, S, S, S, S}},
      {2, {S, A, A, A, A, A, A, S, S, S, S, S, S, S, S}},
      {3, {S, A, A, A, A, A, A, A, A, S, S, S, S, S, S}},
      {4, {S, A, A, A, A, A, A, A, A, A, A, A, A, S, S}},
      {5, {A, A, A, A, A, A, A, A, A, A, A, A, A, A, A}},
      {10, {A, A, C, C, C, C, C, N, N, N, N, N, N, C, C}},
      {11, {A, A, A, A, A, A, A, N, N, N, N, N, N, A, A}},
      {99, {A, A, A, A, A, A, A, N, N, N, N, N, N, A, A}},
  };
  for (const auto& row : rows) {
    // The step is the index into the row, so a row needs exactly 15 verdicts; a shorter one would
    // be read past its end.
    for (int step = 0; step <= 14; ++step) {
      EXPECT_EQ(judge_step(step, row.level), row.verdicts[static_cast<std::size_t>(step)])
          << "level " << row.level << ", step " << step;
    }
  }
  const struct {
    const char* code;
    int step;
  } codes[] = {{"1", 1}, {"9", 9}, {"A", 10}, {"D", 13}, {"E", 14}, {" ", 0}, {"a", 42}};
  // Letters count on from 9, so "A" is 10. Lower case is not folded: "a" stands 32 characters
  // after "A" and gives 42, which is no step.
  for (const auto& [code, step] : codes) EXPECT_EQ(step_number(code), step) << code;
}

// A ledger at a set-up level, with its files and no initial period unless one is given.
std::unique_ptr<TestLedger> ledger_at_level(const std::string& level,
                                            const std::string& initial = "2612") {
  // The menu runs first with no keys because that run makes the files; the control file could not
  // take the insert before it.
  auto ledger = TestLedger::empty();
  ledger->run("TRKMENU", "");
  auto control = ledger_control_file(ledger->layer());
  control.open();
  control.record = blank_record<ControlRecord>();
  control.record.setup_level.set(level);
  // One value fills all three periods, so the ledger has a single open month, 12-26 when the
  // caller names only a level.
  control.record.initial_period.set(initial);
  control.record.first_open_period.set(initial);
  control.record.last_open_period.set(initial);
  // The 24 flags run backwards from the initial period, which is position 1. With 12-26 the two
  // marks fall on 12-26 and, at position 13, on 12-25.
  control.record.fiscal_year_flags.set("100000000000100000000000");
  control.insert();
  control.close();
  return ledger;
}

// The box starts at row 13 or row 3 depending on the step, and its texts are found by their
// distance from the top border: title 1 row below, message 2, advice 8.
TEST(SetupChecklist, ABoxSaysWhyAStepIsTooEarly) {
  const struct {
    const char* level;
    const char* key;
    int top;
    const char* title;
    const char* message;
    const char* advice;
  } cases[] = {
      {"0", "2", 13, "Select Account Ranges", "INITIALIZATION STEP IS OUT OF SEQUENCE",
       "Enter the required account numbers for General Ledger through"},
      {"2", "7", 3, "Enter Beginning Balances", "INITIALIZATION STEP IS OUT OF SEQUENCE",
       "Enter your accounts through (Enter/Change Chart of Accounts)."},
      {"11", "7", 3, "Enter Beginning Balances", "CURRENT SELECTION IS NOT ALLOWED",
       "Enter your Account Ranges through (Select Account Ranges)."},
      {"12", "9", 3, "Post Journal Entries", "CURRENT SELECTION IS NOT ALLOWED",
       "Select (Complete Initialization) to complete the initialization."},
      {"10", "2", 13, "Select Account Ranges", "INITIALIZATION STEP IS OUT OF SEQUENCE",
       "Enter the required account numbers for General Ledger through"},
  };
  for (const auto& c : cases) {
    auto ledger = ledger_at_level(c.level);
    ledger->run("TRKMENU", c.key);
    EXPECT_EQ(ledger->program(), "LEDSETUP") << c.level << c.key;
    // The border is a corner, 78 dashes and a corner, 80 columns in all, compared as raw glyph
    // bytes.
    EXPECT_EQ(ledger->glyph_row(c.top), "\xda" + std::string(78, '\xc4') + "\xbf");
    EXPECT_THAT(ledger->row(c.top + 1), HasSubstr(c.title)) << c.level << c.key;
    EXPECT_THAT(ledger->row(c.top + 2), HasSubstr(c.message)) << c.level << c.key;
    EXPECT_THAT(ledger->row(c.top + 8), HasSubstr(c.advice)) << c.level << c.key;
    EXPECT_THAT(ledger->row(25), HasSubstr("Press any key to continue.")) << c.level << c.key;
    // The level field is two characters wide, so "2" is read back as "2 ". For a one-character
    // level c.level[1] is the closing NUL, which picks the added blank. An unchanged level shows
    // that a refused step does not move the set-up on.
    EXPECT_EQ(ledger->control().setup_level, std::string(c.level) + (c.level[1] ? "" : " "));
  }
  auto converted = ledger_at_level("10");
  converted->run("TRKMENU", "2");
  EXPECT_THAT(converted->row(18), HasSubstr("required account numbers must still be entered"));
}

TEST(SetupChecklist, AnAllowedStepChainsToItsProgram) {
  const struct {
    const char* level;
    const char* key;
    const char* program;
  } cases[] = {
      {"1", "1", "CTLMAINT"},  // the initial period is set: straight to control information
      {"3", "7", "JEENTRY"},
      {"3", "8", "JECHKRPT"},  // a report, through the report options
  };
  for (const auto& [level, key, program] : cases) {
    auto ledger = ledger_at_level(level);
    ledger->run("TRKMENU", key);
    EXPECT_EQ(ledger->program(), program) << level << key;
  }
  // The menu hands the choice of report to the next program through the common area, so the
  // selector and kind are read there after the chain.
  auto ledger = ledger_at_level("4");
  ledger->run("TRKMENU", "9");
  const SharedCommon& common = ledger->station().common();
  EXPECT_EQ(common.chain_parameters.report_selector(), 1);
  EXPECT_EQ(common.chain_parameters.report_kind(), 5);
}

// Status 4 is the one case here that lets step 1 through; its null line marks that no message is
// expected.
TEST(SetupChecklist, AnUnfinishedConversionBlocksTheFirstStep) {
  const struct {
    char status;
    const char* line;
  } cases[] = {
      {'1', "Nothing but your control information was converted"},
      {'3', "Posted information was supposed to be converted"},
      {'5', "An exceptions report for converted TRESK II data was never printed."},
      {'4', nullptr},
  };
  for (const auto& [status, line] : cases) {
    auto ledger = ledger_at_level("0");
    auto control = ledger_control_file(ledger->layer());
    control.open();
    // The record has to be read before it is changed, so that update rewrites it with its other
    // fields as they were.
    control.get_first();
    control.record.conversion_status.set(std::string(1, status));
    control.update();
    control.close();
    ledger->run("TRKMENU", "1");
    if (line == nullptr) {
      EXPECT_EQ(ledger->program(), "CTLMAINT") << status;
    } else {
      EXPECT_THAT(ledger->row(11), HasSubstr(line)) << status;
      EXPECT_THAT(ledger->row(13), HasSubstr("complete the TRESK II conversion")) << status;
    }
  }
}

// The keys of the initial-period form: the period, the current and the previous fiscal year.
std::string initial_form(const std::string& initial, const std::string& current,
                         const std::string& previous) {
  // "03-05" becomes "03<Enter>05<Enter>": month and year are separate fields, and the dash at
  // index 2 is skipped. The input must have exactly this five-character form.
  auto month_year = [](const std::string& mm_yy) {
    return mm_yy.substr(0, 2) + "<Enter>" + mm_yy.substr(3, 2) + "<Enter>";
  };
  return month_year(initial) + month_year(current) + month_year(previous);
}

// The form is typed once without an answer to look at the calendar, then again from the menu with
// "Y" added, which is what stores the values.
TEST(InitialPeriod, StoresTheFirstValuesOfANewLedger) {
  auto ledger = TestLedger::empty();
  const std::string form = "1" + initial_form("03-05", "07-04", "07-03");
  ledger->run("TRKMENU", form);
  EXPECT_THAT(ledger->row(19), HasSubstr("You have selected March, 2005 as your initial"));
  // The literal is split because a hex escape takes in every hex digit that follows: "04" would
  // join \xda, as the F of FISCAL would join \xc0 below. 04-03 is 23 months before 03-05 and so
  // the oldest of the 24 months.
  EXPECT_THAT(ledger->glyph_row(13), HasSubstr("\xda"
                                               "04-03"));
  EXPECT_THAT(ledger->glyph_row(18), HasSubstr("\xc0"
                                               "FISCAL 04"));
  ledger->run("TRKMENU", form + "Y<Enter>");
  EXPECT_EQ(ledger->program(), "CTLMAINT");
  // A flag's position is the number of months back plus one: July 04 lies 8 months before March 05
  // and sets position 9, July 03 lies 20 months before and sets position 21.
  const ControlRecord c = ledger->control();
  EXPECT_EQ(c.initial_period, "0503");
  EXPECT_EQ(c.first_open_period, "0503");
  EXPECT_EQ(c.last_open_period, "0503");
  // March 05 is position 1; July 04 nine months before it, July 03 twenty-one.
  EXPECT_EQ(c.fiscal_year_flags, "000000001000000000001000");
  EXPECT_EQ(c.months_to_keep_entries, "12");
  EXPECT_EQ(c.report_text_3.trimmed(), "STATEMENT OF INCOME");
  EXPECT_EQ(c.balance_indicator, "N");
}

// The window of 24 months ends 23 months back. From 12-26 that is 01-25, so 12-24 falls one month
// outside it. The flags must stay blank in each case, since a half-checked form may store nothing.
TEST(InitialPeriod, RefusesFiscalYearsThatDoNotComply) {
  const struct {
    const char* keys;
    const char* why;
  } cases[] = {
      {"12<Enter>26<Enter>01<Enter>27<Enter>", "current year after the initial period"},
      {"12<Enter>26<Enter>01<Enter>26<Enter>01<Enter>26<Enter>", "previous equal to current"},
      {"12<Enter>26<Enter>01<Enter>26<Enter>12<Enter>24<Enter>", "more than 23 months back"},
      // F9 on the year takes the rest of the form as it stands: the checks run all the same.
      {"12<Enter>26<Enter>01<Enter>27<F9>", "completed with F9"},
  };
  for (const auto& [keys, why] : cases) {
    auto ledger = TestLedger::empty();
    ledger->run("TRKMENU", std::string("1") + keys);
    EXPECT_THAT(ledger->row(13), HasSubstr("does not comply with the one you set above")) << why;
    EXPECT_EQ(ledger->program(), "LEDSETUP") << why;
    EXPECT_TRUE(ledger->control().fiscal_year_flags.is_blank()) << why;
  }
}

TEST(InitialPeriod, OnlyYStoresAndEscReturnsToTheMenu) {
  auto ledger = TestLedger::empty();
  ledger->run("TRKMENU", "1" + initial_form("12-26", "01-26", "01-25") + "N<Enter>");
  // "N" sends the cursor back to the first field and nothing is stored.
  EXPECT_TRUE(ledger->control().first_open_period.is_blank());
  // The "1" picks the step and Esc leaves the form before any field is filled.
  ledger->run("TRKMENU", "1<Esc>");
  EXPECT_EQ(ledger->program(), "TRKMENU");
  EXPECT_TRUE(ledger->control().first_open_period.is_blank());
}

TEST(InitialPeriod, AConflictListsTheModulesThatStandEarlier) {
  auto ledger = TestLedger::empty();
  ledger->run("TRKMENU", "");  // the menu makes the ledger's files
  testing::install_modules(*ledger);
  testing::move_modules_to(*ledger, *Period::from_yymm("2611"));
  // The first "1" is the menu key and "12" the month typed into the form; in the run further down
  // "111" is read the same way, as step 1 and month 11.
  ledger->run("TRKMENU", "112<Enter>26<Enter>");
  EXPECT_EQ(ledger->program(), "LEDSETUP");
  EXPECT_THAT(ledger->row(13),
              HasSubstr("* Requested period conflicts with other modules already installed *"));
  EXPECT_EQ(ledger->row(3).substr(6, 27), "Current periods by module :");
  const char* modules[] = {"Production Billing", "Media Billing", "Accounts Receivable",
                           "Accounts Payable"};
  // The four modules stand on rows 4 to 7 in this order, names from column index 15 and months
  // from 45.
  for (int i = 0; i < 4; ++i) {
    const std::string row = ledger->row(4 + i);
    EXPECT_EQ(row.substr(15, std::string(modules[i]).size()), modules[i]) << row;
    EXPECT_EQ(row.substr(45, 5), "11-26") << row;
  }
  // The month of every module is the initial period at the latest.
  ledger->run("TRKMENU", "111<Enter>26<Enter>");
  EXPECT_EQ(ledger->row(13).find("conflicts"), std::string::npos);
}

// Only a real month can conflict: "0000" and a blank are passed over. An equal month is accepted,
// so 2611 conflicts with 2612 but not with 2611.
TEST(InitialPeriod, ModuleMonthsBeforeTheInitialPeriodConflict) {
  ControlRecord control = blank_record<ControlRecord>();
  control.module_months[0].set("0000");
  control.module_months[2].set("2611");
  EXPECT_TRUE(conflicts_with_module_months(control, "2612"));
  EXPECT_FALSE(conflicts_with_module_months(control, "2611"));
  control.module_months[2].set("");
  EXPECT_FALSE(conflicts_with_module_months(control, "2612"));
}

// Leaving set-up moves the first open period up to the last, here from 88-01 to 88-06, and sets
// level 99 in both the control record and the chain parameters. Run again on a ledger already in
// operation, the program must not close months this way.
TEST(ModeChange, EndsSetUpWithTheLastOpenPeriod) {
  TestLedger ledger("8801", "8806");
  ledger.set_setup_level("5");
  ledger.run("MODESWAP", "");
  ControlRecord c = ledger.control();
  EXPECT_EQ(c.first_open_period, "8806");
  EXPECT_EQ(c.last_open_period, "8806");
  EXPECT_EQ(c.setup_level, "99");
  EXPECT_EQ(ledger.station().common().chain_parameters.setup_level_text(), "99");
  EXPECT_EQ(ledger.station().common().chain_parameters.mode_letter(), 'I');

  // In operating mode the open months hold postings: a second run leaves them open.
  TestLedger operating("2601", "2606");
  operating.run("MODESWAP", "");
  EXPECT_EQ(operating.control().first_open_period, "2601");
  EXPECT_EQ(operating.control().setup_level, "99");
}

}  // namespace
}  // namespace tresk
