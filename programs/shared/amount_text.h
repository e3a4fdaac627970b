// The two-decimal text of an amount, as the account history and the year-end close write it.
#pragma once

#include <string>

#include "core/money.h"

namespace tresk {

// The amount with two decimals, a leading "-" when negative, no thousands separators and no
// leading blanks. An amount whose digits and sign do not fit ten places before the point starts
// with "%".
std::string format_amount_text(Money amount);

}  // namespace tresk
