// What the soak tests share: how many runs the environment asks for, a watch that ends the whole
// test with the program and seed named when a run does not end in time or the process dies, and
// random keys.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "tests/support/memory_file_system.h"

namespace tresk::testing {

// A ledger open for 11-26 and 12-26 with posted entries in both months, entries waiting, a
// payroll transfer and a receivables posting to take over, and each module's files; made once.
// Its copy still holds the journal of the station that made it.
const MemoryFileSystem& busy_ledger();

// TRESK_SOAK_RUNS (or `fallback` when unset): the runs of each case. TRESK_SOAK_SEED runs that
// seed alone, to repeat a failure.
int soak_runs(int fallback);
std::uint32_t first_seed();
// TRESK_SOAK_KEYS, or `fallback`: the keys of one run.
int soak_keys(int fallback);

// While alive, a run that outlasts its time ends the process with a message naming it; a crash
// caught by the address sanitizer names it too, and TRESK_SOAK_VERBOSE names every run as it
// starts. TRESK_SOAK_SECONDS is the time a run may take.
class RunWatch {
 public:
  RunWatch(const std::string& what, std::uint32_t seed);
  ~RunWatch();
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;
};

// A script of `count` random keys as the scripted terminal takes them, weighted as a hurried
// bookkeeper types: digits and Enter most, the command keys often, Esc seldom.
std::string random_keys(std::mt19937& random, int count);

}  // namespace tresk::testing
