#include "suite/module_periods.h"

#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::TestLedger;

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A ledger whose receivables module is installed and stands in `receivables_yymm`, and whose
// control record knows the month `known` for it.
class ModuleMonths : public ::testing::Test {
 protected:
  ModuleMonths() : console(ledger.terminal(), clock) {
    auto dictionary = file_dictionary(ledger.layer());
    dictionary.open();
    prepare_file(ledger.layer(), dictionary, "ARCTL");
    dictionary.close();
    ledger.layer().common().receivables_installed = 1;
  }

  void receivables_in(const std::string& yymm) {
    auto block = receivables_control_file(ledger.layer());
    block.open();
    const bool found = block.get_first() == 0;
    if (!found) block.record = blank_record<ReceivablesControlRecord>();
    block.record.year.set(yymm.substr(0, 2));
    block.record.month.set(yymm.substr(2, 2));
    ASSERT_EQ(found ? block.update() : block.insert(), 0);
    block.close();
  }

  // Reads the months again over a control record whose slots hold `known` (receivables) and
  // `payroll`, answering the questions with `keys`.
  ControlRecord refresh(const std::string& known, const std::string& keys,
                        const std::string& payroll = "9105") {
    ControlRecord control = blank_record<ControlRecord>();
    control.module_months[0].set("9101");
    control.module_months[2].set(known);
    control.module_months[5].set(payroll);
    ledger.terminal().type(keys);
    periods.refresh_module_months(control);
    EXPECT_FALSE(ledger.terminal().keys_left());
    return control;
  }

  std::string shown_row(int row) { return trimmed(ledger.terminal().shown().row_text(row)); }
  std::string screen_row(int row) { return trimmed(console.screen().row_text(row)); }

  TestLedger ledger;
  FixedClock clock{{1991, 12, 29}, {10, 15, 30}};
  Console console;
  StartUpValues start;
  ModulePeriods periods{ledger.layer(), console, start};
};

TEST_F(ModuleMonths, AnOlderMonthIsTakenOnlyWhenTheUserSaysSo) {
  receivables_in("9110");
  EXPECT_EQ(refresh("9112", "N").module_months[2], "9112");
  EXPECT_EQ(shown_row(13), "       The current month in Accounts Receivable is older than");
  EXPECT_EQ(shown_row(14), "   the period GL last found for this module.");
  EXPECT_EQ(shown_row(15), "");
  // The long line goes on at the start of the next row, broken between two words.
  EXPECT_EQ(shown_row(16),
            "       Accounts Receivable is currently in October, 1991   but General Ledger");
  EXPECT_EQ(shown_row(17), "has recognized this module in December, 1991.");
  EXPECT_EQ(shown_row(18),
            "   This difference has probably occured because these modules were restored");
  EXPECT_EQ(shown_row(19), "   with conflicting backups.");
  // The answer's block stands in the gap before "(Y/N)".
  EXPECT_EQ(trimmed(ledger.terminal().shown().row_glyphs(25)).substr(14),
            "Should I use the new month in this module ? \xdb (Y/N)");
  // The question is blanked once it is answered.
  EXPECT_EQ(screen_row(16), "");

  // Other keys are passed over until Y, N or Esc; Esc keeps the month like N.
  EXPECT_EQ(refresh("9112", "x<Esc>").module_months[2], "9112");
  EXPECT_EQ(refresh("9112", "y").module_months[2], "9110");
  // Years from 00 on are of this century.
  receivables_in("0510");
  refresh("0512", "N");
  EXPECT_NE(shown_row(16).find("October, 2005"), std::string::npos);
  // The month names are the message's own, spelling and all.
  receivables_in("9108");
  refresh("9109", "N");
  EXPECT_NE(shown_row(16).find("currently in Agust, 1991   but"), std::string::npos);
}

TEST_F(ModuleMonths, ANewerOrEqualMonthIsTakenWithoutAQuestion) {
  receivables_in("9112");
  EXPECT_EQ(refresh("9112", "").module_months[2], "9112");
  receivables_in("9201");
  EXPECT_EQ(refresh("9112", "").module_months[2], "9201");
  EXPECT_EQ(refresh("    ", "").module_months[2], "9201");
}

TEST_F(ModuleMonths, AMonthThatCannotBeReadKeepsTheStoredOne) {
  for (const char* unreadable : {"0000", "    "}) {
    receivables_in(unreadable);
    EXPECT_EQ(refresh("9112", "<Enter>").module_months[2], "9112") << unreadable;
    EXPECT_EQ(shown_row(13), "       The current month in Accounts Receivable cannot be read.");
    EXPECT_EQ(shown_row(14),
              "   General Ledger will use the period last found for this module as the");
    EXPECT_EQ(shown_row(15), "   current period.");
    EXPECT_EQ(shown_row(25).substr(26), "Press any key to continue...");
  }
}

TEST_F(ModuleMonths, ModulesNotInstalledAreBlankedAndNotListed) {
  receivables_in("9112");
  // Production Billing is not installed; Payroll is, while its control file is there.
  ledger.disk().set_contents("/ledger/GLPA.CTL", "/ledger,/pay,01\r\n");
  ControlRecord control = refresh("9111", "");
  EXPECT_TRUE(control.module_months[0].is_blank());
  EXPECT_EQ(control.module_months[5], "9105");
  console.clear();
  periods.list_module_periods(control, 5);
  EXPECT_EQ(screen_row(5), "      Current periods by module :");
  EXPECT_EQ(screen_row(6), "               Accounts Receivable           12-91");
  EXPECT_EQ(screen_row(7), "               Payroll                       05-91");
  EXPECT_EQ(screen_row(8), "");

  ledger.disk().remove("/ledger/GLPA.CTL");
  EXPECT_TRUE(refresh("9111", "").module_months[5].is_blank());
}

}  // namespace
}  // namespace tresk
