// What another user may leave in a shared ledger directory: links and devices at the names of
// the ledger's files and reports, and control codes in the records other modules hand over.
#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>

#include "core/dictionary.h"
#include "platform/store/file_system.h"
#include "tests/support/module_postings.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::TestLedger;

std::string text_of(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// Receivables' interface records for 12-26, as the module leaves them: without their index.
std::string receivables_records(const std::vector<std::array<std::string, 3>>& postings) {
  const auto amount = [](const std::string& text) {
    return std::string(12 - text.size(), ' ') + text;
  };
  std::string data;
  for (const auto& [account, debit, credit] : postings) {
    data += account + "2612" + amount(debit) + amount(credit);
  }
  return data;
}

bool present(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

TEST(PlantedFiles, TheFileSystemUsesRegularFilesOnly) {
  testing::TemporaryDirectory directory;
  const std::string d = directory.path();
  write_text(d + "/victim", "someone else's");
  ::mkdir((d + "/elsewhere").c_str(), 0755);
  ASSERT_EQ(::symlink((d + "/victim").c_str(), (d + "/LINKED.DAT").c_str()), 0);
  ASSERT_EQ(::symlink((d + "/nowhere").c_str(), (d + "/DANGLING.DAT").c_str()), 0);
  ASSERT_EQ(::mkfifo((d + "/PIPE.DAT").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((d + "/elsewhere").c_str(), (d + "/reports").c_str()), 0);

  store::FileSystem& files = store::system_file_system();
  for (const char* name : {"LINKED.DAT", "DANGLING.DAT", "PIPE.DAT"}) {
    const std::string path = d + "/" + name;
    EXPECT_TRUE(files.exists(path)) << name;
    for (const store::OpenMode mode :
         {store::OpenMode::Existing, store::OpenMode::Create, store::OpenMode::ReadOnly}) {
      try {
        files.open(path, mode);
        ADD_FAILURE() << name << " was opened";
      } catch (const store::SystemError& error) {
        EXPECT_THAT(error.what(), HasSubstr(path));
        EXPECT_THAT(error.what(), HasSubstr("not a regular file"));
      }
    }
    EXPECT_THAT(files.list_directory(d), ::testing::Not(::testing::Contains(name)));
  }
  EXPECT_FALSE(present(d + "/nowhere"));
  EXPECT_EQ(text_of(d + "/victim"), "someone else's");
  EXPECT_THROW(files.make_directory(d + "/reports"), store::SystemError);
  EXPECT_NO_THROW(files.make_directory(d + "/elsewhere"));
}

// Links planted as a report's name and as another user's temporary journal write nothing
// through them; the screen names what was refused.
TEST(PlantedFiles, ALinkInTheLedgerDirectoryIsRefusedAndNamed) {
  testing::TemporaryDirectory directory;
  const std::string ledger_path = directory.path() + "/ledger";
  const std::string outside = directory.path() + "/outside";
  ::mkdir(ledger_path.c_str(), 0755);
  ::mkdir(outside.c_str(), 0755);
  ::mkdir((ledger_path + "/reports").c_str(), 0755);
  auto ledger = TestLedger::on_directory(ledger_path, "001");
  testing::fill_test_ledger(ledger->layer(), "2612", "2612");

  ASSERT_EQ(::symlink((outside + "/planted.txt").c_str(),
                      (ledger_path + "/reports/CHARTRPT-0001.txt").c_str()),
            0);
  ledger->run("CHARTRPT", "");
  EXPECT_FALSE(present(outside + "/planted.txt"));
  EXPECT_THAT(ledger->screen_text(), HasSubstr("CHARTRPT-0001.txt"));

  write_text(outside + "/journal", "the other user's journal");
  write_text(outside + "/amounts", "the other user's amounts");
  for (const char* name : {"GLTJE001.DAT", "GLTJE001.IDX", "GLTAM001.DAT", "GLTAM001.IDX"}) {
    const std::string target = std::string(name).starts_with("GLTJE") ? "/journal" : "/amounts";
    ASSERT_EQ(::symlink((outside + target).c_str(), (ledger_path + "/" + name).c_str()), 0);
  }
  ledger->run("XMODPOST", "");
  EXPECT_EQ(text_of(outside + "/journal"), "the other user's journal");
  EXPECT_EQ(text_of(outside + "/amounts"), "the other user's amounts");
  EXPECT_THAT(ledger->screen_text(), HasSubstr("GLTJE001"));
}

// The issue's own case: the posting list's name planted as a link. The posting is done, the
// list is refused, and the screen says both; the list waits for the next run.
TEST(PlantedFiles, APostingWhoseListIsRefusedSaysTheEntriesArePosted) {
  testing::TemporaryDirectory directory;
  const std::string ledger_path = directory.path() + "/ledger";
  ::mkdir(ledger_path.c_str(), 0755);
  ::mkdir((ledger_path + "/reports").c_str(), 0755);
  auto ledger = TestLedger::on_directory(ledger_path, "001");
  testing::fill_test_ledger(ledger->layer(), "2612", "2612");
  write_text(ledger_path + "/AR2GL.DAT",
             receivables_records({{"1200.00", "5.00", "0.00"}, {"4000.00", "0.00", "5.00"}}));
  const std::string planted = directory.path() + "/planted.txt";
  ASSERT_EQ(::symlink(planted.c_str(), (ledger_path + "/reports/XMODRPT-0001.txt").c_str()), 0);

  ledger->run("TRKMENU", "D12<Enter>26<Enter>");
  const std::string screen = ledger->screen_text();
  EXPECT_THAT(screen, HasSubstr("are posted; only their list could not be"));
  EXPECT_THAT(screen, HasSubstr("XMODRPT-0001.txt"));
  EXPECT_THAT(screen, ::testing::Not(HasSubstr("Run-time error")));
  EXPECT_FALSE(present(planted));
  EXPECT_EQ(testing::all_records(posted_header_file(ledger->layer())).size(), 2U);
  EXPECT_FALSE(testing::all_records(temp_header_file(ledger->layer())).empty());
}

// GLPA.CTL tells that Payroll is installed: one that is a link or a fifo stops the posting
// before anything is taken, and the close with it, and the screen names it, as for every other
// file of the directory.
TEST(PlantedFiles, APayrollControlFileThatIsNotARegularFileStopsThePostingNamingIt) {
  for (const bool link : {true, false}) {
    for (const std::string keys : {"D11<Enter>26<Enter>", "I11<Enter>26<Enter>Y<F9><Esc>"}) {
      testing::TemporaryDirectory directory;
      const std::string ledger_path = directory.path() + "/ledger";
      ::mkdir(ledger_path.c_str(), 0755);
      ::mkdir((directory.path() + "/pay").c_str(), 0755);
      auto ledger = TestLedger::on_directory(ledger_path, "001");
      testing::fill_test_ledger(ledger->layer(), "2611", "2612");
      const std::string transfer = "5000.00  11  26           250.00\r\n";
      write_text(directory.path() + "/pay/TRESKP01.DAT", transfer);
      const std::string control = ledger_path + "/GLPA.CTL";
      if (link) {
        write_text(directory.path() + "/payroll.ctl", directory.path() + ",/pay,01\r\n");
        ASSERT_EQ(::symlink((directory.path() + "/payroll.ctl").c_str(), control.c_str()), 0);
      } else {
        ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
      }

      ledger->run("TRKMENU", keys);
      const std::string screen = ledger->screen_text();
      EXPECT_THAT(screen, HasSubstr("GLPA.CTL cannot be read")) << link << keys;
      EXPECT_THAT(screen, HasSubstr("not a regular file")) << link << keys;
      EXPECT_THAT(screen, HasSubstr("Nothing was")) << link << keys;
      ledger->run("TRKMENU", keys + "x");
      EXPECT_EQ(ledger->program(), "TRKMENU") << link << keys;
      EXPECT_TRUE(testing::all_records(posted_header_file(ledger->layer())).empty())
          << link << keys;
      EXPECT_EQ(ledger->control().first_open_period.str(), "2611") << link << keys;
      EXPECT_EQ(text_of(directory.path() + "/pay/TRESKP01.DAT"), transfer) << link << keys;
    }
  }
}

// Control codes handed over in an account reach the report file as the glyphs the screen shows,
// and the list names the account the line was booked to.
TEST(PlantedFiles, ControlCodesInAHandedOverAccountReachTheReportAsGlyphs) {
  TestLedger ledger;
  ledger.disk().set_contents(
      "/ledger/AR2GL.DAT",
      receivables_records({{"\x1b[2J\x1b]0", "5.00", "0.00"}, {"4000.00", "0.00", "5.00"}}));
  ledger.run("TRKMENU", "D12<Enter>26<Enter><Esc><Enter>");
  const std::string list = ledger.disk().contents("/ledger/reports/XMODRPT-0001.txt");
  ASSERT_THAT(list, HasSubstr("From Accounts Receivable"));
  for (const char byte : list) {
    EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 && byte != '\n')
        << "control code " << static_cast<int>(byte) << " in\n"
        << list;
  }
  // ESC is shown as the arrow of code page 437.
  EXPECT_THAT(list, HasSubstr("   001  9000.00      "));
  EXPECT_THAT(list, HasSubstr("0.00 (for \u2190[2J\u2190]0)\n"));
}

}  // namespace
}  // namespace tresk
