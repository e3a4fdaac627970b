// Random keys into every program of the station on a ledger with activity: no run crashes or
// hangs, and whatever the keys did, the books still balance.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/station.h"
#include "tests/soak/soak_runs.h"
#include "tests/support/books_check.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::MemoryFileSystem;
using testing::TestLedger;

// Keys that reach the heart of a program: storing, posting, closing, unposting, moving. A run
// types them mangled, with random keys between.
const std::map<std::string, std::vector<std::string>>& openings() {
  static const std::map<std::string, std::vector<std::string>> keys = {
      {"TRKMENU", {"9<Enter><Enter>", "I11<Enter>26<Enter>Y<F9>", "JY", "E1<Enter>Y<Enter>"}},
      {"JEENTRY",
       {"<F1>JR01<Enter>12<Enter>15<Enter>26<Enter><Enter><Enter><Enter>1000<Enter>10<Enter>"
        "<Enter>2000<Enter><Enter>10<Enter><Enter>X<Enter><Enter>",
        "<F4>000003<F9><F2>", "<F4>000004<F9><F3>Y"}},
      {"JECOMMIT", {"<Enter><Enter>", "<Enter>Y"}},
      {"PRDSHUT", {"11<Enter>26<Enter>Y<F9>", "12<Enter>26<Enter>Y<F9>"}},
      {"YEARSHUT", {"Y", "YY"}},
      {"UNDOPOST", {"1<Enter>Y<Enter>", "2<Enter>Y<Enter>"}},
      {"XMODPOST", {"12<Enter>26<Enter>", "11<Enter>26<Enter>"}},
      {"ACCTMOVE", {"1000<Enter>1200<Enter>Y<Enter>", "4000<Enter>5000<Enter>Y<Enter>"}},
      {"ACTHSTRY", {"<Enter>150<Tab>9<F9>"}},
      {"ACCTCHRT", {"<F1>4100<Enter><Enter>Fees<Enter><Enter><Enter>", "<F4>1000<F9><F3>Y"}},
      {"BUDGETS", {"<F4>4000<F9><PgDn>"}},
      {"RENUMDEF", {"<F1><Enter>1005<Enter>", "<F1>1000<Enter>1005<Enter>"}},
      {"RENUMRUN", {"<Enter><Enter><Enter>"}},
  };
  return keys;
}

// Now and then a key of the script is replaced, dropped or doubled with a random one.
std::string mangled(const std::string& script, std::mt19937& random) {
  std::string out;
  for (std::size_t at = 0; at < script.size();) {
    std::size_t end = at + 1;
    if (script[at] == '<') end = script.find('>', at) + 1;
    const std::string key = script.substr(at, end - at);
    at = end;
    switch (std::uniform_int_distribution<int>(0, 23)(random)) {
      case 0:
      case 1:
        out += testing::random_keys(random, 1);
        break;
      case 2:
        break;
      case 3:
        out += key + testing::random_keys(random, 1);
        break;
      default:
        out += key;
    }
  }
  return out;
}

std::string run_keys(const std::string& program, std::mt19937& random, int count) {
  const auto found = openings().find(program);
  std::string keys;
  for (int part = 0; part < 3; ++part) {
    if (found != openings().end()) {
      const auto& choices = found->second;
      keys += mangled(
          choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)],
          random);
    }
    keys += testing::random_keys(random, count / 3);
  }
  return keys;
}

TEST(RandomKeys, StartFromALedgerWithPostedAndWaitingEntries) {
  TestLedger ledger("2611", "2612",
                    std::shared_ptr<MemoryFileSystem>(testing::busy_ledger().copy()));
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

void soak(const std::string& program, const std::function<std::unique_ptr<TestLedger>()>& make) {
  const int runs = testing::soak_runs(3);
  const int keys = testing::soak_keys(250);
  const std::uint32_t first = testing::first_seed();
  for (std::uint32_t seed = first; seed < first + static_cast<std::uint32_t>(runs); ++seed) {
    SCOPED_TRACE(program + " seed " + std::to_string(seed));
    const testing::RunWatch watch(program, seed);
    const std::unique_ptr<TestLedger> made = make();
    TestLedger& ledger = *made;
    ASSERT_TRUE(testing::books_out_of_balance(ledger.layer()).empty());
    std::mt19937 random(seed * 2654435761U +
                        static_cast<std::uint32_t>(std::hash<std::string>{}(program)));
    ledger.terminal().type(run_keys(program, random, keys));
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
    const bool closed_months = ledger.programs_run().count("ACTHSTRY") == 0;
    for (const std::string& fault : testing::books_out_of_balance(ledger.layer(), closed_months)) {
      ADD_FAILURE() << fault << " (last in " << ledger.program() << ")";
    }
  }
}

TEST_P(RandomKeys, NeverCrashHangOrUnbalanceTheBooks) {
  soak(GetParam(), [] {
    return std::make_unique<TestLedger>(
        "2611", "2612", std::shared_ptr<MemoryFileSystem>(testing::busy_ledger().copy()));
  });
}

// A new user in an empty directory: set-up comes first, whatever is typed.
TEST_P(RandomKeys, OnANewLedgerToo) {
  soak(GetParam(), [] { return TestLedger::empty(); });
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, RandomKeys, ::testing::ValuesIn(known_programs()),
                         [](const ::testing::TestParamInfo<std::string>& run) {
                           return run.param;
                         });

}  // namespace
}  // namespace tresk
