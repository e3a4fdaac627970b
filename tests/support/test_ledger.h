// A ledger in memory with a station over it, for running programs by keys and reading what
// they left on the screen and in the files.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/station.h"
#include "core/data_layer.h"
#include "core/file_blocks.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_terminal.h"

namespace tresk::testing {

struct Account {
  const char* number;
  const char* description;
  const char* type = "N";
};

// Fills an empty ledger: its files, a control record with the open periods given (YYMM) and
// set-up finished, and a small chart.
void fill_test_ledger(DataLayer& layer, const std::string& first_open,
                      const std::string& last_open);

class TestLedger {
 public:
  // A ledger with a control record for the open periods given (YYMM), set-up finished, and a
  // small chart.
  // The help files come from `help_directory`, the system's own when empty.
  explicit TestLedger(const std::string& first_open = "2612", const std::string& last_open = "2612",
                      std::shared_ptr<MemoryFileSystem> disk = nullptr,
                      const std::string& help_directory = "");
  ~TestLedger();

  // A ledger directory with nothing in it yet, as a new user starts.
  static std::unique_ptr<TestLedger> empty();

  // A station on a ledger directory of the real file system, as a process of its own has it.
  static std::unique_ptr<TestLedger> on_directory(const std::string& directory,
                                                  const std::string& user_id);

  // A station that starts afresh on a ledger left on the disk.
  static std::unique_ptr<TestLedger> reopen(std::shared_ptr<MemoryFileSystem> disk);

  // Another station on the same ledger, with its own user id.
  std::unique_ptr<TestLedger> another_station(const std::string& user_id);

  // Runs a program with the keys until they run out (or the run ends).
  TestLedger& run(const std::string& program, const std::string& keys);
  // Goes on with more keys in the program that is waiting... by running it again from the
  // start; programs keep nothing between runs but their files.
  std::string row(int number) const;
  // The row as code page 437 bytes, one a column.
  std::string glyph_row(int number) const;
  std::string screen_text() const;
  int beeps() const { return terminal_.beeps(); }
  ScriptedTerminal& terminal() { return terminal_; }
  // The program the last run was in when the keys ran out, or chained to last.
  const std::string& program() const { return program_; }
  // Every program that ran on this station so far.
  const std::set<std::string>& programs_run() const { return programs_run_; }

  void set_setup_level(const std::string& level);
  void add_accounts(const std::vector<Account>& accounts);
  ControlRecord control();
  std::vector<WorkEntryHeader> work_headers();
  std::vector<WorkEntryLine> work_lines();

  DataLayer& layer() { return *layer_; }
  Station& station() { return *station_; }
  MemoryFileSystem& disk() { return *disk_; }
  std::shared_ptr<MemoryFileSystem> shared_disk() { return disk_; }
  // The disk as this station sees it: a kill met here ends this station alone.
  MemoryFileSystem& station_disk() { return *view_; }

 private:
  TestLedger(std::shared_ptr<MemoryFileSystem> disk, const std::string& user_id,
             const std::string& help_directory = "");
  TestLedger(store::FileSystem& files, const std::string& directory, const std::string& user_id);
  std::shared_ptr<MemoryFileSystem> disk_;
  std::unique_ptr<MemoryFileSystem> view_;
  ScriptedTerminal terminal_;
  FixedClock clock_{{2026, 12, 29}, {10, 15, 30}};
  std::unique_ptr<Station> station_;
  SharedCommon layer_common_;
  std::unique_ptr<DataLayer> layer_;
  std::string program_;
  std::set<std::string> programs_run_;
};

}  // namespace tresk::testing
