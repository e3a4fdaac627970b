/*
 * Reads months from text or numbers and writes them back as text. The factories refuse bad input
 * with an empty optional before they construct anything, so a Period holds a year 0-99 and a month
 * 1-12, and the formatting and day counts rely on that without checking again. Period arithmetic
 * in the header goes through one month index, which from_index turns back into year and month.
 */
#include "core/period.h"

#include <array>
#include <cctype>

namespace tresk {
namespace {

std::optional<int> two_digits(std::string_view text) {
  if (text.size() != 2 || std::isdigit(static_cast<unsigned char>(text[0])) == 0 ||
      std::isdigit(static_cast<unsigned char>(text[1])) == 0) {
    return std::nullopt;
  }
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// Needs 0-99, since each half must be one digit; 7 gives "07".
std::string two_digit_text(int value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::optional<Period> Period::from_yymm(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  const auto year = two_digits(text.substr(0, 2));
  const auto month = two_digits(text.substr(2, 2));
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return Period(*year, *month);
}

std::optional<Period> Period::from_screen(std::string_view text) {
  if (text.size() != 5 || text[2] != '-') return std::nullopt;
  const auto month = two_digits(text.substr(0, 2));
  const auto year = two_digits(text.substr(3, 2));
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return Period(*year, *month);
}

std::optional<Period> Period::of(int year, int month) {
  if (year < 0 || year > 99 || month < 1 || month > 12) return std::nullopt;
  return Period(year, month);
}

std::optional<Period> Period::from_index(int month_index) {
  int year = month_index / 12;
  int month = month_index % 12;
  // December divides evenly, so it lands a year too far: index 24 gives year 2, month 0, and
  // becomes 12-01.
  if (month == 0) {
    month = 12;
    --year;
  }
  if (month_index < 1 || year > 99) return std::nullopt;
  return Period(year, month);
}

std::string Period::yymm() const {
  return two_digit_text(year_) + two_digit_text(month_);
}
std::string Period::screen() const {
  return two_digit_text(month_) + "-" + two_digit_text(year_);
}
std::string Period::full_year() const {
  return century_of(year_) + two_digit_text(year_);
}

int Period::days_in_common_year() const {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month_ - 1];
}

int Period::days() const {
  // Years 00-79 are 2000-2079 and 80-99 are 1980-1999, so the only century year is 2000, a leap
  // year, and dividing by 4 is enough.
  return month_ == 2 && year_ % 4 == 0 ? 29 : days_in_common_year();
}

std::string century_of(int two_digit_year) {
  return two_digit_year >= 80 ? "19" : "20";
}

std::string_view month_name(int month) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? kNames[static_cast<std::size_t>(month - 1)] : "";
}

std::string month_abbreviation(int month) {
  // An empty name stays empty here: substr from 0 is valid even on an empty text.
  std::string letters(month_name(month).substr(0, 3));
  for (char& c : letters) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return letters;
}

}  // namespace tresk
