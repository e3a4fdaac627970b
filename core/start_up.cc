/*
 * Fills a program's start values from the shared variables and the clock, and turns numbers and
 * today's date into text.
 */
#include "core/start_up.h"

#include <cmath>
#include <cstdio>

#include "core/program_error.h"
#include "platform/plain_text.h"

namespace tresk {
namespace {}  // namespace

StartUpValues run_start_up(SharedCommon& common, Clock& clock) {
  if (common.selection_code.empty()) {
    throw ProgramError(ErrorNumber::NotChained, {});
  }
  const ChainParameters& chain = common.chain_parameters;
  StartUpValues values;
  values.multi_user_code = chain.multi_user_code();
  values.user_id = chain.user_id();
  values.screen_colours = chain.frame_colours();
  values.message_colours = chain.message_colours();
  values.notice_colours = chain.notice_colours();
  values.form_option = chain.form_option();
  common.box_colours = chain.box_colours();
  common.normal_colours = chain.normal_colours();
  common.data_colours = chain.data_colours();
  const CalendarDate today = clock.today();
  values.today_month = two_digits(today.month);
  values.today_day = two_digits(today.day);
  values.today_year = two_digits(today.year);
  return values;
}

std::string number_text(double value) {
  char text[40];
  // Whole numbers below 1e15 in size print without decimals or exponent; others get up to 15
  // significant digits, so 0.1 gives "0.1" and 1e15 gives "1e+15".
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.15g", value);
  }
  std::string result = text;
  // Negative zero passes the whole-number test and prints with its sign.
  if (result == "-0") result = "0";
  return result;
}

std::string today_yymmdd(Clock& clock) {
  // One reading of the clock supplies all three parts, so they belong to the same day.
  const CalendarDate today = clock.today();
  return two_digits(today.year) + two_digits(today.month) + two_digits(today.day);
}

}  // namespace tresk
