/*
 * Does decimal arithmetic on text by way of 128-bit whole numbers, so no binary fraction enters a
 * result. The reader turns a text into units of its last decimal place, the calculation brings two
 * such numbers to a common scale and rounds, and the writer puts the point back. Trouble comes
 * back as a value, an empty optional or the overflow text, and not as an exception.
 */
#include "core/decimal.h"

#include <algorithm>
#include <cctype>

namespace tresk {
namespace {

using Wide = DecimalWide;

constexpr int kMostDigits = 30;
constexpr Wide kLimit = static_cast<Wide>(10'000'000'000'000'000LL);  // 10^16

Wide power_of_ten(int exponent) {
  Wide value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

}  // namespace

std::optional<DecimalNumber> read_decimal(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  std::size_t end = text.size();
  while (end > at && text[end - 1] == ' ') --end;
  text = text.substr(at, end - at);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  DecimalNumber number;
  bool point = false;
  for (const char c : text) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    number.has_digits = true;
    if (point) {
      ++number.decimals;
    } else {
      ++number.whole_digits;
    }
    // Leading zeros carry no value and do not count against the digits.
    if (number.units == 0 && c == '0') continue;
    // Zeros after the first significant digit do count: "0012.50" has four digits here, and its
    // units are 1250.
    if (++number.digits > kMostDigits) return std::nullopt;
    number.units = number.units * 10 + (c - '0');
  }
  // The sign lives only in the units, so "-0" reads as plain zero.
  if (negative) number.units = -number.units;
  return number;
}

std::string decimal_text(Wide magnitude, int decimals, bool negative) {
  std::string digits;
  for (; magnitude > 0; magnitude /= 10) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
  }
  const auto places = static_cast<std::size_t>(std::max(decimals, 0));
  // Padding leaves at least one digit before the point: 5 with two decimals becomes "005" and then
  // "0.05". A magnitude of zero produced no digits above and gets its "0" here too.
  if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
  if (places > 0) digits.insert(digits.size() - places, ".");
  return negative ? "-" + digits : digits;
}

std::string calculate_decimal(DecimalOperation operation, std::string_view first,
                              std::string_view second, int decimals) {
  // Leading blanks and zeros go first, in any mix.
  const auto significant = [](std::string_view text) {
    // Removing the zero before a point leaves ".5", which the reader accepts. A text of nothing
    // but blanks and zeros becomes empty and counts as zero.
    const std::size_t start = text.find_first_not_of(" 0");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
  };
  std::optional<DecimalNumber> x = read_decimal(significant(first));
  std::optional<DecimalNumber> y = read_decimal(significant(second));
  if (!x || !y) return std::string(kOverflow);
  int d = 0;
  if (operation == DecimalOperation::Multiply) {
    d = x->decimals + y->decimals;
  } else {
    // Both to the same number of decimals, as long as the digits stay exact.
    d = std::max(x->decimals, y->decimals);
    // For 12.5 + 0.25 the common scale is two decimals: 125 becomes 1250, 25 stays, and the sum
    // 1275 is written as "12.75".
    for (DecimalNumber* operand : {&*x, &*y}) {
      const int more = d - operand->decimals;
      if (operand->digits + more > kMostDigits) return std::string(kOverflow);
      operand->units *= power_of_ten(more);
    }
  }
  if (d > 24) return std::string(kOverflow);
  const int wanted = std::max(decimals, 0);

  Wide r = 0;
  switch (operation) {
    case DecimalOperation::Multiply:
      r = x->units * y->units;
      break;
    case DecimalOperation::Add:
      r = x->units + y->units;
      break;
    case DecimalOperation::Subtract:
      r = x->units - y->units;
      break;
  }
  // A half unit of the last place kept goes away from zero; what is cut after it must stay
  // exact.
  Wide magnitude = r < 0 ? -r : r;
  // For 1.25 x 0.5 to two decimals, the product is 625 with three decimals; adding 5 gives 630,
  // and dropping the last digit gives "0.63".
  if (d > wanted) magnitude += 5 * power_of_ten(d - wanted - 1);
  // The limit is tested on the units before the cut, not on the value: with two decimals,
  // 100000000000000.00 already reaches it.
  if (magnitude >= kLimit) return std::string(kOverflow);
  magnitude =
      d > wanted ? magnitude / power_of_ten(d - wanted) : magnitude * power_of_ten(wanted - d);
  return decimal_text(magnitude, wanted, r < 0);
}

}  // namespace tresk
