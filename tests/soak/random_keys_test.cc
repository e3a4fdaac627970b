// Random keys into every program of the station on a ledger with activity: no run crashes or
// hangs, and whatever the keys did, the books still balance.
#include <gtest/gtest.h>

#include <functional>

#include "app/station.h"
#include "tests/soak/soak_runs.h"
#include "tests/support/books_check.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::MemoryFileSystem;
using testing::TestLedger;

TEST(RandomKeys, StartFromALedgerWithPostedAndWaitingEntries) {
  TestLedger ledger("2611", "2612", std::shared_ptr<MemoryFileSystem>(testing::busy_ledger().copy()));
  auto posted = posted_header_file(ledger.layer());
  ASSERT_EQ(posted.open(), 0);
  int entries = 0;
  for (int read = posted.get_first(); read == 0; read = posted.get_next()) ++entries;
  posted.close();
  EXPECT_GE(entries, 2);
  EXPECT_EQ(ledger.work_headers().size(), 3U);
  EXPECT_TRUE(testing::books_out_of_balance(ledger.layer()).empty());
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
    TestLedger ledger("2611", "2612", std::shared_ptr<MemoryFileSystem>(testing::busy_ledger().copy()));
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
    // Correcting an account's closed months is the history program's work.
    const bool closed_months = program != "ACTHSTRY";
    for (const std::string& fault : testing::books_out_of_balance(ledger.layer(), closed_months)) {
      ADD_FAILURE() << fault << " (last in " << ledger.program() << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, RandomKeys, ::testing::ValuesIn(known_programs()),
                         [](const ::testing::TestParamInfo<std::string>& run) { return run.param; });

}  // namespace
}  // namespace tresk
