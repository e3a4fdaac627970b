/*
 * Checks, without a ledger, which account a line posts to given its chart record, and when an
 * entry's lines count as balanced.
 */
#include "programs/shared/posting_rules.h"

#include <gtest/gtest.h>

namespace tresk {
namespace {

std::optional<AccountRecord> in_chart(char type) {
  AccountRecord account = blank_record<AccountRecord>();
  account.account.set("1234.00");
  // Only the first character of the type is set, so the cases with a record differ by this letter
  // alone.
  account.type[0] = type;
  return account;
}

TEST(PostingRules, ALinePostsToItsOwnAccountOnlyWhenTheChartHoldsItAsNormalOrMemo) {
  const struct {
    const char* name;
    std::optional<AccountRecord> chart;
    const char* posts_to;
    bool memo;
  } cases[] = {
      {"normal", in_chart('N'), "1234.00", false},
      {"memo", in_chart('M'), "1234.00", true},
      {"missing", std::nullopt, "9000.00", false},
      {"group", in_chart('G'), "9000.00", false},
      {"pending in a conversion", in_chart('n'), "9000.00", false},
      {"damaged type letter", in_chart('?'), "9000.00", false},
  };
  for (const auto& c : cases) {
    // 9000.00 is the fallback: a lowercase n lands there too, so letter case matters, and memo is
    // then false.
    const PostingAccount to = choose_posting_account("1234.00", standing_of(c.chart), "9000.00");
    EXPECT_EQ(to.account, c.posts_to) << c.name;
    EXPECT_EQ(to.memo, c.memo) << c.name;
  }
}

TEST(PostingRules, AnEntryBalancesOnItsLinesOnNormalAccounts) {
  EntryBalance balance;
  balance.add({"1000.00", false}, Money::from_cents(4200), Money());
  balance.add({"4000.00", false}, Money(), Money::from_cents(4200));
  // If this debit counted, the entry would stand at 72.00 against 42.00.
  balance.add({"7000.00", true}, Money::from_cents(3000), Money());
  EXPECT_TRUE(balance.is_even()) << "a memo account's line counts in no balance";
  EXPECT_TRUE(meets_balance_rule(EntryType::Normal, balance));

  // The same balance carries on: normal debits are now 48.00 against 42.00, so the balancing line
  // is a 6.00 credit.
  balance.add({"1200.00", false}, Money::from_cents(600), Money());
  EXPECT_FALSE(meets_balance_rule(EntryType::Normal, balance));
  EXPECT_TRUE(meets_balance_rule(EntryType::Memo, balance)) << "memo entries need not balance";
  EXPECT_EQ(balance.balancing_line().credit, Money::from_cents(600));
  EXPECT_TRUE(balance.balancing_line().debit.is_zero());
}

}  // namespace
}  // namespace tresk
