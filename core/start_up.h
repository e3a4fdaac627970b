// What every program does before its own main line: refuses to run unless chained to, and
// unpacks the chain parameters.
#pragma once

#include <string>

#include "core/shared_common.h"
#include "platform/clock.h"

namespace tresk {

inline constexpr bool TRUE_FLAG = true;

struct StartUpValues {
  int multi_user_code = 0;
  std::string user_id;
  std::array<int, 3> screen_colours = {7, 0, 0};  // the frame's
  ColourPair message_colours;
  ColourPair notice_colours;
  int form_option = 0;
  std::string today_month;  // two characters each
  std::string today_day;
  std::string today_year;
};

inline constexpr const char* kKeyLine =
    "<F9>=Completed   <F10>=Duplicate   <Esc>=Exit   <?>=Help   <PgUp>/<PgDn>";
inline constexpr int kFormScreenHeight = 24;

// Raises error 245 when the selection code is empty; otherwise unpacks the chain parameters,
// copies the box, normal and data colours into the shared variables, and notes today's date.
StartUpValues run_start_up(SharedCommon& common, Clock& clock);

// The number in its shortest decimal form, without a leading blank: 12 -> "12", -12 -> "-12".
std::string number_text(double value);

// Today as YYMMDD.
std::string today_yymmdd(Clock& clock);

}  // namespace tresk
