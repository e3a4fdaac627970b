// Makes a small ledger in a directory, for driving the real program in a terminal.
#include <cstdio>

#include "core/data_layer.h"
#include "platform/clock.h"
#include "platform/store/store.h"
#include "tests/support/test_ledger.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_ledger DIR [FIRST-OPEN LAST-OPEN]\n");
    return 2;
  }
  tresk::store::system_file_system().make_directory(argv[1]);
  tresk::store::Store store(tresk::store::system_file_system(), argv[1]);
  tresk::StationOptions options;
  options.data_directory = argv[1];
  tresk::SharedCommon common = tresk::initial_shared_variables(options);
  tresk::DataLayer layer(store, common, tresk::system_clock());
  tresk::testing::fill_test_ledger(layer, argc > 2 ? argv[2] : "2612", argc > 3 ? argv[3] : "2612");
  return 0;
}
