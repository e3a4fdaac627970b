// The whole ledger on a real disk, driven by keys as a bookkeeper drives it: two ledgers of
// 5,000 accounts, one with 1,000,000 posted lines and one with 10,000, each with 1,000 entries
// waiting in the work area, and one account on every tenth posted entry. For each, the time and
// the heap's peak of reaching the menu, storing an entry, posting the work area, the balance
// sheet, a period close, the posting report of the open periods, the transfer of the busy
// account, and a conversion of ten accounts with its re-index; then, with 20,000 more entries
// waiting in 02-27, their posting; then
//   ratio scale-NAME VALUE   the time on the large ledger over that on the small one
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <optional>
#include <vector>

#include <unistd.h>
#include "app/station.h"
#include "bench/bench_ledger.h"
#include "bench/bench_support.h"
#include "core/data_layer.h"
#include "core/file_blocks.h"
#include "platform/clock.h"
#include "platform/store/store.h"
#include "tests/support/scripted_terminal.h"

namespace tresk {
namespace {

using bench::HeapWindow;
using bench::seconds_since;
using bench::Steady;

constexpr int kAccounts = 5000;
constexpr int kWaitingEntries = 1000;
// The large posting's entries, waiting once the other steps are done.
constexpr int kLargePostingEntries = 20000;
constexpr int kLinesPerEntry = 4;
constexpr int kLinesPerTransaction = 20000;
// 5999.00 stands on every tenth posted entry; the transfer moves it to 5998.00.
constexpr int kBusyAccount = 4999;
constexpr int kConvertedAccounts = 10;

std::string six_digits(long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%06ld", value);
  return text;
}

// Writes an entry of four lines over accounts a and b: the header and its lines.
template <typename Header>
void write_entry(FileBlock<Header>& headers, FileBlock<JournalLine>& lines, long serial,
                 const std::string& period, int a, int b) {
  headers.record = blank_record<Header>();
  headers.record.serial.set(six_digits(serial));
  headers.record.unposted_flag.set("0");
  headers.record.journal_number.set("BN01");
  headers.record.period.set(period);
  headers.record.entry_date.set(period + "15");
  headers.record.entry_type.set(EntryType::Normal);
  headers.record.description_1.set("Bench entry");
  headers.record.user_id.set("001");
  bench::insert_or_fail(headers);
  const int accounts[kLinesPerEntry] = {a, b, b, a};
  for (int line = 0; line < kLinesPerEntry; ++line) {
    lines.record = blank_record<JournalLine>();
    lines.record.serial.set(six_digits(serial));
    lines.record.unposted_flag.set("0");
    lines.record.line_number.set("00" + std::to_string(line + 1));
    lines.record.account.set(bench::account_number(accounts[line]));
    lines.record.period.set(period);
    const std::string amount = std::to_string(10 + serial % 90) + ".25";
    (line % 2 == 0 ? lines.record.debit : lines.record.credit).set_right(amount);
    (line % 2 == 0 ? lines.record.credit : lines.record.debit).set_right("0.00");
    bench::insert_or_fail(lines);
  }
}

// The data layer of station 001 over the ledger in `directory`, for filling it outside a station.
struct BenchLayer {
  explicit BenchLayer(const std::filesystem::path& directory)
      : store(store::system_file_system(), directory.string()),
        common(shared_variables(directory)),
        layer(store, common, system_clock()) {}
  static SharedCommon shared_variables(const std::filesystem::path& directory) {
    SharedCommon common;
    common.data_path = directory.string() + "/";
    common.ledger_installed = 1;
    common.chain_parameters.set_user_id("001");
    return common;
  }
  store::Store store;
  SharedCommon common;
  DataLayer layer;
};

// A ledger open 01-27 thru 06-27 with the accounts, an activity record each, `posted_lines`
// posted lines over the twelve months through 06-27 and the waiting entries in 01-27.
void fill_ledger(const std::filesystem::path& directory, long posted_lines) {
  BenchLayer bench_layer(directory);
  DataLayer& layer = bench_layer.layer;
  const long posted_entries = posted_lines / kLinesPerEntry;
  bench::fill_chart(layer,
                    {"GLCTL", "GLACCTNN", "GLACTVTY", "GLPSTJE", "GLPSTAMT", "GLWRKJE", "GLWRKAMT",
                     "GLRANGE", "GLBUDGET", "TROFFICE", "TRDEPT"},
                    kAccounts, posted_entries + kWaitingEntries + kLargePostingEntries);
  const char* periods[] = {"2607", "2608", "2609", "2610", "2611", "2612",
                           "2701", "2702", "2703", "2704", "2705", "2706"};
  auto headers = posted_header_file(layer);
  auto lines = posted_line_file(layer);
  headers.open();
  lines.open();
  for (long serial = 1; serial <= posted_entries;) {
    Transaction transaction(layer);
    for (int n = 0; n < kLinesPerTransaction / kLinesPerEntry && serial <= posted_entries;
         ++n, ++serial) {
      write_entry(headers, lines, serial, periods[serial % 12],
                  serial % 10 == 0 ? kBusyAccount : static_cast<int>(serial % kAccounts),
                  static_cast<int>((serial * 7 + 1) % kAccounts));
    }
    transaction.commit();
  }
  headers.close();
  lines.close();
  auto work_headers = work_header_file(layer);
  auto work_lines = work_line_file(layer);
  work_headers.open();
  work_lines.open();
  {
    Transaction transaction(layer);
    for (long n = 1; n <= kWaitingEntries; ++n) {
      write_entry(work_headers, work_lines, posted_entries + n, "2701",
                  static_cast<int>(n * 3 % kAccounts), static_cast<int>(n * 11 % kAccounts));
    }
    transaction.commit();
  }
  work_headers.close();
  work_lines.close();
}

// The large posting's entries in 02-27, the first period open after the close, with serials
// after the first waiting entries. Their accounts are neither converted nor the busy one.
void fill_large_posting(const std::filesystem::path& directory, long posted_lines) {
  BenchLayer bench_layer(directory);
  DataLayer& layer = bench_layer.layer;
  const long first_serial = posted_lines / kLinesPerEntry + kWaitingEntries + 1;
  auto headers = work_header_file(layer);
  auto lines = work_line_file(layer);
  headers.open();
  lines.open();
  {
    Transaction transaction(layer);
    for (long n = 0; n < kLargePostingEntries; ++n) {
      write_entry(headers, lines, first_serial + n, "2702", static_cast<int>(100 + n * 3 % 4000),
                  static_cast<int>(100 + n * 11 % 4000));
    }
    transaction.commit();
  }
  headers.close();
  lines.close();
}

struct Measure {
  const char* name;
  // The keys from the menu: <Run:start> and <Run:stop> stand around the work measured; a step
  // without <Run:start> is measured from the start of the run.
  const char* keys;
  double seconds = 0;
  double heap_mib = 0;
};

// The first entry's keys: journal number, date, period, type, four lines and a description.
constexpr const char* kEntryKeys =
    "7<F1>BN1<Enter>01<Enter>05<Enter>27<Enter>01<Enter>27<Enter><Enter>"
    "1000<Enter>125.50<Enter><Enter>2000<Enter><Enter>125.50<Enter>"
    "1001<Enter>10<Enter><Enter>2001<Enter><Enter>10<Enter><Enter>Bench<Enter>"
    "<Run:start><F9><Run:stop>";

// Ten pairs in the conversion table, 1001.00 to 0501.00 and on, then the run and its re-index.
std::string conversion_keys() {
  std::string keys = "K<F1>";
  for (int n = 1; n <= kConvertedAccounts; ++n) {
    keys += std::to_string(1000 + n) + "<Enter>" + std::to_string(500 + n) + "<Enter>";
  }
  return keys + "<Esc><Esc><Run:start><F9><Enter><Enter><Enter><Run:stop>";
}

void run_measures(const std::filesystem::path& directory, std::vector<Measure>& measures) {
  testing::ScriptedTerminal terminal;
  StationOptions options;
  options.data_directory = directory.string();
  Station station(store::system_file_system(), terminal, system_clock(), options);
  Steady::time_point start;
  std::optional<HeapWindow> heap;
  Measure* current = nullptr;
  // For profiling one step: TRESK_PROFILE_STEP names it and TRESK_PROFILE_CONTROL a control
  // FIFO of `perf record --control`, which is enabled just around that step.
  const char* profiled = std::getenv("TRESK_PROFILE_STEP");
  const char* control_fifo = std::getenv("TRESK_PROFILE_CONTROL");
  const auto tell_profiler = [&](const char* command) {
    if (profiled == nullptr || control_fifo == nullptr || current->name != std::string(profiled)) {
      return;
    }
    if (std::FILE* fifo = std::fopen(control_fifo, "w")) {
      std::fputs(command, fifo);
      std::fclose(fifo);
    }
  };
  terminal.on("start", [&] {
    heap.emplace();
    tell_profiler("enable\n");
    start = Steady::now();
  });
  terminal.on("stop", [&] {
    current->seconds = seconds_since(start);
    tell_profiler("disable\n");
    current->heap_mib = heap->peak_mib();
  });
  for (Measure& measure : measures) {
    current = &measure;
    heap.emplace();
    start = Steady::now();
    terminal.type(measure.keys);
    try {
      std::string next = "TRKMENU";
      while (!next.empty()) next = station.run_program(next);
    } catch (const testing::KeysExhausted&) {
    }
  }
}

// The measured work was done: the work area is empty and 01-27 is closed.
void check_outcome(const std::filesystem::path& directory) {
  BenchLayer bench_layer(directory);
  DataLayer& layer = bench_layer.layer;
  auto control = ledger_control_file(layer);
  control.open();
  control.get_first();
  const std::string first_open = control.record.first_open_period.str();
  control.close();
  auto work = work_header_file(layer);
  work.open();
  const bool posted = work.get_first() != FileStatus::Success;
  work.close();
  auto chart = account_file(layer);
  chart.open();
  chart.record.account.set("0501.00");
  const bool converted = chart.get_equal() == FileStatus::Success;
  chart.record.account.set("1001.00");
  const bool old_gone = chart.get_equal() != FileStatus::Success;
  chart.close();
  auto activity = activity_file(layer);
  activity.open();
  activity.record = zero_record<ActivityRecord>();
  activity.record.account.set(bench::account_number(kBusyAccount));
  activity.record.sub_key.set("0");
  const bool moved = activity.get_equal() == FileStatus::Success &&
                     activity.record.balance_forward.get().is_zero();
  activity.close();
  if (first_open != "2702" || !posted || !converted || !old_gone || !moved) {
    std::fprintf(stderr,
                 "the measured work was not done: first open %s, work area %s, conversion %s, "
                 "transfer %s\n",
                 first_open.c_str(), posted ? "empty" : "not empty",
                 converted && old_gone ? "done" : "not done", moved ? "done" : "not done");
    std::exit(1);
  }
}

std::vector<Measure> measure_ledger(const std::filesystem::path& directory, long posted_lines) {
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const auto filling = Steady::now();
  fill_ledger(directory, posted_lines);
  std::printf("%ld posted lines: ledger made in %.1f s\n", posted_lines, seconds_since(filling));
  const std::string transfer = "H" + bench::account_number(kBusyAccount).substr(0, 4) + "<Enter>" +
                               bench::account_number(kBusyAccount - 1).substr(0, 4) +
                               "<Enter><Run:start>Y<Enter><Run:stop>";
  const std::string conversion = conversion_keys();
  std::vector<Measure> measures = {
      {"menu", "<Run:stop>"},
      {"entry", kEntryKeys},
      {"posting", "9<Enter><Run:start><Enter><Run:stop>"},
      {"balance-sheet", "B<Enter><Run:start><Enter><Run:stop>"},
      // The close through 01-27: its posting and other-module steps find nothing, the two
      // statements are shown and closed, then the roll.
      {"close", "I01<Enter>27<Enter>Y<F9><Esc><Enter><Esc><Esc>Y<Run:start>Y<Run:stop>"},
      // The entries of 02-27 thru 06-27, to the report's file and its first page.
      {"posting-report", "<Run:start>A<Run:stop>"},
      {"transfer", transfer.c_str()},
      {"conversion", conversion.c_str()},
  };
  run_measures(directory, measures);
  // The large posting runs on a station of its own, as the entries were stored by another.
  fill_large_posting(directory, posted_lines);
  std::vector<Measure> large_posting = {
      {"posting-20000", "9<Enter><Run:start><Enter><Run:stop>"},
  };
  run_measures(directory, large_posting);
  measures.insert(measures.end(), large_posting.begin(), large_posting.end());
  check_outcome(directory);
  for (const Measure& m : measures) {
    std::printf("  %-14s %9.3f ms   heap peak %7.2f MiB\n", m.name, 1e3 * m.seconds, m.heap_mib);
  }
  std::filesystem::remove_all(directory);
  return measures;
}

}  // namespace
}  // namespace tresk

int main(int argc, char** argv) {
  // A smaller large ledger may be asked for: ledger_bench LINES.
  const long large_lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  // Every entry takes a serial of its own, and serials have six digits.
  constexpr long kMostLines =
      (999999L - tresk::kWaitingEntries - tresk::kLargePostingEntries) * tresk::kLinesPerEntry;
  if (large_lines < 10000 || large_lines > kMostLines) {
    std::fprintf(stderr, "ledger_bench: the large ledger holds 10000 to %ld posted lines\n",
                 kMostLines);
    return 2;
  }
  const auto directory =
      std::filesystem::temp_directory_path() / ("tresk-ledger-bench-" + std::to_string(::getpid()));
  const auto small = tresk::measure_ledger(directory, 10000);
  const auto large = tresk::measure_ledger(directory, large_lines);
  for (std::size_t i = 0; i < small.size(); ++i) {
    std::printf("ratio scale-%s %.3f\n", small[i].name, large[i].seconds / small[i].seconds);
  }
  return 0;
}
