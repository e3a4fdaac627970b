#include "platform/clock.h"

#include <ctime>

namespace tresk {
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
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
  }
  TimeOfDay now() override {
    const std::tm parts = local_now();
    return {parts.tm_hour, parts.tm_min, parts.tm_sec};
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace tresk
