/*
 * Checks the renumbering of a ledger's accounts by running the programs against an in-memory
 * ledger and comparing what its files hold before and after. The helpers write journal lines,
 * balances, budgets, other modules' files and the table of account pairs; fill_books joins them
 * into one ledger on which the larger tests rest. books then turns the files into sorted or
 * file-ordered text, either as they stand or with the pairs applied, so a test must take its
 * expected picture before the run changes the ledger. RENUMRUN is driven by key strings, while
 * convert_books, renumber_record, read_file_list and the batch functions are also called directly.
 * The last test covers KSLREIDX, which rebuilds indexes named in a list file.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <map>

#include "core/amount_protection.h"
#include "core/dictionary.h"
#include "core/money.h"
#include "programs/renumrun/conversion_files.h"
#include "programs/renumrun/conversion_rules.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// Old and new numbers are all seven characters, so a replacement never shifts the rest of a
// record. No new number here is also an old one, so applying the pairs one after another cannot
// carry an account two steps.
const std::vector<AccountPair> kPairs = {
    {"1000.00", "1010.00"}, {"3800.00", "3850.00"}, {"5000.00", "5100.00"}};

// The keys of a run that goes through: the backup warning, the start, the completion message.
constexpr const char* kConvert = "<Enter><Enter><Enter>";

// Takes its own copy of the block and reads in the order of the block's first index position. A
// file that cannot be opened gives an empty result, the same as a file without records. A
// ProgramError from a damaged protected line is passed on to the caller, which the tests use as a
// check of soundness.
template <typename Record>
std::vector<Record> all_records(FileBlock<Record> block) {
  std::vector<Record> found;
  if (block.open() != 0) return found;
  // Any status other than 0 ends the loop, whether it means the end of the file or something else.
  for (int read = block.get_first(); read == 0; read = block.get_next()) {
    found.push_back(block.record);
  }
  block.close();
  return found;
}

// Amounts are compared as whole cents, so 130.00 is checked as 13000 and no floating-point
// rounding enters the comparison.
std::int64_t cents(const StoredMoney& value) {
  return value.get().cents();
}

// The ASSERT inside a helper like this one ends only the helper: the test is marked as failed but
// its next statement still runs.
void add_dictionary_entry(TestLedger& ledger, const DictionaryEntry& entry) {
  auto dictionary = file_dictionary(ledger.layer());
  dictionary.open();
  dictionary.record = dictionary_record(entry);
  ASSERT_EQ(dictionary.insert(), 0) << entry.name;
  dictionary.close();
}

// A file of another module with no index: records back to back.
void put_plain_file(TestLedger& ledger, const std::string& name, std::uint32_t length,
                    const std::vector<std::map<int, std::string>>& records) {
  // Records are numbered from 1, and writing starts there each time. Calling this again for the
  // same name therefore replaces the earlier records one by one rather than adding to them.
  auto file = ledger.layer().store().open_record_file(name + ".DAT", length, true);
  std::uint64_t number = 1;
  for (const auto& fields : records) {
    std::string record(length, ' ');
    // Positions count from 1, as in the conversion's file list, so position 37 is offset 36. The
    // text must fit before the end of the record, since a longer one would stretch the string past
    // the given length.
    for (const auto& [position, text] : fields) record.replace(position - 1, text.size(), text);
    file->write(number++, record);
  }
}

void prepare(TestLedger& ledger, const std::string& name) {
  auto dictionary = file_dictionary(ledger.layer());
  dictionary.open();
  prepare_file(ledger.layer(), dictionary, name);
  dictionary.close();
}

// Each pair goes in with status R. The chart record is loaded through the old account and inserted
// again under the new one, so the pending account inherits the other fields of the old. When the
// chart lacks the old account, only the pair is stored.
void put_pairs(TestLedger& ledger, const std::vector<AccountPair>& pairs) {
  prepare(ledger, "GLCONV");
  auto table = conversion_file(ledger.layer());
  table.open();
  auto chart = account_file(ledger.layer());
  chart.open();
  for (const AccountPair& pair : pairs) {
    table.record = blank_record<ConversionRecord>();
    table.record.old_account.set(pair.old_account);
    table.record.new_account.set(pair.new_account);
    table.record.status.set("R");
    ASSERT_EQ(table.insert(), 0);
    // The pending account the table's program makes beside each pair.
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(pair.old_account);
    if (chart.get_equal() != 0) continue;
    chart.record.account.set(pair.new_account);
    // Adding 32 turns an ASCII capital into its small letter, so a normal account of type N (78)
    // becomes pending as n (110). chart_after_conversion reverses this when it works out the
    // expected chart.
    chart.record.type.bytes[0] = static_cast<char>(chart.record.type.bytes[0] + 32);
    ASSERT_EQ(chart.insert(), 0);
  }
  chart.close();
  table.close();
}

// Debits are positive and credits negative, matching the journal lines that fill_books stores
// beside these balances. The sub key 0 is the one activity_of looks for.
void put_activity(TestLedger& ledger, const std::string& account, double amount) {
  auto file = activity_file(ledger.layer());
  file.open();
  file.record = zero_record<ActivityRecord>();
  file.record.account.set(account);
  file.record.sub_key.set("0");
  file.record.monthly_amounts[0].store(amount);
  ASSERT_EQ(file.insert(), 0);
  file.close();
}

// Amounts are text as it would stand in the journal record; an empty string leaves that side of
// the line blank.
struct Line {
  const char* account;
  const char* debit;
  const char* credit;
};

// Serves both the posted and the waiting lines, since the two files share one record layout. The
// block is passed by value and opened here, so the caller hands over a closed one.
void put_lines(FileBlock<JournalLine> block, const std::string& serial,
               const std::vector<Line>& lines) {
  block.open();
  int number = 1;
  for (const Line& line : lines) {
    block.record = blank_record<JournalLine>();
    block.record.serial.set(serial);
    block.record.unposted_flag.set("0");
    // Two zeros and one digit make a three-character number, 001 to 009, so an entry written here
    // should have at most nine lines.
    block.record.line_number.set("00" + std::to_string(number++));
    block.record.account.set(line.account);
    block.record.period.set("2612");
    block.record.debit.set_right(line.debit);
    block.record.credit.set_right(line.credit);
    ASSERT_EQ(block.insert(), 0);
  }
  block.close();
}

// The header and its lines belong together through the serial, so both get the same one. The
// header goes in first, and if that fails no lines are written.
void put_waiting_entry(TestLedger& ledger, const std::string& serial,
                       const std::vector<Line>& lines) {
  auto headers = work_header_file(ledger.layer());
  headers.open();
  headers.record = blank_record<WorkEntryHeader>();
  headers.record.serial.set(serial);
  headers.record.unposted_flag.set("0");
  headers.record.journal_number.set("JR01");
  headers.record.period.set("2612");
  headers.record.entry_date.set("261229");
  headers.record.entry_type.set("N");
  headers.record.user_id.set("001");
  ASSERT_EQ(headers.insert(), 0);
  headers.close();
  put_lines(work_line_file(ledger.layer()), serial, lines);
}

// A ledger with posted and waiting entries, budgets, a required account in the control record
// and files of the other modules, with the table that renumbers three of its accounts.
void fill_books(TestLedger& ledger) {
  // The four balances add up to zero and agree with the two posted entries below: 150.00 between
  // 1000.00 and 2000.00, 100.00 between 5000.00 and 4000.00. The waiting entry is deliberately not
  // in them, so posting it later moves 1000.00 to 130.00 and 5000.00 to 120.00.
  put_activity(ledger, "1000.00", 150.00);
  put_activity(ledger, "2000.00", -150.00);
  put_activity(ledger, "5000.00", 100.00);
  put_activity(ledger, "4000.00", -100.00);
  put_lines(posted_line_file(ledger.layer()), "000001",
            {{"1000.00", "150.00", ""}, {"2000.00", "", "150.00"}});
  put_lines(posted_line_file(ledger.layer()), "000002",
            {{"5000.00", "100.00", ""}, {"4000.00", "", "100.00"}});
  put_waiting_entry(ledger, "000003", {{"5000.00", "20.00", ""}, {"1000.00", "", "20.00"}});
  {
    auto control = ledger_control_file(ledger.layer());
    control.open();
    // The record must be read before the update, so that only the last entry number changes and
    // the other control fields keep their values. The number 3 matches the highest serial used
    // above.
    control.get_first();
    control.record.last_entry_number.set_right("3");
    ASSERT_EQ(control.update(), 0);
    control.close();
  }
  {
    auto budgets = budget_file(ledger.layer());
    budgets.open();
    budgets.record = blank_record<BudgetRecord>();
    budgets.record.account.set("5000.00");
    budgets.record.period.set("2701");
    budgets.record.budget_amount.set_right("75.00");
    ASSERT_EQ(budgets.insert(), 0);
    budgets.close();
  }
  prepare(ledger, "AR2GL");
  {
    // The record goes through the store as raw bytes, with the size of the structure as its
    // length, because no file block is used for this file here.
    auto file = ledger.layer().store().open("AR2GL");
    ModulePostingRecord posting = blank_record<ModulePostingRecord>();
    posting.account.set("1000.00");
    posting.year.set("26");
    posting.month.set("12");
    posting.debit.set_right("12.00");
    posting.credit.set_right("0.00");
    ASSERT_EQ(file->insert({record_bytes(posting), sizeof posting}), store::Status::Ok);
  }
  prepare(ledger, "PBCONTRL");
  {
    auto file = ledger.layer().store().open("PBCONTRL");
    std::string record(496, ' ');
    record.replace(0, 1, "0");
    // Offsets 248 and 474 are positions 249 and 475 in kCompared. The two must stay in step, or
    // books would map the wrong bytes.
    record.replace(248, 7, "5000.00");
    record.replace(474, 7, "1000.00");
    ASSERT_EQ(file->insert(record), store::Status::Ok);
  }
  // A plain file carries no definition of its own, so the conversion learns its record length from
  // the dictionary. Without such an entry the run is refused, as the APVENDOR case in the refusal
  // test shows.
  add_dictionary_entry(ledger, {"APCKREG", 60, {}});
  put_plain_file(ledger, "APCKREG", 60, {{{1, "CHECK 1"}, {37, "1000.00"}}, {{37, "2000.00"}}});
  add_dictionary_entry(ledger, {"MBLOG?", 450, {}});
  put_plain_file(ledger, "MBLOG01", 450, {{{308, "5000.00"}, {438, "1000.00"}}});
  put_plain_file(ledger, "MBLOG02", 450, {{{328, "3800.00"}}});
  put_pairs(ledger, kPairs);
}

// Where accounts stand in the files the books are compared by.
const std::map<std::string, std::vector<int>> kCompared = {
    {"GLCTL", {40, 160, 174}}, {"GLACTVTY", {1}}, {"GLBUDGET", {10}},      {"GLPSTAMT", {20}},
    {"GLWRKAMT", {20}},        {"AR2GL", {1}},    {"PBCONTRL", {249, 475}}};
// Each name leads to its record length and the positions of its accounts, counted from 1. The
// length is needed here because these files have no index definition to ask, and both must match
// what fill_books writes.
const std::map<std::string, std::pair<std::uint32_t, std::vector<int>>> kComparedPlain = {
    {"APCKREG", {60, {37}}}, {"MBLOG01", {450, {308, 438}}}, {"MBLOG02", {450, {328}}}};

// Works out the expected record separately from renumber_record, so the program is not measured
// against itself. With map false it returns the record unchanged, which lets books use the same
// path for both pictures.
std::string renumbered(std::string record, const std::vector<int>& positions, bool map) {
  for (int position : positions) {
    for (const AccountPair& pair : kPairs) {
      // Position 37 compares offsets 36 to 42 with the old number. Text that is no account of a
      // pair is left alone, so a position may hold blanks.
      if (map && record.compare(position - 1, 7, pair.old_account) == 0) {
        record.replace(position - 1, 7, pair.new_account);
      }
    }
  }
  return record;
}

// Every record of the compared files, through each of its indexes (which must agree), with the
// checksum of the protected lines left out; with `map`, as the conversion should leave them.
std::map<std::string, std::vector<std::string>> books(TestLedger& ledger, bool map) {
  std::map<std::string, std::vector<std::string>> found;
  store::Store& store = ledger.layer().store();
  for (const auto& [name, positions] : kCompared) {
    auto file = store.open(name);
    if (!file) {
      // A marker stands in for a file that cannot be opened, so that state differs from an indexed
      // file holding no records, which yields an empty first list.
      found[name].push_back("(no index)");
      continue;
    }
    std::vector<std::string> first;
    for (std::size_t key = 0; key < file->definition().keys.size(); ++key) {
      std::vector<std::string> records;
      // The buffer is given the full record length before the first read, as the store reads into
      // it.
      std::string record(file->definition().record_length, '\0');
      const int k = static_cast<int>(key);
      for (auto s = file->read(store::Read::First, k, record); s == store::Status::Ok;
           s = file->read(store::Read::Next, k, record)) {
        std::string shown = renumbered(record, positions, map);
        // The checksum is an eight-byte number at offset 1. renumbered changes only the account
        // and does not work the sum out again, so an expected line would otherwise differ from the
        // converted one. Soundness is tested separately by reading the lines through their file
        // block.
        if (name == "GLPSTAMT" || name == "GLWRKAMT") shown.replace(1, 8, 8, '.');
        records.push_back(shown);
      }
      // Each index gives its own order, and new numbers may change that order too. Sorting leaves
      // only the content to compare.
      std::sort(records.begin(), records.end());
      if (key == 0) {
        first = records;
      } else if (records != first) {
        // The first index is the reference. A disagreement is written into the result instead of
        // failing here, so it shows up when the caller compares, for example as (index 1 differs).
        found[name].push_back("(index " + std::to_string(key) + " differs)");
      }
    }
    for (const std::string& record : first) found[name].push_back(record);
  }
  for (const auto& [name, layout] : kComparedPlain) {
    auto file = store.open_record_file(name + ".DAT", layout.first, false);
    std::string record(layout.first, '\0');
    // A plain file that cannot be opened adds nothing, not even an empty entry under its name. Its
    // records keep their file order, so a conversion that moved them would be noticed.
    for (std::uint64_t n = 1; file && file->read(n, record); ++n) {
      found[name].push_back(renumbered(record, layout.second, map));
    }
  }
  // The map flag has no effect on the chart or the table. A caller that wants the books as
  // converted must put in chart_after_conversion for GLACCTNN and clear GLCONV itself.
  std::vector<std::string>& chart = found["GLACCTNN"];
  for (const AccountRecord& account : all_records(account_file(ledger.layer()))) {
    chart.push_back(account.account.str() + account.type.str());
  }
  // Naming the entry creates it even when the table is gone, so it equals an expected entry that
  // has been cleared. Status is left out of the text, and pair_statuses covers it.
  std::vector<std::string>& table = found["GLCONV"];
  for (const ConversionRecord& pair : all_records(conversion_file(ledger.layer()))) {
    table.push_back(pair.old_account.str() + pair.new_account.str());
  }
  return found;
}

// Must be called while the chart still has both kinds of account. It drops the old numbers and
// raises the first letter of each type, so 1000.00 of type N disappears and the pending 1010.00 of
// type n is expected as 1010.00 with N.
std::vector<std::string> chart_after_conversion(TestLedger& ledger) {
  std::vector<std::string> chart;
  for (const AccountRecord& account : all_records(account_file(ledger.layer()))) {
    const std::string number = account.account.str();
    bool old = false;
    for (const AccountPair& pair : kPairs) old = old || number == pair.old_account;
    if (old) continue;
    std::string type = account.type.str();
    type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    chart.push_back(number + type);
  }
  return chart;
}

// Returns a zeroed record when the account has no activity. A zero amount alone therefore does not
// prove that a record exists; the account field does, since it is then seven zero bytes.
ActivityRecord activity_of(TestLedger& ledger, const std::string& account) {
  for (const ActivityRecord& record : all_records(activity_file(ledger.layer()))) {
    if (record.account == account && record.sub_key == "0") return record;
  }
  return zero_record<ActivityRecord>();
}

// Joins the statuses in table order: three untouched pairs give RRR, and a table that is empty or
// gone gives an empty string.
std::string pair_statuses(TestLedger& ledger) {
  std::string statuses;
  for (const ConversionRecord& pair : all_records(conversion_file(ledger.layer()))) {
    statuses += pair.status.str();
  }
  return statuses;
}

TEST(ChartConversion, RenumbersEveryModulesFilesAndTheBooksShowTheSameTotals) {
  TestLedger ledger;
  fill_books(ledger);
  // The expectation is fixed before the run, since afterwards the old numbers it is derived from
  // are no longer there.
  auto expected = books(ledger, true);
  expected["GLACCTNN"] = chart_after_conversion(ledger);
  std::sort(expected["GLACCTNN"].begin(), expected["GLACCTNN"].end());
  expected["GLCONV"].clear();
  ledger.run("RENUMRUN", kConvert);

  EXPECT_EQ(books(ledger, false), expected);
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_TRUE(ledger.station().common().reindex_marker.empty());
  // The control record's boundary of the balance sheet is no account and keeps its value.
  EXPECT_EQ(ledger.control().asset_liability_top, "3999.00");
  EXPECT_EQ(ledger.control().retained_earnings_account, "3850.00");
  // The protected lines are still sound, and the waiting entry posts to the new accounts.
  EXPECT_EQ(all_records(posted_line_file(ledger.layer())).size(), 4U);
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  EXPECT_TRUE(ledger.work_headers().empty());
  // 150.00 was posted before the conversion and the waiting entry credits 20.00, which leaves
  // 130.00. On 5100.00 the same entry adds 20.00 to 100.00.
  EXPECT_EQ(cents(activity_of(ledger, "1010.00").monthly_amounts[0]), 13000);
  EXPECT_EQ(cents(activity_of(ledger, "5100.00").monthly_amounts[0]), 12000);
  EXPECT_EQ(cents(activity_of(ledger, "9000.00").monthly_amounts[0]), 0);
  // The re-index list of the last batch named the nine indexed files that are there.
  EXPECT_EQ(ledger.disk().contents("/ledger/RENUMRUN.CTL"),
            "GLACTVTY\r\nGLBUDGET\r\nGLPSTAMT\r\nGLWRKAMT\r\nAR2GL\r\n");
}

TEST(ChartConversion, TheProgressNamesTheFilesInListOrderThenTheChart) {
  TestLedger ledger;
  fill_books(ledger);
  std::vector<std::string> shown;
  convert_books(ledger.layer(), read_file_list(conversion_file_list()),
                [&](const ConversionProgress& progress) {
                  const std::string step = progress.updating_chart ? "chart" : progress.file;
                  // Progress may be reported many times for one file, so only a change of name is
                  // recorded. A file visited twice with another in between would still appear
                  // twice.
                  if (shown.empty() || shown.back() != step) shown.push_back(step);
                });
  EXPECT_EQ(shown, (std::vector<std::string>{"GLCTL", "GLACTVTY", "GLBUDGET", "GLPSTAMT",
                                             "GLWRKAMT", "APCKREG", "AR2GL", "MBLOG01", "MBLOG02",
                                             "PBCONTRL", "chart"}));
}

// While a file is read the screen names it and counts its records, as it goes: the screen is
// sent while the work goes on, not only once it is over.
TEST(ChartConversion, TheScreenNamesEachFileAndCountsItsRecordsAsItGoes) {
  TestLedger ledger;
  fill_books(ledger);
  // Overwrites the two records of fill_books from record 1 on and leaves 40, enough for a screen
  // to appear while the file is still being read.
  put_plain_file(ledger, "APCKREG", 60,
                 std::vector<std::map<int, std::string>>(40, {{37, "1000.00"}}));
  ledger.terminal().pass_time_at_each_look(std::chrono::milliseconds(100));
  std::vector<std::string> files;
  std::vector<std::pair<int, int>> counters;  // of APCKREG: record, records
  ledger.terminal().on_present([&](const Screen& screen) {
    // Screens without the counter row, such as the questions and the menu, are ignored.
    if (screen.row_text(14).find("Current record/records:") == std::string::npos) return;
    const std::string row = screen.row_text(12);
    const std::size_t start = row.find("File:  ");
    if (start == std::string::npos) return;
    // The label takes seven characters, so with the label at offset 10 the name starts at 17 and
    // runs to the next blank. A blank right there gives an empty name, which is not recorded.
    const std::string file = row.substr(start + 7, row.find(' ', start + 7) - start - 7);
    if (!file.empty() && (files.empty() || files.back() != file)) files.push_back(file);
    if (file == "APCKREG") {
      // The record number and the total stand in two adjoining fields of seven columns, at offsets
      // 36 and 43. stoi skips leading blanks but throws if a field has no digits.
      counters.emplace_back(std::stoi(screen.row_text(14).substr(36, 7)),
                            std::stoi(screen.row_text(14).substr(43, 7)));
    }
  });
  ledger.run("RENUMRUN", kConvert);
  EXPECT_EQ(files,
            (std::vector<std::string>{"GLCTL", "GLACTVTY", "GLBUDGET", "GLPSTAMT", "GLWRKAMT",
                                      "APCKREG", "AR2GL", "MBLOG01", "MBLOG02", "PBCONTRL"}));
  // Only a count strictly between 0 and 40 proves that the screen was sent during the reading; 0
  // or 40 could come from before or after it.
  EXPECT_TRUE(std::any_of(counters.begin(), counters.end(), [](const std::pair<int, int>& c) {
    return c.first > 0 && c.first < 40 && c.second == 40;
  })) << "no screen while APCKREG was read";
  EXPECT_EQ(ledger.program(), "TRKMENU");
}

TEST(ChartConversion, ADamagedLineStaysDamagedAndASoundOneSound) {
  TestLedger ledger;
  put_lines(posted_line_file(ledger.layer()), "000001",
            {{"1000.00", "5.00", ""}, {"1000.00", "", "5.00"}});
  {
    // The second line's checksum is one off, as a stray write would leave it.
    auto file = ledger.layer().store().open("GLPSTAMT");
    std::string record(90, '\0');
    file->read(store::Read::Last, 0, record);
    double sum = 0;
    // The number starts at an odd offset, so it is copied out and back with memcpy rather than
    // read through a pointer that might be misaligned.
    std::memcpy(&sum, record.data() + 1, sizeof sum);
    sum += 1;
    std::memcpy(record.data() + 1, &sum, sizeof sum);
    // Written straight to the store and not through the file block, so the altered checksum is
    // what reaches the file.
    ASSERT_EQ(file->update(record), store::Status::Ok);
  }
  put_pairs(ledger, {{"1000.00", "1010.00"}});
  ledger.run("RENUMRUN", kConvert);
  auto lines = posted_line_file(ledger.layer());
  lines.open();
  EXPECT_EQ(lines.get_first(), 0);
  EXPECT_EQ(lines.record.account, "1010.00");
  // The run must finish without giving the damaged line a fitting checksum, since that would hide
  // the damage. Reading it afterwards still throws, while the first line reads normally under its
  // new account.
  EXPECT_THROW(lines.get_next(), ProgramError);
}

TEST(ChartConversion, RefusalsLeaveTheBooksAsTheyWere) {
  const struct {
    const char* rule;
    void (*arrange)(TestLedger&);
    const char* keys;
    const char* shown;
    const char* statuses;
  } cases[] = {
      {"a listed file without its length in the dictionary",
       [](TestLedger& l) {
         // The file exists but nothing tells its record length. The run stops before its first
         // question, so no keys are given and the pairs stay at R.
         put_plain_file(l, "APVENDOR", 200, {{{164, "1000.00"}}});
       },
       "", "APVENDOR has no entry in the file dictionary", "RRR"},
      {"a new account that an interface file holds already",
       [](TestLedger& l) {
         // fill_books has already stored 1000.00 for the same year and month. Renumbering it to
         // 1010.00 would give two records the same account, year and month.
         auto file = l.layer().store().open("AR2GL");
         ModulePostingRecord posting = blank_record<ModulePostingRecord>();
         posting.account.set("1010.00");
         posting.year.set("26");
         posting.month.set("12");
         ASSERT_EQ(file->insert({record_bytes(posting), sizeof posting}), store::Status::Ok);
       },
       "<Enter><Enter>", "The new account 1010.00 would repeat a key that AR2GL", "III"},
      {"a new account that an interface file handed over without its index holds already",
       [](TestLedger& l) {
         // The first eleven characters hold account, year and month: 1000.002612 would become
         // 1010.002612, which the second record already has. The clash has to be found in the data
         // alone, as no index is there.
         put_plain_file(l, "AP2GL", 35,
                        {{{1, "1000.002612"}, {12, "5.00"}}, {{1, "1010.002612"}, {12, "1.00"}}});
       },
       "<Enter><Enter>", "The new account 1010.00 would repeat a key that AP2GL", "III"},
      {"Esc at the backup warning", [](TestLedger&) {}, "<Esc>", "General Ledger Menu", "III"},
      {"Esc at the start", [](TestLedger&) {}, "<Enter><Esc>", "General Ledger Menu", "III"},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    fill_books(ledger);
    c.arrange(ledger);
    // Taken after arrange, so the extra records of the case count as part of the books that must
    // stay unchanged.
    const auto before = books(ledger, false);
    ledger.run("RENUMRUN", c.keys);
    EXPECT_THAT(ledger.screen_text(), HasSubstr(c.shown)) << c.rule;
    EXPECT_EQ(books(ledger, false), before) << c.rule;
    // Checked apart from the books because the run does change the statuses: once it has got as
    // far as its questions the pairs read I, even if the user leaves with Esc.
    EXPECT_EQ(pair_statuses(ledger), c.statuses) << c.rule;
  }
}

TEST(ChartConversion, AFileThatIsNotThereIsPassedOverKnownOrNot) {
  // APVENDOR is neither there nor known; MBCTL is known to the dictionary and not there.
  TestLedger ledger;
  put_activity(ledger, "1000.00", 1.00);
  put_pairs(ledger, {{"1000.00", "1010.00"}});
  ledger.run("RENUMRUN", kConvert);
  EXPECT_EQ(activity_of(ledger, "1010.00").account, "1010.00");
  // Passing over a file must not create it as an empty one.
  EXPECT_FALSE(ledger.layer().store().data_exists("MBCTL"));
}

TEST(ChartConversion, ANewAccountMissingFromTheChartIsMadeFromTheOldOne) {
  TestLedger ledger;
  // The pair is inserted by hand because put_pairs would also add the pending account, and this
  // test needs a chart without it.
  prepare(ledger, "GLCONV");
  auto table = conversion_file(ledger.layer());
  table.open();
  table.record = blank_record<ConversionRecord>();
  table.record.old_account.set("1000.00");
  table.record.new_account.set("1010.00");
  table.record.status.set("R");
  ASSERT_EQ(table.insert(), 0);
  table.close();
  ledger.run("RENUMRUN", kConvert);
  auto chart = account_file(ledger.layer());
  chart.open();
  chart.record.account.set("1010.00");
  ASSERT_EQ(chart.get_equal(), 0);
  EXPECT_EQ(chart.record.description.trimmed(), "Cash at bank");
  EXPECT_EQ(chart.record.type, "N");
  chart.record.account.set("1000.00");
  EXPECT_NE(chart.get_equal(), 0);
}

TEST(ChartConversion, TheIndexesAreRebuiltInBatchesOfThirty) {
  TestLedger ledger;
  const std::vector<ListEntry> entries(35, ListEntry{"GLACTVTY", {1}});
  std::vector<ListedFile> list = read_file_list(entries);
  // Entries count from 1 in the batches, so these are entries 4 and 5. Entries 1 to 32 without
  // those two make a full batch of 30, the next one starts at 33, and entries 33 to 35 give the
  // last three names.
  list[3].name = "APJRNL";  // not there: not listed
  list[4].indexed = false;
  const ReindexBatch first = next_reindex_batch(ledger.layer(), list, 1);
  EXPECT_EQ(first.names.size(), 30U);
  EXPECT_EQ(first.next_entry, 33);
  const ReindexBatch last = next_reindex_batch(ledger.layer(), list, first.next_entry);
  EXPECT_EQ(last.names.size(), 3U);
  EXPECT_EQ(last.next_entry, kNoBatchLeft);
  EXPECT_EQ(reindex_marker_entry(reindex_marker(35, 33)), 33);
  // Other programs' text in the marker must not be taken for a place in the list.
  EXPECT_EQ(reindex_marker_entry("RENUMDEF"), std::nullopt);
}

TEST(ChartConversion, NobodyElseMaySignOnAndTheRunWaitsForNobody) {
  TestLedger ledger;
  fill_books(ledger);
  const auto before = books(ledger, false);
  auto other = ledger.another_station("002");
  // With no keys the station stays at the menu and so counts as signed on.
  other->run("TRKMENU", "");
  ledger.run("RENUMRUN", "");
  EXPECT_THAT(ledger.row(22),
              HasSubstr("All other Tresk users must log out of Tresk before conversion."));
  ledger.run("TRKMENU", "");
  EXPECT_EQ(books(ledger, false), before);
  EXPECT_EQ(pair_statuses(ledger), "RRR");

  // Signed off, the other user is no hindrance; while the run waits at its question nobody
  // can sign on, and once it has ended anyone can.
  other->run("TRKMENU", "<Esc>");
  ledger.run("RENUMRUN", "");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("STRONGLY RECOMMENDED"));
  auto third = ledger.another_station("003");
  third->run("TRKMENU", "");
  EXPECT_THAT(third->screen_text(), HasSubstr("A chart conversion is running."));
  ledger.run("RENUMRUN", "<Esc>");
  auto fourth = ledger.another_station("004");
  fourth->run("TRKMENU", "");
  EXPECT_THAT(fourth->screen_text(), HasSubstr("General Ledger Menu"));
  // This station has to leave, or it would hold up the final run below just as the first one did.
  fourth->run("TRKMENU", "<Esc>");

  // A station whose process died leaves its record behind; it keeps nobody from converting.
  auto dead = ledger.another_station("005");
  dead->run("TRKMENU", "");
  // Destroyed without Esc, so nothing signs the station off, unlike the first station, whose
  // object was alive and waiting.
  dead.reset();
  ledger.run("RENUMRUN", kConvert);
  EXPECT_THAT(ledger.screen_text(), Not(HasSubstr("must log out")));
  EXPECT_EQ(pair_statuses(ledger), "");
}

TEST(ChartConversion, ACutAtAnyCallLeavesTheBooksWhollyOldOrWhollyNew) {
  auto prepared = std::make_shared<testing::MemoryFileSystem>();
  std::map<std::string, std::vector<std::string>> old_books;
  std::map<std::string, std::vector<std::string>> new_books;
  {
    TestLedger ledger("2612", "2612", prepared);
    // The full ledger is built once and each round works on a copy of its disk. Both accepted
    // outcomes are worked out here, before any fault.
    fill_books(ledger);
    old_books = books(ledger, false);
    new_books = books(ledger, true);
    new_books["GLACCTNN"] = chart_after_conversion(ledger);
    std::sort(new_books["GLACCTNN"].begin(), new_books["GLACCTNN"].end());
    new_books["GLCONV"].clear();
  }
  using Fault = testing::MemoryFileSystem::Fault;
  for (const auto fault : {Fault::Error, Fault::DiskFull, Fault::Kill, Fault::PowerCut}) {
    const std::string how = " meeting fault " + std::to_string(static_cast<int>(fault));
    // There is no fixed upper limit: the fault moves one file call later each round until a run
    // ends before reaching it. That last, undisturbed run is checked as well.
    for (std::uint64_t call = 1;; ++call) {
      std::shared_ptr<testing::MemoryFileSystem> disk = prepared->copy();
      auto ledger = std::make_unique<TestLedger>("2612", "2612", disk);
      // Set after the ledger is built, so the fault falls on the run and not on the setup.
      disk->fail_at(call, fault);
      try {
        ledger->run("RENUMRUN", kConvert);
      } catch (const testing::PowerCut&) {
        // The station died.
      } catch (const ProgramError&) {
        // The fault met the harness's own reading before the program started.
      }
      // Read before the fault is cleared and the ledger is released, so it tells whether this
      // round reached the chosen call.
      const bool failed = disk->calls() >= call;
      disk->clear_fault();
      ledger.reset();
      // A power cut has its own disk image, which replaces the one the run was writing to. The
      // other faults go on with the disk as it was left.
      if (fault == Fault::PowerCut) disk = disk->after_power_cut(call);
      // The next start: the menu builds again an index that the run dropped and did not build.
      TestLedger again("2612", "2612", disk);
      again.run("TRKMENU", "");
      const auto found = books(again, false);
      // Equality is tested inside EXPECT_TRUE, so a failure prints the call and the fault rather
      // than both sets of books.
      EXPECT_TRUE(found == old_books || found == new_books) << "call " << call << how;
      // Lines that the protection checks read back whole.
      EXPECT_NO_THROW(all_records(work_line_file(again.layer()))) << "call " << call << how;
      EXPECT_NO_THROW(all_records(posted_line_file(again.layer()))) << "call " << call << how;
      // The first failure ends the inner loop, and as it stays recorded, each remaining kind of
      // fault then stops after one call.
      if (::testing::Test::HasFailure() || !failed) break;
    }
  }
}

TEST(ChartConversion, RenumberingARecord) {
  // The second pair starts from the first one's new number. Applying the pairs in sequence would
  // turn 1000.00 into 1020.00; the expected result is 1010.00.
  const std::vector<AccountPair> pairs = {{"1000.00", "1010.00"}, {"1010.00", "1020.00"}};
  const struct {
    const char* rule;
    std::vector<int> positions;
    std::string record;
    std::string expected;
  } cases[] = {
      {"each position is replaced once", {1}, "1000.00", "1010.00"},
      {"two positions of one record", {1, 8}, "1000.001000.00", "1010.001010.00"},
      {"a position past the end is passed over", {1, 8}, "1000.001000.0", "1010.001000.0"},
      {"overlapping positions are compared in turn", {1, 4}, "1000.00.00   ", "1010.00.00   "},
      {"an account elsewhere in the record stays", {8}, "1000.00xxxxxxx", "1000.00xxxxxxx"},
  };
  for (const auto& c : cases) {
    ListedFile file;
    file.name = "TEST";
    file.positions = c.positions;
    // renumber_record changes the string in place, so it gets a copy of the constant case.
    std::string record = c.record;
    renumber_record(record, file, pairs);
    EXPECT_EQ(record, c.expected) << c.rule;
  }
}

TEST(ChartConversion, TheFileListRefusesTooManyFilesAndAnEntryWithoutPositions) {
  const std::vector<ListEntry> empty_entry = {{"GLACTVTY", {1}}, {".APCKREG", {}}};
  try {
    read_file_list(empty_entry);
    // Reached only if nothing was thrown; FAIL records the failure and returns, so the catch below
    // does not hide it.
    FAIL();
  } catch (const ProgramError& error) {
    EXPECT_EQ(error.number(), 92);
  }
  const std::vector<ListEntry> too_many(101, ListEntry{".APCKREG", {37}});
  try {
    read_file_list(too_many);
    FAIL();
  } catch (const ProgramError& error) {
    EXPECT_EQ(error.number(), 91);
  }
  const auto list = read_file_list(conversion_file_list());
  EXPECT_EQ(list.size(), 33U);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const ListedFile& f) { return f.indexed; }),
            10);
}

// The keys of one journal entry of December 29, 2026, period 12-26, from the menu.
std::string entry_keys(const std::string& debit_account, const std::string& credit_account,
                       const std::string& amount) {
  // The amount follows the debit account directly, but the credit account needs one more Enter to
  // pass the debit field. Accounts may be typed without .00. The closing Esc keys lead back to the
  // menu, so a caller can append further menu choices.
  return "7<F1>JR01<Enter>12<Enter>29<Enter>26<Enter><Enter><Enter><Enter>" + debit_account +
         "<Enter>" + amount + "<Enter><Enter>" + credit_account + "<Enter><Enter>" + amount +
         "<Enter><Enter>Fees<Enter><Enter><Esc><Esc>";
}

std::string with_new_numbers(std::string text) {
  for (const auto& [old_account, new_account] :
       {std::pair{"1000.00", "1010.00"}, std::pair{"4000.00", "4100.00"}}) {
    // The search resumes at the place just replaced. It moves on because a new number never
    // matches the old one, and equal lengths keep the report's columns in place.
    for (std::size_t at = text.find(old_account); at != std::string::npos;
         at = text.find(old_account, at)) {
      text.replace(at, 7, new_account);
    }
  }
  return text;
}

TEST(ChartConversion, ByKeysFromTheMenuAndTheBooksGoOnInTheNewNumbers) {
  TestLedger ledger;
  const auto report = [&](const std::string& name) {
    return ledger.disk().contents("/ledger/reports/" + name);
  };
  // A posted entry, and one that waits in the work area through the conversion.
  ledger.run("TRKMENU", entry_keys("1000", "4000", "250.10") + "9<Enter><Enter><Esc>");
  // Entered but not posted, so the entry must pass through the conversion in the work area and
  // appears in neither of the first two balance sheets.
  ledger.run("TRKMENU", entry_keys("5000", "1000", "40.00"));
  ASSERT_EQ(ledger.work_headers().size(), 1U);
  ledger.run("TRKMENU", "B12<Enter>26<Enter><Esc>");
  const std::string before = report("BALRPT-0001.txt");
  ASSERT_THAT(before, HasSubstr("1000.00 Cash at bank"));

  // Two pairs (the first takes the proposed current account), leave, F9, the two questions,
  // the completion message; the re-index needs no key and the run returns to the menu.
  ledger.run("TRKMENU",
             "K<F1><Enter>1010<Enter>4000<Enter>4100<Enter><Esc><Esc><F9><Enter><Enter><Enter>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("General Ledger Menu"));
  EXPECT_TRUE(ledger.station().common().reindex_marker.empty());
  EXPECT_FALSE(ledger.disk().exists("/ledger/GLCONV.DAT"));
  EXPECT_FALSE(ledger.disk().exists("/ledger/GLCONV.IDX"));
  // The table starts afresh, empty: leaving it offers no run.
  ledger.run("TRKMENU", "K<Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("General Ledger Menu"));

  // The chart holds the new accounts as normal ones, and none of the old.
  ledger.run("TRKMENU", "6<Esc>");
  const std::string chart = report("CHARTRPT-0001.txt");
  EXPECT_THAT(chart, HasSubstr("1010.00    Cash at bank                   Normal"));
  EXPECT_THAT(chart, HasSubstr("4100.00    Commission income              Normal"));
  EXPECT_THAT(chart, Not(HasSubstr("1000.00")));
  EXPECT_THAT(chart, Not(HasSubstr("4000.00")));

  // The balance sheet shows the same totals under the new numbers.
  ledger.run("TRKMENU", "B12<Enter>26<Enter><Esc>");
  // The whole text is compared, so totals, order and layout must match, with only the two numbers
  // replaced.
  EXPECT_EQ(report("BALRPT-0002.txt"), with_new_numbers(before));

  // An entry in the new numbers is stored and posted with the one that waited.
  ledger.run("TRKMENU", entry_keys("1010", "4100", "9.90") + "9<Enter><Enter><Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_TRUE(ledger.work_headers().empty());
  // 250.10 less the waiting 40.00 plus 9.90 gives 220.00, the figure looked for in the last
  // balance sheet. On 4100.00 the two credits make -260.00.
  EXPECT_EQ(cents(activity_of(ledger, "1010.00").monthly_amounts[0]), 25010 - 4000 + 990);
  EXPECT_EQ(cents(activity_of(ledger, "4100.00").monthly_amounts[0]), -25010 - 990);
  EXPECT_EQ(cents(activity_of(ledger, "5000.00").monthly_amounts[0]), 4000);
  // Seven zero bytes are the account of the empty record activity_of returns when it finds
  // nothing, so no activity is left under the old number.
  EXPECT_EQ(activity_of(ledger, "1000.00").account, std::string(7, '\0'));
  ledger.run("TRKMENU", "B12<Enter>26<Enter><Esc>");
  const std::string after = report("BALRPT-0003.txt");
  EXPECT_THAT(after, HasSubstr("1010.00 Cash at bank"));
  EXPECT_THAT(after, Not(HasSubstr("1000.00")));
  EXPECT_THAT(after, HasSubstr("220.00"));
}

TEST(Reindex, RebuildsTheListedIndexesAndReportsARepeatedKey) {
  TestLedger ledger;
  put_activity(ledger, "1000.00", 1.00);
  prepare(ledger, "AR2GL");
  store::Store& store = ledger.layer().store();
  {
    // AR2GL handed over twice the same key; GLACTVTY without its index.
    ModulePostingRecord posting = blank_record<ModulePostingRecord>();
    posting.account.set("1000.00");
    posting.year.set("26");
    posting.month.set("12");
    // Writing by record number goes past the index, which is how the same key can be stored twice.
    auto data = store.open_record_file("AR2GL.DAT", 35, true);
    data->write(1, {record_bytes(posting), sizeof posting});
    data->write(2, {record_bytes(posting), sizeof posting});
    store.remove_file("AR2GL.IDX");
    store.remove_file("GLACTVTY.IDX");
  }
  // APJRNL is listed although this test creates no such file, and the run must still get through
  // the list.
  ledger.disk().set_contents("/ledger/REIDX.LST", "GLACTVTY\r\nAR2GL\r\nAPJRNL\r\n");
  SharedCommon& common = ledger.station().common();
  // The list name and the next program are handed over through the station's shared data, so both
  // must be set before the program starts.
  common.reindex_list_name = "REIDX.LST";
  common.next_program = "CHARTRPT";
  ledger.run("KSLREIDX", "");
  EXPECT_THAT(ledger.screen_text(),
              HasSubstr("AR2GL: record 2 repeats the key of an earlier record"));
  EXPECT_TRUE(store.exists("GLACTVTY"));
  EXPECT_EQ(activity_of(ledger, "1000.00").account, "1000.00");
  // The repeated record is reported but not removed: both stay in the data file.
  EXPECT_EQ(store.open_record_file("AR2GL.DAT", 35, false)->record_count(), 2U);
  // The message waits for a key; after Enter the run goes on to the program named above.
  ledger.run("KSLREIDX", "<Enter>");
  EXPECT_EQ(ledger.program(), "CHARTRPT");
}

}  // namespace
}  // namespace tresk
