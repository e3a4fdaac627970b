// The framework's own behaviour, seen through the journal entry program and the menu.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "programs/renumdef/conversion_table.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_terminal.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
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
  // The menu can turn the hint off.
  TestLedger quiet;
  quiet.station().common().chain_parameters.set_idle_hint_disabled(true);
  quiet.run("JEENTRY", "<Idle>");
  EXPECT_THAT(quiet.row(25), HasSubstr("Press <Enter> to ADD a new record to this file."));
  // Nor is it shown on the record bar.
  TestLedger found;
  found.run("SITEMNT", "<F1>10<Enter>Main office<Enter><Esc><F4><F9><Idle>");
  EXPECT_THAT(found.row(25), HasSubstr("Press <Enter> to change this record."));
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

TEST(FormFramework, F11AndF12OpenTheListInEveryTerminalThatSendsThem) {
  const std::string to_the_account =
      "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>";
  for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux"}) {
    for (const char* key : {"<F11>", "<F12>"}) {
      TestLedger ledger;
      ledger.terminal().set_term(term);
      ledger.run("JEENTRY", to_the_account + key + "<Down><Down><Enter>");
      EXPECT_THAT(ledger.row(6), HasSubstr("1200.00")) << term << " " << key;
    }
  }
  // rxvt sends F11 as it sends Shift-F1, which ends the field like Enter; the field's help
  // still leads to the list there.
  TestLedger rxvt;
  rxvt.terminal().set_term("rxvt-unicode-256color");
  rxvt.run("JEENTRY", to_the_account + "?<Enter><Down><Down><Enter>");
  EXPECT_THAT(rxvt.row(6), HasSubstr("1200.00"));
}

TEST(FormFramework, AltHShowsTheProgramsHelpAndTheEntryGoesOn) {
  const std::string typed = "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>" +
                            std::string("1000<Enter>25<Enter><Enter>2000<Enter>");
  TestLedger ledger;
  ledger.run("JEENTRY", typed + "<A-h>");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("Journal entries are typed here"));
  // Closed again, the help leaves the entry as it was, and it is stored as typed.
  ledger.run("JEENTRY", typed + "<A-h><Esc><Enter>25<Enter><Enter>Rent<Enter><Enter><Esc><Esc>");
  ASSERT_EQ(ledger.work_headers().size(), 1U);
  EXPECT_EQ(ledger.work_lines().size(), 2U);
  // Alt with Shift reads the same.
  TestLedger shifted;
  shifted.run("JEENTRY", typed + "<A-H>");
  EXPECT_THAT(shifted.screen_text(), HasSubstr("Journal entries are typed here"));
}

TEST(FormFramework, KeysTypedAheadOfASearchAreAllTaken) {
  // Browsing from 1000.00, each key one at a time and all of them typed at once land alike.
  const struct {
    const char* one_by_one;
    const char* typed_ahead;
  } cases[] = {
      {"<F4>1000<F9><F7><F7><F7><F7>", "<F4>1000<F9><Ahead><F7><F7><F7><F7></Ahead>"},
      {"<F4>9000<F9><F8><F8><F8><F8><F8><F8>",
       "<F4>9000<F9><Ahead><F8><F8><F8><F8><F8><F8></Ahead>"},
      // The search typed ahead as a whole, and Esc after it.
      {"<F4>1000<F9><F7><F7><Esc>", "<Ahead><F4>1000<F9><F7><F7><Esc></Ahead>"},
  };
  for (const auto& c : cases) {
    TestLedger one;
    one.run("ACCTCHRT", c.one_by_one);
    TestLedger ahead;
    ahead.run("ACCTCHRT", c.typed_ahead);
    EXPECT_EQ(ahead.screen_text(), one.screen_text()) << c.typed_ahead;
    EXPECT_THAT(one.row(4), Not(HasSubstr("1000.00"))) << c.one_by_one;
  }
}

TEST(FormFramework, EscTypedAheadStopsTheSearch) {
  TestLedger ledger;
  ledger.run("ACCTCHRT", "<F4>1000<Ahead><F9><Esc></Ahead>");
  EXPECT_THAT(ledger.row(25), HasSubstr("ADD a new record")) << ledger.screen_text();
}

TEST(FormFramework, TheDeleteQuestionIsAnsweredOnlyByYOrN) {
  const struct {
    const char* answer;
    bool deleted;
  } cases[] = {{"Y", true}, {"y", true}, {"N", false}, {"<Esc>", false}, {"<F10>", false}};
  for (const auto& c : cases) {
    TestLedger ledger;
    ledger.run("SITEMNT", "<F1>0100<Enter>North<Enter><Esc><F4><F9><F3>" + std::string(c.answer));
    EXPECT_THAT(ledger.row(25), Not(HasSubstr("Should I delete"))) << c.answer;
    ledger.run("SITEMNT", "<F4><F9>");
    EXPECT_EQ(ledger.row(4).find("0100") == std::string::npos, c.deleted) << c.answer;
  }
  // Any other key asks again.
  TestLedger ledger;
  ledger.run("SITEMNT", "<F1>0100<Enter>North<Enter><Esc><F4><F9><F3>X");
  EXPECT_THAT(ledger.row(25), HasSubstr("Should I delete"));
}

TEST(FormFramework, TheLookUpKeyOnACommandBarShowsTheListAndFillsNothing) {
  // The conversion table's first field lists the chart.
  TestLedger ledger;
  ledger.run("RENUMDEF", "<F11>");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("Commission income"));
  const int beeps = ledger.beeps();
  ledger.run("RENUMDEF", "<F11><Enter>");
  EXPECT_THAT(ledger.row(25), HasSubstr("Press <Enter> to ADD a new record to this file."));
  EXPECT_THAT(ledger.screen_text(), Not(HasSubstr("Commission income")));
  EXPECT_EQ(ledger.beeps(), beeps);
  // A form whose current field has no list beeps.
  TestLedger journal;
  journal.run("JEENTRY", "<F12>");
  EXPECT_EQ(journal.beeps(), 1);
}

TEST(FormFramework, TheDeleteQuestionStandsCentredWithItsAnswerAfterIt) {
  TestLedger ledger;
  ledger.run("ACCTCHRT", "<F4><F9><F3>");
  const std::string question = "Should I delete this record? (Y/N)";
  EXPECT_EQ(ledger.row(25).find(question), 23U) << ledger.row(25);
  // The answer is typed at column 59, two columns after the question.
  EXPECT_EQ(ledger.terminal().shown().cursor_column(), 59);
  EXPECT_EQ(ledger.terminal().shown().cursor_row(), 25);
}

TEST(FormFramework, AChangedKeyOrADeletionGoesOnAtTheNeighbourInTheBrowseDirection) {
  const std::string offices =
      "<F1>0100<Enter>North<Enter>0200<Enter>South<Enter>"
      "0300<Enter>West<Enter><Esc>";
  const struct {
    const char* keys;
    const char* shown;  // the code on the form afterwards, on the record bar
  } cases[] = {
      {"<F4><F9><F7><F2>0400<F9>", "0300"},          // the next record after the old key
      {"<F4><F9><F7><F7><F2>0500<F9>", "0500"},      // none after it: from the last record again
      {"<F4><F9><F7><F7><F8><F2>0050<F9>", "0100"},  // backward: the record before it
      {"<F4><F9><F7><F3>Y", "0300"},                 // a deletion goes on the same way
      {"<F4><F9><F7><F7><F3>Y", "0200"},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    ledger.run("SITEMNT", offices + c.keys);
    EXPECT_THAT(ledger.row(4), HasSubstr(c.shown)) << c.keys;
    EXPECT_THAT(ledger.row(24), HasSubstr("<F2>=Chg")) << c.keys;
  }
}

TEST(FormFramework, HelpWithoutItsFileSaysWhereItWasLookedFor) {
  // The program's help, and the field's.
  for (const char* keys : {"1<F1>", "1?"}) {
    testing::MemoryFileSystem disk;
    testing::ScriptedTerminal terminal;
    FixedClock clock{{2026, 12, 29}, {10, 15, 30}};
    StationOptions options;
    options.data_directory = "/ledger";
    options.help_directory = "/nowhere";
    Station station(disk, terminal, clock, options);
    terminal.type(keys);
    try {
      station.run("TRKMENU");
    } catch (const testing::KeysExhausted&) {
    }
    std::string screen;
    for (int row = 1; row <= Screen::kRows; ++row) screen += terminal.shown().row_text(row);
    EXPECT_THAT(screen, HasSubstr("The help file /nowhere/LEDSETUP.HLP cannot be read.")) << keys;
  }
}

TEST(FormFramework, GeneralHelpFromAFieldLeavesTheFieldAsItWas) {
  TestLedger ledger;
  ledger.run("JEENTRY", "<F1>JR01<F1><Esc>");
  EXPECT_THAT(ledger.row(3), HasSubstr("JR01"));
}

TEST(FormFramework, AChainToAProgramThatIsMissingFailsAndReturnsToTheMenu) {
  // A station whose table lacks the conversion run, which the conversion table starts on F9.
  TestLedger ledger;
  ledger.run("RENUMDEF", "<Esc>");  // creates the table
  auto table = conversion_file(ledger.layer());
  table.open();
  table.record = blank_record<ConversionRecord>();
  table.record.old_account.set("1000.00");
  table.record.new_account.set("1005.00");
  table.record.status.set("R");
  ASSERT_EQ(table.insert(), 0);
  table.close();
  SharedCommon& common = ledger.station().common();
  common.selection_code = "K";
  common.return_program = "TRKMENU";
  ProgramContext context{common,
                         ledger.station().store(),
                         ledger.station().console(),
                         ledger.station().console().clock(),
                         "",
                         [](const std::string& name) { return name != "RENUMRUN"; }};
  for (const char* keys : {"<Esc><F9>", "<Esc><F9><Enter>"}) {
    ledger.terminal().type(keys);
    std::string next;
    try {
      ConversionTable program(context);
      program.run_form_program();
    } catch (const ChainTo& chain) {
      next = chain.program;
    } catch (const testing::KeysExhausted&) {
      // The error report waits for a key.
      EXPECT_THAT(ledger.screen_text(), HasSubstr("Run-time error 53"));
      EXPECT_THAT(ledger.screen_text(), HasSubstr("RENUMRUN is not part of this ledger"));
    }
    if (std::string(keys).find("<Enter>") != std::string::npos) {
      EXPECT_EQ(next, "TRKMENU");
    }
  }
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
