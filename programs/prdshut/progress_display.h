// The close's progress while it rolls the balances: how many records there are, which one it
// is on, when it started, the time now and when it should be done.
#pragma once

#include <cstdint>
#include <string>

#include "core/shared_common.h"
#include "platform/widgets/console.h"

namespace tresk {

class ProgressDisplay {
 public:
  ProgressDisplay(Console& console, ColourPair normal, ColourPair message)
      : console_(console), normal_(normal), message_(message) {}

  // Shows the frame of the display for `total` records, with the time started.
  void start_progress_display(std::int64_t total);
  // Counts the next record and shows it with the time; every 10th record (every 20th above 100
  // records) the completion estimate too. The terminal gets the screen a few times a second.
  void update_progress_display(const std::string& account);
  // Sends the last state to the terminal.
  void finish();

 private:
  void show_completion_estimate(int now_seconds);
  void use(ColourPair colours) { console_.set_colours(colours.foreground, colours.background); }

  Console& console_;
  ColourPair normal_;
  ColourPair message_;
  std::int64_t total_ = 0;
  std::int64_t counter_ = 0;
  int start_seconds_ = 0;
  int interval_ = 10;
};

// hh:mm:ss
std::string clock_text(int seconds_since_midnight);

}  // namespace tresk
