// A data directory in memory with one program's data layer over it, as the tests of the core
// and the programs need.
#pragma once

#include <memory>
#include <string>

#include "core/data_layer.h"
#include "core/shared_common.h"
#include "platform/clock.h"
#include "platform/store/store.h"
#include "tests/support/memory_file_system.h"

namespace tresk::testing {

inline constexpr const char* kTestDirectory = "/ledger";

// Shared variables as the menu hands them over: chained to, user 001, the ledger installed.
SharedCommon chained_common(bool network = true, const std::string& user_id = "001");

struct TestStation {
  explicit TestStation(bool network = true, std::shared_ptr<MemoryFileSystem> disk = nullptr);
  std::shared_ptr<MemoryFileSystem> disk;
  std::unique_ptr<store::Store> store;
  SharedCommon common;
  FixedClock clock{{2026, 12, 29}, {18, 30, 15}};
  std::unique_ptr<DataLayer> layer;
  // Creates a file of the ledger from its dictionary entry.
  void create(const std::string& name);
};

}  // namespace tresk::testing
