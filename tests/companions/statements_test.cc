/*
 * Checks the balance sheet, the income statement and the posting report by typing keys into the
 * programs and comparing the text of the files they leave on the test disk. Helpers store
 * statement ranges, account activity and control settings straight in the ledger's files, and
 * small_ledger combines them. A test then runs a program, fetches its report by name, and reads
 * single lines through line_of and figures. Report files are numbered run by run on one ledger, so
 * a test that expects 0001 needs a fresh one.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "companions/statement_rules.h"
#include "core/money.h"
#include "suite/program_steps.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// A block of accounts inside a range with a total of its own. 1000 to 1299 within ASSETS gives
// TOTAL CURRENT ASSETS; Equipment at 1500.00 lies outside it and counts in TOTAL ASSETS only.
struct Subrange {
  const char* title;
  const char* minimum;
  const char* maximum;
  const char* total;
};

// Filled by position in kRanges, so the order of the members matters. The last three have
// defaults, which lets a plain range such as LIABILITIES stop after its total title.
struct Range {
  const char* number;
  // Sets the place on the statement, apart from the number: EQUITY is range 2 but stands third,
  // after LIABILITIES, which is range 4. In number order, TOTAL LIABILITIES AND EQUITY would come
  // first and line_of would find it when asked for TOTAL LIABILITIES.
  int position;
  const char* balance;
  const char* title;
  const char* minimum;
  const char* maximum;
  const char* total;
  // A further total after the range's own that takes in earlier ranges: behind EQUITY it is 550.00
  // + 2,900.00 = 3,450.00, and behind EXPENSES it is income less expenses.
  const char* report_total = "";
  // "Y" marks the range whose total counts as 100 percent. With TOTAL INCOME at 600.00, Salaries
  // of 250.00 print as 41.7.
  const char* percent_base = "N";
  std::vector<Subrange> subranges = {};
};

// ASSERT_EQ leaves only the function it stands in, and needs one that returns void. A failed
// insert is reported and ends this helper, but the calling test runs on.
void write_ranges(TestLedger& ledger, const std::vector<Range>& ranges) {
  auto file = statement_range_file(ledger.layer());
  ASSERT_EQ(file.open(), 0);
  for (const Range& range : ranges) {
    StatementRangeRecord& r = file.record;
    // The same record is filled again for each range. Without blanking it, LIABILITIES, which sets
    // no sub-range, would be stored with the one left over from ASSETS.
    r = blank_record<StatementRangeRecord>();
    r.range_number.set_right(range.number);
    // Stored as the character with this code, not as a printed digit: position 2 becomes the byte
    // 2, not "2".
    r.statement_position.set(std::string(1, static_cast<char>(range.position)));
    r.normal_balance.set(range.balance);
    r.range_title.set(range.title);
    r.minimum_prefix.set(range.minimum);
    r.maximum_prefix.set(range.maximum);
    r.range_total_title.set(range.total);
    r.report_total_title.set(range.report_total);
    r.percent_base.set(range.percent_base);
    for (std::size_t s = 0; s < range.subranges.size(); ++s) {
      r.subrange_titles[s].set(range.subranges[s].title);
      r.subrange_minimums[s].set(range.subranges[s].minimum);
      r.subrange_maximums[s].set(range.subranges[s].maximum);
      r.subrange_total_titles[s].set(range.subranges[s].total);
    }
    ASSERT_EQ(file.insert(), 0);
  }
  file.close();
}

// Assets with a sub-range; liabilities and equity, range 2 ending the balance sheet with a
// report total; income as the percent base and expenses with a sub-range and the net income.
const std::vector<Range> kRanges = {
    {" 1",
     1,
     "D",
     "ASSETS",
     "1000",
     "1999",
     "TOTAL ASSETS",
     "",
     "N",
     {{"CURRENT ASSETS", "1000", "1299", "TOTAL CURRENT ASSETS"}}},
    {" 4", 2, "C", "LIABILITIES", "2000", "2999", "TOTAL LIABILITIES"},
    {" 2", 3, "C", "EQUITY", "3000", "3999", "TOTAL EQUITY", "TOTAL LIABILITIES AND EQUITY"},
    {" 3", 4, "C", "INCOME", "4000", "4999", "TOTAL INCOME", "GROSS INCOME", "Y"},
    {" 5",
     5,
     "D",
     "EXPENSES",
     "5000",
     "5999",
     "TOTAL EXPENSES",
     "NET INCOME",
     "N",
     {{"PEOPLE", "5000", "5099", "TOTAL PEOPLE"}}},
};

// An account's activity: the balance forward and slots 1 to 5 (slot 1 is the last open period).
struct Activity {
  const char* account;
  // Debits are positive and credits negative, here and in the slots, whatever the normal balance
  // of the account.
  double forward;
  // The newest period comes first and the index is one less than the slot: in small_ledger, index
  // 0 is 02-27 and index 3 is 11-26.
  double slots[5];
};

void write_activity(TestLedger& ledger, const std::vector<Activity>& activity) {
  auto file = activity_file(ledger.layer());
  ASSERT_EQ(file.open(), 0);
  for (const Activity& a : activity) {
    file.record = zero_record<ActivityRecord>();
    file.record.account.set(a.account);
    file.record.sub_key.set("0");
    file.record.balance_forward.store(a.forward);
    for (int slot = 0; slot < 5; ++slot) file.record.monthly_amounts[slot].store(a.slots[slot]);
    ASSERT_EQ(file.insert(), 0);
  }
  file.close();
}

// Reads the first control record, lets the caller change it and writes it back. The read has to
// come first: it keeps the fields that the caller leaves alone, so later calls add to the settings
// of earlier ones.
void set_control(TestLedger& ledger, const std::function<void(ControlRecord&)>& change) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  change(control.record);
  control.update();
  control.close();
}

// Open periods 11-26 to 02-27, with a fiscal year that begins in 01-27. Slot 5 (10-26) is a
// closed month: its amounts are in the balance forward already.
std::unique_ptr<TestLedger> small_ledger(const char* indicator = "B") {
  auto ledger = std::make_unique<TestLedger>("2611", "2702");
  set_control(*ledger, [&](ControlRecord& c) {
    c.fiscal_year_flags.set("010000000000010000000000");
    // Chooses how a balance on the unusual side is printed: 50.00 in debit on a liability is
    // (50.00) under "B" and 50.00- under "N".
    c.balance_indicator.set(indicator);
    c.report_text_1.set("Prepared without audit");
  });
  // 1100.00 gets no activity below, so a test can see that an account with nothing on it is left
  // out of the balance sheet.
  ledger->add_accounts({{"1100.00", "Petty cash"},
                        {"1500.00", "Equipment"},
                        {"2100.00", "Accrued taxes"},
                        {"3000.00", "Capital stock"},
                        {"4100.00", "Fee income"},
                        {"5100.00", "Rent"}});
  write_ranges(*ledger, kRanges);
  // The accounts from 1000.00 to 3900.00 add up to zero in every column, as in 12-26: 50.25 - 0.25
  // - 50.00. Keep this when changing amounts, or total assets will no longer equal total
  // liabilities and equity. Income and expenses stand outside that sum, since 3900.00 carries the
  // result.
  write_activity(*ledger,
                 {
                     //                 02-27    01-27    12-26   11-26   10-26
                     {"1000.00", 1000.00, {0, 7.00, 50.25, 100.00, 999.99}},
                     {"1200.00", 300.00, {0, 0, -0.25, 0, 0}},
                     {"1500.00", 2000.00, {0, 0, 0, 0, 0}},
                     {"2000.00", -500.00, {0, 0, 0, -100.00, 0}},
                     {"2100.00", 50.00, {0, 0, 0, 0, 0}},  // a liability with a debit balance
                     {"3000.00", -2500.00, {0, 0, 0, 0, 0}},
                     {"3900.00", -350.00, {0, -7.00, -50.00, 0, -999.99}},
                     {"4000.00", -1000.00, {-500.00, -400.00, -300.00, -200.00, 0}},
                     {"4100.00", 0, {-100.00, 0, 0, 0, 0}},
                     {"5000.00", 600.00, {250.00, 200.00, 150.00, 0, 0}},
                     {"5100.00", 0, {50.00, 0, 0, 0, 0}},
                     {"9000.00", 0, {10.00, 0, 0, 0, 0}},  // in no range
                     {"7000.00", 0, {12.00, 0, 0, 0, 0}},  // a memo account
                 });
  return ledger;
}

std::string report_file(TestLedger& ledger, const std::string& name) {
  return ledger.disk().contents("/ledger/reports/" + name);
}

// The line of the report that begins with the text, as it stands.
std::string line_of(const std::string& report, const std::string& start) {
  std::size_t at = 0;
  while (at < report.size()) {
    const std::size_t end = report.find('\n', at);
    std::string line = report.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t text = line.find_first_not_of(' ');
    // Leading blanks are skipped, so indented lines match too. The first match wins: TOTAL
    // LIABILITIES is also the beginning of TOTAL LIABILITIES AND EQUITY, and is found only because
    // it is printed earlier.
    if (text != std::string::npos && line.compare(text, start.size(), start) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Names the text that was not found, so a failed comparison explains itself. The income
  // statement test also looks for this wording where a line must be absent.
  return "(no line " + start + ")";
}

// The amount columns of a line, without the text before them.
std::string figures(const std::string& line, std::size_t text_width) {
  // The width is the column where the amounts begin, and differs by report: 50 on the balance
  // sheet, 34 on the income statement, 47 on the posting report. A line no longer than that gives
  // an empty result.
  std::string rest = line.size() > text_width ? line.substr(text_width) : "";
  std::string squeezed;
  for (const char c : rest) {
    // Drops blanks at the front and keeps one of each later run, so "   500.00   83.3" becomes
    // "500.00 83.3" and the spacing between columns does not matter.
    if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
  }
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

// Reports on 12-26, the second of four open periods, so amounts on both sides of the month have to
// be left out. If the closed 10-26 were added, Cash at bank would show 2,150.24.
TEST(BalanceSheet, BalancesAtTheEndOfTheReportMonthByRangesAndSubranges) {
  for (const char* indicator : {"B", "N"}) {
    // A new ledger for each indicator keeps the report number at 0001.
    auto ledger = small_ledger(indicator);
    ledger->run("TRKMENU", "B12<Enter>26<Enter><Esc>");
    EXPECT_EQ(ledger->program(), "TRKMENU") << "the report returns to the menu";
    const std::string report = report_file(*ledger, "BALRPT-0001.txt");
    const bool brackets = indicator[0] == 'B';
    const struct {
      const char* line;
      const char* amount;
    } expected[] = {
        // 1000.00 + 100.00 (11-26) + 50.25 (12-26); neither 10-26 nor 01-27 counts.
        {"Cash at bank", "1,150.25"},
        {"Receivables, clients", "299.75"},
        {"TOTAL CURRENT ASSETS", "1,450.00"},
        {"Equipment", "2,000.00"},
        {"TOTAL ASSETS", "3,450.00"},
        {"Payables", "600.00"},
        {"Accrued taxes", brackets ? "(50.00)" : "50.00-"},
        {"TOTAL LIABILITIES", "550.00"},
        {"Capital stock", "2,500.00"},
        {"Profit and loss", "400.00"},
        {"TOTAL EQUITY", "2,900.00"},
        {"TOTAL LIABILITIES AND EQUITY", "3,450.00"},
    };
    for (const auto& [line, amount] : expected) {
      EXPECT_EQ(figures(line_of(report, line), 50), amount) << indicator << " " << line;
    }
    EXPECT_THAT(report, HasSubstr("As of December 31, 2026"));
    EXPECT_THAT(report, HasSubstr("Prepared without audit"));
    EXPECT_THAT(report, Not(HasSubstr("Petty cash")));  // nothing on it
    EXPECT_THAT(report, Not(HasSubstr("Commission")));  // income is not in the sheet
    // The sub-range total has to close before the accounts beyond 1299 are listed.
    EXPECT_LT(report.find("TOTAL CURRENT ASSETS"), report.find("Equipment"));
  }
}

// One case has its fiscal year start inside the open periods, the other before them. For 12-26,
// Commission income to date is 1,000.00 forward + 200.00 + 300.00 = 1,500.00; for 02-27 it is
// 400.00 + 500.00 = 900.00, without the balance forward.
TEST(IncomeStatement, MonthAndFiscalYearToDateWithPercentages) {
  const struct {
    const char* keys;
    const char* file;
    // A line's beginning and its four figures: the month, its percentage, the year to date, its
    // percentage. The first reads 500.00 of 600.00 as 83.3 and 900.00 of 1,000.00 as 90.0.
    std::vector<std::pair<const char*, const char*>> lines;
  } cases[] = {
      // The fiscal year began in 01-27, within the open months: January and February.
      {"C02<Enter>27<Enter><Esc>",
       "PLSTMRPT-0001.txt",
       {{"Commission income", "500.00 83.3 900.00 90.0"},
        {"Fee income", "100.00 16.7 100.00 10.0"},
        {"TOTAL INCOME", "600.00 100.0 1,000.00 100.0"},
        {"GROSS INCOME", "600.00 100.0 1,000.00 100.0"},
        {"Salaries", "250.00 41.7 450.00 45.0"},
        {"TOTAL PEOPLE", "250.00 41.7 450.00 45.0"},
        {"Rent", "50.00 8.3 50.00 5.0"},
        {"TOTAL EXPENSES", "300.00 50.0 500.00 50.0"},
        {"NET INCOME", "300.00 50.0 500.00 50.0"},
        {"9000.00 Post wash", "10.00 1.7 10.00 1.0"}}},
      // The year of 12-26 began before the open months: the balance forward holds its closed
      // months, and 11-26 and 12-26 are added.
      {"C12<Enter>26<Enter><Esc>",
       "PLSTMRPT-0001.txt",
       {{"Commission income", "300.00 100.0 1,500.00 100.0"},
        {"Salaries", "150.00 50.0 750.00 50.0"},
        {"NET INCOME", "150.00 50.0 750.00 50.0"},
        {"9000.00 Post wash", "(no line"}}},
  };
  for (const auto& c : cases) {
    auto ledger = small_ledger();
    ledger->run("TRKMENU", c.keys);
    EXPECT_EQ(ledger->program(), "TRKMENU");
    const std::string report = report_file(*ledger, c.file);
    for (const auto& [line, amounts] : c.lines) {
      const std::string found = line_of(report, line);
      // Marks a line that must be absent. 9000.00 has an amount in 02-27 only, so the report for
      // 12-26 must not show it, while the one for 02-27 lists it by number although no range holds
      // it.
      if (std::string(amounts).starts_with("(no line")) {
        EXPECT_THAT(found, HasSubstr("(no line")) << c.keys << " " << line;
      } else {
        EXPECT_EQ(figures(found, 34), amounts) << c.keys << " " << line;
      }
    }
    EXPECT_THAT(report, Not(HasSubstr("Memo")));
    EXPECT_THAT(report, Not(HasSubstr("Cash at bank")));
  }
}

TEST(IncomeStatement, HeadingsComeFromTheControlRecord) {
  auto ledger = small_ledger();
  set_control(*ledger, [](ControlRecord& c) {
    c.report_text_3.set("STATEMENT OF INCOME");
    // The blanks in front belong to the heading, which has to supply its own spacing to stand over
    // the amount columns.
    c.report_text_4.set("                                    This month          This year");
  });
  ledger->run("TRKMENU", "C01<Enter>27<Enter><Esc>");
  const std::string report = report_file(*ledger, "PLSTMRPT-0001.txt");
  EXPECT_THAT(report, HasSubstr("STATEMENT OF INCOME"));
  EXPECT_THAT(report, HasSubstr("This month          This year"));
  EXPECT_THAT(report, HasSubstr("For the month ended January 31, 2027"));
  EXPECT_THAT(report, HasSubstr("Harbour Light Advertising"));
}

// The two refused periods lie just outside the open ones, 11-26 to 02-27, one on each side. No
// case ends with Esc, so the program is still at its question when the screen is checked.
TEST(ReportSetUp, OffersTheFirstOpenPeriodAndRefusesOneThatIsNotOpen) {
  const struct {
    const char* keys;
    const char* message;
  } cases[] = {
      {"B10<Enter>26<Enter>", "10-26 is not an open period"},
      {"B03<Enter>27<Enter>", "03-27 is not an open period"},
      {"C13<Enter>", ""},  // not a month: typed again
  };
  for (const auto& [keys, message] : cases) {
    auto ledger = small_ledger();
    ledger->run("TRKMENU", keys);
    EXPECT_EQ(ledger->program(), "REPSETUP") << keys;
    EXPECT_THAT(ledger->row(10), HasSubstr("Report for period")) << keys;
    EXPECT_THAT(ledger->row(22), HasSubstr(message)) << keys;
    EXPECT_FALSE(ledger->disk().exists("/ledger/reports/BALRPT-0001.txt")) << keys;
  }
  auto ledger = small_ledger();
  ledger->run("TRKMENU", "B");
  EXPECT_THAT(ledger->row(10), HasSubstr("Report for period 11-26"));
  // Esc goes back to the menu with nothing run.
  ledger->run("TRKMENU", "B<Esc>");
  EXPECT_EQ(ledger->program(), "TRKMENU");
}

// Looks into the options file after each of two runs on one ledger: the answer must be kept, and
// the second must replace the first.
TEST(ReportSetUp, StoresTheMonthInANewReportOptionsFile) {
  auto ledger = small_ledger();
  ledger->run("TRKMENU", "B01<Enter>27<Enter><Esc>");
  auto options = report_options_file(ledger->layer());
  ASSERT_EQ(options.open(), 0);
  ASSERT_EQ(options.get_first(), 0);
  const ReportOptionsRecord& r = options.record;
  // Year before month, so 01-27 reads as 2701.
  EXPECT_EQ(r.report_year.str() + r.report_month.str(), "2701");
  EXPECT_EQ(r.option_5.str() + r.option_6.str() + r.option_16.str() + r.option_17.str() +
                r.option_18.str() + r.option_19.str(),
            "ANNYNY");
  EXPECT_NE(options.get_next(), 0) << "one record";
  options.close();
  // Asked again, the record is rewritten, not added to.
  ledger->run("TRKMENU", "B11<Enter>26<Enter><Esc>");
  ASSERT_EQ(options.open(), 0);
  ASSERT_EQ(options.get_first(), 0);
  EXPECT_EQ(options.record.report_year.str() + options.record.report_month.str(), "2611");
  EXPECT_NE(options.get_next(), 0);
  options.close();
  // The second run on this ledger takes the next number, and the new month reaches the report
  // itself.
  EXPECT_THAT(report_file(*ledger, "BALRPT-0002.txt"), HasSubstr("As of November 30, 2026"));
}

// Starts each statement directly, with a step waiting on the stack, instead of from the menu.
// Where it goes after Esc shows that it follows the stack.
TEST(Statements, AsStepsOfTheCloseTheyReturnToTheCaller) {
  for (const char* program : {"BALRPT", "PLSTMRPT"}) {
    auto ledger = small_ledger();
    SharedCommon& common = ledger->station().common();
    // The common area is held by reference, so this changes what the station itself will read; it
    // must be set before the run.
    common.step_stack = std::string("0") + static_cast<char>(ProgramStep::PeriodClose);
    ledger->run(program, "<Esc>");
    // The close takes the step back; with no close confirmed here it stops at once.
    EXPECT_EQ(ledger->program(), "PRDSHUT") << program;
    EXPECT_THAT(ledger->screen_text(), HasSubstr("nothing was closed")) << program;
    // Without report options the report is of the first open period.
    EXPECT_THAT(report_file(*ledger, std::string(program) + "-0001.txt"),
                HasSubstr("November 30, 2026"));
  }
}

// One line of a work entry. The side without an amount is given as an empty text.
struct Line {
  const char* account;
  const char* debit;
  const char* credit;
};

// Stores an unposted entry as a header and its lines, tied together by the serial. Lines are
// numbered from 1 in the order given. Nothing here checks that debits equal credits; the caller
// has to supply lines that balance.
void add_work_entry(TestLedger& ledger, const std::string& serial, const std::string& period,
                    const std::string& type, const std::vector<Line>& lines) {
  auto headers = work_header_file(ledger.layer());
  auto amounts = work_line_file(ledger.layer());
  headers.open();
  amounts.open();
  headers.record = blank_record<WorkEntryHeader>();
  headers.record.serial.set(serial);
  headers.record.unposted_flag.set("0");
  headers.record.journal_number.set("JR01");
  headers.record.period.set(period);
  headers.record.entry_date.set("261229");
  headers.record.entry_type.set(type);
  headers.record.description_1.set("Entry " + serial);
  ASSERT_EQ(headers.insert(), 0);
  int number = 1;
  for (const Line& line : lines) {
    amounts.record = blank_record<WorkEntryLine>();
    amounts.record.serial.set(serial);
    amounts.record.unposted_flag.set("0");
    const std::string text = std::to_string(number++);
    // Pads to three digits, 1 to "001". The subtraction is unsigned, so an entry may have at most
    // 999 lines.
    amounts.record.line_number.set(std::string(3 - text.size(), '0') + text);
    amounts.record.account.set(line.account);
    amounts.record.period.set(period);
    amounts.record.debit.set_right(line.debit);
    amounts.record.credit.set_right(line.credit);
    ASSERT_EQ(amounts.insert(), 0);
  }
  headers.close();
  amounts.close();
  // The last call decides the number on the control record, so entries have to be added in rising
  // order of serial.
  set_control(ledger, [&](ControlRecord& c) { c.last_entry_number.set_right(serial); });
}

// Three balanced entries are taken through posting into all three reports. Cash ends at 5,000.00 -
// 800.01 = 4,199.99, and with receivables of 1,234.56 the assets are 5,434.55. The other side is
// 2,000.00 + 3,000.00 + the result of 434.55.
TEST(Statements, AfterPostingTheBalanceSheetBalancesAndTheEntriesAreListed) {
  TestLedger ledger("2612", "2612");
  write_ranges(ledger, kRanges);
  add_work_entry(
      ledger, "000001", "2612", "Y",
      {{"1000.00", "5000.00", ""}, {"3800.00", "", "3000.00"}, {"2000.00", "", "2000.00"}});
  add_work_entry(ledger, "000002", "2612", "N",
                 {{"1200.00", "1234.56", ""}, {"4000.00", "", "1234.56"}});
  add_work_entry(ledger, "000003", "2612", "N",
                 {{"5000.00", "800.01", ""}, {"1000.00", "", "800.01"}});
  // Posting has to run before the reports, which are expected to show the amounts of these
  // entries.
  ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
  ledger.run("BALRPT", "<Esc>");
  const std::string sheet = report_file(ledger, "BALRPT-0001.txt");
  // The result of the month, 434.55, is in the profit/loss account.
  EXPECT_EQ(figures(line_of(sheet, "Profit and loss"), 50), "434.55");
  EXPECT_EQ(figures(line_of(sheet, "TOTAL ASSETS"), 50), "5,434.55");
  EXPECT_EQ(figures(line_of(sheet, "TOTAL LIABILITIES AND EQUITY"), 50), "5,434.55");
  ledger.run("PLSTMRPT", "<Esc>");
  // With one open period, month and year to date are the same; 434.55 of 1,234.56 is 35.2 percent.
  EXPECT_EQ(figures(line_of(report_file(ledger, "PLSTMRPT-0001.txt"), "NET INCOME"), 34),
            "434.55 35.2 434.55 35.2");

  ledger.run("TRKMENU", "A<Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  const std::string list = report_file(ledger, "JECOMRPT-0001.txt");
  EXPECT_THAT(list, HasSubstr("Entry 000002"));
  EXPECT_THAT(list, HasSubstr("Periods 12-26 thru 12-26"));
  // The posting report prints amounts without the thousands comma that the statements use.
  EXPECT_THAT(list, HasSubstr("1234.56"));
}

// Writes a posted entry straight to the posted files, debiting 5000.00 and crediting 1000.00. It
// does not go through JECOMMIT and leaves the activity file alone, so it suits the posting report
// rather than the statements. No description is set: the text "Entry 000003" in the list is the
// report's own.
void post_entry(TestLedger& ledger, const std::string& serial, const std::string& period,
                const std::string& amount) {
  auto headers = posted_header_file(ledger.layer());
  headers.open();
  headers.record = blank_record<PostedEntryHeader>();
  headers.record.serial.set(serial);
  headers.record.unposted_flag.set("0");
  headers.record.journal_number.set("JR01");
  headers.record.period.set(period);
  headers.record.entry_date.set(period + "15");
  headers.record.entry_type.set("N");
  ASSERT_EQ(headers.insert(), 0);
  headers.close();
  auto lines = posted_line_file(ledger.layer());
  lines.open();
  const char* accounts[] = {"5000.00", "1000.00"};
  // The first line carries the debit and the second the credit; the other side of each is filled
  // with 0.00.
  for (int n = 0; n < 2; ++n) {
    lines.record = blank_record<PostedEntryLine>();
    lines.record.serial.set(serial);
    lines.record.unposted_flag.set("0");
    lines.record.line_number.set("00" + std::to_string(n + 1));
    lines.record.account.set(accounts[n]);
    lines.record.period.set(period);
    (n == 0 ? lines.record.debit : lines.record.credit).set_right(amount);
    (n == 0 ? lines.record.credit : lines.record.debit).set_right("0.00");
    ASSERT_EQ(lines.insert(), 0);
  }
  lines.close();
}

TEST(Statements, ThePostingReportListsTheOpenPeriodsEntriesPeriodByPeriod) {
  auto ledger = small_ledger();
  post_entry(*ledger, "000001", "2610", "1.00");  // closed
  post_entry(*ledger, "000002", "2612", "20.00");
  post_entry(*ledger, "000003", "2611", "300.00");
  post_entry(*ledger, "000004", "2702", "4000.00");
  post_entry(*ledger, "000005", "2703", "5.00");  // not open yet
  ledger->run("TRKMENU", "A<Esc>");
  const std::string list = report_file(*ledger, "JECOMRPT-0001.txt");
  EXPECT_THAT(list, Not(HasSubstr("Entry 000001")));
  EXPECT_THAT(list, Not(HasSubstr("Entry 000005")));
  const std::size_t november = list.find("Entry 000003");
  const std::size_t december = list.find("Entry 000002");
  const std::size_t february = list.find("Entry 000004");
  // This one check covers all three positions: a text not found gives the largest value, which
  // could not be less than the next position in the comparisons below.
  ASSERT_NE(february, std::string::npos);
  EXPECT_LT(november, december);
  EXPECT_LT(december, february);
  EXPECT_EQ(figures(line_of(list, "3 entries"), 47), "4320.00 4320.00");
  // The viewer showed the report's first page from its file.
  ledger->run("TRKMENU", "A");
  EXPECT_THAT(ledger->screen_text(), HasSubstr("JECOMRPT-0002.txt"));
  EXPECT_THAT(ledger->screen_text(), HasSubstr("General Ledger Posting Report"));
}

// The last argument is the full width of the result, and the amount is set to the right within it.
// Cents go in as whole numbers, so -5 is 0.05 on the unusual side.
TEST(Statements, AmountsThatDoNotFitAreNotCut) {
  EXPECT_EQ(statement_amount(Money::from_cents(-123456789), 'B', 16), "  (1,234,567.89)");
  EXPECT_EQ(statement_amount(Money::from_cents(-5), 'N', 10), "     0.05-");
  // An amount without a bracket or minus ends in a blank, which keeps its digits in line with
  // those that have one.
  EXPECT_EQ(statement_amount(Money::from_cents(0), 'B', 10), "     0.00 ");
  // 1,000,000,000,000.00 takes 20 characters and the width is 14, so a word stands in its place
  // rather than some of its digits.
  EXPECT_EQ(statement_amount(Money::from_cents(100000000000000), 'B', 14), "     OVERFLOW ");
}

}  // namespace
}  // namespace tresk
