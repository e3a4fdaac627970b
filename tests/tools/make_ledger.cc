// Makes a small ledger in a directory, for driving the real program in a terminal.
#include <cstdio>

#include "core/data_layer.h"
#include "platform/clock.h"
#include "platform/store/store.h"
#include "tests/support/module_postings.h"
#include "tests/support/test_ledger.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_ledger DIR [FIRST-OPEN LAST-OPEN [MODULES-MONTH]]\n");
    return 2;
  }
  tresk::store::system_file_system().make_directory(argv[1]);
  tresk::store::Store store(tresk::store::system_file_system(), argv[1]);
  tresk::StationOptions options;
  options.data_directory = argv[1];
  tresk::SharedCommon common = tresk::initial_shared_variables(options);
  tresk::DataLayer layer(store, common, tresk::system_clock());
  tresk::testing::fill_test_ledger(layer, argc > 2 ? argv[2] : "2612", argc > 3 ? argv[3] : "2612");
  // The other modules, installed and in this month (YYMM).
  if (argc > 4) {
    const auto month = tresk::Period::from_yymm(argv[4]);
    if (!month) {
      std::fprintf(stderr, "make_ledger: %s is no month (YYMM)\n", argv[4]);
      return 2;
    }
    tresk::testing::make_module_files(layer);
    tresk::testing::move_modules_to(layer, *month);
  }
  return 0;
}
