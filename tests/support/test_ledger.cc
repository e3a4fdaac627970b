/*
 * Sets up a ledger, in memory or in a real directory, and runs its programs in-process from
 * scripted keys. The programs work through a Station, while the test reads and writes the same
 * store through its own DataLayer, whose shared variables are separate from the station's. Some
 * ways of making a ledger fill it with a control record and a small chart of accounts, others take
 * the disk as it is. After run() the test looks at the last screen shown or reads the files back.
 */
#include "tests/support/test_ledger.h"

#include <gtest/gtest.h>

#include "core/dictionary.h"

namespace tresk::testing {

// The station gets its own view of the disk, so a kill there ends the programs' station while
// disk_ stays usable for the test. disk_ has to be set before view_, which is made from it. No
// file is created here.
TestLedger::TestLedger(std::shared_ptr<MemoryFileSystem> disk, const std::string& user_id,
                       const std::string& help_directory)
    : disk_(std::move(disk)), view_(disk_->another_station()) {
  StationOptions options;
  options.data_directory = "/ledger";
  options.user_id = user_id;
  options.help_directory = help_directory.empty() ? TRESK_HELP_DIRECTORY : help_directory;
  station_ = std::make_unique<Station>(*view_, terminal_, clock_, options);
  layer_common_ = initial_shared_variables(options);
  layer_ = std::make_unique<DataLayer>(station_->store(), layer_common_, clock_);
}

// Works on the given file system and sets neither disk_ nor view_; another_station(), which builds
// on disk_, belongs to ledgers in memory.
TestLedger::TestLedger(store::FileSystem& files, const std::string& directory,
                       const std::string& user_id) {
  StationOptions options;
  options.data_directory = directory;
  options.user_id = user_id;
  options.help_directory = TRESK_HELP_DIRECTORY;
  station_ = std::make_unique<Station>(files, terminal_, clock_, options);
  layer_common_ = initial_shared_variables(options);
  layer_ = std::make_unique<DataLayer>(station_->store(), layer_common_, clock_);
}

void fill_test_ledger(DataLayer& layer, const std::string& first_open,
                      const std::string& last_open) {
  create_dictionary(layer);
  // The dictionary has to be created first, as each prepare_file call below is handed the open
  // dictionary.
  auto dictionary = file_dictionary(layer);
  dictionary.open();
  for (const char* name : {"GLCTL", "GLACCTNN", "GLACTVTY", "GLPSTJE", "GLPSTAMT", "GLWRKJE",
                           "GLWRKAMT", "GLRANGE", "GLBUDGET", "TROFFICE", "TRDEPT"}) {
    prepare_file(layer, dictionary, name);
  }
  dictionary.close();
  auto control = ledger_control_file(layer);
  control.open();
  // A ledger that already has a control record keeps it and its accounts; the periods passed in
  // are then ignored.
  if (control.get_first() == FileStatus::Success) {
    control.close();
    return;
  }
  // A reference into the block's own record: what is set through it is what insert() writes.
  ControlRecord& c = control.record;
  c = blank_record<ControlRecord>();
  c.record_flag.set("0");
  c.company_name.set("Harbour Light Advertising");
  c.fiscal_year_end_month.set("12");
  c.months_to_keep_entries.set("12");
  c.profit_loss_account.set("3900.00");
  c.first_open_period.set(first_open);
  c.last_open_period.set(last_open);
  c.last_entry_number.set_right("0");
  c.fiscal_year_flags.set("100000000000100000000000");
  c.setup_level.set("99");
  c.post_wash_account.set("9000.00");
  c.asset_liability_top.set("3999.00");
  c.retained_earnings_account.set("3800.00");
  c.balance_indicator.set("B");
  control.insert();
  control.close();
  // The control record above names 3900.00, 3800.00 and 9000.00 as its special accounts, so a
  // change to one of those numbers has to be made in both places.
  const Account accounts[] = {{"1000.00", "Cash at bank"},
                              {"1200   ", "Receivables", "G"},
                              {"1200.00", "Receivables, clients"},
                              {"2000.00", "Payables"},
                              {"3800.00", "Retained earnings"},
                              {"3900.00", "Profit and loss"},
                              {"4000.00", "Commission income"},
                              {"5000.00", "Salaries"},
                              {"7000.00", "Memo: hours billed", "M"},
                              {"9000.00", "Post wash"}};
  auto chart = account_file(layer);
  chart.open();
  for (const Account& account : accounts) {
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(account.number);
    chart.record.description.set(account.description);
    chart.record.type.set(account.type);
    chart.insert();
  }
  chart.close();
}

// Without a disk it starts a new one. Filling has to wait until the other constructor has made
// layer_.
TestLedger::TestLedger(const std::string& first_open, const std::string& last_open,
                       std::shared_ptr<MemoryFileSystem> disk, const std::string& help_directory)
    : TestLedger(disk ? std::move(disk) : std::make_shared<MemoryFileSystem>(), "001",
                 help_directory) {
  fill_test_ledger(*layer_, first_open, last_open);
}

TestLedger::~TestLedger() = default;

// Leaves out fill_test_ledger, so there is neither a dictionary nor a control file yet.
std::unique_ptr<TestLedger> TestLedger::empty() {
  return std::unique_ptr<TestLedger>(new TestLedger(std::make_shared<MemoryFileSystem>(), "001"));
}

std::unique_ptr<TestLedger> TestLedger::on_directory(const std::string& directory,
                                                     const std::string& user_id) {
  return std::unique_ptr<TestLedger>(
      new TestLedger(store::system_file_system(), directory, user_id));
}

// Fills nothing in, so a disk that went through a power cut is met just as it was left.
std::unique_ptr<TestLedger> TestLedger::reopen(std::shared_ptr<MemoryFileSystem> disk) {
  return std::unique_ptr<TestLedger>(new TestLedger(std::move(disk), "001"));
}

// Shares the disk but has its own view, terminal and shared variables, so two stations can be
// driven in turn.
std::unique_ptr<TestLedger> TestLedger::another_station(const std::string& user_id) {
  return std::unique_ptr<TestLedger>(new TestLedger(disk_, user_id));
}

// Runs the program and then each one it names as the next, until none is named or the script runs
// out. Keys that were not read stay queued for the next run.
TestLedger& TestLedger::run(const std::string& program, const std::string& keys) {
  terminal_.type(keys);
  SharedCommon& common = station_->common();
  common.selection_code = "7";
  common.return_program = "TRKMENU";
  // Read from the file at every run, so a level set by set_setup_level or by an earlier program
  // counts.
  common.chain_parameters.set_setup_level(control().setup_level.str());
  program_ = program;
  // Running out of keys is the normal way to stop at a screen. Other exceptions, such as PowerCut,
  // pass on to the test and skip the screen checks below.
  try {
    std::string next = program;
    while (!next.empty()) {
      program_ = next;
      programs_run_.insert(next);
      next = station_->run_program(next);
    }
  } catch (const KeysExhausted&) {
  }
  // The checks come after the whole chain, so program_ names the last program run even when an
  // earlier one wrote the text. They report a failure without stopping the test.
  Screen& screen = station_->console().screen();
  for (const std::string& text : screen.take_cut_texts()) {
    ADD_FAILURE() << program_ << " showed a text that runs past column 80: \"" << text << "\"";
  }
  for (const std::string& text : screen.take_texts_on_rule_row()) {
    ADD_FAILURE() << program_ << " wrote over the rule of row 2, which a terminal of 24 rows "
                  << "leaves out: \"" << text << "\"";
  }
  return *this;
}

std::string TestLedger::row(int number) const {
  return terminal_.shown().row_text(number);
}

std::string TestLedger::glyph_row(int number) const {
  return terminal_.shown().row_glyphs(number);
}

// Rows count from 1 to kRows inclusive, and each ends with a newline, the last one too.
std::string TestLedger::screen_text() const {
  std::string text;
  for (int row = 1; row <= Screen::kRows; ++row) text += terminal_.shown().row_text(row) + "\n";
  return text;
}

void TestLedger::set_setup_level(const std::string& level) {
  auto control = ledger_control_file(*layer_);
  control.open();
  // Brings the record into the block first, so the update changes the level and keeps the other
  // fields. The ledger needs a control record already.
  control.get_first();
  control.record.setup_level.set(level);
  control.update();
  control.close();
}

void TestLedger::add_accounts(const std::vector<Account>& accounts) {
  auto chart = account_file(*layer_);
  chart.open();
  for (const Account& account : accounts) {
    // Starting each account from a blank record keeps fields of the one before from carrying over.
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(account.number);
    chart.record.description.set(account.description);
    chart.record.type.set(account.type);
    chart.insert();
  }
  chart.close();
}

// run() calls this before each run, so it has to give an answer even for a ledger without a
// control file: a blank record, with a blank set-up level.
ControlRecord TestLedger::control() {
  auto control = ledger_control_file(*layer_);
  // A new ledger has no control file until the menu first creates the files; a damaged one
  // reads as none, for the programs to meet.
  try {
    if (control.open() != FileStatus::Success) return blank_record<ControlRecord>();
    control.get_first();
  } catch (const ProgramError&) {
    return blank_record<ControlRecord>();
  }
  control.close();
  return control.record;
}

std::vector<WorkEntryHeader> TestLedger::work_headers() {
  std::vector<WorkEntryHeader> headers;
  auto file = work_header_file(*layer_);
  file.open();
  // Each read overwrites file.record, so the list takes copies. The walk ends at the first status
  // other than Success, and a file without records gives an empty list.
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    headers.push_back(file.record);
  file.close();
  return headers;
}

std::vector<WorkEntryLine> TestLedger::work_lines() {
  std::vector<WorkEntryLine> lines;
  auto file = work_line_file(*layer_);
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    lines.push_back(file.record);
  file.close();
  return lines;
}

}  // namespace tresk::testing
