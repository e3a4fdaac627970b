// The ledger's own work on a real disk, at two sizes of chart: other-module posting (one
// posting per account) and the period close's roll of every activity record, the roll once
// without and once with its progress display on a real terminal (a pseudo-terminal that is
// read and thrown away). Prints the times, the time per record, the heap's peak, and
//   ratio scale-NAME VALUE   time per record at 5,000 accounts over that at 500
//   ratio display VALUE      the display's share of the roll with it
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_ledger.h"
#include "bench/bench_support.h"
#include "core/data_layer.h"
#include "core/file_blocks.h"
#include "core/money.h"
#include "platform/clock.h"
#include "platform/store/store.h"
#include "platform/terminal/posix_terminal.h"
#include "platform/widgets/console.h"
#include "programs/prdshut/close_rules.h"
#include "programs/prdshut/progress_display.h"
#include "programs/xmodpost/module_posting.h"

namespace tresk {
namespace {

using bench::DiscardedTerminal;
using bench::HeapWindow;
using bench::seconds_since;
using bench::Steady;

// A ledger open 01-27 thru 06-27 with `accounts` accounts, an activity record each, and one
// Receivables posting per account in 01-27 that the posting collects.
void fill_ledger(DataLayer& layer, int accounts) {
  bench::fill_chart(layer, {"GLCTL", "GLACCTNN", "GLACTVTY", "GLPSTJE", "GLPSTAMT", "AR2GL"},
                    accounts, 0);
  Transaction transaction(layer);
  auto postings = receivables_posting_file(layer);
  postings.open();
  for (int i = 0; i < accounts; ++i) {
    postings.record = blank_record<ModulePostingRecord>();
    postings.record.account.set(bench::account_number(i));
    postings.record.year.set("27");
    postings.record.month.set("01");
    postings.record.debit.set_right(i % 2 == 0 ? "1.25" : "0.00");
    postings.record.credit.set_right(i % 2 == 0 ? "0.00" : "1.25");
    bench::insert_or_fail(postings);
  }
  postings.close();
  transaction.commit();
}

// The close keeps the month it closes through in the control record.
void set_close_through(DataLayer& layer, const char* yymm) {
  auto control = ledger_control_file(layer);
  control.open();
  control.get_first();
  control.record.through_period.set(yymm);
  if (control.update() != FileStatus::Success) {
    std::fprintf(stderr, "cannot set the close-through period\n");
    std::exit(1);
  }
  control.close();
}

void expect_rolled(const RollOutcome& outcome, int accounts) {
  // The posting added the post wash account's record.
  if (outcome.refusal || outcome.records < accounts) {
    std::fprintf(stderr, "the roll failed: %s\n", outcome.refusal.value_or("").c_str());
    std::exit(1);
  }
}

struct Figures {
  double posting_seconds = 0;
  double roll_seconds = 0;
  double roll_with_display_seconds = 0;
  double heap_mib = 0;
};

Figures run_at(int accounts, Console& console, const std::filesystem::path& directory) {
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  Figures figures;
  store::Store store(store::system_file_system(), directory.string());
  SharedCommon common;
  common.data_path = directory.string() + "/";
  common.ledger_installed = 1;
  common.receivables_installed = 1;
  common.chain_parameters.set_user_id("001");
  DataLayer layer(store, common, system_clock());
  fill_ledger(layer, accounts);

  HeapWindow heap;
  ModulePostingRequest request{*Period::from_yymm("2701"), {}, "001", "270131", "31JAN27 12:00"};
  request.installed[2] = true;
  auto start = Steady::now();
  const ModulePostingOutcome outcome = collect_and_post(layer, request);
  figures.posting_seconds = seconds_since(start);
  if (outcome.refusal || outcome.total_collected() != accounts) {
    std::fprintf(stderr, "posting failed: %s\n", outcome.refusal.value_or("").c_str());
    std::exit(1);
  }

  set_close_through(layer, "2701");
  start = Steady::now();
  expect_rolled(
      roll_balances(layer, {*Period::from_yymm("2701"), *Period::from_yymm("2701")}, false),
      accounts);
  figures.roll_seconds = seconds_since(start);

  ProgressDisplay display(console, {7, 1}, {15, 4});
  bool first = true;
  set_close_through(layer, "2702");
  start = Steady::now();
  expect_rolled(
      roll_balances(layer, {*Period::from_yymm("2702"), *Period::from_yymm("2702")}, false,
                    [&](const std::string& account, int /*number*/, std::int64_t total) {
                      if (first) display.start_progress_display(total);
                      first = false;
                      display.update_progress_display(account);
                    }),
      accounts);
  display.finish();
  figures.roll_with_display_seconds = seconds_since(start);
  figures.heap_mib = heap.peak_mib();
  return figures;
}

}  // namespace
}  // namespace tresk

int main() {
  using namespace tresk;
  const auto directory =
      std::filesystem::temp_directory_path() / ("tresk-books-bench-" + std::to_string(::getpid()));
  DiscardedTerminal terminal;
  Console console(terminal.terminal(), system_clock());
  const int small = 500;
  const int large = 5000;
  const Figures at_small = run_at(small, console, directory);
  const Figures at_large = run_at(large, console, directory);
  std::filesystem::remove_all(directory);
  for (const auto& [accounts, f] : {std::pair{small, at_small}, std::pair{large, at_large}}) {
    std::printf(
        "%5d accounts: posting %.3f s (%.1f us a posting), roll %.3f s (%.1f us a record), "
        "roll with display %.3f s, heap peak %.2f MiB\n",
        accounts, f.posting_seconds, 1e6 * f.posting_seconds / accounts, f.roll_seconds,
        1e6 * f.roll_seconds / accounts, f.roll_with_display_seconds, f.heap_mib);
  }
  std::printf("ratio scale-posting %.3f\n",
              (at_large.posting_seconds / large) / (at_small.posting_seconds / small));
  std::printf("ratio scale-close %.3f\n",
              (at_large.roll_seconds / large) / (at_small.roll_seconds / small));
  std::printf("ratio display %.3f\n",
              1.0 - at_large.roll_seconds / at_large.roll_with_display_seconds);
  return 0;
}
