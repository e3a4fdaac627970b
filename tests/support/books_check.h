// What keeps the books sound whatever was typed at them: every posted and waiting entry balances
// in cents (memo entries and memo accounts' lines are outside the books), and in the balance
// forward and every month the balance-sheet accounts add up to zero, and so do income and expense
// with 9999.00.
#pragma once

#include <string>
#include <vector>

#include "core/data_layer.h"

namespace tresk::testing {

// One line for each way the books are out; empty when they hold. The closed months are left out
// when `closed_months` is false: correcting one account's history there is a program's work.
std::vector<std::string> books_out_of_balance(DataLayer& layer, bool closed_months = true);

}  // namespace tresk::testing
