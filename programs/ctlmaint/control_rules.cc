/*
 * Judges the control form's values and works out what storing them leads to, with no screen or
 * file access of its own. Field warnings are given one value at a time, while the profit/loss,
 * retained earnings and post wash accounts are judged together. Accounts are compared as text,
 * which follows their numerical order as long as they share the zero-padded form of 0001.00.
 */
#include "programs/ctlmaint/control_rules.h"

#include <algorithm>

#include "core/money.h"
#include "core/text.h"

namespace tresk {
namespace {

constexpr const char* kLowestAccount = "0001.00";

}  // namespace

FieldWarning check_months_to_keep(int months, int open_count) {
  // With 4 open periods, 3 months is refused and 4 is accepted. The blanks are as wide as the
  // message, 26 characters, so printing them wipes an earlier warning.
  if (months < open_count) return {"* LESS THAN OPEN PERIODS *", true};
  return {std::string(26, ' '), false};
}

FieldWarning check_account_in_range(const std::string& account, const std::string& range_top) {
  if (!is_blank(range_top) && account > range_top) return {"* OUT OF A&L RANGE *", true};
  return {std::string(20, ' '), false};
}

std::string balance_sample(const std::string& indicator) {
  return indicator == "N" ? "999.99- " : "(999.99)";
}

// The order of the tests picks the message: when all three accounts are blank, the first test
// already matches and the answer speaks of uniqueness. Retained earnings may stay blank, since the
// other two are known to be filled by the time it is compared.
std::optional<std::string> check_required_accounts(const std::string& profit_loss,
                                                   const std::string& retained_earnings,
                                                   const std::string& post_wash) {
  // A blank account sorts below the lowest account number.
  if (profit_loss == post_wash)
    return "Required account numbers must be unique. Press <F9> to continue.";
  if (profit_loss < kLowestAccount)
    return "Profit/Loss Account Number Required. Press <F9> to continue.";
  if (post_wash < kLowestAccount)
    return "Post Dump Account Number Required. Press <F9> to continue.";
  if (retained_earnings == profit_loss || retained_earnings == post_wash)
    return "Account numbers assigned here must be unique. Press <F9> to continue.";
  return std::nullopt;
}

std::string asset_liability_top(const std::string& current_top, const std::string& profit_loss,
                                const std::string& retained_earnings,
                                const std::string& post_wash) {
  if (!is_blank(current_top)) return current_top;
  return std::max({profit_loss, retained_earnings, post_wash});
}

int level_after_storing(int level, char conversion_status) {
  level = std::max(level, 0);
  if (level == 0 || level == 10) return level + 1;
  // Status '4' takes level 1 to 3; '0' or a blank leaves it at 1.
  if (level == 1) return conversion_status >= '1' && conversion_status <= '9' ? 3 : 1;
  return level;
}

std::vector<RequiredAccount> required_accounts(const ControlRecord& control) {
  std::vector<RequiredAccount> accounts = {
      {"9999.00", "NET PROFIT/LOSS"},
      {control.profit_loss_account.str(), "CURRENT YEAR PROFIT/LOSS"},
      {control.post_wash_account.str(), "OTHER MODULE POST WASH ACCOUNT"},
  };
  if (!control.retained_earnings_account.is_blank()) {
    accounts.push_back({control.retained_earnings_account.str(), "RETAINED EARNINGS"});
  }
  return accounts;
}

bool activity_is_free(const ActivityRecord& activity) {
  if (!activity.balance_forward.get().is_zero()) return false;
  // Months are tested one by one, so 50.00 in one and -50.00 in another do not cancel out.
  return std::all_of(std::begin(activity.monthly_amounts), std::end(activity.monthly_amounts),
                     [](const StoredMoney& amount) { return amount.get().is_zero(); });
}

}  // namespace tresk
