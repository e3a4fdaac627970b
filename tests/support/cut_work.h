// Work cut short at one call of the file system after another: the next start must find all of
// it or none, and running it again must give the books of a run that was not cut.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/memory_file_system.h"
#include "tests/support/test_ledger.h"

namespace tresk::testing {

// The records of the files named, key order, as text: equal texts are equal books. A name with
// an extension is a plain file as it stands; a name ending in "/" is the names in that folder
// (but for hidden working files).
std::string books_text(TestLedger& ledger, const std::vector<std::string>& files);

struct CutWork {
  // A ledger on a disk of its own, ready for the work.
  std::function<std::unique_ptr<TestLedger>()> prepare = {};
  // The work, by keys. The station may die or meet a full disk in it.
  std::function<void(TestLedger&)> run = {};
  // The work done again at the next start, when it was not all found; `run` when empty.
  std::function<void(TestLedger&)> again = {};
  // The files that hold the books.
  std::vector<std::string> files = {};
  // What else the work leaves, as text, compared once it ran again: what waits in other files
  // between its transactions need not be all or nothing.
  std::function<std::string(TestLedger&)> rest = {};
  // For work that runs through several programs, each committing its own part: what the next
  // start says when it finds the work part done. Such a start is accepted only when this is not
  // empty, and running `again` from there must give the books of a run that was not cut.
  std::function<std::string(TestLedger&)> part_done_notice = {};
};

struct CutCounts {
  std::uint64_t calls = 0;  // of the run that was not cut
  int cuts = 0;             // runs cut short
  int found_none = 0;       // of which the next start found nothing done
  int found_part = 0;       // of which the next start found part done, and said so
};

// The runs the environment asks for in TRESK_SOAK_RUNS; 0 when unset, as in CI.
int soak_runs();

// Runs the work once uncut, then cut by `fault` at calls spread over that run (after a full disk
// the work is tried once more while the disk is still full): in CI at most 40 calls chosen with
// `seed`; when soaking every call, and for power cuts each call with up to ten tearings of what
// was not synced. Fails the test, naming the call, when the next start finds a part of the work
// or running it again gives other books.
CutCounts cut_at_every_call(const CutWork& work, MemoryFileSystem::Fault fault,
                            std::uint32_t seed = 1);

}  // namespace tresk::testing
