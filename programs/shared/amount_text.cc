/*
 * Writes an amount as plain text; more than ten characters before the point overflow, so
 * -1234567890.00 becomes %1234567890.00.
 */
#include "programs/shared/amount_text.h"

namespace tresk {
namespace {

constexpr std::size_t kIntegerPlaces = 10;

}  // namespace

std::string format_amount_text(Money amount) {
  std::string text = amount.plain_text();
  if (text.find('.') > kIntegerPlaces) text[0] = '%';
  return text;
}

}  // namespace tresk
