/*
 * Gives the soak tests a watcher that ends a process stuck in one run, a ledger with activity to
 * start from, and random key scripts that a seed repeats. A RunWatch names its run to the one
 * Watcher, whose background thread sleeps on a condition variable until the deadline passes or the
 * watch changes. busy_ledger builds its disk on the first call by typing entries through a
 * TestLedger, then hands out that same disk as const, so tests work on copies. The run count and
 * the first seed belong together: TRESK_SOAK_SEED sets both.
 */
#include "tests/soak/soak_runs.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/dictionary.h"
#include "tests/support/soak_setting.h"
#include "tests/support/test_ledger.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define TRESK_SOAK_DEATH_CALLBACK 1
#endif

namespace tresk::testing {
namespace {

// The one watcher of the process: it sleeps until the run it watches is due.
class Watcher {
 public:
  // Never destroyed: the thread waits on it until the process ends.
  static Watcher& instance() {
    static Watcher* const watcher = new Watcher;
    return *watcher;
  }
  // Only one run is watched at a time: a second call replaces the first, and one stop() ends the
  // watch whichever run it was for.
  void watch(const std::string& what) {
    const std::lock_guard lock(mutex_);
    // Copied into a fixed buffer, so the death callback needs no allocation to print it. Text past
    // 199 characters is cut off at the end, where the seed stands.
    std::snprintf(current_, sizeof current_, "%s", what.c_str());
    due_ = std::chrono::steady_clock::now() +
           std::chrono::seconds(soak_setting("TRESK_SOAK_SECONDS", 60));
    watching_ = true;
    // The undefined-behaviour checks end the process without a word of which run it was.
    if (soak_setting("TRESK_SOAK_VERBOSE", 0) > 0) std::fprintf(stderr, "soak: %s\n", current_);
    changed_.notify_all();
  }
  void stop() {
    const std::lock_guard lock(mutex_);
    watching_ = false;
    // An empty name keeps the death callback silent between runs.
    current_[0] = '\0';
    changed_.notify_all();
  }
  // Takes no lock, since the callback may run while the dying thread holds the mutex.
  const char* current() const { return current_; }

 private:
  Watcher() : thread_([this] { loop(); }) {
    thread_.detach();
#ifdef TRESK_SOAK_DEATH_CALLBACK
    // The sanitizer takes a plain function pointer, so the lambda captures nothing and reaches the
    // name through instance().
    __sanitizer_set_death_callback([] {
      const char* what = Watcher::instance().current();
      if (*what != '\0') std::fprintf(stderr, "\nsoak: the process died in %s\n", what);
    });
#endif
  }
  void loop() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (!watching_) {
        changed_.wait(lock);
        continue;
      }
      // A timeout alone proves nothing: before the lock is held again, the run may have ended and
      // the next one moved due_ on. With 60 seconds a run, one ending at 59.9 whose successor
      // starts at once leaves due_ near 120, and the loop waits again.
      if (changed_.wait_until(lock, due_) == std::cv_status::timeout && watching_ &&
          std::chrono::steady_clock::now() >= due_) {
        std::fprintf(stderr, "\nsoak: %s did not end in time: it hangs\n", current_);
        std::fflush(stderr);
        // Skips exit handlers and static destructors, which the hung run could block; hence the
        // flush before it.
        std::_Exit(3);
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point due_{};
  bool watching_ = false;
  char current_[200] = {};
  // Stays the last member: members are built in this order, and the thread uses the mutex and the
  // flags as soon as it starts.
  std::thread thread_;
};

// Types the same amount for the debit and the credit account, so the entry balances. The date
// comes with its own <Enter> between the parts.
std::string entry(const std::string& date, const std::string& type, const std::string& debit,
                  const std::string& credit, const std::string& amount) {
  return "<F1>JR01<Enter>" + date + "<Enter><Enter><Enter>" + type + "<Enter>" + debit + "<Enter>" +
         amount + "<Enter><Enter>" + credit + "<Enter><Enter>" + amount +
         "<Enter><Enter>Soak<Enter><Enter><Esc><Esc>";
}

}  // namespace

// A ledger open for 11-26 and 12-26 with posted entries in both months, entries waiting, a
// payroll transfer and a receivables posting to take over, and each module's files.
const MemoryFileSystem& busy_ledger() {
  static const std::unique_ptr<MemoryFileSystem> disk = [] {
    TestLedger ledger("2611", "2612");
    DataLayer& layer = ledger.layer();
    auto dictionary = file_dictionary(layer);
    dictionary.open();
    for (const char* name : {"PB2GL", "MB2GL", "AR2GL", "AP2GL", "CB2GL", "PBCONTRL", "MBCTL",
                             "ARCTL", "APACCTCN", "GLRANGE", "GLBUDGET"}) {
      prepare_file(layer, dictionary, name);
    }
    dictionary.close();
    ledger.run("JEENTRY", entry("11<Enter>20<Enter>26", "", "1000", "4000", "1250.10"));
    ledger.run("JEENTRY", entry("12<Enter>05<Enter>26", "", "5000", "1000", "400.07"));
    ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
    // Typed after the posting run, so these three stay waiting while the two before are posted.
    ledger.run("JEENTRY", entry("12<Enter>10<Enter>26", "", "1200", "4000", "75.55"));
    ledger.run("JEENTRY", entry("12<Enter>11<Enter>26", "M", "7000", "7000", "12.00"));
    ledger.run("JEENTRY", entry("12<Enter>12<Enter>26", "", "2000", "1000", "9.99"));
    auto receivables = receivables_posting_file(layer);
    receivables.open();
    for (const char* account : {"1200.00", "4000.00"}) {
      // Blanked each round, or the debit of 1200.00 would remain in the record of 4000.00. The
      // first digit picks the side, 3.30 on each.
      receivables.record = blank_record<ModulePostingRecord>();
      receivables.record.account.set(account);
      receivables.record.year.set("26");
      receivables.record.month.set("12");
      (account[0] == '1' ? receivables.record.debit : receivables.record.credit).set_right("3.30");
      receivables.insert();
    }
    receivables.close();
    ledger.disk().make_directory("/ledger/pay");
    ledger.disk().set_contents("/ledger/GLPA.CTL", "/ledger,/pay,01\r\n");
    // The two amounts cancel out.
    ledger.disk().set_contents("/ledger/pay/TRESKP01.DAT",
                               "5000.00  12  26           210.40\r\n"
                               "1000.00  12  26          -210.40\r\n");
    return ledger.disk().copy();
  }();
  return *disk;
}

int soak_runs(int fallback) {
  // A given seed wins over TRESK_SOAK_RUNS: with 17, the callers' loops run from 17 to below 18.
  if (soak_setting("TRESK_SOAK_SEED", 0) > 0) return 1;
  return soak_setting("TRESK_SOAK_RUNS", fallback);
}

std::uint32_t first_seed() {
  return static_cast<std::uint32_t>(soak_setting("TRESK_SOAK_SEED", 1));
}

int soak_keys(int fallback) {
  return soak_setting("TRESK_SOAK_KEYS", fallback);
}

RunWatch::RunWatch(const std::string& what, std::uint32_t seed) {
  Watcher::instance().watch(what + " seed " + std::to_string(seed));
}

RunWatch::~RunWatch() {
  Watcher::instance().stop();
}

std::string random_keys(std::mt19937& random, int count) {
  struct Choice {
    int weight;
    std::vector<std::string> keys;
  };
  // Any change to the groups, their order or their weights changes the script a seed gives, so a
  // seed noted earlier no longer repeats its failure.
  static const std::vector<Choice> choices = {
      // What the ledger knows: a journal, accounts, the open periods, amounts up to the largest.
      {8,
       {"JR01", "1000", "1200", "2000", "3800", "4000", "5000", "7000", "9000", "1000.00", "11",
        "12", "26", "27", "100.00", "0.01", "-5.25", "99999999.99", "999999999999"}},
      {30, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {14, {"<Enter>"}},
      {8, {"Y", "N", "A", "B", "C", "D", "E", "G", "J", "M", "R", "S", "V", "X", "y", "n"}},
      {5, {" ", ".", "-", "/", ",", "*", "?"}},
      {4, {"<Tab>", "<S-Tab>"}},
      {6, {"<Up>", "<Down>", "<Left>", "<Right>"}},
      {6, {"<Home>", "<End>", "<PgUp>", "<PgDn>", "<Ins>", "<Del>", "<BS>"}},
      {12, {"<F1>", "<F2>", "<F3>", "<F4>", "<F5>", "<F6>", "<F7>", "<F8>", "<F9>", "<F10>"}},
      {3,
       {"<S-F1>", "<S-F2>", "<S-F3>", "<S-F4>", "<S-F5>", "<S-F6>", "<S-F7>", "<S-F8>", "<S-F9>",
        "<S-F10>", "<F11>", "<F12>"}},
      {3, {"<Esc>"}},
      {1, {"<Idle>"}},
      // Alt keys, and keys typed ahead of a busy program.
      {2, {"<A-h>", "<A-1>", "<A-!>", "<A-x>"}},
      {2,
       {"<Ahead><F7><F7><F7></Ahead>", "<Ahead><F8><F8></Ahead>",
        "<Ahead><Enter><Enter><Enter></Ahead>", "<Ahead>Y<Enter></Ahead>"}},
  };
  static const int total = [] {
    int sum = 0;
    for (const Choice& choice : choices) sum += choice.weight;
    return sum;
  }();
  std::string script;
  // Counts picks, not keystrokes: one pick may add a whole amount or a typed-ahead block.
  for (int i = 0; i < count; ++i) {
    int pick = std::uniform_int_distribution<int>(0, total - 1)(random);
    // Walks the groups, taking off each weight passed. The weights add up to 104; a pick of 45
    // becomes 37 after the first group and 7 after the digits, which is below 14, so <Enter> is
    // typed.
    for (const Choice& choice : choices) {
      if (pick < choice.weight) {
        script += choice.keys[std::uniform_int_distribution<std::size_t>(
            0, choice.keys.size() - 1)(random)];
        break;
      }
      pick -= choice.weight;
    }
  }
  return script;
}

}  // namespace tresk::testing
