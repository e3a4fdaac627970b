// Exact arithmetic on numeric text: amounts travel through the ledger as decimal text.
#pragma once

#include <string>
#include <string_view>

namespace tresk {

enum class DecimalOperation { Multiply = 1, Add = 2, Subtract = 3 };

inline constexpr std::string_view kOverflow = "OVERFLOW";

// first (op) second, cut to `decimals` decimals with a half unit going away from zero. The result
// has exactly that many decimals (no point when 0) and a leading "-" when negative, also when it
// rounds to zero. "OVERFLOW" when the magnitude reaches 10^16 or an operand is not a number.
std::string calculate_decimal(DecimalOperation operation, std::string_view first,
                              std::string_view second, int decimals);

}  // namespace tresk
