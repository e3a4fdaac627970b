// How a station meets the others when it comes to a directory and when it waits for their locks:
// real processes, or several stations of one process, on the real file system.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/coordination.h"
#include "platform/store/store.h"
#include "tests/support/temporary_directory.h"

namespace tresk::store {
namespace {

using testing::TemporaryDirectory;

// A process that keeps `directory` as `hold` has it until it is killed. Returns its pid once it
// holds it.
template <typename Hold>
pid_t keeper(Hold hold) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      auto held = hold();
      const char byte = 'x';
      if (::write(ready[1], &byte, 1) != 1) std::_Exit(1);
      ::pause();
    } catch (...) {
      std::_Exit(2);
    }
    std::_Exit(0);
  }
  // Closed first, so that a child that fails to hold it ends the read too.
  ::close(ready[1]);
  char byte = 0;
  const bool held = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!held) ::waitpid(pid, nullptr, 0);
  return held ? pid : -1;
}

void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(StationsComing, ANetworkStationIsRefusedAtOnceWhileASingleUserStationKeepsTheDirectory) {
  TemporaryDirectory directory;
  StoreOptions single_user;
  single_user.single_user = true;
  const pid_t single = keeper(
      [&] { return std::make_unique<Store>(system_file_system(), directory.path(), single_user); });
  ASSERT_GT(single, 0);
  // A network station that waits, which is the fault, would wait for the single-user station to
  // end: the notice of the wait ends it, and the station then comes in.
  int notices = 0;
  bool ended = false;
  const auto end_single = [&] {
    if (!ended) end(single);
    ended = true;
  };
  StoreOptions network;
  network.on_wait = [&](bool waiting) {
    if (!waiting) return;
    ++notices;
    end_single();
  };
  try {
    Store store(system_file_system(), directory.path(), network);
    ADD_FAILURE() << "the network station waited for the single-user station to end";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreError::Kind::InUse);
    EXPECT_NE(std::string(error.what()).find("kept by a single-user station"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(notices, 0) << "nothing was waited for";
  end_single();
  // Once it has gone, the directory is free.
  Store store(system_file_system(), directory.path(), network);
}

TEST(StationsComing, AStationWaitsWithTheNoticeWhileTheFirstOneIsStillStarting) {
  TemporaryDirectory directory;
  // A first station that has not finished its start-up admits nobody yet.
  const pid_t first = keeper([&] {
    return std::make_unique<Coordination>(system_file_system(), directory.path(), StoreOptions{});
  });
  ASSERT_GT(first, 0);
  std::vector<bool> notices;
  StoreOptions impatient;
  impatient.lock_wait_limit = std::chrono::milliseconds(800);
  impatient.on_wait = [&](bool waiting) { notices.push_back(waiting); };
  try {
    Store store(system_file_system(), directory.path(), impatient);
    ADD_FAILURE() << "a station came in before the first one had started";
  } catch (const StoreError& error) {
    EXPECT_EQ(error.kind(), StoreError::Kind::LockTimeout) << error.what();
  }
  EXPECT_EQ(notices, (std::vector<bool>{true, false})) << "the notice is shown, then taken away";
  end(first);
}

TEST(StationsComing, AWaitForAFileInExclusiveUseThatTimedOutLeavesItTheOtherStations) {
  TemporaryDirectory directory;
  StoreOptions impatient;
  impatient.lock_wait_limit = std::chrono::milliseconds(100);
  Coordination holder(system_file_system(), directory.path(), impatient);
  holder.admit_others();
  Coordination waiter(system_file_system(), directory.path(), impatient);
  const std::uint64_t file = name_hash("GLACTVTY");
  holder.lock_exclusive_file(file);
  EXPECT_TRUE(waiter.exclusive_file_held(file));
  EXPECT_THROW(waiter.lock_exclusive_file(file), StoreError);
  EXPECT_TRUE(waiter.exclusive_file_held(file)) << "the failed wait took the lock for its own";
  // A lock that was not taken is not given back either.
  waiter.unlock_exclusive_file(file);
  EXPECT_TRUE(waiter.exclusive_file_held(file));
  holder.unlock_exclusive_file(file);
  EXPECT_FALSE(waiter.exclusive_file_held(file));
  waiter.lock_exclusive_file(file);
  EXPECT_TRUE(holder.exclusive_file_held(file));
  EXPECT_FALSE(waiter.exclusive_file_held(file)) << "its own lock does not keep it out";
}

}  // namespace
}  // namespace tresk::store
