// The ledgers the benchmarks work on: open 01-27 thru 06-27, a year ending in December, with a
// chart of numbered accounts, each with an activity record.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "core/data_layer.h"

namespace tresk::bench {

// "1000.00" for index 0, then one account number up per index.
std::string account_number(int index);

template <typename Record>
void insert_or_fail(FileBlock<Record>& block) {
  if (block.insert() != FileStatus::Success) {
    std::fprintf(stderr, "cannot fill %s\n", block.name().c_str());
    std::exit(1);
  }
}

// Creates the dictionary and the files named, the control record (with `last_entry` as the
// last serial given) and `accounts` accounts with an activity record each, in one transaction.
void fill_chart(DataLayer& layer, std::initializer_list<const char*> files, int accounts,
                long last_entry);

}  // namespace tresk::bench
