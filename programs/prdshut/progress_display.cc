/*
 * Draws a record counter, a clock and an estimated end time at fixed console positions while a
 * caller works through a known number of records. The start call sets the total, the interval and
 * the start time that later updates reckon from, so it has to come first.
 */
#include "programs/prdshut/progress_display.h"

#include <cstdio>

namespace tresk {

std::string clock_text(int seconds_since_midnight) {
  // The remainder brings a time past midnight back into the day: 90061 becomes 3661 and shows as
  // 01:01:01.
  const int seconds = seconds_since_midnight % 86400;
  char text[12];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

void ProgressDisplay::start_progress_display(std::int64_t total) {
  total_ = total;
  counter_ = 0;
  interval_ = total > 100 ? 20 : 10;
  start_seconds_ = console_.clock().now().seconds_since_midnight();
  use(normal_);
  console_.print_at(7, 25, "Total transactions to process: " + std::to_string(total));
  console_.print_at(9, 25, "Working on transaction number: ");
  console_.print_at(11, 25, " Time started:         ");
  console_.print_at(12, 25, " Current time:         ");
  console_.print_at(13, 25, " Estimated completion: ");
  use(message_);
  console_.print_at(11, 48, clock_text(start_seconds_));
  console_.print_at(12, 48, clock_text(start_seconds_));
  use(normal_);
  console_.present_now();
}

void ProgressDisplay::update_progress_display(const std::string& account) {
  ++counter_;
  const int now = console_.clock().now().seconds_since_midnight();
  use(normal_);
  console_.print_at(5, 64, account);
  use(message_);
  console_.print_at(9, 56, std::to_string(counter_));
  console_.print_at(12, 48, clock_text(now));
  if (counter_ % interval_ == 0) show_completion_estimate(now);
  use(normal_);
  console_.present();
}

void ProgressDisplay::show_completion_estimate(int now_seconds) {
  int elapsed = now_seconds - start_seconds_;
  if (elapsed < 0) elapsed += 86400;  // past midnight
  // The average time per record so far is stretched over the total: 20 of 200 records in 30
  // seconds put the end 300 seconds after the start. Multiplying before dividing keeps the
  // fraction of a second per record.
  const std::int64_t end = start_seconds_ + total_ * elapsed / counter_;
  console_.print_at(13, 48, clock_text(static_cast<int>(end % 86400)));
}

void ProgressDisplay::finish() {
  console_.present_now();
}

}  // namespace tresk
