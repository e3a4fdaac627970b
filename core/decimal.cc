#include "core/decimal.h"

#include <cctype>
#include <optional>

namespace tresk {
namespace {

__extension__ using Wide = __int128;

constexpr Wide kLimit = static_cast<Wide>(10'000'000'000'000'000LL);  // 10^16

struct Operand {
  std::string digits;  // with its decimal point
  std::size_t decimals = 0;
};

Operand normalise(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '0')) ++start;
  std::size_t end = text.size();
  while (end > start && text[end - 1] == ' ') --end;
  std::string value(text.substr(start, end - start));
  if (value.empty() || value == ".") value = "0";
  if (value.find('.') == std::string::npos) value += '.';
  return {value, value.size() - value.find('.') - 1};
}

// The digits without the point as a whole number; empty when they are not a number, or when the
// number is too large for the arithmetic to stay exact.
std::optional<Wide> whole_number(const std::string& text) {
  std::size_t at = 0;
  bool negative = false;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  Wide value = 0;
  int digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    if (++digits > 30) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

Wide power_of_ten(std::size_t exponent) {
  Wide value = 1;
  for (std::size_t i = 0; i < exponent; ++i) value *= 10;
  return value;
}

std::string digits_of(Wide value) {
  if (value == 0) return "0";
  std::string text;
  for (; value > 0; value /= 10)
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
  return text;
}

}  // namespace

std::string calculate_decimal(DecimalOperation operation, std::string_view first,
                              std::string_view second, int decimals) {
  Operand x = normalise(first);
  Operand y = normalise(second);
  std::size_t d = 0;
  if (operation == DecimalOperation::Multiply) {
    d = x.decimals + y.decimals;
  } else {
    d = std::max(x.decimals, y.decimals);
    x.digits.append(d - x.decimals, '0');
    y.digits.append(d - y.decimals, '0');
  }
  const std::optional<Wide> a = whole_number(x.digits);
  const std::optional<Wide> b = whole_number(y.digits);
  if (!a || !b || d > 24) return std::string(kOverflow);
  const std::size_t wanted = decimals < 0 ? 0 : static_cast<std::size_t>(decimals);

  Wide r = 0;
  switch (operation) {
    case DecimalOperation::Multiply:
      r = *a * *b;
      break;
    case DecimalOperation::Add:
      r = *a + *b;
      break;
    case DecimalOperation::Subtract:
      r = *a - *b;
      break;
  }
  if (d >= wanted + 1) {
    const Wide half = 5 * power_of_ten(d - wanted - 1);
    r = r >= 0 ? r + half : r - half;
  }
  const Wide magnitude = r < 0 ? -r : r;
  // The scaled result is what must stay exact.
  if (magnitude >= kLimit) return std::string(kOverflow);

  std::string t = digits_of(magnitude) + std::string(wanted, '0');
  const std::size_t places = d + wanted;
  if (t.size() < places) t.insert(0, places - t.size(), '0');
  t.insert(t.size() - places, ".");
  t.resize(t.size() - places + wanted);
  if (t.front() == '.') t.insert(0, "0");
  if (t.back() == '.') t.pop_back();
  if (r < 0) t.insert(0, "-");
  return t;
}

}  // namespace tresk
