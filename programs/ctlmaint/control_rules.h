// The rules of control information, apart from the screen: what each field accepts, when the
// form may be stored, how the set-up level moves, and which accounts the ledger must have.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/ledger.h"

namespace tresk {

// A field's warning beside it; `refused` keeps the cursor in the field.
struct FieldWarning {
  std::string text;  // blanks when there is nothing to say
  bool refused = false;
};

// Months to keep journal entries: never fewer than the months now open.
FieldWarning check_months_to_keep(int months, int open_count);
// A required account above the top of the asset and liability range is refused; a blank top
// means the range is not set yet.
FieldWarning check_account_in_range(const std::string& account, const std::string& range_top);
// The sample amount beside the balance indicator: "B" brackets, "N" a trailing minus.
std::string balance_sample(const std::string& indicator);

// Why the three accounts cannot be stored as they are, or nothing.
std::optional<std::string> check_required_accounts(const std::string& profit_loss,
                                                   const std::string& retained_earnings,
                                                   const std::string& post_wash);

// The top of the asset and liability range once the accounts are stored: unchanged when it is
// set, otherwise the highest of the three accounts.
std::string asset_liability_top(const std::string& current_top, const std::string& profit_loss,
                                const std::string& retained_earnings, const std::string& post_wash);

// The set-up level after the form is stored: a new ledger moves from 0 to 1 and a converted one
// from 10 to 11; at 1 a conversion that brought the chart along moves it to 3. Every other level
// stays. `level` is -1 when none is recorded, which counts as a new ledger.
int level_after_storing(int level, char conversion_status);

// The accounts every ledger needs, with the description each gets when it is missing.
struct RequiredAccount {
  std::string account;
  std::string description;
};
std::vector<RequiredAccount> required_accounts(const ControlRecord& control);

// An account is free to change while its activity holds no amount of a cent or more.
bool activity_is_free(const ActivityRecord& activity);

}  // namespace tresk
