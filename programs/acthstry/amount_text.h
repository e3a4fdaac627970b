// The two-decimal text of a stored amount, as the account history and the year-end close
// write it.
#pragma once

#include <string>

namespace tresk {

// "0.00" within 0.005 of zero; otherwise the amount with two decimals (further digits cut, not
// rounded), a leading "-" when negative, no thousands separators and no leading blanks. An
// amount whose digits and sign do not fit ten places before the point starts with "%".
std::string format_amount_text(double amount);

}  // namespace tresk
