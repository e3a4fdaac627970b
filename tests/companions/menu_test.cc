#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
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
  // The note, broken at blanks, goes on over the next rows from column 2.
  std::string note;
  for (int row = 19; row <= 23; ++row) {
    std::string line = ledger->row(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    EXPECT_EQ(line[0], ' ') << row;
    note += (note.empty() ? "" : " ") + line.substr(1);
  }
  EXPECT_THAT(note, StartsWith("GLACCTNN"));
  EXPECT_THAT(note, HasSubstr("record 11"));
  EXPECT_THAT(note, EndsWith("Correct the file and start again."));
  EXPECT_THAT(ledger->row(24), HasSubstr("Press the key of a selection"));
}

TEST(Menu, OnAFullDiskEscStillSignsOff) {
  TestLedger ledger("2612", "2612");
  ledger.run("TRKMENU", "");
  // Signing off writes; on a full disk it fails, and Esc leaves all the same.
  ledger.disk().fail_at(1, testing::MemoryFileSystem::Fault::DiskFull);
  ledger.run("TRKMENU", "<Esc>x");
  EXPECT_TRUE(ledger.terminal().keys_left()) << ledger.screen_text();
  ledger.disk().clear_fault();
}

}  // namespace
}  // namespace tresk
