#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/dictionary.h"
#include "tests/support/module_postings.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::TestLedger;

// Receivables' interface records, as the module writes them: account, period, debit, credit.
std::string receivables_records(const std::vector<std::array<std::string, 4>>& postings) {
  const auto amount = [](const std::string& text) {
    return std::string(12 - text.size(), ' ') + text;
  };
  std::string data;
  for (const auto& [account, period, debit, credit] : postings) {
    data += account + period + amount(debit) + amount(credit);
  }
  return data;
}

// The rows of the menu's notes, joined at the breaks.
std::string notes_of(const TestLedger& ledger) {
  std::string text;
  for (int row = 19; row <= 23; ++row) {
    std::string line = ledger.row(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.size() > 1) text += (text.empty() ? "" : " ") + line.substr(1);
  }
  return text;
}

// The posted lines on the receivables account.
std::size_t receivables_lines(TestLedger& ledger) {
  std::size_t lines = 0;
  for (const PostedEntryLine& line : testing::all_records(posted_line_file(ledger.layer()))) {
    if (line.account.str() == "1200.00") ++lines;
  }
  return lines;
}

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

// Receivables appends to its interface file, behind the index the menu built: the menu sees the
// records and the index disagree and builds it again, so the posting finds them.
TEST(Menu, RebuildsAHandedOverIndexThatRecordsWereAddedBehind) {
  TestLedger ledger;
  const std::string first =
      receivables_records({{"1200.00", "2612", "5.00", ""}, {"4000.00", "2612", "", "5.00"}});
  ledger.disk().set_contents("/ledger/AR2GL.DAT", first);
  ledger.run("TRKMENU", "D12<Enter>26<Enter><Esc><Enter>");
  ASSERT_EQ(receivables_lines(ledger), 1U);
  ASSERT_TRUE(ledger.disk().exists("/ledger/AR2GL.IDX"));
  // The posted records are gone from the file, their places left empty; two more follow them.
  const std::string kept = ledger.disk().contents("/ledger/AR2GL.DAT");
  ledger.disk().set_contents("/ledger/AR2GL.DAT",
                             kept + receivables_records({{"1200.00", "2612", "7.00", ""},
                                                         {"4000.00", "2612", "", "7.00"}}));
  ledger.run("TRKMENU", "D12<Enter>26<Enter><Esc><Enter>");
  EXPECT_EQ(receivables_lines(ledger), 2U) << ledger.screen_text();
}

// A ledger file lost over books that hold postings is named, not made again empty; set-up stays
// refused. A new directory still starts set-up.
TEST(Menu, ALostFileOfTheBooksIsNamedAndNotMadeAgain) {
  for (const char* lost : {"GLCTL", "GLACCTNN", "GLACTVTY"}) {
    auto disk = std::make_shared<testing::MemoryFileSystem>();
    {
      TestLedger ledger("2612", "2612", disk);
      ledger.disk().set_contents(
          "/ledger/AR2GL.DAT",
          receivables_records({{"1200.00", "2612", "5.00", ""}, {"4000.00", "2612", "", "5.00"}}));
      ledger.run("TRKMENU", "D12<Enter>26<Enter><Esc><Enter>");
      ASSERT_EQ(receivables_lines(ledger), 1U);
    }
    disk->remove(std::string("/ledger/") + lost + ".DAT");
    disk->remove(std::string("/ledger/") + lost + ".IDX");
    auto ledger = TestLedger::reopen(disk);
    ledger->run("TRKMENU", "");
    EXPECT_THAT(notes_of(*ledger), HasSubstr(std::string(lost) + ".DAT is missing")) << lost;
    EXPECT_THAT(notes_of(*ledger), HasSubstr("restore it from a backup")) << lost;
    EXPECT_THAT(ledger->row(4), HasSubstr("General Ledger Menu")) << lost;
    EXPECT_FALSE(disk->exists(std::string("/ledger/") + lost + ".DAT")) << lost;
    // What needs the file is refused by its name, whole under the longest title.
    ledger->run("TRKMENU", "5");
    EXPECT_EQ(ledger->program(), "TRKMENU") << lost;
    EXPECT_THAT(ledger->row(25), HasSubstr(std::string("Enter/Change Chart of Accounts needs ") +
                                           lost + ", which cannot be used (see above)."))
        << lost;
  }
  auto fresh = TestLedger::empty();
  fresh->run("TRKMENU", "");
  EXPECT_THAT(fresh->row(4), HasSubstr("General Ledger Set-up"));
  EXPECT_THAT(notes_of(*fresh), Not(HasSubstr("restore")));
}

// A conversion cut short after its commit leaves other modules' files without their index: the
// menu rebuilds every file that the dictionary describes.
TEST(Menu, RebuildsTheMissingIndexOfEveryFileTheDictionaryDescribes) {
  TestLedger ledger;
  DictionaryEntry journal{"APJRNL", 20, {DictionaryKey{{{1, 7}, {8, 6}}}}};
  auto dictionary = file_dictionary(ledger.layer());
  dictionary.open();
  dictionary.record = dictionary_record(journal);
  ASSERT_EQ(dictionary.insert(), 0);
  dictionary.close();
  ledger.disk().set_contents("/ledger/APJRNL.DAT", "1200.00000001abcdefg4000.00000002hijklmn");
  ledger.run("TRKMENU", "");
  ASSERT_TRUE(ledger.disk().exists("/ledger/APJRNL.IDX")) << ledger.screen_text();
  auto file = ledger.layer().store().open("APJRNL");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->record_count(), 2U);
  EXPECT_THAT(notes_of(ledger), Not(HasSubstr("APJRNL")));
}

// A dictionary written before the ledger knew a file gains that file's entry, and keeps the
// entries of other modules.
TEST(Menu, ADictionaryWithoutAnEntryOfTheLedgerGainsIt) {
  TestLedger ledger;
  auto dictionary = file_dictionary(ledger.layer());
  dictionary.open();
  DictionaryEntry journal{"APJRNL", 20, {DictionaryKey{{{1, 7}, {8, 6}}}}};
  dictionary.record = dictionary_record(journal);
  ASSERT_EQ(dictionary.insert(), 0);
  dictionary.record = dictionary_record(*find_dictionary_entry("GLTMPPN"));
  ASSERT_EQ(dictionary.get_equal(), 0);
  ASSERT_EQ(dictionary.erase(), 0);
  dictionary.close();
  ledger.run("TRKMENU", "");
  dictionary.open();
  for (const char* name : {"GLTMPPN", "APJRNL"}) {
    dictionary.record = blank_record<FileDefinitionRecord>();
    dictionary.record.definition_name.set(name);
    EXPECT_EQ(dictionary.get_equal(), 0) << name;
  }
  dictionary.close();
}

// A sign-on that fails ends the station after its report, with the reason handed to the shell.
TEST(Menu, ASignOnThatFailsEndsTheStationAfterTheKey) {
  testing::TemporaryDirectory directory;
  const std::string path = directory.path() + "/ledger";
  ::mkdir(path.c_str(), 0755);
  auto ledger = TestLedger::on_directory(path, "001");
  testing::fill_test_ledger(ledger->layer(), "2612", "2612");
  ASSERT_EQ(::mkfifo((path + "/TRESKCTL.DAT").c_str(), 0600), 0);
  ledger->run("TRKMENU", "<Esc>x");
  EXPECT_TRUE(ledger->terminal().keys_left()) << ledger->screen_text();
  EXPECT_THAT(ledger->screen_text(), HasSubstr("Tresk cannot sign you on and ends."));
  EXPECT_EQ(ledger->station().exit_code(), 1);
  EXPECT_THAT(ledger->station().end_reason(), HasSubstr("TRESKCTL.DAT"));
}

// Files the menu cannot prepare leave the menu of the level on file, with a note naming each,
// and refuse only what needs them.
TEST(Menu, AFileThatCannotBePreparedIsNamedOnTheMenuOfTheLevelOnFile) {
  const struct {
    const char* planted;
    const char* file;
    char refused;  // a selection that needs the file
    char runs;     // one that does not
  } cases[] = {
      {"AR2GL.DAT", "AR2GL", 'D', '6'},
      {"KSLCHAIN.001", "KSLCHAIN", 'D', '6'},
      {"TRIDX.DAT", "TRIDX", '7', '6'},
  };
  for (const auto& [planted, file, refused, runs] : cases) {
    testing::TemporaryDirectory directory;
    const std::string path = directory.path() + "/ledger";
    ::mkdir(path.c_str(), 0755);
    {
      auto maker = TestLedger::on_directory(path, "001");
      testing::fill_test_ledger(maker->layer(), "2612", "2612");
    }
    ::unlink((path + "/" + planted).c_str());
    ASSERT_EQ(::mkfifo((path + "/" + planted).c_str(), 0600), 0);
    auto ledger = TestLedger::on_directory(path, "001");
    ledger->run("TRKMENU", "");
    EXPECT_THAT(ledger->row(4), HasSubstr("General Ledger Menu")) << planted;
    EXPECT_THAT(notes_of(*ledger), HasSubstr(planted)) << planted;
    ledger->run("TRKMENU", std::string(1, refused));
    EXPECT_EQ(ledger->program(), "TRKMENU") << planted;
    EXPECT_THAT(ledger->row(25), HasSubstr(std::string("needs ") + file)) << planted;
    ledger->run("TRKMENU", std::string(1, runs));
    EXPECT_NE(ledger->programs_run().count("CHARTRPT"), 0U) << planted;
  }
  // A damaged control file: the level cannot be read, and set-up is not offered over the books.
  auto disk = std::make_shared<testing::MemoryFileSystem>();
  { TestLedger ledger("2612", "2612", disk); }
  disk->set_contents("/ledger/GLCTL.DAT", disk->contents("/ledger/GLCTL.DAT").substr(0, 100));
  auto ledger = TestLedger::reopen(disk);
  ledger->run("TRKMENU", "");
  EXPECT_THAT(notes_of(*ledger), HasSubstr("GLCTL"));
  ledger->run("TRKMENU", "2");
  EXPECT_THAT(ledger->row(25), HasSubstr("needs GLCTL"));
  EXPECT_THAT(ledger->screen_text(), Not(HasSubstr("OUT OF SEQUENCE")));
}

}  // namespace
}  // namespace tresk
