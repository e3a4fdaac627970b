// Every kind of file a program reads, cut short, with bits flipped and overwritten with garbage:
// the programs that read it give a clear error or rebuild it, never crash or hang, and books
// that balanced before still balance.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "app/station.h"
#include "tests/soak/soak_runs.h"
#include "tests/support/books_check.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::MemoryFileSystem;
using testing::TestLedger;

enum class Damage { CutShort, FlippedBits, Garbage };

std::string damage(std::string bytes, Damage how, std::mt19937& random) {
  const auto below = [&](std::size_t limit) {
    return limit == 0 ? std::size_t{0}
                      : std::uniform_int_distribution<std::size_t>(0, limit - 1)(random);
  };
  const auto any_byte = [&] { return static_cast<char>(below(256)); };
  switch (how) {
    case Damage::CutShort:
      bytes.resize(below(bytes.size()));
      break;
    case Damage::FlippedBits:
      for (std::size_t flips = 1 + below(8); flips > 0 && !bytes.empty(); --flips) {
        bytes[below(bytes.size())] ^= static_cast<char>(1U << below(8));
      }
      break;
    case Damage::Garbage:
      if (below(3) == 0) {
        // The whole file, at any length up to twice its own.
        bytes.assign(below(2 * bytes.size() + 64), '\0');
        for (char& c : bytes) c = any_byte();
      } else {
        // A run of bytes somewhere in it.
        const std::size_t at = below(bytes.size() + 1);
        const std::size_t length = 1 + below(300);
        if (bytes.size() < at + length) bytes.resize(at + length);
        for (std::size_t i = at; i < at + length; ++i) bytes[i] = any_byte();
      }
      break;
  }
  return bytes;
}

struct FileKind {
  const char* name;
  const char* file;  // under the data directory
  // What reads the file: program and keys, one after the other.
  std::vector<std::pair<const char*, const char*>> readers;
  // Leaves the file when the busy ledger has none.
  std::function<void(TestLedger&)> prepare;
  // A damaged data file can hold any amount: there the books are not checked. The journal lines
  // carry a checksum, but a plain sum of their bytes, which changes that cancel pass; the control
  // record holds the boundary between the balance sheet and income and expense.
  bool holds_amounts = false;
};

constexpr const char* kPost = "<Enter><Enter><Esc>";

const std::vector<FileKind>& file_kinds() {
  static const std::vector<FileKind> kinds = {
      {"ChartData",
       "GLACCTNN.DAT",
       {{"ACCTCHRT", "<F4>1000<F9><PgDn><PgDn>"}, {"JECOMMIT", kPost}},
       nullptr,
       false},
      {"ChartIndex",
       "GLACCTNN.IDX",
       {{"CHARTRPT", "<Enter><Enter>"}, {"JECOMMIT", kPost}},
       nullptr,
       false},
      {"ActivityData",
       "GLACTVTY.DAT",
       {{"BALRPT", "<Enter><Enter>"}, {"JECOMMIT", kPost}},
       nullptr,
       true},
      {"ActivityIndex",
       "GLACTVTY.IDX",
       {{"JECOMMIT", kPost}, {"ACTHSTRY", "<PgDn><Esc>"}},
       nullptr,
       false},
      {"WaitingLinesData",
       "GLWRKAMT.DAT",
       {{"JEENTRY", "<F4>000003<F9><PgDn>"}, {"JECOMMIT", kPost}},
       nullptr,
       true},
      {"WaitingEntriesIndex",
       "GLWRKJE.IDX",
       {{"JECHKRPT", "<Enter><Enter>"}, {"JECOMMIT", kPost}},
       nullptr,
       false},
      {"PostedLinesData",
       "GLPSTAMT.DAT",
       {{"UNDOPOST", "1<Enter>Y<Enter><Esc>"}, {"JECOMRPT", "<Enter><Enter>"}},
       nullptr,
       true},
      {"Dictionary",
       "TRIDX.DAT",
       {{"TRKMENU", "9<Enter><Enter><Esc>"}, {"JECOMMIT", kPost}},
       nullptr,
       false},
      {"RangesData",
       "GLRANGE.DAT",
       {{"SPANDEF", "<Enter><Enter>"}, {"BALRPT", "<Enter><Enter>"}},
       nullptr,
       false},
      {"BudgetsData", "GLBUDGET.DAT", {{"BUDGETS", "<F4>4000<F9><PgDn>"}}, nullptr, false},
      {"ReceivablesPostings",
       "AR2GL.DAT",
       {{"XMODPOST", "12<Enter>26<Enter><Esc><Enter>"}},
       nullptr,
       false},
      {"ControlData", "GLCTL.DAT", {{"CTLMAINT", "<Esc>"}, {"JECOMMIT", kPost}}, nullptr, true},
      {"StoreJournal", "TRSTORE.JNL", {{"TRKMENU", "9<Enter><Enter><Esc>"}}, nullptr, false},
      {"PayrollControl",
       "GLPA.CTL",
       {{"XMODPOST", "12<Enter>26<Enter><Esc><Enter>"}},
       nullptr,
       false},
      {"PayrollTransfer",
       "pay/TRESKP01.DAT",
       {{"XMODPOST", "12<Enter>26<Enter><Esc><Enter>"}},
       nullptr,
       false},
      {"ChainFile",
       "KSLCHAIN.001",
       {{"TRKMENU", "<Esc>"}},
       [](TestLedger& ledger) {
         ledger.disk().set_contents("/ledger/KSLCHAIN.001",
                                    "#OPTIONS\r\nKSLROPTS\r\n#CALLER\r\nXMODPOST\r\n");
       },
       false},
      {"UnpostingList",
       "UNPST001.RPT",
       {{"UNDORPT", "<Enter><Enter><Esc>"}},
       [](TestLedger& ledger) {
         // Printing the list removes it: it is put back as it was, from the report printed.
         ledger.run("UNDOPOST", "1<Enter>Y<Enter><Esc>");
         ledger.disk().set_contents(
             "/ledger/UNPST001.RPT",
             ledger.disk().contents("/ledger/reports/UNDORPT-0001.txt") + "$$END\r\n");
       },
       false},
      {"ReindexList",
       "RENUMRUN.CTL",
       {{"KSLREIDX", "<Enter>"}},
       [](TestLedger& ledger) {
         ledger.disk().set_contents("/ledger/RENUMRUN.CTL", "GLACTVTY\r\nGLACCTNN\r\n");
         ledger.station().common().reindex_list_name = "RENUMRUN.CTL";
       },
       false},
      {"ProductControl", "TRESKCTL.DAT", {{"TRKMENU", "7<Esc>"}}, nullptr, false},
  };
  return kinds;
}

class DamagedFile : public ::testing::TestWithParam<FileKind> {};

TEST_P(DamagedFile, GivesAClearErrorNeverACrashOrAWrongAmount) {
  const FileKind& kind = GetParam();
  const std::string path = std::string("/ledger/") + kind.file;
  const int runs = testing::soak_runs(4);
  const std::uint32_t first = testing::first_seed();
  int ran = 0;
  int rebuilt = 0;
  std::map<std::string, int> errors;
  for (std::uint32_t seed = first; seed < first + static_cast<std::uint32_t>(runs); ++seed) {
    for (const Damage how : {Damage::CutShort, Damage::FlippedBits, Damage::Garbage}) {
      const std::string what =
          std::string(kind.name) + " damage " + std::to_string(static_cast<int>(how));
      SCOPED_TRACE(what + " seed " + std::to_string(seed));
      const testing::RunWatch watch(what, seed);
      std::shared_ptr<MemoryFileSystem> disk;
      std::string reindex_list;
      {
        TestLedger ledger("2611", "2612",
                          std::shared_ptr<MemoryFileSystem>(testing::busy_ledger().copy()));
        if (kind.prepare) kind.prepare(ledger);
        ASSERT_TRUE(ledger.disk().exists(path)) << path;
        reindex_list = ledger.station().common().reindex_list_name;
        disk = ledger.disk().copy();
      }
      std::mt19937 random(seed * 2654435761U + static_cast<std::uint32_t>(how));
      disk->set_contents(path, damage(disk->contents(path), how, random));
      try {
        TestLedger ledger("2611", "2612", disk);
        ledger.station().common().reindex_list_name = reindex_list;
        for (const auto& [program, keys] : kind.readers) {
          ledger.run(program, keys + testing::random_keys(random, 40));
        }
        if (!kind.holds_amounts) {
          const bool closed_months = ledger.programs_run().count("ACTHSTRY") == 0;
          for (const std::string& fault :
               testing::books_out_of_balance(ledger.layer(), closed_months)) {
            ADD_FAILURE() << fault;
          }
        }
        ++ran;
      } catch (const std::exception& failure) {
        // The station ends with the message: it must say which file and what to do.
        const std::string message = failure.what();
        EXPECT_FALSE(message.empty());
        ++errors[message.substr(0, 150)];
        if (path.ends_with(".IDX") &&
            message.find("Remove " + std::string(kind.file)) != std::string::npos) {
          // As the message says: without its index, the next start builds it again.
          disk->remove(path);
          TestLedger again("2611", "2612", disk);
          again.run("TRKMENU", "");
          EXPECT_TRUE(disk->exists(path)) << again.screen_text();
          EXPECT_TRUE(testing::books_out_of_balance(again.layer()).empty());
          EXPECT_EQ(disk->contents(path.substr(0, path.size() - 4) + ".DAT"),
                    testing::busy_ledger().contents(path.substr(0, path.size() - 4) + ".DAT"));
          ++rebuilt;
        }
      }
    }
  }
  std::printf("%s: %d runs went through, %d indexes built again", kind.name, ran, rebuilt);
  for (const auto& [message, count] : errors) std::printf("; %d ended: %s", count, message.c_str());
  std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DamagedFile, ::testing::ValuesIn(file_kinds()),
                         [](const ::testing::TestParamInfo<FileKind>& kind) {
                           return std::string(kind.param.name);
                         });

// The help files, each damaged in turn, on the screens that show them.
class DamagedHelp : public ::testing::TestWithParam<std::string> {};

TEST_P(DamagedHelp, ShowsWhatItCanAndGoesOn) {
  const std::string& program = GetParam();
  // A directory of this run's own: two runs on one machine must not damage each other's files.
  const testing::TemporaryDirectory temporary;
  const std::filesystem::path directory = temporary.path();
  std::ifstream original(std::string(TRESK_HELP_DIRECTORY) + "/" + program + ".HLP",
                         std::ios::binary);
  std::stringstream text;
  text << original.rdbuf();
  const int runs = testing::soak_runs(4);
  const std::uint32_t first = testing::first_seed();
  for (std::uint32_t seed = first; seed < first + static_cast<std::uint32_t>(runs); ++seed) {
    for (const Damage how : {Damage::CutShort, Damage::FlippedBits, Damage::Garbage}) {
      const std::string what = program + ".HLP damage " + std::to_string(static_cast<int>(how));
      SCOPED_TRACE(what + " seed " + std::to_string(seed));
      const testing::RunWatch watch(what, seed);
      std::mt19937 random(seed * 2654435761U + static_cast<std::uint32_t>(how));
      std::ofstream(directory / (program + ".HLP"), std::ios::binary | std::ios::trunc)
          << damage(text.str(), how, random);
      TestLedger ledger("2611", "2612",
                        std::shared_ptr<MemoryFileSystem>(testing::busy_ledger().copy()),
                        directory.string());
      // Help on the command bar, in the first field and wherever the keys lead.
      std::string keys = "<F1><F2>";
      for (int i = 0; i < 6; ++i)
        keys += "<F1><PgDn><Down><Esc>" + testing::random_keys(random, 20);
      EXPECT_NO_THROW(ledger.run(program, keys));
      EXPECT_TRUE(testing::books_out_of_balance(ledger.layer(),
                                                ledger.programs_run().count("ACTHSTRY") == 0)
                      .empty());
    }
  }
}

std::vector<std::string> programs_with_help() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TRESK_HELP_DIRECTORY)) {
    if (entry.path().extension() == ".HLP") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryHelpFile, DamagedHelp, ::testing::ValuesIn(programs_with_help()),
                         [](const ::testing::TestParamInfo<std::string>& name) {
                           return name.param;
                         });

}  // namespace
}  // namespace tresk
