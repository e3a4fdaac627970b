#include "platform/report_file.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"

namespace tresk {
namespace {

using testing::MemoryFileSystem;

std::string numbered(int n) {
  return "line " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 90), '.');
}

// A report of many chunks is read back a screen at a time, at any line, and one that is not
// finished leaves no file behind.
TEST(ReportFile, IsWrittenAsItGoesAndReadBackAScreenAtATime) {
  MemoryFileSystem disk;
  ReportWriter writer(disk, "/ledger", "LIST");
  constexpr int kLines = 3000;
  for (int n = 0; n < kLines; ++n) writer.add(numbered(n));
  const std::string path = writer.finish();
  EXPECT_EQ(path, "/ledger/reports/LIST-0001.txt");
  ReportLines lines(disk, path);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  for (const std::size_t first : {0U, 63U, 64U, 65U, 1000U, 2990U}) {
    SCOPED_TRACE(first);
    const std::vector<std::string> shown = lines.lines(first, 22);
    const std::size_t expected = std::min<std::size_t>(22, kLines - first);
    ASSERT_EQ(shown.size(), expected);
    for (std::size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(shown[i], numbered(static_cast<int>(first + i)));
    }
  }
  EXPECT_TRUE(lines.lines(kLines, 22).empty());

  {
    ReportWriter left(disk, "/ledger", "LIST");
    for (int n = 0; n < kLines; ++n) left.add(numbered(n));
  }
  EXPECT_FALSE(disk.exists("/ledger/reports/LIST-0002.txt"));
  disk.fail_at(3, MemoryFileSystem::Fault::DiskFull);
  EXPECT_THROW(
      {
        ReportWriter full(disk, "/ledger", "LIST");
        for (int n = 0; n < kLines; ++n) full.add(numbered(n));
        full.finish();
      },
      std::runtime_error);
  disk.clear_fault();
  EXPECT_FALSE(disk.exists("/ledger/reports/LIST-0002.txt"));
}

// Two reports written at once each grow in a working file of their own and are numbered as
// they finish; neither shows under a number before that.
TEST(ReportFile, ReportsWrittenAtOnceAppearWholeUnderNumbersOfTheirOwn) {
  MemoryFileSystem disk;
  ReportWriter first(disk, "/ledger", "LIST");
  ReportWriter second(disk, "/ledger", "LIST");
  first.add("first");
  second.add("second");
  EXPECT_EQ(disk.list_directory("/ledger/reports").size(), 2U);
  EXPECT_FALSE(disk.exists("/ledger/reports/LIST-0001.txt"));
  EXPECT_EQ(second.finish(), "/ledger/reports/LIST-0001.txt");
  EXPECT_EQ(first.finish(), "/ledger/reports/LIST-0002.txt");
  EXPECT_EQ(disk.contents("/ledger/reports/LIST-0001.txt"), "second\n");
  EXPECT_EQ(disk.contents("/ledger/reports/LIST-0002.txt"), "first\n");
}

}  // namespace
}  // namespace tresk
