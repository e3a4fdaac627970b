// The system date and clock, handed in so that a test can set them.
#pragma once

#include <chrono>
#include <string>

namespace tresk {

struct CalendarDate {
  int year = 2000;  // four digits
  int month = 1;
  int day = 1;
};

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int seconds_since_midnight() const { return hours * 3600 + minutes * 60 + seconds; }
};

// A date as the screens and reports print it, month first: 12/31/2026, or with `separator`
// between the parts.
std::string printed_date(const CalendarDate& date, char separator = '/');
// A time of day as the screens print it: 23:59:07.
std::string printed_time(const TimeOfDay& time);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual CalendarDate today() = 0;
  virtual TimeOfDay now() = 0;
};

// The machine's own clock, in local time.
Clock& system_clock();

// A clock that stands still until moved, for tests.
class FixedClock final : public Clock {
 public:
  FixedClock(CalendarDate date, TimeOfDay time) : date_(date), time_(time) {}
  CalendarDate today() override { return date_; }
  TimeOfDay now() override { return time_; }
  void set(CalendarDate date, TimeOfDay time) {
    date_ = date;
    time_ = time;
  }

 private:
  CalendarDate date_;
  TimeOfDay time_;
};

}  // namespace tresk
