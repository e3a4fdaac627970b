// The rules of closing accounting periods, apart from the screen: which close-through periods
// may be closed, the post wash account's activity in the months to close, and the roll of the
// closed months into every account's balance forward.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/data_layer.h"
#include "core/period.h"
#include "core/records/ledger.h"
#include "core/records/programs.h"

namespace tresk {

// The message of the first rule that refuses closing through `through`, or empty when every
// rule lets it pass.
std::optional<std::string> close_period_refusal(const ControlRecord& control, Period through);

// The open periods the user confirmed: the first open period and the close-through period.
struct ConfirmedClose {
  Period first_open;
  Period through;
};

// Checkbook's month counts only while postings wait in its interface file: blanks its slot when
// Checkbook is installed and the file is missing or empty.
void blank_idle_checkbook_month(DataLayer& layer, ControlRecord& control);

// The confirmed periods as the control record holds them now; empty when either is not a month.
std::optional<ConfirmedClose> periods_to_close(const ControlRecord& control);

// True while the control record still holds the periods the user confirmed.
bool control_agrees(const ControlRecord& control, const ConfirmedClose& confirmed);

// Stores the confirmed close-through period, and the modules' months as the form read them,
// onto the control record as it is now, inside the caller's transaction. Writes nothing and
// answers ChangedByOtherStation when the record no longer holds what the form showed and its
// rules went by: the open periods and the fiscal year. Otherwise the FileStatus of the write.
int store_close_through(FileBlock<ControlRecord>& control, const ControlRecord& shown,
                        Period through);

// True when the post wash account's activity, balance forward and the months to close, comes
// to zero in whole cents: added up record by record, the sum is zero after each record.
bool dump_account_clear(FileBlock<ActivityRecord>& activity, const ControlRecord& control,
                        const ConfirmedClose& confirmed);

// What the roll did: the records it rolled, or why it closed nothing.
struct RollOutcome {
  std::optional<std::string> refusal;
  int records = 0;
};

using RollProgress =
    std::function<void(const std::string& account, int number, std::int64_t total)>;

// Rolls the closed months into every activity record's balance forward, zeroes the closing
// amounts and moves the first open period past the close-through period, all in one
// transaction under exclusive use of GLCTL and GLACTVTY. In the year-end close the income and
// expense accounts (above asset_liability_top) start with a balance forward of 0. Refuses,
// writing nothing, when the control record no longer holds the confirmed periods. `progress`
// is told each record's account as it is rolled, its number and the file's number of records.
RollOutcome roll_balances(DataLayer& layer, const ConfirmedClose& confirmed, bool year_end,
                          const RollProgress& progress = {});

inline constexpr const char* kCloseChangedElsewhere =
    "* The periods to close were changed at another station; nothing was closed *";

}  // namespace tresk

namespace tresk {

// The user's report-options record: read, or created with the defaults of a new record when
// the file or its record is missing. Inside the caller's transaction.
ReportOptionsRecord read_report_options(FileBlock<ReportOptionsRecord>& options);

// Stores the period whose closing reports print next, reading the record again while another
// station changed it.
void store_report_options(DataLayer& layer, Period period, const std::string& options_text);

}  // namespace tresk
