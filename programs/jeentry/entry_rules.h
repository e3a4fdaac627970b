// The rules of a journal entry, apart from the screen: which periods an entry may take, what a
// type asks for, and how reversing and recurring entries expand into sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"
#include "programs/shared/posting_rules.h"

namespace tresk {

// The word that completes the type letter on the screen; blanks for a letter that is no type.
const char* entry_type_word(EntryType type);

struct OpenPeriods {
  Period first_open;
  Period last_open;
  // The fiscal year whose months are all closed while its year-end close has not run yet, by
  // its two-digit name; a year-to-date entry would go into the balances forward that the
  // year-end close resets.
  std::optional<std::string> year_end_due;
  // The last period that may be entered: a year after the last open one, never past 12-99.
  Period future_limit() const;
};

// The open periods of a control record, with the year whose year-end close is due (none while
// the ledger is being set up); nothing when the record holds no open periods.
std::optional<OpenPeriods> open_periods_of(const ControlRecord& control, bool setup_mode);

// Each returns the refusal message, or nothing when the rule is met.
std::optional<std::string> check_period(Period period, EntryType type, const OpenPeriods& open);
std::optional<std::string> check_recur_to(Period recur_to, Period period, const OpenPeriods& open);
std::optional<std::string> check_type_period(EntryType type, Period period,
                                             const OpenPeriods& open);
// An entry's date, YYMMDD, must be a day of its month: the day is typed before the year, so it
// is checked again with the year when the entry is stored.
std::optional<std::string> check_entry_date(const std::string& date);
// A line is taken on an account of the entry's own kind: memo accounts in a memo entry, normal
// accounts in the others. An account missing from the chart is taken as normal (it posts to the
// post wash account), except while the ledger is set up and in a memo entry.
std::optional<std::string> check_account(ChartStanding standing, EntryType type, bool setup_mode);

// One entry of the set that a stored entry expands into.
struct SetMember {
  Period period = *Period::from_yymm("0001");
  std::string date;  // YYMMDD
  std::string description_2;
  bool swap_amounts = false;
};

// The entries a stored entry becomes: one for most types, two for a reversing entry, one per
// period up to the recur-to period for a recurring one. `first_serial` names the first entry in
// the descriptions of the others.
std::vector<SetMember> plan_entry_set(EntryType type, Period period, const std::string& date,
                                      std::optional<Period> recur_to,
                                      const std::string& description_2,
                                      const std::string& first_serial);

// The date a number of months after `date` (YYMMDD), with its day lowered to the month's
// length (February always has 28 days here).
std::string months_after(const std::string& date, int months);

// An amount of a line as typed; blanks, and a text that is no amount, count as 0.
inline Money typed_amount(const std::string& text) {
  return Money::from_text(text).value_or(Money());
}

}  // namespace tresk
