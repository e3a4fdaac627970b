// Exact arithmetic on numeric text: amounts travel through the ledger as decimal text. Money
// reads and writes its texts with the same reader and writer, so that a text has one value.
#pragma once

#include <optional>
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

__extension__ using DecimalWide = __int128;

// A numeric text as a whole number of its last decimal place: "-12.50" is -1250 with two
// decimals.
struct DecimalNumber {
  DecimalWide units = 0;  // negative for a negative text
  int decimals = 0;       // the characters after the point
  int whole_digits = 0;   // the characters before it
  int digits = 0;         // the digits from the first that is not 0
  bool has_digits = false;
};

// An optional sign, digits and at most one point, blanks around it; blanks alone, a sign or a
// point read as zero without digits. Empty for anything else and for more than 30 digits.
std::optional<DecimalNumber> read_decimal(std::string_view text);

// `magnitude` units of the `decimals`-th decimal place, written with that many decimals (no
// point when 0), a "0" before a leading point and a "-" in front when `negative`.
std::string decimal_text(DecimalWide magnitude, int decimals, bool negative);

}  // namespace tresk
