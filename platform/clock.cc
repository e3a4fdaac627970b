/*
 * Formats dates and times at fixed width and supplies the clock that reads the machine's local
 * time.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>

namespace tresk {

std::string printed_date(const CalendarDate& date, char separator) {
  // The remainders bound each part, so a date such as 03/09/2024 takes ten characters of the 16.
  char text[16];
  std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", date.month % 100, separator, date.day % 100,
                separator, date.year % 10000);
  return text;
}

std::string printed_time(const TimeOfDay& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hours % 100, time.minutes % 100,
                time.seconds % 100);
  return text;
}

namespace {

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  return parts;
}

class SystemClock final : public Clock {
 public:
  CalendarDate today() override {
    const std::tm parts = local_now();
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 become 2024 and 3.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
  }
  TimeOfDay now() override {
    const std::tm parts = local_now();
    return {parts.tm_hour, parts.tm_min, parts.tm_sec};
  }
};

}  // namespace

Clock& system_clock() {
  // Built on the first call, then shared by later callers.
  static SystemClock clock;
  return clock;
}

}  // namespace tresk
