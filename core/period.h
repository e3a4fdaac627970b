// An accounting period: a month of a two-digit year, YYMM on file and MM-YY on screen. Periods
// run from 01-00 to 12-99; nothing lies beyond.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tresk {

class Period {
 public:
  // From "YYMM"; empty when it is not a month.
  static std::optional<Period> from_yymm(std::string_view text);
  // From "MM-YY".
  static std::optional<Period> from_screen(std::string_view text);
  // Month `month` (1-12) of two-digit year `year` (0-99).
  static std::optional<Period> of(int year, int month);

  int year() const { return year_; }
  int month() const { return month_; }
  std::string yymm() const;
  std::string screen() const;
  // Four digits: years 80 to 99 are of the 1900s, the others of the 2000s.
  std::string full_year() const;
  // The days of the month; February has 29 in a two-digit year divisible by 4 (00 too).
  int days() const;
  // The days of the month in a year of 365 days.
  int days_in_common_year() const;
  // The period `months` months later (earlier when negative); empty beyond 01-00 to 12-99.
  std::optional<Period> plus(int months) const { return from_index(month_index() + months); }
  // How many months this period lies after `other` (negative when before it).
  int months_since(Period other) const { return month_index() - other.month_index(); }
  std::optional<Period> next() const { return plus(1); }
  std::optional<Period> previous() const { return plus(-1); }
  // The slot of this period in a 24-month window that ends at `last_open`: 1 for the last open
  // period itself, 24 for the month 23 months before it.
  int slot(Period last_open) const { return last_open.months_since(*this) + 1; }
  // The period of a slot of the window that ends at `last_open`.
  static std::optional<Period> of_slot(Period last_open, int slot) {
    return last_open.plus(1 - slot);
  }

  auto operator<=>(const Period& other) const { return month_index() <=> other.month_index(); }
  bool operator==(const Period& other) const { return month_index() == other.month_index(); }

 private:
  Period(int year, int month) : year_(year), month_(month) {}
  // YY x 12 + MM, the months counted from before 01-00.
  int month_index() const { return year_ * 12 + month_; }
  static std::optional<Period> from_index(int month_index);
  int year_;
  int month_;
};

// "19" for the years 80 to 99, "20" for the others.
std::string century_of(int two_digit_year);

// The English name of a month 1-12.
std::string_view month_name(int month);
// Its first three letters in capitals, "JAN" to "DEC"; empty for a number outside 1-12.
std::string month_abbreviation(int month);

}  // namespace tresk
