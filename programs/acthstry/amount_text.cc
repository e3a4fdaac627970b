#include "programs/acthstry/amount_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tresk {
namespace {

constexpr std::size_t kIntegerPlaces = 10;

// The shortest decimal text, of up to 16 significant digits, that reads back as the amount.
std::string decimal_text(double amount) {
  char text[40];
  for (int digits = 1; digits <= 16; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, amount);
    // "%g" writes a round number such as 100 as "1e+02" at its fewest digits: more digits give
    // its plain text.
    const bool exponent = std::strchr(text, 'e') != nullptr;
    if (std::strtod(text, nullptr) == amount && !exponent) break;
  }
  return text;
}

}  // namespace

std::string format_amount_text(double amount) {
  // The bound is the single-precision 0.005, a little below its decimal value.
  if (std::fabs(amount) < static_cast<double>(0.005F)) return "0.00";
  const std::string text = decimal_text(amount);
  const bool negative = text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  if (digits.find_first_of("eE") != std::string::npos) {
    // Only a magnitude far beyond the places before the point, or far below a cent, is written
    // with an exponent.
    if (std::fabs(amount) < 1) return "0.00";
    return "%" + std::string(kIntegerPlaces + 2, '9');
  }
  const std::size_t point = digits.find('.');
  std::string whole = point == std::string::npos ? digits : digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  fraction.resize(2, '0');
  if (whole.empty() || whole == "0") whole = "0";
  std::string result = (negative ? "-" : "") + whole + "." + fraction;
  if (whole.size() + (negative ? 1 : 0) > kIntegerPlaces) result[0] = '%';
  return result;
}

}  // namespace tresk
