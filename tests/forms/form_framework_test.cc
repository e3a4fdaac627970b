// The framework's own behaviour, seen through the journal entry program and the menu.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

TEST(FormFramework, TheCommandBarRunsTheHighlightedCommandWithEnter) {
  const struct {
    const char* keys;
    const char* expected;
  } cases[] = {
      {"a", "<F9>=Completed"},                // letters are compared upper-cased
      {"<Tab><Enter>", "Enter search info"},  // the highlight moved to Search
      {"<Tab><Tab><Tab><Enter>", "ENTER/CHANGE JOURNAL ENTRIES"},  // Help
      {"<F4>", "Enter search info"},
  };
  for (const auto& [keys, expected] : cases) {
    TestLedger ledger;
    ledger.run("JEENTRY", keys);
    EXPECT_THAT(ledger.screen_text(), HasSubstr(expected)) << keys;
  }
}

TEST(FormFramework, TheIdleHintAlternatesWithThePromptUntilTheFirstCommand) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<Idle>");
  EXPECT_THAT(ledger.row(25), HasSubstr("to change to another command"));
  TestLedger again;
  again.run("JEENTRY", "<Idle><Idle>");
  EXPECT_THAT(again.row(25), HasSubstr("Press <Enter> to ADD a new record to this file."));
}

TEST(FormFramework, FieldHelpOffersTheListOfAccounts) {
  TestLedger ledger;
  // In the account field: ? opens its help, Enter the list, typing jumps, Enter picks.
  ledger.run("JEENTRY", "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>?");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("The account of this line"));
  TestLedger picked;
  picked.run("JEENTRY",
             "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>?<Enter>40<Enter>");
  EXPECT_THAT(picked.row(6), HasSubstr("4000.00"));
  EXPECT_THAT(picked.row(6), HasSubstr("Commission income"));
}

TEST(FormFramework, TheLookUpKeyOpensTheListDirectly) {
  TestLedger ledger;
  ledger.run(
      "JEENTRY",
      "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter><F11><Down><Down><Enter>");
  EXPECT_THAT(ledger.row(6), HasSubstr("1200.00")) << ledger.screen_text();
}

TEST(FormFramework, GeneralHelpFromAFieldLeavesTheFieldAsItWas) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>JR01<F1><Esc>");
  EXPECT_THAT(ledger.row(3), HasSubstr("JR01"));
}

TEST(FormFramework, AMenuSelectionWhoseProgramIsMissingFailsAndReturnsToTheMenu) {
  TestLedger ledger;
  ledger.run("TRKMENU", "K");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("Run-time error 53"));
  EXPECT_THAT(ledger.screen_text(), HasSubstr("RENUMDEF"));
  ledger.run("", "<Enter>");
  TestLedger back;
  back.run("TRKMENU", "K<Enter>");
  EXPECT_THAT(back.screen_text(), HasSubstr("General Ledger Menu"));
}

TEST(FormFramework, AProgramThatWasNotChainedToEndsWithError245) {
  TestLedger ledger;
  ledger.station().common().selection_code.clear();
  ledger.terminal().type("<Enter>");
  EXPECT_EQ(ledger.station().run_program("JEENTRY"), "") << "the run ends";
  EXPECT_THAT(ledger.screen_text(), HasSubstr("Run-time error 245"));
}

}  // namespace
}  // namespace tresk
