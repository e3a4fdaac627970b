#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

TEST(Menu, ANoteOnAFileWrapsOverTheRowsAboveThePrompt) {
  // The chart holds its first account again as record 11, and its index is gone: the menu
  // cannot build it.
  auto disk = std::make_shared<testing::MemoryFileSystem>();
  { TestLedger ledger("2612", "2612", disk); }
  const std::string chart = disk->contents("/ledger/GLACCTNN.DAT");
  disk->set_contents("/ledger/GLACCTNN.DAT", chart + chart.substr(0, sizeof(AccountRecord)));
  disk->remove("/ledger/GLACCTNN.IDX");
  auto ledger = TestLedger::reopen(disk);
  ledger->run("TRKMENU", "");
  std::string note = ledger->row(20).substr(1);
  note.erase(note.find_last_not_of(' ') + 1);
  std::string rest = ledger->row(21).substr(1);
  rest.erase(rest.find_last_not_of(' ') + 1);
  EXPECT_EQ(note + " " + rest,
            "GLACCTNN.DAT repeats a key in record 11; its index was not built. Correct the file "
            "and start again.");
  EXPECT_THAT(ledger->row(24), HasSubstr("Press the key of a selection"));
}

}  // namespace
}  // namespace tresk
