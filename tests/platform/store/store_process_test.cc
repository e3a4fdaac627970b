// Real processes sharing one directory on the real file system.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/store/store.h"
#include "tests/support/temporary_directory.h"

namespace tresk::store {
namespace {

using testing::TemporaryDirectory;

// Records of 16 bytes with one key in the first four; the tests keep a number in the other twelve.
const FileDefinition kCounter{16, {{{{0, 4}}}}};

// Runs `body` in a child process; returns its pid.
template <typename Body>
pid_t spawn(Body body) {
  // No store of the parent is open at any fork in these tests, and each body opens its own, so
  // parent and child share no store object.
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 0;
    try {
      code = body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child: %s\n", error.what());
      code = 3;
    }
    // `_Exit` keeps the child from returning into the test run and from flushing output that the
    // parent had buffered before the fork. Code 3 marks an exception; the bodies themselves return
    // 0, 1 or 2.
    std::_Exit(code);
  }
  return pid;
}

// Waits for the child and reaps it, so it is called once for a pid. A death by signal comes back
// negative, which keeps a kill apart from the exit codes.
int exit_code(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The buffer carries the key in and the record out. A missing record reads as 0, while a
// StoreError passes through to the caller, which the test of exclusive use relies on.
std::uint64_t read_counter(Store& store) {
  auto file = store.open("COUNTER");
  std::string record(16, ' ');
  record.replace(0, 4, "ONLY");
  if (file->read(Read::Equal, 0, record) != Status::Ok) return 0;
  return std::stoull(record.substr(4));
}

TEST(StoreProcesses, EightStationsRaisingOneCounterLoseNoUpdate) {
  TemporaryDirectory directory;
  {
    Store store(system_file_system(), directory.path());
    store.create("COUNTER", kCounter);
    store.open("COUNTER")->insert(std::string("ONLY000000000000"));
  }
  constexpr int kStations = 8;
  constexpr int kRaises = 150;
  std::vector<pid_t> children;
  children.reserve(kStations);
  for (int station = 0; station < kStations; ++station) {
    children.push_back(spawn([&] {
      Store store(system_file_system(), directory.path());
      auto file = store.open("COUNTER");
      for (int raise = 0; raise < kRaises; ++raise) {
        // Opened before the read, so that reading and updating are one step to the other stations.
        // With the read outside, two stations could both read 41 and both write 42, and one raise
        // would be lost.
        Transaction transaction(store);
        std::string record(16, ' ');
        record.replace(0, 4, "ONLY");
        if (file->read(Read::Equal, 0, record) != Status::Ok) return 1;
        // Twelve digits and the terminating zero.
        char digits[13];
        std::snprintf(digits, sizeof digits, "%012llu",
                      static_cast<unsigned long long>(std::stoull(record.substr(4)) + 1));
        record.replace(4, 12, digits);
        if (file->update(record) != Status::Ok) return 2;
        transaction.commit();
      }
      return 0;
    }));
  }
  for (const pid_t child : children) EXPECT_EQ(exit_code(child), 0);
  Store store(system_file_system(), directory.path());
  // 8 stations with 150 raises each make 1200; one lost update would leave less.
  EXPECT_EQ(read_counter(store), std::uint64_t{kStations * kRaises});
}

TEST(StoreProcesses, ExclusiveUseKeepsOthersOutUntilItsHolderDies) {
  TemporaryDirectory directory;
  {
    Store store(system_file_system(), directory.path());
    store.create("COUNTER", kCounter);
    store.open("COUNTER")->insert(std::string("ONLY000000000007"));
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = spawn([&] {
    Store store(system_file_system(), directory.path());
    store.begin_exclusive({"COUNTER"});
    const char byte = 'x';
    // Written only once exclusive use is held, so the parent's attempts cannot run ahead of it.
    // The store stays open during the pause.
    if (::write(ready[1], &byte, 1) != 1) return 1;
    ::pause();
    return 0;
  });
  // Closed here, so that a holder that ends without holding ends the read too.
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  StoreOptions impatient;
  // A short limit turns the wait into a LockTimeout error; the holder would not let go by itself.
  impatient.lock_wait_limit = std::chrono::milliseconds(300);
  int notices = 0;
  impatient.on_wait = [&](bool waiting) { notices += waiting ? 1 : 0; };
  {
    Store store(system_file_system(), directory.path(), impatient);
    try {
      read_counter(store);
      ADD_FAILURE() << "a read went past exclusive use";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.kind(), StoreError::Kind::LockTimeout);
    }
    try {
      Transaction transaction(store);
      ADD_FAILURE() << "a writer went past exclusive use";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.kind(), StoreError::Kind::LockTimeout);
    }
  }
  ::kill(holder, SIGKILL);
  // The signal ended the holder before any destructor could run, so what frees the file below is
  // not the holder's own cleanup.
  EXPECT_EQ(exit_code(holder), -SIGKILL);
  Store store(system_file_system(), directory.path(), impatient);
  EXPECT_EQ(read_counter(store), 7U) << "killing the holder frees the file";
  {
    // An empty transaction is enough to show that writers are let in again as well as readers.
    Transaction transaction(store);
    transaction.commit();
  }
}

TEST(StoreProcesses, AStationKilledInTheMiddleOfItsWorkLeavesAllOrNothing) {
  TemporaryDirectory directory;
  {
    Store store(system_file_system(), directory.path());
    store.create("COUNTER", kCounter);
    store.create("PAIRS", kCounter);
  }
  // Each transaction writes one record to each file; after any kill the two files agree, and
  // what the writer was told is committed is there. The writer says when its first transaction
  // is committed, and is killed a random time after that, wherever it then is.
  std::mt19937 random(20);
  // Microseconds, so the kill falls up to 30 ms after the first commit is reported.
  std::uniform_int_distribution<int> after_us(0, 30'000);
  std::uint64_t committed = 0;
  for (int round = 0; round < 8; ++round) {
    int first_commit[2];
    ASSERT_EQ(::pipe(first_commit), 0);
    const pid_t writer = spawn([&] {
      ::close(first_commit[0]);
      Store store(system_file_system(), directory.path());
      auto a = store.open("COUNTER");
      auto b = store.open("PAIRS");
      // Each record has a key of its own: the count of those before it.
      const auto first = static_cast<int>(a->record_count());
      // Goes on from what earlier rounds left: with keys 0000 to 0041 in the file, the count is 42
      // and the next key 0042. The bound keeps the key to four digits.
      for (int n = first; n < 10000; ++n) {
        Transaction transaction(store);
        char record[32];
        std::snprintf(record, sizeof record, "%04d%012d", n, round);
        // A kill between the two inserts is the case of interest: the file written first must not
        // keep a record that the other lacks.
        if (a->insert(std::string(record, 16)) != Status::Ok ||
            b->insert(std::string(record, 16)) != Status::Ok) {
          return 2;
        }
        transaction.commit();
        // Reported after `commit` has returned, so the parent can count on at least one new record
        // from this round.
        if (n == first) {
          const char byte = 'c';
          if (::write(first_commit[1], &byte, 1) != 1) return 1;
          ::close(first_commit[1]);
        }
      }
      ::pause();
      return 0;
    });
    ::close(first_commit[1]);
    char byte = 0;
    // If the writer ends early, its end of the pipe closes and the read returns 0 instead of
    // blocking, as the parent has closed its own write end.
    const bool told = ::read(first_commit[0], &byte, 1) == 1;
    ::close(first_commit[0]);
    if (told) ::usleep(static_cast<useconds_t>(after_us(random)));
    ::kill(writer, SIGKILL);
    // Reaped before `told` is asserted, so a failing round leaves no child behind. Any other code
    // means that the writer stopped by itself.
    EXPECT_EQ(exit_code(writer), -SIGKILL);
    ASSERT_TRUE(told) << "the writer ended before its first commit";
    Store store(system_file_system(), directory.path());
    const std::uint64_t pairs = store.open("PAIRS")->record_count();
    EXPECT_EQ(store.open("COUNTER")->record_count(), pairs);
    // Strictly more than the round before, because the first commit of this round was reported
    // before the kill.
    EXPECT_GT(pairs, committed) << "the writer's committed transaction is kept";
    committed = pairs;
  }
}

// A record of this file says in every byte which update wrote it. Key 1 changes with each update,
// and records straddle the pages of the data file.
const FileDefinition kStamped{4000, {{{{0, 4}}}, {{{4, 6}}}}};
constexpr int kStampedRecords = 200;

// Builds the ten-character key and fills the rest with a letter that follows the update: record 7
// at update 27 is "R007000027" and then 3990 times 'b'. Record numbers must keep to three digits,
// or the key would outgrow its place.
std::string stamped(int record, std::uint64_t update) {
  std::string bytes(kStamped.record_length, static_cast<char>('a' + update % 26));
  char key[11];
  std::snprintf(key, sizeof key, "R%03d%06llu", record,
                static_cast<unsigned long long>(update % 1'000'000));
  bytes.replace(0, 10, key, 10);
  return bytes;
}

// Rebuilds the record from the numbers in its own key and compares every byte. A key from update 3
// calls for 'd' throughout, so a stretch of 'c' left from update 2 gives a torn record away.
bool whole(const std::string& bytes) {
  return bytes == stamped(std::stoi(bytes.substr(1, 3)), std::stoull(bytes.substr(4, 6)));
}

TEST(StoreProcesses, ReadsBesideABusyWriterSeeWholeRecordsOnly) {
  TemporaryDirectory directory;
  {
    Store store(system_file_system(), directory.path());
    store.create("STAMPED", kStamped);
    Transaction transaction(store);
    auto file = store.open("STAMPED");
    for (int record = 0; record < kStampedRecords; ++record) file->insert(stamped(record, 0));
    transaction.commit();
  }
  // Each transaction rewrites every record: the data file changes well before the index does.
  const pid_t writer = spawn([&] {
    Store store(system_file_system(), directory.path());
    auto file = store.open("STAMPED");
    for (std::uint64_t update = 1;; ++update) {
      Transaction transaction(store);
      for (int record = 0; record < kStampedRecords; ++record) {
        // Only the first four bytes matter here, as the read by key 0 looks the record up by them;
        // the update then changes key 1 and the filling.
        std::string bytes = stamped(record, 0);
        if (file->read(Read::Equal, 0, bytes) != Status::Ok) return 1;
        if (file->update(stamped(record, update)) != Status::Ok) return 2;
      }
      transaction.commit();
    }
  });
  Store store(system_file_system(), directory.path());
  auto file = store.open("STAMPED");
  std::string bytes = stamped(0, 0);
  std::string previous = bytes;
  int changes_seen = 0;
  // Reads go on until the writer was seen at work a few times, however busy the machine is.
  bool writer_ended = false;
  // Stops at 40 changes seen, or after 30000 reads once more than 5 were seen.
  for (int read = 0; (read < 30000 || changes_seen <= 5) && changes_seen < 40; ++read) {
    // WNOHANG returns 0 while the writer runs. Anything else means there is no child left to wait
    // for, so `writer_ended` keeps the code below from killing or reaping that pid again.
    if (read % 1000 == 0 && ::waitpid(writer, nullptr, WNOHANG) != 0) {
      writer_ended = true;
      ADD_FAILURE() << "the writer ended";
      break;
    }
    // Even reads fetch a record by its number; odd reads take the first one by key 1, whose update
    // number shows how far the writer has come.
    const int key = read % 2;
    if (key == 0) bytes = stamped(read % kStampedRecords, 0);
    // A failure ends the reads and leaves the writer to be killed below.
    if (file->read(key == 0 ? Read::Equal : Read::First, key, bytes) != Status::Ok ||
        !whole(bytes)) {
      ADD_FAILURE() << "read " << read << " did not find a whole record";
      break;
    }
    if (key == 1 && bytes != previous) ++changes_seen;
    if (key == 1) previous = bytes;
  }
  if (!writer_ended) {
    ::kill(writer, SIGKILL);
    exit_code(writer);
  }
  EXPECT_GT(changes_seen, 5) << "the writer got on with its updates meanwhile";
}

TEST(StoreProcesses, TheLowestFreeStationNumberIsTaken) {
  TemporaryDirectory directory;
  Store first(system_file_system(), directory.path());
  {
    Store second(system_file_system(), directory.path());
    Store third(system_file_system(), directory.path());
    EXPECT_EQ(first.station_number(), 1);
    EXPECT_EQ(second.station_number(), 2);
    EXPECT_EQ(third.station_number(), 3);
  }
  // The second and third stations left at the end of the block while the first stayed, so 2 is the
  // lowest number free.
  Store again(system_file_system(), directory.path());
  EXPECT_EQ(again.station_number(), 2);
  StoreOptions alone;
  alone.single_user = true;
  // A single-user station cannot come in while others have the directory open; here two of them
  // do.
  EXPECT_THROW(Store(system_file_system(), directory.path(), alone), StoreError);
}

}  // namespace
}  // namespace tresk::store
