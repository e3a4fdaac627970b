#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <set>

#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using testing::MemoryFileSystem;
using testing::TestLedger;

std::map<std::string, ConversionRecord> pairs_of(TestLedger& ledger) {
  std::map<std::string, ConversionRecord> pairs;
  auto file = conversion_file(ledger.layer());
  if (file.open() != FileStatus::Success) return pairs;
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    pairs[file.record.old_account.str()] = file.record;
  file.close();
  return pairs;
}

std::map<std::string, AccountRecord> chart_of(TestLedger& ledger) {
  std::map<std::string, AccountRecord> chart;
  auto file = account_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    chart[file.record.account.str()] = file.record;
  file.close();
  return chart;
}

// Stores pairs as the program leaves them, with their pending accounts.
void store_pairs(TestLedger& ledger, const std::vector<std::pair<std::string, std::string>>& pairs,
                 const char* status = "R") {
  // The program creates its table when it first runs.
  ledger.run("RENUMDEF", "<Esc>");
  auto file = conversion_file(ledger.layer());
  auto chart = account_file(ledger.layer());
  file.open();
  chart.open();
  for (const auto& [old_account, new_account] : pairs) {
    file.record = blank_record<ConversionRecord>();
    file.record.old_account.set(old_account);
    file.record.new_account.set(new_account);
    file.record.status.set(status);
    file.insert();
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(old_account);
    if (chart.get_equal() != FileStatus::Success) continue;
    chart.record.account.set(new_account);
    chart.record.type[0] = static_cast<char>(chart.record.type[0] + 32);
    chart.insert();
  }
  file.close();
  chart.close();
}

TEST(ConversionTable, PairsAreStoredAndDeletedWithTheirPendingAccounts) {
  TestLedger ledger;
  // The first pair takes the proposal, the first account of the chart.
  ledger.run("RENUMDEF", "<F1>");
  EXPECT_THAT(ledger.row(6), HasSubstr("1000.00  Cash at bank"));
  ledger.run("RENUMDEF", "<F1><Enter>1005<Enter>");
  // The next proposal passes over the pending account and the group.
  EXPECT_THAT(ledger.row(6), HasSubstr("1200.00  Receivables, clients"));
  ledger.run("RENUMDEF", "<F1>7000<Enter>7001<Enter><Esc><Esc><Esc>");

  auto pairs = pairs_of(ledger);
  ASSERT_EQ(pairs.size(), 2U);
  EXPECT_EQ(pairs.at("1000.00").new_account, "1005.00");
  EXPECT_EQ(pairs.at("1000.00").status, "R");
  EXPECT_EQ(pairs.at("7000.00").new_account, "7001.00");
  auto chart = chart_of(ledger);
  EXPECT_EQ(chart.at("1005.00").type, "n");
  EXPECT_EQ(chart.at("1005.00").description.trimmed(), "Cash at bank");
  EXPECT_EQ(chart.at("7001.00").type, "m");
  EXPECT_EQ(chart.at("1000.00").type, "N") << "the current account stays as it is";

  // A pair is not changed, only deleted; its pending account goes with it.
  ledger.run("RENUMDEF", "<F4>1000<F9><F2>");
  EXPECT_THAT(ledger.row(22), HasSubstr("Changes not allowed.  Instead, delete this record"));
  ledger.run("RENUMDEF", "<F4>1000<F9><F3>Y<Esc><Esc><Esc>");
  pairs = pairs_of(ledger);
  EXPECT_EQ(pairs.count("1000.00"), 0U);
  EXPECT_EQ(pairs.count("7000.00"), 1U);
  chart = chart_of(ledger);
  EXPECT_EQ(chart.count("1005.00"), 0U);
  EXPECT_EQ(chart.count("7001.00"), 1U);

  // The number is free again for another pair.
  ledger.run("RENUMDEF", "<F1>1200<Enter>1005<Enter><Esc><Esc><Esc>");
  EXPECT_EQ(pairs_of(ledger).at("1200.00").new_account, "1005.00");
  EXPECT_EQ(chart_of(ledger).at("1005.00").description.trimmed(), "Receivables, clients");
}

TEST(ConversionTable, ProposesTheNextAccountThatCanBeConverted) {
  const struct {
    const char* why;
    std::vector<testing::Account> accounts;
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* proposal;
  } cases[] = {
      {"a pending account first in the chart", {{"0500.00", "Pending", "n"}}, {}, "1000.00"},
      {"after the highest current account",
       {},
       {{"4000.00", "4100.00"}, {"1000.00", "1005.00"}},
       "5000.00"},
      {"the last pair's account gone from the chart", {}, {{"4500.00", "4600.00"}}, "1000.00"},
      {"never the profit/loss contra account",
       {{"9999.00", "NET PROFIT/LOSS"}},
       {{"9000.00", "8000.00"}},
       "       "},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    ledger.add_accounts(c.accounts);
    store_pairs(ledger, c.pairs);
    ledger.run("RENUMDEF", "<F1>");
    EXPECT_EQ(ledger.row(6).substr(27, 7), c.proposal) << c.why;
  }
}

TEST(ConversionTable, TheCurrentAccountCanBeChosenFromTheChart) {
  TestLedger ledger;
  ledger.run("RENUMDEF", "<F1>?<Enter>");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("2000.00  Payables"));
}

TEST(ConversionTable, RefusesPairsThatCannotBeConverted) {
  // With 1000.00 -> 1005.00 stored, and the last balance-sheet account 3999.00.
  const struct {
    const char* keys;
    int row;
    const char* shown;
  } cases[] = {
      {"1000<Enter>1010<Enter>", 25, "Record already exists.  Duplicates not allowed."},
      {"1005<Enter>", 22, "This code is being used as a NEW code on another record."},
      {"1500<Enter>", 6, "*** Not in file ***"},
      {"1200<Enter>1005<Enter>", 22, "This account already in use by the Tresk system."},
      {"1200<Enter>2000<Enter>", 22, "This account already in use by the Tresk system."},
      {"1200<Enter>1200<Enter>", 22, "New account same as old."},
      {"1200<Enter>5500<Enter>", 22, "You cannot cross financial boundries."},
      {"4000<Enter>3999<Enter>", 22, "You cannot cross financial boundries."},
      {"3800<Enter>4000.01<Enter>", 22, "You cannot cross financial boundries."},
      // Out of the field's range: refused as typed, with a beep and no message.
      {"1200<Enter>-1300<Enter>", 22, ""},
      {"1200<Enter>-0.01<Enter>", 22, ""},
      {"9000<Enter>9999.50<Enter>", 22, ""},
      {"9000<Enter>99999<Enter>", 22, ""},
      // 9999.00 is in the chart, but not for the table: "9500" then goes into the same field.
      {"9999<Enter>9500<Enter>", 6, "*** Not in file ***"},
  };
  for (const auto& [keys, row, shown] : cases) {
    TestLedger ledger;
    ledger.add_accounts({{"9999.00", "NET PROFIT/LOSS"}});
    store_pairs(ledger, {{"1000.00", "1005.00"}});
    const std::size_t accounts = chart_of(ledger).size();
    ledger.run("RENUMDEF", std::string("<F1>") + keys);
    EXPECT_THAT(ledger.row(row), HasSubstr(shown)) << keys;
    EXPECT_GT(ledger.beeps(), 0) << keys;
    EXPECT_EQ(pairs_of(ledger).size(), 1U) << keys;
    EXPECT_EQ(chart_of(ledger).size(), accounts) << keys;
  }
}

TEST(ConversionTable, TheDescriptionBesideTheCurrentAccountIsThatOfTheAccountShown) {
  // With 1000.00 -> 1005.00 stored, a new pair proposes 1200.00: a refused account stays in the
  // field with its own description, never with that of the account shown before.
  const struct {
    const char* keys;
    const char* shown;
  } cases[] = {
      {"<F1>9999<Enter>", "9999.00  *** Not in file ***"},
      {"<F1>-1200<Enter>", "-1200    *** Not in file ***"},
      // Refused by the program: the pending account's description is its copy's.
      {"<F1>1005<Enter><Enter>", "1005.00  Cash at bank"},
      {"<F1> <Enter>", ""},
      {"<F4>1200<Enter>", "1200.00  Receivables, clients"},
  };
  for (const auto& [keys, shown] : cases) {
    TestLedger ledger;
    store_pairs(ledger, {{"1000.00", "1005.00"}});
    ledger.run("RENUMDEF", keys);
    std::string beside = ledger.row(6).substr(27);
    beside.erase(beside.find_last_not_of(' ') + 1);
    EXPECT_EQ(beside, shown) << keys;
  }
}

TEST(ConversionTable, AcceptsEveryAccountUpToTheHighest) {
  TestLedger ledger;
  ledger.add_accounts({{"0000.00", "Suspense"}, {"9998.99", "Rounding"}});
  ledger.run("RENUMDEF", "<F1>0<Enter>0.5<Enter>9998.99<Enter>9998.5<Enter><Esc><Esc><Esc>");
  const auto pairs = pairs_of(ledger);
  ASSERT_EQ(pairs.size(), 2U) << ledger.screen_text();
  EXPECT_EQ(pairs.at("0000.00").new_account, "0000.50");
  EXPECT_EQ(pairs.at("9998.99").new_account, "9998.50");
}

TEST(ConversionTable, TheTableHoldsAtMost250Pairs) {
  TestLedger ledger;
  // Expense accounts 5100.00 to 5350.00; the first 249 are paired with NNNN.50 already.
  std::vector<std::string> numbers;
  for (int i = 100; i <= 350; ++i) numbers.push_back("5" + std::to_string(i) + ".00");
  std::vector<testing::Account> accounts;
  accounts.reserve(numbers.size());
  for (const std::string& number : numbers) accounts.push_back({number.c_str(), "Expense"});
  ledger.add_accounts(accounts);
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(249);
  for (std::size_t i = 0; i < 249; ++i)
    pairs.emplace_back(numbers[i], numbers[i].substr(0, 5) + "50");
  store_pairs(ledger, pairs);

  // The 250th pair is stored; the next one is refused before it is typed.
  ledger.run("RENUMDEF", "<F1><Enter>6000<Enter>");
  EXPECT_EQ(pairs_of(ledger).size(), 250U);
  EXPECT_THAT(ledger.row(22), HasSubstr(" Maximum of 250 has been reached.  Press <Esc>. "));
  ledger.run("RENUMDEF", "<F1><Esc>");
  EXPECT_THAT(ledger.row(25), HasSubstr("Press <Enter> to ADD"));
  // Deleting one makes room again.
  ledger.run("RENUMDEF", "<F4>5100<F9><F3>Y<F1>");
  EXPECT_THAT(ledger.row(6), HasSubstr("5350.00")) << ledger.screen_text();
}

TEST(ConversionTable, PairsTakenByTheRunCannotBeDeleted) {
  const struct {
    const char* status;
    const char* message;
  } cases[] = {
      {"I", "This record still in process of conversion.  Cannot delete."},
      {"F", "This code has already been converted.  Cannot delete."},
  };
  for (const auto& [status, message] : cases) {
    TestLedger ledger;
    store_pairs(ledger, {{"1000.00", "1005.00"}}, status);
    ledger.run("RENUMDEF", "<F4>1000<F9><F3>Y");
    EXPECT_THAT(ledger.row(22), HasSubstr(message)) << status;
    EXPECT_EQ(pairs_of(ledger).size(), 1U) << status;
    EXPECT_EQ(chart_of(ledger).count("1005.00"), 1U) << status;
  }
}

TEST(ConversionTable, LeavingWithPairsOffersTheConversionRun) {
  {
    TestLedger ledger;
    ledger.run("RENUMDEF", "<Esc>");
    EXPECT_EQ(ledger.program(), "TRKMENU") << "an empty table has nothing to run";
  }
  TestLedger ledger;
  store_pairs(ledger, {{"1000.00", "1005.00"}});
  ledger.run("RENUMDEF", "<Esc>x<Enter>");
  EXPECT_THAT(ledger.row(25),
              HasSubstr("Press <F9> to start (or restart) the conversion, or press <Esc> for the "
                        "menu."));
  ledger.run("RENUMDEF", "<Esc><Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  ledger.run("RENUMDEF", "<Esc><F9>");
  // Until the conversion run is part of the ledger, the chain to it ends in the missing
  // program's error, which names it.
  EXPECT_TRUE(ledger.program() == "RENUMRUN" ||
              ledger.screen_text().find("The program RENUMRUN is not part") != std::string::npos)
      << ledger.screen_text();
}

// Every call of the file system from the last key on, in turn, fails, kills the station or cuts
// the power while the keys store or delete the pair 1000.00 -> 1005.00; afterwards the pair and
// its pending account are both there or both gone.
void expect_pair_and_pending_account_together(bool stored_before, const std::string& keys,
                                              const std::string& last_key) {
  // The ledger before the run, its table made; each cut starts from a copy of it.
  std::unique_ptr<MemoryFileSystem> before;
  {
    TestLedger ledger;
    std::vector<std::pair<std::string, std::string>> pairs;
    if (stored_before) pairs.emplace_back("1000.00", "1005.00");
    store_pairs(ledger, pairs);
    before = ledger.disk().copy();
  }
  std::uint64_t first_call = 0;
  {
    std::shared_ptr<MemoryFileSystem> disk = before->copy();
    TestLedger probe("2612", "2612", disk);
    const std::uint64_t start = disk->calls();
    probe.run("RENUMDEF", keys);
    first_call = disk->calls() - start;
  }
  for (const MemoryFileSystem::Fault fault :
       {MemoryFileSystem::Fault::Error, MemoryFileSystem::Fault::Kill,
        MemoryFileSystem::Fault::PowerCut}) {
    std::set<bool> outcomes;
    bool completed = false;
    for (std::uint64_t call = first_call; !completed; ++call) {
      std::shared_ptr<MemoryFileSystem> disk = before->copy();
      auto ledger = std::make_unique<TestLedger>("2612", "2612", disk);
      disk->fail_at(call, fault);
      try {
        ledger->run("RENUMDEF", keys + last_key);
      } catch (const testing::PowerCut&) {
        // The station died.
      }
      completed = disk->calls() < call;
      disk->clear_fault();
      std::shared_ptr<MemoryFileSystem> after =
          fault == MemoryFileSystem::Fault::PowerCut ? disk->after_power_cut(call) : disk->copy();
      ledger.reset();
      TestLedger again("2612", "2612", after);
      const auto pairs = pairs_of(again);
      const auto chart = chart_of(again);
      const bool stored = pairs.count("1000.00") == 1;
      ASSERT_EQ(chart.count("1005.00") == 1, stored) << "call " << call;
      if (stored) {
        EXPECT_EQ(chart.at("1005.00").type, "n") << "call " << call;
      }
      EXPECT_EQ(pairs.size(), stored ? 1U : 0U) << "call " << call;
      EXPECT_EQ(chart.size(), stored ? 11U : 10U) << "call " << call;
      outcomes.insert(stored);
    }
    EXPECT_EQ(outcomes.size(), 2U) << "some cut must come before the commit";
  }
}

TEST(ConversionTable, APairIsStoredWithItsPendingAccountOrNotAtAll) {
  expect_pair_and_pending_account_together(false, "<F1><Enter>1005", "<Enter>");
}

TEST(ConversionTable, APairIsDeletedWithItsPendingAccountOrNotAtAll) {
  expect_pair_and_pending_account_together(true, "<F4>1000<F9><F3>", "Y");
}

}  // namespace
}  // namespace tresk
