#include "core/money.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/program_error.h"
#include "core/text.h"

namespace tresk {

std::optional<Money> Money::from_text(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  std::size_t end = text.size();
  while (end > at && text[end - 1] == ' ') --end;
  text = text.substr(at, end - at);
  if (text.empty()) return Money();
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::int64_t whole = 0;
  std::int64_t cents = 0;
  int decimals = -1;
  int digits = 0;
  for (const char c : text) {
    if (c == '.') {
      if (decimals >= 0) return std::nullopt;
      decimals = 0;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    if (decimals < 0) {
      if (++digits > 15) return std::nullopt;
      whole = whole * 10 + (c - '0');
    } else if (decimals < 2) {
      cents = cents * 10 + (c - '0');
      ++decimals;
    } else if (c != '0') {
      return std::nullopt;
    }
  }
  if (digits == 0 && decimals <= 0) return std::nullopt;
  if (decimals == 1) cents *= 10;
  const std::int64_t total = whole * 100 + cents;
  return Money(negative ? -total : total);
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
  const std::int64_t magnitude = std::llabs(cents_);
  std::string text = std::to_string(magnitude / 100) + ".";
  const std::int64_t fraction = magnitude % 100;
  text += static_cast<char>('0' + fraction / 10);
  text += static_cast<char>('0' + fraction % 10);
  return cents_ < 0 ? "-" + text : text;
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
