// The rules of posting the work area, apart from the screen: when months may be opened, how
// the activity slots and fiscal-year flags move when they are, and which entries post.
#pragma once

#include <optional>
#include <string>

#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"
#include "programs/shared/posting_rules.h"

namespace tresk {

// The open periods of the control record; empty when it has none yet (a ledger before its
// initial period is set) or they are not months in order.
struct OpenWindow {
  Period first_open;
  Period last_open;
};
std::optional<OpenWindow> open_window(const ControlRecord& control);

// Why the months after the last open one cannot be opened through `through`, or nothing when
// they can: never in set-up mode, and never so far that the first open period or the first
// month of the current fiscal year (the newest "1" flag) would leave the 24 months kept.
std::optional<std::string> check_opening(const ControlRecord& control, Period through,
                                         bool setup_mode);

// Moves an activity record `months` months on: each slot's amount moves back, the new months
// start at 0, and what leaves slot 24 is added to the history balance (in whole cents).
void move_activity_slots(ActivityRecord& record, int months);

// The fiscal-year flags `months` months on: each moves back, "0" comes in.
std::string move_fiscal_year_flags(const std::string& flags, int months);

// What becomes of a work-area entry.
enum class EntryVerdict {
  Post,
  AfterThrough,  // a later period: it waits for a later run
  ClosedPeriod,
  PostedAlready,     // its serial and flag stand in the posted journal
  OutOfBalance,      // memo entries need not balance
  UnreadableAmount,  // an amount that is not one, or does not fit its field
  NoPeriod,
  TotalsTooLarge,         // its totals do not fit twelve characters
  AutomaticEntryTooLarge  // with it, its period's automatic entry would not fit
};
std::string verdict_text(EntryVerdict verdict);

struct EntryFacts {
  std::optional<Period> period;
  EntryType type = EntryType::Normal;
  bool posted_already = false;
  EntryBalance balance;
  // What its lines add to the class totals of its period's automatic entry, and whether the
  // totals of the entries posted before it in that period still fit with them.
  ClassTotals classes;
  bool period_totals_fit = true;
};
EntryVerdict judge_entry(const EntryFacts& entry, Period first_open, Period through);

}  // namespace tresk
