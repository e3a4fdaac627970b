// Times the record store against SQLite on the ledger's busiest file, the posted journal lines:
// one bulk posting, keyed reads one call at a time, and small entries committed one by one. Both
// sides get the same records, the same three keys, the same page-cache budget and full syncs.
//
//   store_bench [--lines N] [--small-lines N] [--reads N] [--commits N] [--only ours|sqlite]
//
// Prints `ratio NAME VALUE` (our time over SQLite's; below 1.0 we are faster) and `heap ...`
// lines for scripts, with the absolute times beside them for people.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "platform/store/store.h"

namespace {

using tresk::store::FileDefinition;
using tresk::store::KeyDefinition;
using tresk::store::Read;
using tresk::store::Status;
using tresk::store::Store;
using tresk::store::Transaction;
using Clock = std::chrono::steady_clock;

using tresk::bench::HeapWindow;
using tresk::bench::kMiB;
using tresk::bench::seconds_since;

// --- the records -----------------------------------------------------------------------------

// A posted journal line, 90 bytes of text.
constexpr std::size_t kLineLength = 90;
// Each offset is the one before plus its width, given in the trailing comment, and the last field
// ends at 80 + 10 = 90, the record length. kColumns repeats these positions as plain numbers, so a
// moved field has to be changed there too.
constexpr std::size_t kCompanyAt = 0;       // 2
constexpr std::size_t kSourceAt = 2;        // 3
constexpr std::size_t kFiscalYearAt = 5;    // 4
constexpr std::size_t kEntryAt = 9;         // 6
constexpr std::size_t kFlagAt = 15;         // 1
constexpr std::size_t kLineNumberAt = 16;   // 3
constexpr std::size_t kAccountAt = 19;      // 7
constexpr std::size_t kPeriodAt = 26;       // 4
constexpr std::size_t kDateAt = 30;         // 8
constexpr std::size_t kAmountAt = 38;       // 12
constexpr std::size_t kDescriptionAt = 50;  // 30
constexpr std::size_t kReferenceAt = 80;    // 10
constexpr std::size_t kKey0At = kEntryAt;
// 6 + 1 + 3 bytes that lie side by side, so one key segment covers them.
constexpr std::size_t kKey0Length = 10;  // entry, flag and line number

// A fixed seed makes every LineMaker draw the same sequence, so a rerun of one build with the same
// options measures the same records.
constexpr std::uint64_t kSeed = 0x7E5C'2024'0601ULL;
// The entry field holds six digits. put_number would drop a seventh without notice and the key
// would repeat an earlier entry, so entry() stops here instead.
constexpr std::uint64_t kLargestEntry = 999'999;

// The key order matters: ours_use reads by key number 0, the one that identifies a single line.
// Keys 1 and 2 both begin with the account. The three indexes in kSchema cover the same bytes, so
// a key changed here needs the same change there.
FileDefinition line_definition() {
  FileDefinition definition;
  definition.record_length = kLineLength;
  definition.keys = {
      KeyDefinition{{{kKey0At, kKey0Length}}},
      KeyDefinition{{{kAccountAt, 7}, {kPeriodAt, 4}}},
      KeyDefinition{{{kAccountAt, 7}, {kEntryAt, 6}}},
  };
  return definition;
}

// Fills the field from its right end, so short values get leading zeros and digits beyond the
// width are lost: width 3 turns 70 into "070" and 1234 into "234". Callers keep their values
// within the width.
void put_number(char* at, std::size_t width, std::uint64_t value) {
  for (std::size_t i = width; i-- > 0;) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// Cuts text that is too long and pads short text with spaces, so every byte of the field is set.
void put_text(char* at, std::size_t width, std::string_view text) {
  const std::size_t used = std::min(width, text.size());
  std::memcpy(at, text.data(), used);
  std::memset(at + used, ' ', width - used);
}

// Right-justified with two decimals, as the ledger prints money.
void put_amount(char* at, std::int64_t cents) {
  // The sign is split off before dividing, because -5 / 100 is 0 and the minus would vanish; this
  // way -5 prints as "-0.05". For -1234 the text is "-12.34", six characters behind six spaces.
  // The largest balancing amount, seven lines of 25,000.00, needs ten characters with its sign, so
  // the cut to 12 does not bite.
  const std::uint64_t magnitude =
      cents < 0 ? static_cast<std::uint64_t>(-cents) : static_cast<std::uint64_t>(cents);
  std::array<char, 32> text{};
  const int length = std::snprintf(text.data(), text.size(), "%s%llu.%02llu", cents < 0 ? "-" : "",
                                   static_cast<unsigned long long>(magnitude / 100),
                                   static_cast<unsigned long long>(magnitude % 100));
  const auto used = std::min<std::size_t>(12, static_cast<std::size_t>(length));
  std::memset(at, ' ', 12 - used);
  std::memcpy(at + 12 - used, text.data(), used);
}

// Balanced entries over two fiscal years, in the order a ledger posts them.
class LineMaker {
 public:
  // Entries drawn by lines() have 2 to 8 lines, 5 on average, hence the division. The floor of 1
  // keeps entry() from dividing by zero when fewer than five lines are asked for.
  explicit LineMaker(std::uint64_t expected_lines)
      : random_(kSeed), expected_entries_(std::max<std::uint64_t>(1, expected_lines / 5)) {
    // Balance-sheet and income-statement accounts, each with a department.
    constexpr std::array<std::uint32_t, 6> kGroups = {1000, 2000, 3000, 4000, 5000, 6000};
    std::uniform_int_distribution<std::uint32_t> main(0, 899);
    std::uniform_int_distribution<std::uint32_t> department(0, 40);
    // The groups take turns, so neighbouring accounts differ in their first digit. The main part
    // stays within four digits (at most 6000 + 899) and the department within three (at most 40 *
    // 10). The same account may be drawn twice. Position in the list matters later, as entry()
    // favours the front.
    for (std::size_t i = 0; i < 400; ++i) {
      std::string account(7, '0');
      put_number(account.data(), 4, kGroups[i % kGroups.size()] + main(random_));
      put_number(account.data() + 4, 3, department(random_) * 10);
      accounts_.push_back(std::move(account));
    }
  }

  // Whole entries of 2 to 8 lines until there are `count` lines (the last entry may be shorter).
  std::string lines(std::uint64_t count) {
    std::string out;
    out.reserve(count * kLineLength);
    std::uniform_int_distribution<std::uint64_t> size(2, 8);
    // The last entry takes whatever is left, which can be a single line; entry() then gives it the
    // amount 0.00, so even that one balances.
    for (std::uint64_t left = count; left > 0;) {
      const std::uint64_t taken = std::min(left, size(random_));
      entry(taken, out);
      left -= taken;
    }
    return out;
  }

  // Numbering goes on from whatever this maker produced before, so these entries can be inserted
  // behind its lines() without a clash in key 0.
  std::string entries(std::uint64_t count, std::uint64_t lines_each) {
    std::string out;
    out.reserve(count * lines_each * kLineLength);
    for (std::uint64_t i = 0; i < count; ++i) entry(lines_each, out);
    return out;
  }

 private:
  // Appends one entry of `count` lines. Source, flag, company, date and reference are drawn once
  // and shared by its lines; account, amount and description are drawn per line. The draws come
  // from one generator, so an added or moved draw changes all the records after it.
  void entry(std::uint64_t count, std::string& out) {
    static constexpr std::array<std::string_view, 5> kSources = {"GJ ", "AP ", "AR ", "CD ", "PR "};
    static constexpr std::array<std::string_view, 12> kDescriptions = {
        "Office supplies",      "Customer payment received", "Vendor invoice",
        "Payroll accrual",      "Bank service charge",       "Depreciation for period",
        "Sales tax payable",    "Freight and delivery",      "Rent, head office",
        "Inventory adjustment", "Utilities, plant",          "Reclass to correct account"};
    static constexpr std::array<std::string_view, 5> kReferencePrefixes = {"JE", "INV", "VCH",
                                                                           "CHK", "PAY"};
    // Incremented before use, so numbering starts at 1. Numbers never repeat within a maker, which
    // keeps key 0 unique.
    if (++entry_number_ > kLargestEntry) {
      throw std::runtime_error("too many entries for six-digit entry numbers");
    }
    const std::size_t source = random_() % kSources.size();
    const char flag = random_() % 20 == 0 ? 'R' : 'P';
    const std::string company = random_() % 4 == 0 ? "02" : "01";
    using std::chrono::days;
    // Spreads the expected entries evenly over 730 days. With 200,000 expected, entry 100,001
    // gives 100,000 * 730 / 200,000 = 365, which is 1 January 2024. More entries than expected can
    // be drawn, and those from entries() come on top, so the day is held at 729, 30 December 2024.
    const auto day = std::min<std::uint64_t>(729, (entry_number_ - 1) * 730 / expected_entries_);
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::year{2023} / std::chrono::January / 1} +
        days{static_cast<int>(day)}};
    const auto year = static_cast<std::uint64_t>(static_cast<int>(date.year()));
    const auto month = static_cast<std::uint64_t>(static_cast<unsigned>(date.month()));
    const auto day_of_month = static_cast<std::uint64_t>(static_cast<unsigned>(date.day()));
    // At most seven digits, which is the room a three-letter prefix leaves in the ten-byte
    // reference.
    const std::uint64_t reference_number = random_() % 10'000'000;

    std::uniform_int_distribution<std::int64_t> cents(100, 2'500'000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::int64_t balance = 0;
    for (std::uint64_t line = 1; line <= count; ++line) {
      // The pointer is taken again after each resize, because growing the string may move its
      // bytes.
      out.resize(out.size() + kLineLength);
      char* at = out.data() + out.size() - kLineLength;
      put_text(at + kCompanyAt, 2, company);
      put_text(at + kSourceAt, 3, kSources[source]);
      put_number(at + kFiscalYearAt, 4, year);
      put_number(at + kEntryAt, 6, entry_number_);
      at[kFlagAt] = flag;
      put_number(at + kLineNumberAt, 3, line);
      // A few accounts (cash, payables) take most of the lines, as in a real ledger.
      const double skew = unit(random_);
      // Squaring a number between 0 and 1 pushes it towards 0. With 400 accounts, a draw of 0.5
      // gives index 100, so half the lines fall on the first quarter of the list. The min below
      // guards the end of the list against rounding.
      const auto account = static_cast<std::size_t>(skew * skew * double(accounts_.size()));
      put_text(at + kAccountAt, 7, accounts_[std::min(account, accounts_.size() - 1)]);
      // Two digits of year, then the month: March 2024 is "2403". With the year first, periods
      // sort by time within an account in key 1.
      put_number(at + kPeriodAt, 2, year % 100);
      put_number(at + kPeriodAt + 2, 2, month);
      put_number(at + kDateAt, 4, year);
      put_number(at + kDateAt + 4, 2, month);
      put_number(at + kDateAt + 6, 2, day_of_month);
      // The last line takes the opposite of the running balance, so the entry sums to zero: after
      // 5.00 and -2.00 the balance is 3.00 and the third line is -3.00.
      std::int64_t amount = line == count ? -balance : cents(random_) * (random_() % 2 ? 1 : -1);
      balance += amount;
      put_amount(at + kAmountAt, amount);
      put_text(at + kDescriptionAt, 30, kDescriptions[random_() % kDescriptions.size()]);
      std::string reference(kReferencePrefixes[source]);
      // The digits fill what the prefix leaves of ten bytes, so 1234567 becomes "JE01234567" or
      // "INV1234567". The prefix is picked with the source's index, so the two arrays must stay
      // the same length and in step.
      std::string digits(10 - reference.size(), '0');
      put_number(digits.data(), digits.size(), reference_number);
      put_text(at + kReferenceAt, 10, reference + digits);
    }
  }

  std::mt19937_64 random_;
  // Used just to spread the dates; it does not limit how many entries can be made.
  std::uint64_t expected_entries_;
  // The last number given out, carried over between calls of lines() and entries().
  std::uint64_t entry_number_ = 0;
  std::vector<std::string> accounts_;
};

// A view into the string, not a copy: the string must outlive it and must not grow meanwhile. The
// index is not checked.
std::span<const char> line_at(const std::string& lines, std::uint64_t index) {
  return {lines.data() + index * kLineLength, kLineLength};
}

std::uint64_t line_count(const std::string& lines) {
  return lines.size() / kLineLength;
}

// Which lines the keyed reads ask for, the same for both sides.
std::vector<std::uint64_t> read_targets(std::uint64_t lines, std::uint64_t reads) {
  // A generator of its own, so the number of reads has no effect on the records. `lines` must be
  // at least 1, or `lines - 1` would wrap around to a huge range; parse() refuses zero. A line may
  // be picked more than once.
  std::mt19937_64 random(kSeed + 1);
  std::uniform_int_distribution<std::uint64_t> pick(0, lines - 1);
  std::vector<std::uint64_t> targets(reads);
  for (std::uint64_t& target : targets) target = pick(random);
  return targets;
}

// Any failed check ends the run through main's handler. The exception unwinds run(), so the
// scratch directory goes as well.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

// What a side keeps on disk, so that a change in read costs can be told from a change in size.
double directory_mib(const std::string& directory) {
  // Counts regular files directly in the directory and does not descend into subdirectories. run()
  // calls it after the insert function has returned and so closed its files.
  std::uintmax_t bytes = 0;
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    if (item.is_regular_file()) bytes += item.file_size();
  }
  return double(bytes) / kMiB;
}

// --- our store -----------------------------------------------------------------------------

constexpr const char* kFileName = "GLPOST";

// The total includes the commit. The heap figure is filled for our store alone and stays 0 for
// SQLite.
struct InsertResult {
  double total_seconds = 0;
  double commit_seconds = 0;
  std::size_t peak_heap = 0;
};

// Times are averages per call or per entry. The commit figures stay 0 when no entries were passed,
// and the heap figures stay 0 for SQLite.
struct UseResult {
  double read_us = 0;
  double commit_us = 0;
  std::size_t read_peak_heap = 0;
  std::size_t commit_peak_heap = 0;    // the largest of the entries
  std::size_t commit_median_heap = 0;  // a typical one
};

// Creating and opening the file happen before the clock starts, so the time covers the posting
// itself. Fails rather than report a time if a line is refused or the count afterwards is off.
InsertResult ours_insert(const std::string& directory, const std::string& lines) {
  Store store(tresk::store::system_file_system(), directory);
  store.create(kFileName, line_definition());
  std::unique_ptr<tresk::store::IndexedFile> file = store.open(kFileName);
  InsertResult result;
  const HeapWindow heap;
  const Clock::time_point start = Clock::now();
  {
    // The inner block ends the transaction before the total is taken, so its cleanup counts as
    // part of the posting.
    Transaction transaction(store);
    for (std::uint64_t i = 0; i < line_count(lines); ++i) {
      if (file->insert(line_at(lines, i)) != Status::Ok) fail("our insert failed");
    }
    // Timed apart from the inserts to show how much of the posting is left to the commit.
    const Clock::time_point commit_start = Clock::now();
    transaction.commit();
    result.commit_seconds = seconds_since(commit_start);
  }
  result.total_seconds = seconds_since(start);
  result.peak_heap = heap.peak_bytes();
  if (file->record_count() != line_count(lines)) fail("our file lost lines");
  return result;
}

// Keyed reads, then (when `entry_lines` holds any) four-line entries committed one by one.
UseResult ours_use(const std::string& directory, const std::string& lines,
                   const std::vector<std::uint64_t>& targets, const std::string& entry_lines) {
  UseResult result;
  // Optional so that emplace() can end one measuring window and start the next. The first opens
  // before the store does, so the read peak covers opening the file as well as the reads.
  std::optional<HeapWindow> heap;
  heap.emplace();
  Store store(tresk::store::system_file_system(), directory);
  std::unique_ptr<tresk::store::IndexedFile> file = store.open(kFileName);
  if (!file) fail("our file is missing");

  std::array<char, kLineLength> buffer{};
  Clock::time_point start = Clock::now();
  for (const std::uint64_t target : targets) {
    const std::span<const char> wanted = line_at(lines, target);
    // Just the ten key bytes are put in; the read has to supply the rest. Comparing all 90 bytes
    // afterwards shows that the right record came back whole.
    std::memcpy(buffer.data() + kKey0At, wanted.data() + kKey0At, kKey0Length);
    if (file->read(Read::Equal, 0, buffer) != Status::Ok ||
        std::memcmp(buffer.data(), wanted.data(), kLineLength) != 0) {
      fail("our keyed read missed a line");
    }
  }
  result.read_us = seconds_since(start) * 1e6 / double(targets.size());
  result.read_peak_heap = heap->peak_bytes();

  // Counts whole entries of four lines. With none the function returns here, which also keeps the
  // division and peaks.back() below from meeting an empty list.
  const std::uint64_t entries = line_count(entry_lines) / 4;
  if (entries == 0) return result;
  std::vector<std::size_t> peaks;
  // Room is made up front so that the list does not allocate while an entry's heap is being
  // measured.
  peaks.reserve(entries);
  start = Clock::now();
  for (std::uint64_t entry = 0; entry < entries; ++entry) {
    // A fresh window per entry, so that one costly commit shows in the maximum without hiding what
    // a typical one needs.
    heap.emplace();
    Transaction transaction(store);
    for (std::uint64_t line = 0; line < 4; ++line) {
      if (file->insert(line_at(entry_lines, entry * 4 + line)) != Status::Ok) {
        fail("our entry insert failed");
      }
    }
    transaction.commit();
    peaks.push_back(heap->peak_bytes());
  }
  result.commit_us = seconds_since(start) * 1e6 / double(entries);
  std::sort(peaks.begin(), peaks.end());
  result.commit_peak_heap = peaks.back();
  // The list is sorted by now. For an even count this is the upper of the two middle values: index
  // 150 of 300.
  result.commit_median_heap = peaks[peaks.size() / 2];
  return result;
}

// --- SQLite --------------------------------------------------------------------------------

struct CloseDatabase {
  // sqlite3_close refuses to close a connection that still has statements. Declare each Statement
  // after its Database, so that it is destroyed first.
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Takes the three codes that mean success and throws on any other. The message is the connection's
// latest error, so call this before using the connection again.
void check(sqlite3* database, int code, const char* what) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    fail(std::string("SQLite ") + what + ": " + sqlite3_errmsg(database));
  }
}

// The same fields as our record, split where the keys need them. A rowid table with separate
// indexes has the shape of our data file and its key trees.
struct Column {
  // The byte range of the 90-byte line that goes into one table column.
  std::size_t at;
  std::size_t length;
};
// The pieces join without gaps: 9 + 6 + 4 + 7 + 4 + 60 = 90. Entry stands apart from flag and line
// number because key 2 needs it alone. The order is that of the columns in kSchema, kInsert and
// the select in sqlite_use, which are matched by position.
constexpr std::array<Column, 6> kColumns = {{
    {0, 9},    // head: company, source, fiscal year
    {9, 6},    // entry
    {15, 4},   // flag and line number
    {19, 7},   // account
    {26, 4},   // period
    {30, 60},  // the rest
}};

// BLOB columns compare byte by byte, with no text collation involved. The unique index makes
// SQLite refuse a repeated entry, flag and line number.
constexpr const char* kSchema =
    "CREATE TABLE line (head BLOB NOT NULL, entry BLOB NOT NULL, flag_line BLOB NOT NULL,"
    " account BLOB NOT NULL, period BLOB NOT NULL, rest BLOB NOT NULL);"
    "CREATE UNIQUE INDEX line_key0 ON line (entry, flag_line);"
    "CREATE INDEX line_key1 ON line (account, period);"
    "CREATE INDEX line_key2 ON line (account, entry);";

Database sqlite_open(const std::string& path, const char* journal_mode) {
  // SQLite usually hands back a connection even when opening fails. It is wrapped before the check
  // so that it gets closed, and so that the error message can be read from it.
  sqlite3* raw = nullptr;
  const int code = sqlite3_open(path.c_str(), &raw);
  Database database(raw);
  check(database.get(), code, "open");
  // Our store's cache holds 2048 pages of 4 KiB; SQLite gets as much.
  const std::string pragmas = std::string("PRAGMA journal_mode=") + journal_mode +
                              "; PRAGMA synchronous=FULL; PRAGMA cache_size=-8192;";
  // A negative cache_size counts KiB rather than pages: 8192 KiB is 2048 * 4 KiB, whatever page
  // size SQLite uses.
  check(database.get(), sqlite3_exec(database.get(), pragmas.c_str(), nullptr, nullptr, nullptr),
        "pragmas");
  return database;
}

Statement prepare(sqlite3* database, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  // The flag tells SQLite that the statement will be kept and reused many times. On an error `raw`
  // stays null, so throwing before it is wrapped leaks nothing.
  check(database, sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr),
        "prepare");
  return Statement(raw);
}

// Runs a statement that must not return rows. check() takes SQLITE_ROW for success, so a row is
// turned into SQLITE_ERROR here to make it fail.
void step_done(sqlite3* database, sqlite3_stmt* statement, const char* what) {
  const int code = sqlite3_step(statement);
  if (code != SQLITE_DONE) check(database, code == SQLITE_ROW ? SQLITE_ERROR : code, what);
  // A finished statement has to be reset before values can be bound to it again. The old bindings
  // stay until they are overwritten.
  sqlite3_reset(statement);
}

// Parameters count from 1, columns from 0. SQLITE_STATIC makes SQLite keep the pointers without
// copying, so the line must stay in place until the statement has been stepped.
void bind_line(sqlite3_stmt* statement, std::span<const char> line) {
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    sqlite3_bind_blob(statement, static_cast<int>(c + 1), line.data() + kColumns[c].at,
                      static_cast<int>(kColumns[c].length), SQLITE_STATIC);
  }
}

constexpr const char* kInsert =
    "INSERT INTO line (head, entry, flag_line, account, period, rest) VALUES (?, ?, ?, ?, ?, ?)";

// The counterpart of ours_insert: the schema and the statements are ready before the clock starts,
// and all the lines go into one transaction.
InsertResult sqlite_insert(const std::string& path, const std::string& lines) {
  Database database = sqlite_open(path, "WAL");
  sqlite3* db = database.get();
  check(db, sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), "schema");
  Statement begin = prepare(db, "BEGIN");
  Statement commit = prepare(db, "COMMIT");
  Statement insert = prepare(db, kInsert);
  InsertResult result;
  const Clock::time_point start = Clock::now();
  step_done(db, begin.get(), "begin");
  for (std::uint64_t i = 0; i < line_count(lines); ++i) {
    bind_line(insert.get(), line_at(lines, i));
    step_done(db, insert.get(), "insert");
  }
  const Clock::time_point commit_start = Clock::now();
  step_done(db, commit.get(), "commit");
  result.commit_seconds = seconds_since(commit_start);
  result.total_seconds = seconds_since(start);
  return result;
}

UseResult sqlite_use(const std::string& path, const std::string& lines,
                     const std::vector<std::uint64_t>& targets, const std::string& entry_lines) {
  UseResult result;
  Database database = sqlite_open(path, "WAL");
  sqlite3* db = database.get();
  {
    // The block finalizes the select before the journal mode is changed further down.
    Statement select = prepare(db,
                               "SELECT head, entry, flag_line, account, period, rest FROM line"
                               " WHERE entry = ? AND flag_line = ?");
    std::array<char, kLineLength> buffer{};
    const Clock::time_point start = Clock::now();
    for (const std::uint64_t target : targets) {
      const std::span<const char> wanted = line_at(lines, target);
      // Six bytes of entry and four of flag and line number, the same ten bytes our store gets as
      // key 0.
      sqlite3_bind_blob(select.get(), 1, wanted.data() + kEntryAt, 6, SQLITE_STATIC);
      sqlite3_bind_blob(select.get(), 2, wanted.data() + kFlagAt, 4, SQLITE_STATIC);
      if (sqlite3_step(select.get()) != SQLITE_ROW) fail("SQLite keyed read missed a line");
      for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const int column = static_cast<int>(c);
        // The size is checked before the copy, so a column of another length can neither overrun
        // the buffer nor leave old bytes in it.
        if (static_cast<std::size_t>(sqlite3_column_bytes(select.get(), column)) !=
            kColumns[c].length) {
          fail("SQLite returned a column of the wrong size");
        }
        // All six columns are copied out, so that SQLite also delivers a full 90-byte record as
        // our read does. The pointer is valid until the statement is stepped or reset, which is
        // why the reset comes after this loop.
        std::memcpy(buffer.data() + kColumns[c].at, sqlite3_column_blob(select.get(), column),
                    kColumns[c].length);
      }
      sqlite3_reset(select.get());
      if (std::memcmp(buffer.data(), wanted.data(), kLineLength) != 0) {
        fail("SQLite keyed read returned another line");
      }
    }
    result.read_us = seconds_since(start) * 1e6 / double(targets.size());
  }

  const std::uint64_t entries = line_count(entry_lines) / 4;
  if (entries == 0) return result;
  // Small commits are measured against SQLite's default rollback journal.
  check(db, sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr),
        "journal mode");
  // Prepared once, outside the timing; the loop then pays for running them and not for parsing
  // SQL.
  Statement begin = prepare(db, "BEGIN");
  Statement commit = prepare(db, "COMMIT");
  Statement insert = prepare(db, kInsert);
  const Clock::time_point start = Clock::now();
  // Each entry is a transaction of its own, so the average carries the full sync of every commit.
  for (std::uint64_t entry = 0; entry < entries; ++entry) {
    step_done(db, begin.get(), "begin");
    for (std::uint64_t line = 0; line < 4; ++line) {
      bind_line(insert.get(), line_at(entry_lines, entry * 4 + line));
      step_done(db, insert.get(), "insert");
    }
    step_done(db, commit.get(), "commit");
  }
  result.commit_us = seconds_since(start) * 1e6 / double(entries);
  return result;
}

// --- the run -------------------------------------------------------------------------------

struct Options {
  // The defaults stay well below the entry limit: a million lines make about 200,000 entries, and
  // the 300 commits follow on from them.
  std::uint64_t lines = 1'000'000;
  std::uint64_t small_lines = 10'000;
  std::uint64_t reads = 200'000;
  std::uint64_t commits = 300;
  // `--only` turns one of these off. The ratios against SQLite need both.
  bool ours = true;
  bool sqlite = true;
};

Options parse(int argc, char** argv) {
  Options options;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    // Every flag takes a value, so a last argument standing alone gets the usage text, whatever it
    // says.
    if (i + 1 >= args.size())
      fail(
          "usage: store_bench [--lines N] [--small-lines N] [--reads N]"
          " [--commits N] [--only ours|sqlite]");
    const std::string value(args[++i]);
    if (flag == "--only") {
      if (value != "ours" && value != "sqlite") fail("--only takes ours or sqlite");
      options.ours = value == "ours";
      options.sqlite = value == "sqlite";
      continue;
    }
    // Text that does not start with a number makes stoull throw, and main reports it like any
    // other error.
    const std::uint64_t number = std::stoull(value);
    // Zero would leave read_targets without a range to pick from, or the averages dividing by
    // zero.
    if (number == 0) fail(std::string(flag) + " needs a positive number");
    if (flag == "--lines") {
      options.lines = number;
    } else if (flag == "--small-lines") {
      options.small_lines = number;
    } else if (flag == "--reads") {
      options.reads = number;
    } else if (flag == "--commits") {
      options.commits = number;
    } else {
      fail("unknown flag " + std::string(flag));
    }
  }
  return options;
}

// Removed with everything in it when the run ends, by an error too.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // mkdtemp writes the chosen name over the X's, so it needs a string it can change, and path_
    // is set from it afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tresk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    // The overload with an error code reports failure without throwing; an exception from here
    // during unwinding would end the program at once.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the directory while the other object still uses it.
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // A subdirectory per side and size keeps the files apart, so directory_mib sees those of one
  // store alone.
  std::string make(const std::string& name) const {
    const std::filesystem::path sub = path_ / name;
    std::filesystem::create_directory(sub);
    return sub.string();
  }

 private:
  std::filesystem::path path_;
};

// Flushed line by line so that progress shows during long runs, even through a pipe. The format is
// not a literal in the printf call, so match the arguments by hand; hence the casts to unsigned
// long long for %llu.
void say(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

int run(const Options& options) {
  // Declared first so that it is destroyed last, after everything that uses its files.
  const ScratchDirectory scratch;
  LineMaker maker(options.lines);
  const std::string lines = maker.lines(options.lines);
  // Must come from the same maker and after lines(). A new maker would start again at entry 1 and
  // repeat keys already in the file.
  const std::string entry_lines = maker.entries(options.commits, 4);
  // A maker of its own, so the small file has its own numbering from 1 and its dates also span the
  // two years.
  LineMaker small_maker(options.small_lines);
  const std::string small_lines = small_maker.lines(options.small_lines);
  const std::vector<std::uint64_t> targets = read_targets(options.lines, options.reads);
  const std::vector<std::uint64_t> small_targets = read_targets(options.small_lines, options.reads);
  say("lines %llu, reads %llu, entries of 4 lines %llu, small file %llu lines\n",
      static_cast<unsigned long long>(options.lines),
      static_cast<unsigned long long>(options.reads),
      static_cast<unsigned long long>(options.commits),
      static_cast<unsigned long long>(options.small_lines));

  // Declared outside the branches because the ratios at the end need both sides.
  InsertResult ours_bulk;
  InsertResult sqlite_bulk;
  UseResult ours;
  UseResult sqlite;
  UseResult ours_small;
  UseResult sqlite_small;
  if (options.ours) {
    const std::string large = scratch.make("ours-large");
    ours_bulk = ours_insert(large, lines);
    say("ours   insert %.3f s (commit %.3f s), %.2f us/line\n", ours_bulk.total_seconds,
        ours_bulk.commit_seconds, ours_bulk.total_seconds * 1e6 / double(options.lines));
    // Measured before ours_use adds its entries, so the size is that of the bulk posting alone.
    say("ours   files %.1f MiB\n", directory_mib(large));
    ours = ours_use(large, lines, targets, entry_lines);
    say("ours   read %.2f us/call\n", ours.read_us);
    say("ours   commit %.1f us/entry\n", ours.commit_us);
    const std::string small = scratch.make("ours-small");
    ours_insert(small, small_lines);
    // No entry lines are passed, so this measures reads only. The small file exists to show how
    // read time changes with file size.
    ours_small = ours_use(small, small_lines, small_targets, {});
    say("ours   read at %llu lines %.2f us/call\n",
        static_cast<unsigned long long>(options.small_lines), ours_small.read_us);
    say("heap insert-peak-MiB %.1f\n", double(ours_bulk.peak_heap) / kMiB);
    say("heap read-peak-MiB %.2f\n", double(ours.read_peak_heap) / kMiB);
    say("heap commit-peak-KiB %.1f\n", double(ours.commit_peak_heap) / 1024.0);
    say("heap commit-median-KiB %.1f\n", double(ours.commit_median_heap) / 1024.0);
  }
  if (options.sqlite) {
    const std::string large_directory = scratch.make("sqlite-large");
    const std::string large = large_directory + "/lines.db";
    sqlite_bulk = sqlite_insert(large, lines);
    say("sqlite insert %.3f s (commit %.3f s), %.2f us/line\n", sqlite_bulk.total_seconds,
        sqlite_bulk.commit_seconds, sqlite_bulk.total_seconds * 1e6 / double(options.lines));
    say("sqlite files %.1f MiB\n", directory_mib(large_directory));
    sqlite = sqlite_use(large, lines, targets, entry_lines);
    say("sqlite read %.2f us/call\n", sqlite.read_us);
    say("sqlite commit %.1f us/entry\n", sqlite.commit_us);
    const std::string small = scratch.make("sqlite-small") + "/lines.db";
    sqlite_insert(small, small_lines);
    sqlite_small = sqlite_use(small, small_lines, small_targets, {});
    // Growth is SQLite's read time in the large file over that in the small one, the figure our
    // side prints as `ratio growth`.
    say("sqlite read at %llu lines %.2f us/call (growth %.2f)\n",
        static_cast<unsigned long long>(options.small_lines), sqlite_small.read_us,
        sqlite.read_us / sqlite_small.read_us);
  }
  if (options.ours && options.sqlite) {
    say("ratio insert %.3f\n", ours_bulk.total_seconds / sqlite_bulk.total_seconds);
    say("ratio read %.3f\n", ours.read_us / sqlite.read_us);
    say("ratio commit %.3f\n", ours.commit_us / sqlite.commit_us);
  }
  // Compares our store with itself, so it needs no SQLite run: near 1.0, a keyed read costs the
  // same in the large file as in the small one.
  if (options.ours) say("ratio growth %.3f\n", ours.read_us / ours_small.read_us);
  return 0;
}

}  // namespace

// Errors go to stderr with exit code 1, so scripts reading the ratios from stdout do not get them
// mixed in.
int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "store_bench: %s\n", error.what());
    return 1;
  }
}
