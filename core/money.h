// Amounts of money: whole cents, exactly. Stored doubles and amount texts become Money at the
// edge of a record and never take part in a sum themselves.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tresk {

class Money {
 public:
  constexpr Money() = default;
  static constexpr Money from_cents(std::int64_t cents) { return Money(cents); }
  // A decimal text such as "   12.50", "-3", "0.7" or blanks (zero). Empty for anything else,
  // for "OVERFLOW", and for more than two decimals that are not zeros.
  static std::optional<Money> from_text(std::string_view text);
  // A stored double, to the nearest cent.
  static Money from_double(double value);

  constexpr std::int64_t cents() const { return cents_; }
  double to_double() const { return static_cast<double>(cents_) / 100.0; }
  // Two decimals, a leading "-" when negative: "-1234.56", "0.00".
  std::string plain_text() const;
  // Right-justified in `width` characters; empty when it does not fit.
  std::optional<std::string> text(std::size_t width = 12) const;
  // The magnitude right-justified in `width` characters, then "CR" or two blanks.
  std::optional<std::string> credit_marked_text(std::size_t width) const;

  constexpr bool is_zero() const { return cents_ == 0; }
  constexpr bool is_negative() const { return cents_ < 0; }
  constexpr Money operator-() const { return Money(-cents_); }
  constexpr Money operator+(Money other) const { return Money(cents_ + other.cents_); }
  constexpr Money operator-(Money other) const { return Money(cents_ - other.cents_); }
  constexpr Money& operator+=(Money other) {
    cents_ += other.cents_;
    return *this;
  }
  constexpr Money& operator-=(Money other) {
    cents_ -= other.cents_;
    return *this;
  }
  constexpr auto operator<=>(const Money&) const = default;

 private:
  constexpr explicit Money(std::int64_t cents) : cents_(cents) {}
  std::int64_t cents_ = 0;
};

// The standard amount text: twelve characters, right-justified, two decimals.
inline constexpr std::size_t kAmountWidth = 12;

// An amount of money that a record stores as an 8-byte IEEE 754 double, little-endian, at any
// position. The ledger writes whole cents and reads the nearest cent.
struct StoredMoney {
  char bytes[8];

  // Raises a program error when the double is no amount (not finite, or beyond any amount the
  // ledger holds): the file was changed outside the ledger.
  Money get() const { return Money::from_double(stored()); }
  // Empty when the double is no amount, for a reader that passes over damage.
  std::optional<Money> amount() const;
  void set(Money amount) { store(amount.to_double()); }
  void add(Money amount) { set(get() + amount); }

  // The double as it stands on file.
  double stored() const;
  void store(double value);
};
static_assert(sizeof(StoredMoney) == 8 && alignof(StoredMoney) == 1);

}  // namespace tresk
