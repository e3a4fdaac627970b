#include "core/money.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/decimal.h"
#include "core/program_error.h"
#include "core/text.h"

namespace tresk {

std::optional<Money> Money::from_text(std::string_view text) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return Money();
  const std::optional<DecimalNumber> number = read_decimal(text);
  if (!number || !number->has_digits || number->whole_digits > 15) return std::nullopt;
  DecimalWide cents = number->units;
  for (int d = number->decimals; d < 2; ++d) cents *= 10;
  for (int d = number->decimals; d > 2; --d) {
    // Decimals past the cents are allowed only as zeros.
    if (cents % 10 != 0) return std::nullopt;
    cents /= 10;
  }
  return Money(static_cast<std::int64_t>(cents));
}

namespace {

// No amount of the ledger comes near ten thousand billion; beyond that, or what is no number at
// all, was never written by it, and a sum with it would overflow.
bool is_amount(double value) {
  constexpr double kBeyondAnyAmount = 1e13;
  return std::isfinite(value) && std::fabs(value) < kBeyondAnyAmount;
}

}  // namespace

double StoredMoney::stored() const {
  return load_double(bytes);
}

void StoredMoney::store(double value) {
  store_double(bytes, value);
}

std::optional<Money> StoredMoney::amount() const {
  const double value = stored();
  if (!is_amount(value)) return std::nullopt;
  return Money::from_double(value);
}

Money Money::from_double(double value) {
  if (!is_amount(value)) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {"", 0, 0, 0,
                        "A stored amount is no amount of money: the file was changed outside "
                        "the ledger. Restore it from a backup."});
  }
  return Money(static_cast<std::int64_t>(std::llround(value * 100.0)));
}

std::string Money::plain_text() const {
  return decimal_text(std::llabs(cents_), 2, cents_ < 0);
}

std::optional<std::string> Money::text(std::size_t width) const {
  const std::string plain = plain_text();
  if (plain.size() > width) return std::nullopt;
  return std::string(width - plain.size(), ' ') + plain;
}

std::optional<std::string> Money::credit_marked_text(std::size_t width) const {
  const std::optional<std::string> magnitude = Money(std::llabs(cents_)).text(width);
  if (!magnitude) return std::nullopt;
  return *magnitude + (cents_ < 0 ? "CR" : "  ");
}

}  // namespace tresk
