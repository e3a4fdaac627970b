/*
 * Builds a data layer over an in-memory disk, either a fresh one or one shared with another
 * station, so that several can work on the same files.
 */
#include "tests/support/test_station.h"

#include "core/dictionary.h"

namespace tresk::testing {

SharedCommon chained_common(bool network, const std::string& user_id) {
  SharedCommon common;
  common.selection_code = "7";
  common.ledger_installed = 1;
  common.data_path = std::string(kTestDirectory) + "/";
  common.chain_parameters.set_multi_user_code(network ? '\x01' : '\0');
  common.chain_parameters.set_user_id(user_id);
  return common;
}

// Members initialise in declaration order, so disk, store, common and clock all exist before layer
// takes them.
TestStation::TestStation(bool network, std::shared_ptr<MemoryFileSystem> shared_disk)
    : disk(shared_disk ? std::move(shared_disk) : std::make_shared<MemoryFileSystem>()),
      store(std::make_unique<store::Store>(*disk, kTestDirectory)),
      common(chained_common(network)),
      layer(std::make_unique<DataLayer>(*store, common, clock)) {}

// The name must have a dictionary entry.
void TestStation::create(const std::string& name) {
  store->create(name, store_definition(*find_dictionary_entry(name)));
}

}  // namespace tresk::testing
