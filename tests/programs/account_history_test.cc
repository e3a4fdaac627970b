#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>

#include "core/money.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

struct Activity {
  const char* account;
  double history = 0;
  std::map<int, double> months;  // slot: amount
  double balance_forward = 0;
  const char* sub_key = "0";
};

void put_activity(TestLedger& ledger, const std::vector<Activity>& records) {
  auto file = activity_file(ledger.layer());
  file.open();
  for (const Activity& a : records) {
    ActivityRecord& r = file.record;
    r = blank_record<ActivityRecord>();
    r.account.set(a.account);
    r.sub_key.set(a.sub_key);
    r.balance_forward.set(a.balance_forward);
    r.history_balance.set(a.history);
    for (auto& amount : r.monthly_amounts) amount.set(0);
    r.closing_amount.set(0);
    for (const auto& [slot, amount] : a.months) r.monthly_amounts[slot - 1].set(amount);
    file.insert();
  }
  file.close();
}

std::optional<ActivityRecord> activity_of(TestLedger& ledger, const std::string& account,
                                          const std::string& sub_key = "0") {
  auto file = activity_file(ledger.layer());
  file.open();
  file.record.account.set(account);
  file.record.sub_key.set(sub_key);
  std::optional<ActivityRecord> found;
  if (file.get_equal() == FileStatus::Success) found = file.record;
  file.close();
  return found;
}

TEST(AccountHistory, Shows) {
  TestLedger ledger;
  put_activity(ledger, {{"1000.00", 100, {{24, 5}, {2, 7}}, 112},
                        {"2000.00", -50, {{23, -12.5}}, -62.5},
                        {"4000.00", 0, {{13, -300}}, 0}});
  ledger.run("ACTHSTRY", "<Enter><Tab><Tab>");
  std::cout << ledger.screen_text() << activity_of(ledger, "1000.00").has_value();
}

}  // namespace
}  // namespace tresk
