/*
 * Scripted keystrokes drive the ACCTCHRT program on a TestLedger, and the results are checked in
 * three places: the files it writes, the rows of the screen, and the set-up level. Test data is
 * put straight into the files through file objects that are closed again before the program runs.
 * After a run, whole files are read back into maps and compared by stored key, padding included. A
 * run that ends in mid-entry leaves the form up for the row checks, while a run ending in escapes
 * has left it before the files are read.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <map>
#include <set>

#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// Walks the account file from its first record and keys the map by the stored account text, blanks
// included: a group is found as "1234   " and a normal account as "1234.00". The file is opened
// and closed within the call, so the result is a snapshot, and tests can compare one taken before
// a run with one taken after it.
std::map<std::string, AccountRecord> chart(TestLedger& ledger) {
  std::map<std::string, AccountRecord> accounts;
  auto file = account_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    accounts[file.record.account.str()] = file.record;
  file.close();
  return accounts;
}

// The map key is the account followed directly by the sub-key, so "5000.00" with sub-key "1" is
// found as "5000.001". The last digit in look-ups such as "4100.000" is therefore the sub-key, not
// a third decimal.
std::map<std::string, ActivityRecord> activity(TestLedger& ledger) {
  std::map<std::string, ActivityRecord> records;
  auto file = activity_file(ledger.layer());
  file.open();
  for (int s = file.get_first(); s == FileStatus::Success; s = file.get_next())
    records[file.record.account.str() + file.record.sub_key.str()] = file.record;
  file.close();
  return records;
}

// Callers pass codes already right-justified as they are stored, four characters for an office and
// three for a department: "  10", " 20". An empty list adds nothing, which gives a ledger without
// offices.
void add_codes(TestLedger& ledger, const std::vector<std::pair<std::string, std::string>>& offices,
               const std::vector<std::pair<std::string, std::string>>& departments) {
  auto office = office_file(ledger.layer());
  office.open();
  for (const auto& [code, name] : offices) {
    office.record.office_code.set(code);
    office.record.office_name.set(name);
    office.insert();
  }
  office.close();
  auto department = department_file(ledger.layer());
  department.open();
  for (const auto& [code, name] : departments) {
    // The record is blanked on each pass so that fields not set below carry nothing over from the
    // department before.
    department.record = blank_record<DepartmentRecord>();
    department.record.department_code.set(code);
    department.record.department_name.set(name);
    department.insert();
  }
  department.close();
}

// Adds one activity record with an amount in a single month slot, counted from 0. Balance forward,
// history and month amount are separate arguments because the deletion rules treat them
// differently.
void add_activity(TestLedger& ledger, const std::string& account, const std::string& sub_key,
                  double balance_forward, double history, int slot, double amount) {
  auto file = activity_file(ledger.layer());
  file.open();
  // This replaces the whole record, so it has to come before the fields are set; later it would
  // wipe the account and sub-key.
  file.record = zero_record<ActivityRecord>();
  file.record.account.set(account);
  file.record.sub_key.set(sub_key);
  file.record.balance_forward.store(balance_forward);
  file.record.history_balance.store(history);
  file.record.monthly_amounts[slot].store(amount);
  file.insert();
  file.close();
}

// Of the three levels tried, 2 alone moves on, to 3; 1 and 99 stay as they were. The control
// record holds the level as two characters, so 3 is read back as "3 ", and atoi stops at the blank
// when the number is compared.
TEST(ChartOfAccounts, AddsAnAccountWithAnEmptyActivityRecordAndMovesSetUpOnFromLevel2) {
  const struct {
    const char* level;
    const char* stored;
  } cases[] = {{"2", "3 "}, {"99", "99"}, {"1", "1 "}};
  for (const auto& [level, stored] : cases) {
    TestLedger ledger;
    ledger.set_setup_level(level);
    // The second Enter passes over the type, which then becomes "N". The last two leave office and
    // department empty, and the final one stores the account. The typed 4100 is filed as 4100.00.
    ledger.run("ACCTCHRT", "<F1>4100<Enter><Enter>Fees<Enter><Enter><Enter><Esc><Esc>");
    const auto accounts = chart(ledger);
    ASSERT_EQ(accounts.count("4100.00"), 1U) << level;
    EXPECT_EQ(accounts.at("4100.00").type, "N");
    EXPECT_EQ(accounts.at("4100.00").description.trimmed(), "Fees");
    const auto records = activity(ledger);
    ASSERT_EQ(records.count("4100.000"), 1U);
    EXPECT_EQ(records.at("4100.000").balance_forward.stored(), 0.0);
    EXPECT_EQ(ledger.control().setup_level, stored) << level;
    // The station keeps its own copy of the level in its chain parameters, and that has to agree
    // with the control record after the run.
    EXPECT_EQ(ledger.station().common().chain_parameters.setup_level(), std::atoi(stored)) << level;
  }
}

// The program has to raise a limit of 30 open files to at least 40 while it runs and put 30 back
// when it ends.
TEST(ChartOfAccounts, WorksWithRoomForItsFilesAndGivesTheRoomBack) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit narrow = original;
  // Only the soft limit is lowered. The hard limit stays, so a process without privileges may
  // still raise the soft one up to it.
  narrow.rlim_cur = 30;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &narrow), 0);
  TestLedger ledger;
  rlim_t while_open = 0;
  // The limit is sampled in the middle of the run, when the Run:limit key is reached. If the hook
  // were not called, while_open would stay 0 and the check for 40 would fail.
  ledger.terminal().on("limit", [&while_open] {
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    while_open = now.rlim_cur;
  });
  ledger.run("ACCTCHRT", "<Run:limit><Esc>");
  rlimit after{};
  getrlimit(RLIMIT_NOFILE, &after);
  // The limit belongs to the whole process, so it is put back here; tests that follow in the same
  // process would otherwise inherit 30.
  setrlimit(RLIMIT_NOFILE, &original);
  EXPECT_GE(while_open, 40U);
  EXPECT_EQ(after.rlim_cur, 30U);
}

// Account 4000.00 is already in the chart of a new TestLedger as "Commission income". The refused
// entry must not replace that description, add activity, or move the level from 2 to 3.
TEST(ChartOfAccounts, AnAccountOnFileIsRefusedAndLeavesTheLevelAlone) {
  TestLedger ledger;
  ledger.set_setup_level("2");
  ledger.run("ACCTCHRT", "<F1>4000<Enter><Enter>Again<Enter><Enter><Enter>");
  EXPECT_EQ(chart(ledger).at("4000.00").description.trimmed(), "Commission income");
  EXPECT_TRUE(activity(ledger).empty());
  EXPECT_EQ(ledger.control().setup_level, "2 ");
}

// With type G the cents are dropped: 1234.56 shows as 1234.00 on the form and is stored as "1234
// ". The first run stops at the description so that the rows can be read; the second types the
// same again and stores it.
TEST(ChartOfAccounts, AGroupIsStoredUnderItsGroupKeyWithoutActivity) {
  TestLedger ledger;
  ledger.run("ACCTCHRT", "<F1>1234.56<Enter>G<Enter>");
  EXPECT_THAT(ledger.row(4), HasSubstr("1234.00"));
  EXPECT_THAT(ledger.row(5), HasSubstr("Group"));
  ledger.run("ACCTCHRT", "<F1>1234.56<Enter>G<Enter>Fixed assets<Enter><Esc><Esc>");
  const auto accounts = chart(ledger);
  ASSERT_EQ(accounts.count("1234   "), 1U);
  EXPECT_EQ(accounts.at("1234   ").type, "G");
  EXPECT_EQ(accounts.count("1234.00"), 0U);
  EXPECT_TRUE(activity(ledger).empty());
}

// Office and department codes are right-justified: typing in their look-up lists jumps to the
// code as the list shows it.
TEST(ChartOfAccounts, TypingInTheCodeListsJumpsToTheCodeAsShown) {
  // In the third case no office 1 is on file, so typing 1 lands on "  10", the code whose shown
  // text begins with it, and that is what gets stored. The last case types the office directly and
  // opens the list on the department instead.
  const struct {
    const char* keys;
    const char* office;
    const char* department;
  } cases[] = {
      {"<F11>B<Enter>2<Enter>", "   B", "  2"},
      {"<F11>30<Enter>2<Enter>", "  30", "  2"},
      {"<F11>1<Enter>2<Enter>", "  10", "  2"},
      {"A<Enter><F11>20<Enter>", "   A", " 20"},
  };
  for (const auto& [keys, office, department] : cases) {
    TestLedger ledger;
    add_codes(ledger,
              {{"   A", "Annex"}, {"   B", "Brooklyn"}, {"  10", "Main"}, {"  30", "Uptown"}},
              {{"  2", "Creative"}, {" 20", "Media"}});
    ledger.run("ACCTCHRT", std::string("<F1>4100<Enter><Enter>Fees<Enter>") + keys + "<Esc><Esc>");
    const auto accounts = chart(ledger);
    ASSERT_EQ(accounts.count("4100.00"), 1U) << keys << "\n" << ledger.screen_text();
    EXPECT_EQ(accounts.at("4100.00").office, office) << keys;
    EXPECT_EQ(accounts.at("4100.00").department, department) << keys;
  }
}

// On the balance sheet the Enter after the description stores the account, as for 1500. In the
// last case three Ups lead from the refused office back to the number; the account is then stored
// as 1500.00, with a blank office and not "   9".
TEST(ChartOfAccounts, OfficeAndDepartmentOnlyAboveTheBalanceSheetAndOnlyWhenOnFile) {
  const struct {
    const char* keys;
    const char* stored;  // the account stored, or "" for none
    const char* office;
    const char* message;
  } cases[] = {
      // At or below the last balance-sheet account both fields are passed over.
      {"<F1>1500<Enter><Enter>Petty cash<Enter><Esc><Esc>", "1500.00", "    ", ""},
      {"<F1>4100<Enter><Enter>Fees<Enter>1<Enter>2<Enter><Esc><Esc>", "4100.00", "   1", ""},
      {"<F1>4100<Enter><Enter>Fees<Enter>9<Enter>", "", "", "* Office cannot be found *"},
      {"<F1>4100<Enter><Enter>Fees<Enter><Enter>7<Enter>", "", "",
       "* Department cannot be found *"},
      // A refused code does not stay behind when the account moves to the balance sheet.
      {"<F1>4100<Enter><Enter>Fees<Enter>9<Enter><Up><Up><Up>1500<Enter><Enter><Enter><Esc><Esc>",
       "1500.00", "    ", ""},
  };
  for (const auto& [keys, stored, office, message] : cases) {
    TestLedger ledger;
    add_codes(ledger, {{"   1", "Downtown"}}, {{"  2", "Creative"}});
    ledger.run("ACCTCHRT", keys);
    const auto accounts = chart(ledger);
    // A case without a stored account must leave 4100.00 out of the file and show its message.
    // Those cases need a message that is not empty, since HasSubstr matches any screen with an
    // empty one.
    if (*stored != '\0') {
      ASSERT_EQ(accounts.count(stored), 1U) << keys;
      EXPECT_EQ(accounts.at(stored).office, office) << keys;
    } else {
      EXPECT_EQ(accounts.count("4100.00"), 0U) << keys;
      EXPECT_THAT(ledger.screen_text(), HasSubstr(message)) << keys;
    }
  }
}

// The codes of a balance-sheet account (made by an earlier chart, or by a conversion) cannot be
// changed here, and a change of its description keeps them.
TEST(ChartOfAccounts, ABalanceSheetAccountKeepsItsCodesThroughAChange) {
  TestLedger ledger;
  add_codes(ledger, {{"  10", "Downtown"}}, {{"  1", "Media"}});
  {
    // The account is written straight to the file because the program passes over office and
    // department for a number like 2200. The block closes the file before the program starts.
    auto accounts = account_file(ledger.layer());
    accounts.open();
    accounts.record = blank_record<AccountRecord>();
    accounts.record.account.set("2200.00");
    accounts.record.description.set("Accrued rent");
    accounts.record.type.set("N");
    accounts.record.office.set("  10");
    accounts.record.department.set("  1");
    ASSERT_EQ(accounts.insert(), FileStatus::Success);
    accounts.close();
  }
  // This run stays on the form, where rows 7 and 8 show the names belonging to the kept codes. The
  // next one leaves by Esc before the file is read.
  ledger.run("ACCTCHRT", "<F4>2200<F9><F2>Accrued rent, offices<F9>");
  EXPECT_THAT(ledger.row(7), HasSubstr("Downtown"));
  EXPECT_THAT(ledger.row(8), HasSubstr("Media"));
  ledger.run("ACCTCHRT", "<F4>2200<F9><F2>Accrued rent, offices<F9><Esc><Esc>");
  // The record is copied because the map is a temporary; a reference into it would dangle after
  // this line.
  const AccountRecord stored = chart(ledger).at("2200.00");
  EXPECT_EQ(stored.description.trimmed(), "Accrued rent, offices");
  EXPECT_EQ(stored.office.str(), "  10");
  EXPECT_EQ(stored.department.str(), "  1");
}

// The account is added and then searched for within one run, so the names on rows 7 and 8 are
// those looked up for the account found.
TEST(ChartOfAccounts, ShowsTheOfficeNameOfAnAccountFound) {
  TestLedger ledger;
  add_codes(ledger, {{"   1", "Downtown"}}, {{"  2", "Creative"}});
  ledger.run("ACCTCHRT", "<F1>4100<Enter><Enter>Fees<Enter>1<Enter>2<Enter><Esc><F4>4100<F9>");
  EXPECT_THAT(ledger.row(7), HasSubstr("Downtown"));
  EXPECT_THAT(ledger.row(8), HasSubstr("Creative"));
  EXPECT_THAT(ledger.row(5), HasSubstr("Normal"));
}

// The description is a pattern of two digit ranges, offices first and departments second. "*13*12"
// means offices 1 to 3 with departments 1 to 2, giving six accounts from 5100.11 to 5100.32 plus
// the group "5100   ". A 0 or blank at the start leaves that digit at 0 when the range has an end,
// as "* 1*12" gives .01 and .02, and a reversed range such as "*31*11" gives the group alone.
TEST(ChartOfAccounts, GeneratesSubAccountsPerOfficeAndDepartment) {
  const struct {
    const char* pattern;
    int offices;
    std::set<std::string> added;
  } cases[] = {
      {"*13*12", 3, {"5100   ", "5100.11", "5100.12", "5100.21", "5100.22", "5100.31", "5100.32"}},
      {"*00*00", 3, {"5100   "}},
      {"*12*00", 3, {"5100   ", "5100.10", "5100.20"}},
      {"*31*11", 3, {"5100   "}},
      {"* 1*12", 3, {"5100   ", "5100.01", "5100.02"}},
      // Offices beyond those on file give nothing, also when there are none.
      {"*24*11", 3, {"5100   ", "5100.21", "5100.31"}},
      {"*11*00", 0, {"5100   "}},
  };
  for (const auto& [pattern, offices, added] : cases) {
    TestLedger ledger;
    ledger.add_accounts({{"5100.00", "Travel"}});
    std::vector<std::pair<std::string, std::string>> office_codes;
    for (int n = 1; n <= offices; ++n) office_codes.emplace_back("   " + std::to_string(n), "O");
    add_codes(ledger, office_codes, {{"  1", "Media"}, {"  2", "Creative"}});
    // Taken after the base account is added, so that the difference from the later snapshot holds
    // just what the pattern generated.
    const auto before = chart(ledger);
    ledger.run("ACCTCHRT", std::string("<F1>5100<Enter><Enter>") + pattern +
                               "<Enter><Enter><Enter> <Esc><Esc>");
    std::set<std::string> found;
    const auto after = chart(ledger);
    for (const auto& [number, record] : after) {
      if (before.count(number) == 0) found.insert(number);
    }
    EXPECT_EQ(found, added) << pattern;
    EXPECT_EQ(after.at("5100.00").description.trimmed(), "Travel") << pattern;
    const auto records = activity(ledger);
    for (const std::string& number : added) {
      const AccountRecord& r = after.at(number);
      EXPECT_EQ(r.description.trimmed(), "Travel") << number;
      // The group takes the description of the base account like the others, but its key has
      // blanks where the checks below read the office and department digits.
      if (number == "5100   ") {
        EXPECT_EQ(r.type, "G");
        continue;
      }
      EXPECT_EQ(r.type, "N") << number;
      EXPECT_EQ(records.count(number + "0"), 1U) << number;
      // In "5100.21" character 5 is the office and character 6 the department, so the codes
      // expected are "   2" and "  1". A 0 stands for no code and must be stored as blanks.
      const char office = number[5];
      EXPECT_EQ(r.office.str(), office == '0' ? "    " : std::string("   ") + office) << number;
      const char department = number[6];
      EXPECT_EQ(r.department.str(), department == '0' ? "   " : std::string("  ") + department)
          << number;
    }
  }
}

// 5300.00 is not on file to copy from, and 1000 lies on the balance sheet. The second key string
// is two Enters shorter because office and department are passed over there. Both runs must end at
// a prompt with the chart no larger than before.
TEST(ChartOfAccounts, GeneratesNothingFromAMissingBaseOrABalanceSheetAccount) {
  const char* const keys[] = {"<F1>5300<Enter><Enter>*11*11<Enter><Enter><Enter>",
                              "<F1>1000<Enter><Enter>*11*11<Enter>"};
  for (const char* key : keys) {
    TestLedger ledger;
    add_codes(ledger, {{"   1", "Downtown"}}, {{"  1", "Media"}});
    const auto before = chart(ledger);
    ledger.run("ACCTCHRT", key);
    EXPECT_EQ(chart(ledger).size(), before.size()) << key;
    EXPECT_THAT(ledger.row(25), HasSubstr("Press any key")) << key;
  }
}

// One letter among the digits is enough to make the text an ordinary description, and the account
// is stored although no 5200.00 exists to generate from.
TEST(ChartOfAccounts, AStarOnlyDescriptionIsAnOrdinaryDescription) {
  TestLedger ledger;
  ledger.run("ACCTCHRT", "<F1>5200<Enter><Enter>*1A*12<Enter><Enter><Enter><Esc><Esc>");
  EXPECT_EQ(chart(ledger).at("5200.00").description.trimmed(), "*1A*12");
}

TEST(ChartOfAccounts, DeletionRules) {
  // Cent and Fraction lie on either side of half a cent: 0.01 blocks the deletion, 0.004 does not.
  // YearEnd puts its amount under sub-key 1 behind a zero record under 0, so looking at the first
  // record alone would miss it. History and Budgets carry a history balance of 900, which does not
  // block.
  enum Fixture { None, Cent, Fraction, YearEnd, History, WorkLine, Budgets };
  const struct {
    const char* account;
    Fixture fixture;
    const char* message;  // "" when the account goes
  } cases[] = {
      {"3900.00", None, "This is a required account"},
      {"9000.00", None, "This is a required account"},
      {"3800.00", None, "This is a required account"},
      {"5000.00", Cent, "This account has activity"},
      {"5000.00", YearEnd, "This account has activity"},
      {"5000.00", WorkLine, "A Journal Entry is currently using this account"},
      {"5000.00", Fraction, ""},
      {"5000.00", History, ""},
      {"5000.00", Budgets, ""},
      {"1200   ", None, ""},
  };
  for (const auto& [account, fixture, message] : cases) {
    TestLedger ledger;
    if (fixture == Cent) add_activity(ledger, account, "0", 0, 0, 3, 0.01);
    if (fixture == Fraction) add_activity(ledger, account, "0", 0, 0, 3, 0.004);
    if (fixture == YearEnd) {
      add_activity(ledger, account, "0", 0, 0, 0, 0);
      add_activity(ledger, account, "1", -5, 0, 0, 0);
    }
    if (fixture == History || fixture == Budgets) add_activity(ledger, account, "0", 0, 900, 0, 0);
    if (fixture == WorkLine) {
      // No activity is written for this fixture, so the refusal can come only from the journal
      // line that names the account.
      auto lines = work_line_file(ledger.layer());
      lines.open();
      lines.record = zero_record<WorkEntryLine>();
      lines.record.serial.set("000007");
      lines.record.unposted_flag.set("0");
      lines.record.line_number.set("001");
      lines.record.account.set(account);
      lines.record.period.set("2612");
      lines.record.credit.set("");
      lines.record.debit.set("");
      lines.insert();
      lines.close();
    }
    if (fixture == Budgets) {
      auto budgets = budget_file(ledger.layer());
      budgets.open();
      for (const char* period : {"2601", "2612", "2701"}) {
        budgets.record = blank_record<BudgetRecord>();
        budgets.record.account.set(account);
        budgets.record.period.set(period);
        budgets.record.budget_amount.set_right("100.00");
        budgets.insert();
      }
      // The last budget record is inserted again under another account with the same period 2701.
      // It has to survive, which shows that budgets are removed by account and not by period.
      budgets.record.account.set("5001.00");
      budgets.insert();
      budgets.close();
    }
    const std::string search = std::string(account).substr(0, 4);
    // A key ending in a blank is a group, so "1200   " is searched for as 1200 with type G;
    // otherwise the type is left empty.
    const std::string type = std::string(account).back() == ' ' ? "G" : "";
    ledger.run("ACCTCHRT", "<F4>" + search + "<Enter>" + type + "<F9><F3>Y");
    const bool refused = *message != '\0';
    if (refused) {
      EXPECT_THAT(ledger.row(25), HasSubstr(message)) << account << fixture;
    }
    EXPECT_EQ(chart(ledger).count(account), refused ? 1U : 0U) << account << fixture;
    const auto records = activity(ledger);
    // The activity present belongs to the account under test, so a refusal must keep the full
    // count, for YearEnd 1 + 1 = 2. After a deletion neither sub-key may remain.
    EXPECT_EQ(records.count(std::string(account) + "0") + records.count(std::string(account) + "1"),
              refused ? records.size() : 0U)
        << account << fixture;
    if (fixture == Budgets) {
      auto budgets = budget_file(ledger.layer());
      budgets.open();
      // Exactly one budget record may be left, the one of 5001.00; those of the deleted account
      // must be gone for all three periods.
      ASSERT_EQ(budgets.get_first(), FileStatus::Success);
      EXPECT_EQ(budgets.record.account, "5001.00");
      EXPECT_NE(budgets.get_next(), FileStatus::Success);
      budgets.close();
    }
  }
}

TEST(ChartOfAccounts, SearchingWithTypeGFindsTheGroupAndNeverShowsTheContraAccount) {
  TestLedger ledger;
  ledger.add_accounts({{"9999.00", "Profit/loss contra"}});
  // The number is typed with its cents, yet type G leads to the group key "1200   ".
  ledger.run("ACCTCHRT", "<F4>1200.00<Enter>G<F9>");
  EXPECT_THAT(ledger.row(4), HasSubstr("1200   "));
  EXPECT_THAT(ledger.row(5), HasSubstr("Group"));
  EXPECT_THAT(ledger.row(6), HasSubstr("Receivables"));
  // From the last account the next one is the end of the file.
  ledger.run("ACCTCHRT", "<F4>9000<F9><F7>");
  EXPECT_THAT(ledger.screen_text(), Not(HasSubstr("9999.00")));
  EXPECT_THAT(ledger.row(4), HasSubstr("9000.00"));
}

TEST(ChartOfAccounts, APendingAccountOfTheConversionIsNeitherFoundNorAddedAgain) {
  // 5100.00 waits, as pending, for the conversion that renumbers 5000.00 to it.
  TestLedger ledger;
  // The third value is the type. A small "n" marks the account as pending, where an active one has
  // "N".
  ledger.add_accounts({{"5100.00", "Salaries", "n"}});
  ledger.run("ACCTCHRT", "<F4>5000<F9><F7>");
  EXPECT_THAT(ledger.screen_text(), Not(HasSubstr("5100.00")));
  ledger.run("ACCTCHRT", "<F4>5100<F9>");
  EXPECT_THAT(ledger.screen_text(), Not(HasSubstr("Salaries")));
  // Adding the number is refused as well, since the pending record already holds the key; it must
  // keep both its type and its description.
  ledger.run("ACCTCHRT", "<F1>5100<Enter><Enter>Other<Enter><Enter><Enter>");
  EXPECT_EQ(chart(ledger).at("5100.00").type.str(), "n");
  EXPECT_EQ(chart(ledger).at("5100.00").description.trimmed(), "Salaries");
}

TEST(ChartOfAccounts, ThePanelShowsTheRangesAndTheRangeOfTheAccount) {
  TestLedger ledger;
  auto ranges = statement_range_file(ledger.layer());
  ranges.open();
  const struct {
    const char* number;
    const char* title;
    const char* minimum;
    const char* maximum;
    const char* subrange;
  } rows[] = {{" 1", "Assets", "1000", "1999", ""},
              {" 2", "Liabilities and equity", "2000", "3999", ""},
              {" 3", "Income", "4000", "4999", "Commissions"}};
  char position = 'A';
  for (const auto& r : rows) {
    ranges.record = blank_record<StatementRangeRecord>();
    ranges.record.range_number.set(r.number);
    ranges.record.range_title.set(r.title);
    ranges.record.minimum_prefix.set(r.minimum);
    ranges.record.maximum_prefix.set(r.maximum);
    // The letters run A, B, C, so each range has a position of its own.
    ranges.record.statement_position[0] = position++;
    ranges.record.subrange_titles[0].set(r.subrange);
    // The subrange limits are filled in for all three ranges, but only Income has a subrange
    // title. The panel must therefore go by the title when it reports no subranges for Assets.
    ranges.record.subrange_minimums[0].set("4000");
    ranges.record.subrange_maximums[0].set("4499");
    ranges.insert();
  }
  ranges.close();
  ledger.run("ACCTCHRT", "<F1>");
  EXPECT_THAT(ledger.row(12), HasSubstr("Assets                         1000 - 1999"));
  EXPECT_THAT(ledger.row(13), HasSubstr("Liabilities and equity         2000 - 3999"));
  EXPECT_THAT(ledger.row(15), HasSubstr("Income"));  // after the end of the balance sheet
  ledger.run("ACCTCHRT", "<F4>1000<F9>");
  EXPECT_THAT(ledger.row(12), HasSubstr("Assets"));
  EXPECT_THAT(ledger.row(14), HasSubstr("There are no subranges for this range"));
  // 7000 lies above the last range, which ends at 4999. The panel then shows that last range,
  // Income, with its subrange.
  ledger.run("ACCTCHRT", "<F4>7000<F9>");
  EXPECT_THAT(ledger.row(12), HasSubstr("Income"));
  EXPECT_THAT(ledger.row(14), HasSubstr("Commissions                    4000 - 4499"));
}

// An office or department typed into an account is on file when the account is stored: one
// deleted or renumbered at another station after it was typed is refused at the store.
TEST(ChartOfAccounts, ACodeGoneElsewhereSinceItWasTypedIsNotStored) {
  // The second case renumbers the office instead of deleting it. The third has not yet left the
  // department field, so the Enter after the hook both ends the field and stores. The fourth
  // changes an account already on file and stores with F9.
  const struct {
    const char* keys;  // up to the last key before the store, then <Run:elsewhere>
    const char* store;
    const char* program;
    const char* elsewhere;
    const char* account;
    const char* message;
  } cases[] = {
      {"<F1>5200<Enter><Enter>Travel<Enter>20<Enter>", "<Enter>", "SITEMNT",
       "<F4>20<F9><F3>Y<Esc><Esc>", "5200.00", "* Office cannot be found *"},
      {"<F1>5200<Enter><Enter>Travel<Enter>20<Enter>", "<Enter>", "SITEMNT",
       "<F4>20<F9><F2>21<Enter><Enter><Esc><Esc>", "5200.00", "* Office cannot be found *"},
      {"<F1>5200<Enter><Enter>Travel<Enter><Enter>5", "<Enter>", "UNITMNT",
       "<F4>5<F9><F3>Y<Esc><Esc>", "5200.00", "* Department cannot be found *"},
      {"<F4>4000<F9><F2><Enter>20<Enter>", "<F9>", "SITEMNT", "<F4>20<F9><F3>Y<Esc><Esc>",
       "4000.00", "* Office cannot be found *"},
  };
  for (const auto& c : cases) {
    TestLedger ledger;
    add_codes(ledger, {{"  20", "Branch"}}, {{"  5", "Studio"}});
    auto other = ledger.another_station("002");
    // The other station's whole run happens inside this station's key sequence, after the code was
    // typed and before the key that stores.
    ledger.terminal().on("elsewhere", [&] { other->run(c.program, c.elsewhere); });
    ledger.run("ACCTCHRT", std::string(c.keys) + "<Run:elsewhere>" + c.store);
    // The message appears on the row of the field it concerns: 7 for the office, 8 for the
    // department.
    const int row = std::string(c.message).find("Office") != std::string::npos ? 7 : 8;
    EXPECT_THAT(ledger.row(row), HasSubstr(c.message)) << c.keys << c.elsewhere;
    const auto accounts = chart(ledger);
    // 5200.00 may be missing altogether, since its store was refused. 4000.00 was on file before,
    // and its codes must still be blank.
    if (accounts.count(c.account) == 1) {
      EXPECT_TRUE(accounts.at(c.account).office.is_blank()) << c.keys << c.elsewhere;
      EXPECT_TRUE(accounts.at(c.account).department.is_blank()) << c.keys << c.elsewhere;
    }
    EXPECT_EQ(ledger.program(), "ACCTCHRT");
  }
}

}  // namespace
}  // namespace tresk
