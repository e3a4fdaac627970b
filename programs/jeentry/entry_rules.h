// The rules of a journal entry, apart from the screen: which periods an entry may take, what a
// type asks for, and how reversing and recurring entries expand into sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"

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

// Each returns the refusal message, or nothing when the rule is met.
std::optional<std::string> check_period(Period period, EntryType type, const OpenPeriods& open);
std::optional<std::string> check_recur_to(Period recur_to, Period period, const OpenPeriods& open);
std::optional<std::string> check_type_period(EntryType type, Period period,
                                             const OpenPeriods& open);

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

// Two amounts balance when they differ by less than half a cent.
inline bool balances(Money debit, Money credit) {
  return debit == credit;
}

}  // namespace tresk
