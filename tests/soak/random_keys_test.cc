// Random keys into every program of the station on a ledger with activity: no run crashes or
// hangs, and whatever the keys did, the books still balance.
#include <gtest/gtest.h>

#include <functional>

#include "app/station.h"
#include "core/dictionary.h"
#include "tests/soak/soak_runs.h"
#include "tests/support/books_check.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::MemoryFileSystem;
using testing::TestLedger;

std::string entry(const std::string& date, const std::string& type, const std::string& debit,
                  const std::string& credit, const std::string& amount) {
  return "<F1>JR01<Enter>" + date + "<Enter><Enter><Enter>" + type + "<Enter>" + debit + "<Enter>" +
         amount + "<Enter><Enter>" + credit + "<Enter><Enter>" + amount +
         "<Enter><Enter>Soak<Enter><Enter><Esc><Esc>";
}

// A ledger open for 11-26 and 12-26 with posted entries in both months, entries waiting, a
// payroll transfer and a receivables posting to take over, and each module's files.
const MemoryFileSystem& busy_ledger() {
  static const std::unique_ptr<MemoryFileSystem> disk = [] {
    TestLedger ledger("2611", "2612");
    DataLayer& layer = ledger.layer();
    auto dictionary = file_dictionary(layer);
    dictionary.open();
    for (const char* name : {"PB2GL", "MB2GL", "AR2GL", "AP2GL", "CB2GL", "PBCONTRL", "MBCTL",
                             "ARCTL", "APACCTCN", "GLRANGE", "GLBUDGET"}) {
      prepare_file(layer, dictionary, name);
    }
    dictionary.close();
    ledger.run("JEENTRY", entry("11<Enter>20<Enter>26", "", "1000", "4000", "1250.10"));
    ledger.run("JEENTRY", entry("12<Enter>05<Enter>26", "", "5000", "1000", "400.07"));
    ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
    ledger.run("JEENTRY", entry("12<Enter>10<Enter>26", "", "1200", "4000", "75.55"));
    ledger.run("JEENTRY", entry("12<Enter>11<Enter>26", "M", "7000", "7000", "12.00"));
    ledger.run("JEENTRY", entry("12<Enter>12<Enter>26", "", "2000", "1000", "9.99"));
    auto receivables = receivables_posting_file(layer);
    receivables.open();
    for (const char* account : {"1200.00", "4000.00"}) {
      receivables.record = blank_record<ModulePostingRecord>();
      receivables.record.account.set(account);
      receivables.record.year.set("26");
      receivables.record.month.set("12");
      (account[0] == '1' ? receivables.record.debit : receivables.record.credit).set_right("3.30");
      receivables.insert();
    }
    receivables.close();
    ledger.disk().make_directory("/ledger/pay");
    ledger.disk().set_contents("/ledger/GLPA.CTL", "/ledger,/pay,01\r\n");
    ledger.disk().set_contents("/ledger/pay/TRESKP01.DAT",
                               "5000.00  12  26           210.40\r\n"
                               "1000.00  12  26          -210.40\r\n");
    return ledger.disk().copy();
  }();
  return *disk;
}

class RandomKeys : public ::testing::TestWithParam<std::string> {};

TEST_P(RandomKeys, NeverCrashHangOrUnbalanceTheBooks) {
  const std::string& program = GetParam();
  const int runs = testing::soak_runs(3);
  const int keys = testing::soak_keys(250);
  const std::uint32_t first = testing::first_seed();
  for (std::uint32_t seed = first; seed < first + static_cast<std::uint32_t>(runs); ++seed) {
    SCOPED_TRACE(program + " seed " + std::to_string(seed));
    const testing::RunWatch watch(program, seed);
    TestLedger ledger("2611", "2612", std::shared_ptr<MemoryFileSystem>(busy_ledger().copy()));
    ASSERT_TRUE(testing::books_out_of_balance(ledger.layer()).empty());
    std::mt19937 random(seed * 2654435761U + static_cast<std::uint32_t>(
                                                 std::hash<std::string>{}(program)));
    ledger.terminal().type(testing::random_keys(random, keys));
    // A run that ends before its keys do starts the program again with the rest.
    for (int start = 0; start < 20 && ledger.terminal().keys_left(); ++start) {
      try {
        ledger.run(program, "");
      } catch (const std::exception& failure) {
        ADD_FAILURE() << "the run ended in " << ledger.program() << " with: " << failure.what()
                      << "\n"
                      << ledger.screen_text();
        break;
      }
    }
    for (const std::string& fault : testing::books_out_of_balance(ledger.layer())) {
      ADD_FAILURE() << fault << " (last in " << ledger.program() << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, RandomKeys, ::testing::ValuesIn(known_programs()),
                         [](const ::testing::TestParamInfo<std::string>& run) { return run.param; });

}  // namespace
}  // namespace tresk
