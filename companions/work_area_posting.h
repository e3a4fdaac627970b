// Posting the work area into the posted journal and the activity, in one transaction, after
// opening the months up to the period posted through when it lies after the last open one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companions/journal_posting_rules.h"
#include "core/data_layer.h"

namespace tresk {

struct PostingOutcome;

struct PostingRequest {
  Period through;
  // The open periods as the user confirmed them; the run is refused when they changed since.
  OpenWindow confirmed;
  std::string user_id;
  std::string entry_date;  // YYMMDD, today
  // Called inside the posting's transaction, just before it commits, when entries were posted:
  // what must be stored with the posting or not at all.
  std::function<void(const PostingOutcome&)> before_commit = {};
  // Hears the lines of the posting list as the posting produces them (the months it opened, the
  // entries posted, the automatic ones and those left), before the posting commits.
  std::function<void(const std::string&)> list = {};
  // Hears, every hundred entries, how many of the work area's entries were gone through.
  std::function<void(std::size_t done, std::size_t entries)> progress = {};
};

struct PostingOutcome {
  // Set when nothing was posted because the ledger refused (its text says why).
  std::optional<std::string> refusal;
  std::optional<Period> opened_through;
  int posted = 0;
  int left = 0;
  bool level_raised = false;
};

// Opens the months after the last open one through `request.through` (under exclusive use of
// the control and activity files), then posts every entry of the work area from the first
// open period through it, with the automatic entries of each period, and raises set-up level
// 4 to 5 when it posted. All of it is one transaction: a failure raises a program error and
// leaves the files as they were.
PostingOutcome post_work_area(DataLayer& layer, const PostingRequest& request);

}  // namespace tresk
