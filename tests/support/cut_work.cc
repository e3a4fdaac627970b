/*
 * Runs a piece of work once uncut to learn its number of file system calls and the books before
 * and after it, then repeats it on fresh ledgers with a fault at one chosen call after another.
 * After each cut the ledger is reopened on the surviving disk and its books are compared, as text
 * from books_text, with those two states. Unless the work was found whole it is run again and must
 * end in the same books as the uncut run. The disk outlives the ledger that died on it, which is
 * how one start hands its state to the next.
 */
#include "tests/support/cut_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

#include "core/program_error.h"
#include "tests/support/soak_setting.h"

namespace tresk::testing {

namespace {

const char* fault_name(MemoryFileSystem::Fault fault) {
  switch (fault) {
    case MemoryFileSystem::Fault::Error:
      return "a failed call";
    case MemoryFileSystem::Fault::DiskFull:
      return "a full disk";
    case MemoryFileSystem::Fault::PowerCut:
      return "a power cut";
    case MemoryFileSystem::Fault::Kill:
      return "a kill";
    case MemoryFileSystem::Fault::Broken:
      return "a disk gone bad";
    case MemoryFileSystem::Fault::None:
      break;
  }
  return "nothing";
}

// The calls to cut at, from 1 to `calls`.
std::vector<std::uint64_t> calls_to_cut(std::uint64_t calls, std::uint32_t seed) {
  constexpr std::uint64_t kSampled = 40;
  std::vector<std::uint64_t> chosen;
  if (soak_runs() > 0 || calls <= kSampled) {
    for (std::uint64_t call = 1; call <= calls; ++call) chosen.push_back(call);
    return chosen;
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint64_t> any(1, calls);
  // The first and the last call are in the sample from the start. The set drops repeated draws, so
  // the loop goes on until there are 40 different calls, which exist because calls is above 40
  // here.
  std::set<std::uint64_t> picked{1, calls};
  while (picked.size() < kSampled) picked.insert(any(random));
  return {picked.begin(), picked.end()};
}

// Runs the work, letting the station die in it.
void run_to_death(const std::function<void(TestLedger&)>& work, TestLedger& ledger) {
  try {
    work(ledger);
  } catch (const PowerCut&) {
    // The station died.
  }
}

// The first line where `found` leaves `expected`, to name in a failure.
std::string first_difference(const std::string& found, const std::string& expected) {
  std::size_t at = 0;
  while (at < found.size() && at < expected.size() && found[at] == expected[at]) ++at;
  // Both texts are equal up to this newline, so one line start serves for both. With "a\nbc"
  // against "a\nbd" the difference is at 3, the newline at 1, and the lines shown are "bc" and
  // "bd".
  const std::size_t found_start = found.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t line_start = found_start == std::string::npos ? 0 : found_start + 1;
  const auto line = [&](const std::string& text) {
    const std::size_t end = text.find('\n', line_start);
    return text.substr(line_start, end == std::string::npos ? std::string::npos : end - line_start);
  };
  // The nearest heading written by books_text above the line names the file.
  const std::size_t file = found.rfind("== ", line_start);
  const std::string name =
      file == std::string::npos ? "" : found.substr(file, found.find('\n', file) - file);
  return name + "\n  found:    " + line(found) + "\n  expected: " + line(expected);
}

}  // namespace

// Line breaks within a record become \x0A, so each record stays on one line of the text and
// first_difference can show it whole.
static std::string escaped(const std::string& bytes) {
  std::string text;
  for (const char byte : bytes) {
    // Without the cast, bytes from 0x80 up could be negative and would print with more than two
    // digits.
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7F) {
      text += byte;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      text += hex;
    }
  }
  return text;
}

int soak_runs() {
  return soak_setting("TRESK_SOAK_RUNS", 0);
}

std::string books_text(TestLedger& ledger, const std::vector<std::string>& files) {
  store::Store& store = ledger.station().store();
  std::string text;
  store::FileSystem& file_system = store.file_system();
  for (const std::string& name : files) {
    // The heading is written even for a missing file, so a missing file reads the same as an empty
    // one.
    text += "== " + name + "\n";
    // The folder test comes before the test for a dot, so a folder with a dot in its name is still
    // listed.
    if (name.ends_with("/")) {
      // A folder: the names of its files, but for the hidden ones its writers work in.
      std::vector<std::string> names =
          file_system.list_directory(store.directory() + "/" + name.substr(0, name.size() - 1));
      // Sorting keeps the text independent of the order in which the file system lists names.
      std::sort(names.begin(), names.end());
      for (const std::string& file : names) {
        if (!file.starts_with(".")) text += file + "\n";
      }
      continue;
    }
    if (name.find('.') != std::string::npos) {
      // A plain file, as it stands.
      if (auto file = file_system.open(store.directory() + "/" + name, store::OpenMode::ReadOnly)) {
        std::string bytes(file->size(), '\0');
        // Cuts the text to the bytes really read.
        bytes.resize(file->read_at(0, bytes));
        text += escaped(bytes) + "\n";
      }
      continue;
    }
    if (!store.data_exists(name)) continue;
    auto file = store.open(name);
    std::string record(file->definition().record_length, ' ');
    for (auto status = file->read(store::Read::First, 0, record); status == store::Status::Ok;
         status = file->read(store::Read::Next, 0, record)) {
      text += escaped(record) + "\n";
    }
  }
  return text;
}

CutCounts cut_at_every_call(const CutWork& work, MemoryFileSystem::Fault fault,
                            std::uint32_t seed) {
  const auto& again = work.again ? work.again : work.run;
  CutCounts counts;
  std::string before;
  std::string after;
  std::string rest;
  {
    auto ledger = work.prepare();
    before = books_text(*ledger, work.files);
    // The count starts after the books were read, so it covers the calls of the work alone.
    const std::uint64_t start = ledger->disk().calls();
    work.run(*ledger);
    counts.calls = ledger->disk().calls() - start;
    after = books_text(*ledger, work.files);
    if (work.rest) rest = work.rest(*ledger);
  }
  // If the work changed nothing, finding all of it or none would look the same and the cuts would
  // prove nothing.
  EXPECT_NE(before, after) << "the work changes the books";
  // A power cut tears what was not synced at random: soaking tears each call afresh a few times.
  const int passes =
      fault == MemoryFileSystem::Fault::PowerCut ? std::clamp(soak_runs(), 1, 10) : 1;
  // The clamp turns 0 soak runs into one pass and 25 into ten. The other faults leave nothing to
  // chance, so one pass is enough for them.
  for (int pass = 0; pass < passes; ++pass) {
    for (const std::uint64_t call : calls_to_cut(counts.calls, seed)) {
      auto ledger = work.prepare();
      // This share keeps the disk alive when the ledger is reset below.
      std::shared_ptr<MemoryFileSystem> disk = ledger->shared_disk();
      const std::uint64_t start = disk->calls();
      // The station's own view of the disk, so that a kill ends its files and locks alone.
      ledger->station_disk().end_at_kill();
      ledger->station_disk().fail_at(call, fault);
      try {
        run_to_death(work.run, *ledger);
      } catch (const ProgramError&) {
        // The fault met the harness's own reading of the files.
      }
      // The run ended before it reached this call. Later calls are higher still, so the rest of
      // the pass is skipped.
      if (disk->calls() - start < call) break;
      ++counts.cuts;
      // The fault goes before the ledger does, so that closing its files does not meet it.
      disk->clear_fault();
      ledger.reset();
      if (fault == MemoryFileSystem::Fault::PowerCut) {
        // The old disk stays dead, so the work goes on with a copy. The seed differs by call and
        // pass yet repeats from run to run: call 3 in pass 1 gives 23758.
        disk = disk->after_power_cut(call * 7919 + static_cast<std::uint64_t>(pass));
      }
      if (fault == MemoryFileSystem::Fault::DiskFull) {
        // The user tries again before making room: that run may fail, but not by halves.
        disk->fail_at(1, fault);
        try {
          auto full = TestLedger::reopen(disk);
          again(*full);
        } catch (const std::exception&) {
          // The station could not start on the full disk.
        }
        disk->clear_fault();
      }
      const std::string where = std::string(fault_name(fault)) + " at call " +
                                std::to_string(call) + " of " + std::to_string(counts.calls);
      auto next = TestLedger::reopen(disk);
      const std::string found = books_text(*next, work.files);
      // Only work with a part_done_notice may be found half done, and only if the notice then says
      // something.
      if (found != before && found != after && work.part_done_notice) {
        ++counts.found_part;
        EXPECT_FALSE(work.part_done_notice(*next).empty())
            << "after " << where << " the next start finds part of the work and does not say "
            << "so; the screen:\n"
            << next->screen_text();
      } else {
        EXPECT_TRUE(found == before || found == after)
            << "after " << where << " the next start finds part of the work; beside the books "
            << "before it: " << first_difference(found, before);
      }
      // Nothing is left to do again. A part-done start goes on to the rerun without counting as
      // nothing done.
      if (found == after) continue;
      if (found == before) ++counts.found_none;
      again(*next);
      const std::string finished = books_text(*next, work.files);
      EXPECT_TRUE(finished == after) << "run again after " << where << ", the books differ in "
                                     << first_difference(finished, after) << "\nThe screen:\n"
                                     << next->screen_text();
      if (work.rest) {
        const std::string left = work.rest(*next);
        EXPECT_TRUE(left == rest) << "run again after " << where << ", what it leaves differs in "
                                  << first_difference(left, rest);
      }
      // Stops at the first call that fails, as the ledgers after it would mostly repeat the
      // message.
      if (::testing::Test::HasFailure()) return counts;
    }
  }
  std::printf("%s: %d runs cut over %llu calls, %d found nothing done\n", fault_name(fault),
              counts.cuts, static_cast<unsigned long long>(counts.calls), counts.found_none);
  return counts;
}

}  // namespace tresk::testing
