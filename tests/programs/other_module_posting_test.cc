/*
 * Checks the posting of entries that other modules and payroll leave for the general ledger, from
 * the hand-over files to the posted journal, the account balances and the printed list.
 * add_postings and leave_payroll_files lay out the input, install tells the ledger which modules
 * to read, and XMODPOST is then run by keys or collect_and_post called directly. The results are
 * read back with all_records and activity_of, and expect_classes_add_to_zero checks the balance
 * that posting must keep. Later tests break off the work at successive file system calls, run it
 * again and ask for the same books.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/dictionary.h"
#include "core/money.h"
#include "platform/plain_text.h"
#include "programs/xmodpost/module_posting.h"
#include "programs/xmodpost/payroll_import.h"
#include "suite/program_steps.h"
#include "tests/support/cut_work.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestLedger;

// The members only point at their text. Strings built at run time must therefore outlive the call
// to add_postings that reads them.
struct Posting {
  const char* account;
  const char* yymm;
  const char* debit;
  const char* credit;
};

// Leaves postings in a module's interface file as that module does, creating the file.
void add_postings(TestLedger& ledger, const std::string& file_name,
                  const std::vector<Posting>& postings) {
  // The file is prepared through the dictionary before it is opened, so a call with an empty list
  // still leaves an empty file ready for use.
  DataLayer& layer = ledger.layer();
  auto dictionary = file_dictionary(layer);
  dictionary.open();
  prepare_file(layer, dictionary, file_name);
  dictionary.close();
  // The record layout differs between files, so the opening and inserting is shared and only the
  // filling of a record is passed in. A failed ASSERT in here leaves the lambda, not the calling
  // test, which goes on with the failure recorded.
  const auto insert_all = [&](auto block, auto fill) {
    ASSERT_EQ(block.open(), 0);
    for (const Posting& posting : postings) {
      // A fresh blank record for each posting keeps values of the one before from staying in
      // fields that fill does not set.
      block.record = blank_record<std::decay_t<decltype(block.record)>>();
      fill(block.record, posting);
      ASSERT_EQ(block.insert(), 0) << posting.account;
    }
    block.close();
  };
  // MB2GL keeps its period as one field, while the other files split it into year and month and
  // share a record type.
  if (file_name == "MB2GL") {
    insert_all(media_posting_file(layer), [](MediaPostingRecord& r, const Posting& p) {
      r.account.set(p.account);
      r.period.set(p.yymm);
      r.debit.set_right(p.debit);
      r.credit.set_right(p.credit);
    });
    return;
  }
  // A name that matches none of the three falls through to the checkbook file, so a misspelt name
  // would open that one instead of failing here.
  auto block = file_name == "AR2GL"   ? receivables_posting_file(layer)
               : file_name == "AP2GL" ? payables_posting_file(layer)
               : file_name == "PB2GL" ? production_posting_file(layer)
                                      : checkbook_posting_file(layer);
  insert_all(std::move(block), [](ModulePostingRecord& r, const Posting& p) {
    r.account.set(p.account);
    // "2611" is cut into year "26" and month "11".
    r.year.set(std::string(p.yymm).substr(0, 2));
    r.month.set(std::string(p.yymm).substr(2, 2));
    r.debit.set_right(p.debit);
    r.credit.set_right(p.credit);
  });
}

// Reads the file in key order through a block of its own. A file that cannot be opened gives an
// empty vector, so an expectation of "empty" is also met when the file does not exist.
template <typename Record>
std::vector<Record> all_records(FileBlock<Record> block) {
  std::vector<Record> found;
  if (block.open() != 0) return found;
  // A result of 0 means a record was read; whatever else get_first or get_next returns ends the
  // loop.
  for (int read = block.get_first(); read == 0; read = block.get_next()) {
    found.push_back(block.record);
  }
  block.close();
  return found;
}

// Amounts are compared as whole cents, which keeps rounding out of the expectations.
std::int64_t cents(const StoredMoney& value) {
  return value.get().cents();
}

std::int64_t amount(const std::string& text) {
  return Money::from_text(text).value().cents();
}

// An account without activity gives a record of zeros instead of a failure. Expecting 0 therefore
// covers both an account never posted to and one whose amounts cancel out.
ActivityRecord activity_of(TestLedger& ledger, const std::string& account) {
  for (const ActivityRecord& record : all_records(activity_file(ledger.layer()))) {
    if (record.account == account && record.sub_key == "0") return record;
  }
  return zero_record<ActivityRecord>();
}

// What posting keeps at zero in every slot: the balance-sheet accounts, and income and expense
// with 9999.00.
void expect_classes_add_to_zero(TestLedger& ledger) {
  // Accounts are split by comparing their numbers as text. That works because they share one fixed
  // form, four digits, a point and two digits, so text order is also numeric order.
  const std::string top = ledger.control().asset_liability_top.str();
  std::int64_t balance_sheet[25] = {};
  std::int64_t income[25] = {};
  for (const ActivityRecord& record : all_records(activity_file(ledger.layer()))) {
    if (record.account == "7000.00") continue;  // the memo account
    std::int64_t* sums = record.account.str() <= top ? balance_sheet : income;
    // Slot 0 takes the balance forward and slots 1 to 24 the months, newest first, which is why
    // the index into monthly_amounts is one lower than the slot.
    sums[0] += cents(record.balance_forward);
    for (int slot = 1; slot <= 24; ++slot) sums[slot] += cents(record.monthly_amounts[slot - 1]);
  }
  for (int slot = 0; slot <= 24; ++slot) {
    EXPECT_EQ(balance_sheet[slot], 0) << "balance sheet, slot " << slot;
    EXPECT_EQ(income[slot], 0) << "income and expense, slot " << slot;
  }
}

// Sets which modules the menu found installed.
void install(TestLedger& ledger, bool production, bool media, bool receivables) {
  // The flags are set through the station and through its data layer, so a program run by keys and
  // a direct call on the layer find the same modules. Payables is switched off each time; a test
  // that needs it sets it after this call.
  for (SharedCommon* common : {&ledger.station().common(), &ledger.layer().common()}) {
    common->production_installed = production ? 1 : 0;
    common->media_installed = media ? 1 : 0;
    common->receivables_installed = receivables ? 1 : 0;
    common->payables_installed = 0;
  }
}

// Takes a plain function pointer, so only lambdas without captures fit. The record is read first
// so that the change touches nothing but the fields named in it.
void set_control(TestLedger& ledger, void (*change)(ControlRecord&)) {
  auto control = ledger_control_file(ledger.layer());
  control.open();
  control.get_first();
  change(control.record);
  control.update();
  control.close();
}

// The run went back to the period close that queued it.
void expect_back_in_the_close(TestLedger& ledger) {
  // Either sign counts: PRDSHUT is the current program, or the screen says that it is not part of
  // what can be run. Both show that control was handed to it.
  EXPECT_TRUE(ledger.program() == "PRDSHUT" ||
              ledger.screen_text().find("The program PRDSHUT is not part") != std::string::npos)
      << ledger.screen_text();
}

// Posts through 12-26 from the form, closes the posting list and the closing message.
constexpr const char* kPostThroughDecember = "12<Enter>26<Enter><Esc><Enter>";

// Another module handed over AR2GL.DAT of 84 bytes, two records of 35 and 14 bytes more, and
// removed its index: the menu keeps every byte, builds no index and says where the file is cut.
TEST(OtherModulePosting, AHandedOverFileCutShortIsLeftWholeAndNamed) {
  // The length decides: 84 bytes hold two whole records of 35 and a rest of 14, which is reported
  // as record 3. The bytes must be the same afterwards and no AR2GL may exist in the store.
  TestLedger ledger;
  const std::string data = "/ledger/AR2GL.DAT";
  const std::string handed_over = std::string(70, ' ') + std::string(14, '1');
  ledger.disk().set_contents(data, handed_over);
  ledger.run("TRKMENU", "");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("AR2GL: record 3 is cut short (14 bytes"));
  EXPECT_EQ(ledger.disk().contents(data), handed_over);
  EXPECT_FALSE(ledger.layer().store().exists("AR2GL"));
}

// Follows seven receivables and two media records through collecting, balancing and posting.
// Modules are gathered per period, so 11-26 is finished, automatic entry included, before 12-26
// starts. Within 12-26 the media entry precedes the receivables entry although its postings were
// added last.
TEST(OtherModulePosting, PostsEachModuleAndPeriodAsAnEntryWithTheAutomaticEntry) {
  TestLedger ledger("2611", "2612");
  install(ledger, false, true, true);
  add_postings(ledger, "AR2GL",
               {{"1200.00", "2611", "100.00", "0.00"},
                {"4000.00", "2611", "0.00", "90.00"},   // 10.00 short: balanced on the wash
                {"1200.00", "2612", "-25.00", "0.00"},  // a negative debit is a credit
                {"4000.00", "2612", "10.00", "-5.00"},  // a negative credit adds to the debit
                {"4000.00", "2610", "7.00", "0.00"},    // before the first open period: listed
                {"5000.00", "2612", "0.00", "0.00"},    // nothing to post
                {"1000.00", "2701", "3.00", "0.00"}});  // after the period: stays
  add_postings(ledger, "MB2GL",
               {{"1000.00", "2612", "123.45", "0.00"}, {"6123.00", "2612", "0.00", "123.45"}});
  // The month and year fill the form, the next Enter goes on to the posting list and Esc closes
  // it, which leaves the closing message on the screen.
  ledger.run("XMODPOST", "12<Enter>26<Enter><Enter><Esc>");

  // By period, then module; each period's automatic entry follows its module entries.
  const auto headers = all_records(posted_header_file(ledger.layer()));
  ASSERT_EQ(headers.size(), 5U);
  const char* expected[][3] = {{"000001", "AR11", "From Accounts Receivable"},
                               {"000002", "GL11", "Entry for OTHER MODULE POST"},
                               {"000003", "MB12", "From Media Billing"},
                               {"000004", "AR12", "From Accounts Receivable"},
                               {"000005", "GL12", "Entry for OTHER MODULE POST"}};
  for (std::size_t i = 0; i < headers.size(); ++i) {
    EXPECT_EQ(headers[i].serial, expected[i][0]);
    EXPECT_EQ(headers[i].journal_number, expected[i][1]);
    EXPECT_EQ(headers[i].description_1.trimmed(), expected[i][2]);
    EXPECT_EQ(headers[i].user_id, "001");
  }
  EXPECT_EQ(headers[1].description_2.trimmed(), "LIST Dated : 29DEC26 10:15");

  // Each line is flattened to serial, line number, account, debit and credit in cents, so one
  // comparison covers content, order and the absence of further lines.
  std::vector<std::string> lines;
  for (const PostedEntryLine& line : all_records(posted_line_file(ledger.layer()))) {
    lines.push_back(line.serial.str() + " " + line.line_number.str() + " " + line.account.str() +
                    " " + std::to_string(amount(line.debit.str())) + " " +
                    std::to_string(amount(line.credit.str())));
  }
  // The automatic entry restores the balance of each class. Entry 000001 leaves the balance sheet
  // at +100.00 and income and expense at -100.00, so 000002 credits 3900.00 and debits 9999.00
  // with 100.00. Entry 000005 does this for both modules of 12-26 at once: 123.45 from media and
  // 25.00 the other way from receivables.
  EXPECT_THAT(lines,
              ::testing::ElementsAre("000001 001 1200.00 10000 0", "000001 002 4000.00 0 9000",
                                     "000001 003 9000.00 0 1000",  // the wash line
                                     "000002 001 3900.00 0 10000", "000002 002 9999.00 10000 0",
                                     // 6123.00 is not in the chart: posted on the wash account
                                     "000003 001 1000.00 12345 0", "000003 002 9000.00 0 12345",
                                     "000004 001 1200.00 0 2500", "000004 002 4000.00 1500 0",
                                     "000004 003 9000.00 1000 0", "000005 001 3900.00 2500 12345",
                                     "000005 002 9999.00 12345 2500"));

  EXPECT_EQ(cents(activity_of(ledger, "1200.00").monthly_amounts[1]), 10000);  // 11-26: slot 2
  EXPECT_EQ(cents(activity_of(ledger, "1200.00").monthly_amounts[0]), -2500);
  // The wash account is credited with the 123.45 meant for 6123.00 and debited with 10.00 to
  // balance receivables, whose lines are 25.00 credit against 15.00 debit.
  EXPECT_EQ(cents(activity_of(ledger, "9000.00").monthly_amounts[0]), -12345 + 1000);
  expect_classes_add_to_zero(ledger);

  // What was taken is gone from the interface files; the later record waits.
  const auto left = all_records(receivables_posting_file(ledger.layer()));
  // Seven records went in. The zero one and the one of the closed 10-26 are gone as well as those
  // posted; only the record of 01-27 is kept for a later run.
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].account, "1000.00");
  EXPECT_TRUE(all_records(media_posting_file(ledger.layer())).empty());
  // The posting list printed the temporary journal and emptied it.
  EXPECT_TRUE(all_records(temp_header_file(ledger.layer())).empty());
  EXPECT_TRUE(all_records(temp_line_file(ledger.layer())).empty());
  // The list must be the first report of its name, numbered 0001, and it names each entry by the
  // serial it was posted under.
  const std::string list = ledger.disk().contents("/ledger/reports/XMODRPT-0001.txt");
  EXPECT_THAT(list, HasSubstr("Entry 000004  Jrn AR12  Period 12-26  From Accounts Receivable"));
  // The text has 32 characters, so (80 - 32) / 2 = 24 blanks stand before it; the 26 characters of
  // the prompt below give 27.
  EXPECT_EQ(ledger.row(11).find("OTHER MODULE POSTING IS COMPLETE"), 24U);  // centred
  EXPECT_EQ(ledger.row(25).find("Press any key to continue."), 27U);
  // The number is stored right-aligned in six characters, so the blanks belong to the expected
  // value. It counts the two automatic entries too.
  EXPECT_EQ(ledger.control().last_entry_number, "     5");
}

// Tries a blank period, one after the last open month and one before the first. None may leave the
// form, and after Esc the interface record must still be waiting with nothing posted.
TEST(OtherModulePosting, TheFormTakesOnlyAnOpenPeriodAndEscPostsNothing) {
  TestLedger ledger("2611", "2612");
  install(ledger, false, false, true);
  add_postings(ledger, "AR2GL", {{"1000.00", "2612", "1.00", "0.00"}});
  // The period starts blank, and a blank period is not taken.
  ledger.run("XMODPOST", "<Enter><Enter><Tab>");
  EXPECT_EQ(ledger.row(14).substr(72, 5), "  -  ");
  EXPECT_GE(ledger.beeps(), 2);
  EXPECT_EQ(ledger.program(), "XMODPOST");
  ledger.run("XMODPOST", "01<Enter>27<Enter>");
  EXPECT_THAT(ledger.row(4), HasSubstr("Open periods are    11-26 thru 12-26"));
  EXPECT_THAT(ledger.row(16), HasSubstr("* Request accounting period must be an open period *"));
  ledger.run("XMODPOST", "10<Enter>26<Enter>");
  EXPECT_THAT(ledger.row(16), HasSubstr("must be an open period"));
  // The help, of the program and of the field.
  ledger.run("XMODPOST", "<F1>");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("POST DATA FROM OTHER MODULES"));
  ledger.run("XMODPOST", "?");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("The month of the last accounting period"));
  ledger.run("XMODPOST", "<Esc>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_TRUE(all_records(posted_header_file(ledger.layer())).empty());
  EXPECT_EQ(all_records(receivables_posting_file(ledger.layer())).size(), 1U);
}

// With no module installed the run still has to read the form, report that it found nothing and
// leave the journal empty. A ledger with one open month words its heading in the singular, unlike
// the range shown for two months.
TEST(OtherModulePosting, NothingToCollectSaysSo) {
  TestLedger ledger;
  install(ledger, false, false, false);
  ledger.run("XMODPOST", "");
  EXPECT_THAT(ledger.row(4), HasSubstr("Your open period is 12-26"));
  ledger.run("XMODPOST", "12<Enter>26<Enter>");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("Collecting journal entries by module . . ."));
  EXPECT_THAT(ledger.row(16), HasSubstr("There are no entries in the other modules for the "
                                        "period(s) you've reqested."));
  EXPECT_TRUE(all_records(posted_header_file(ledger.layer())).empty());
  // The post wash account was put in the chart for what other modules send it.
  bool wash_in_chart = false;
  // The chart is searched for the account itself, because no posting was made that could show its
  // presence through a balance.
  for (const AccountRecord& account : all_records(account_file(ledger.layer()))) {
    wash_in_chart = wash_in_chart || account.account == "9000.00";
  }
  EXPECT_TRUE(wash_in_chart);
}

// A period that is no period would sort after every month and wait unseen for ever: the first
// posting that meets it stops, naming the account and the period, and posts nothing.
TEST(OtherModulePosting, AHandedOverRecordWhosePeriodIsNoneStopsThePosting) {
  // Period 2613 sorts after both 2612 and 2611, so a plain comparison with the requested month
  // would pass over it in either run. The loop asks for the stop in both cases, and the correct
  // record of 4000.00 must stay in the file too.
  for (const char* through : {"12<Enter>26<Enter>", "11<Enter>26<Enter>"}) {
    TestLedger ledger("2611", "2612");
    install(ledger, false, false, true);
    add_postings(ledger, "AR2GL",
                 {{"1000.00", "2613", "10.00", "0.00"}, {"4000.00", "2611", "0.00", "10.00"}});
    ledger.run("XMODPOST", through);
    const std::string screen = ledger.screen_text();
    EXPECT_THAT(screen, HasSubstr("account 1000.00 for period 2613")) << through;
    EXPECT_TRUE(all_records(posted_header_file(ledger.layer())).empty()) << through;
    EXPECT_EQ(all_records(receivables_posting_file(ledger.layer())).size(), 2U) << through;
  }
}

TEST(OtherModulePosting, TheScreenShowsEachRecordTakenBesideItsModule) {
  {
    // Only a record dated before the first open period: taken, shown, dropped.
    TestLedger ledger("2611", "2612");
    install(ledger, false, false, true);
    add_postings(ledger, "AR2GL", {{"4000.00", "2610", "7.00", "0.00"}});
    ledger.run("XMODPOST", "12<Enter>26<Enter>");
    // Row 8 belongs to receivables. From column index 44 it shows the five characters of the
    // period and then nine blanks where the account stood, 14 in all.
    EXPECT_EQ(ledger.row(8).substr(12, 19), "Accounts Receivable");
    // The last period shown stays; its account is blanked when the file was read.
    EXPECT_EQ(ledger.row(8).substr(44, 14), "10-26         ");
    EXPECT_THAT(ledger.row(16), HasSubstr("1 posting of a closed period was not booked"));
    EXPECT_TRUE(all_records(receivables_posting_file(ledger.layer())).empty());
  }
}

// Postings dated before the first open period are not booked (the README says so), but not in
// silence: the screen counts them and the posting list lists them.
TEST(OtherModulePosting, PostingsOfAClosedPeriodAreListedAsNotBooked) {
  // The only open month is 01-26, so both records of 12-25 are too old. The first run stops at the
  // message that counts them; the second is given further keys so that the list is printed as
  // well.
  TestLedger ledger("2601", "2601");
  install(ledger, false, false, true);
  add_postings(ledger, "AR2GL",
               {{"1200.00", "2512", "500.00", "0.00"}, {"4000.00", "2512", "0.00", "500.00"}});
  ledger.run("XMODPOST", "01<Enter>26<Enter>");
  EXPECT_THAT(
      ledger.row(16),
      HasSubstr("2 postings of closed periods were not booked; the posting list shows them."));
  ledger.run("XMODPOST", "01<Enter>26<Enter><Enter><Esc>");
  // Taken out of the interface file but not posted: after this the list is the place that still
  // shows the two amounts.
  EXPECT_TRUE(all_records(posted_line_file(ledger.layer())).empty());
  EXPECT_TRUE(all_records(receivables_posting_file(ledger.layer())).empty());
  const std::string list = ledger.disk().contents("/ledger/reports/XMODRPT-0001.txt");
  EXPECT_THAT(list, HasSubstr("Not booked  Jrn AR12  Period 12-25  From Accounts Receivable"));
  EXPECT_THAT(list, HasSubstr("001  1200.00              500.00          0.00"));
  EXPECT_THAT(list, HasSubstr("002  4000.00                0.00        500.00"));
  EXPECT_THAT(list, HasSubstr("These postings were not booked: their period 12-25 is closed."));
  EXPECT_TRUE(all_records(temp_header_file(ledger.layer())).empty()) << "the list emptied it";
}

// Calls the posting without its screen and records what it reports. The expected order shows two
// phases, since the records are all taken before the first entry is posted.
TEST(OtherModulePosting, ThePostingTellsTheScreenEachRecordAndEntry) {
  TestLedger ledger("2611", "2612");
  install(ledger, false, false, true);
  add_postings(ledger, "AR2GL",
               {{"1200.00", "2611", "100.00", "0.00"}, {"4000.00", "2612", "0.00", "90.00"}});
  std::vector<std::string> shown;
  // The values are given in the order of the struct's members, so their sequence matters. The
  // third of the six flags switches on receivables.
  ModulePostingRequest request{*Period::from_yymm("2612"),
                               {false, false, true, false, false, false},
                               "001",
                               "261229",
                               "29DEC26 10:15",
                               {}};
  // The callbacks hold a reference to shown, which therefore has to be declared before the request
  // and live as long as it.
  request.display.taking = [&](int module, const std::string& period, const std::string& account) {
    shown.push_back(std::to_string(module) + " " + period + " " + account);
  };
  request.display.module_read = [&](int module) {
    shown.push_back(std::to_string(module) + " read");
  };
  request.display.posting = [&]() { shown.emplace_back("posting"); };
  request.display.entry = [&](const std::string& serial, const std::string& journal,
                              const std::string& description) {
    shown.push_back(serial + " " + journal + " " + description);
  };
  collect_and_post(ledger.layer(), request);
  // Modules are reported counting from 1, so the flag at index 2 appears as 3. The numbers jump
  // from 000001 to 000003 because 000002 is the automatic entry of 11-26, which is posted but not
  // announced.
  EXPECT_THAT(shown, ::testing::ElementsAre("3 2611 1200.00", "3 2612 4000.00", "3 read", "posting",
                                            "000001 AR11 From Accounts Receivable",
                                            "000003 AR12 From Accounts Receivable"));
}

// Tries three ways into the posting: the form, the return from the accruals marked by "PB", and a
// step queued by the close. Each must stop before a record is taken, since a difference would have
// no account to go to.
TEST(OtherModulePosting, WithoutAPostWashAccountEveryRouteStops) {
  TestLedger ledger;
  install(ledger, false, false, true);
  add_postings(ledger, "AR2GL", {{"1000.00", "2612", "1.00", "0.00"}});
  // The through period is set along with the blank account, so that the two routes which skip the
  // form do not lack a period as well.
  set_control(ledger, [](ControlRecord& c) {
    c.post_wash_account.set("       ");
    c.through_period.set("2612");
  });
  ledger.run("XMODPOST", "");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("has not been set."));
  // Resumed after the accruals, and queued by the close.
  ledger.station().common().selection_code = "PB";
  ledger.run("XMODPOST", "<Enter>");
  ledger.station().common().step_stack =
      std::string("0") + static_cast<char>(ProgramStep::PeriodClose);
  ledger.run("XMODPOST", "<Enter>");
  EXPECT_TRUE(all_records(posted_header_file(ledger.layer())).empty());
  EXPECT_EQ(all_records(receivables_posting_file(ledger.layer())).size(), 1U);
}

// Called by the close, the program takes its period from the control record and does not show the
// form. With 11-26 saved there it posts one module entry and its automatic entry, hence two
// headers, and leaves the record of 12-26.
TEST(OtherModulePosting, AsAStepOfTheCloseItPostsThroughTheSavedPeriodAndGoesBack) {
  TestLedger ledger("2611", "2612");
  install(ledger, false, false, true);
  add_postings(ledger, "AR2GL",
               {{"1000.00", "2611", "1.00", "0.00"}, {"1000.00", "2612", "2.00", "0.00"}});
  set_control(ledger, [](ControlRecord& c) { c.through_period.set("2611"); });
  // The step stack is a string with one character for each waiting step. "0" is what remains when
  // none is left, as the later tests of a stopped close show.
  ledger.station().common().step_stack =
      std::string("0") + static_cast<char>(ProgramStep::PeriodClose);
  ledger.run("XMODPOST", "<Esc>");  // the list
  EXPECT_THAT(ledger.screen_text(), Not(HasSubstr("up to and including")));
  expect_back_in_the_close(ledger);
  EXPECT_EQ(all_records(posted_header_file(ledger.layer())).size(), 2U);
  EXPECT_EQ(all_records(receivables_posting_file(ledger.layer())).size(), 1U);
}

// Receivables, the one module installed, stands in 11-26, a month before the one the ledger knows.
void receivables_went_back(TestLedger& ledger) {
  // The two places must disagree for the question to come up: index 2 of module_months in the
  // ledger's control record says 12-26, while the module's own control file says 11-26. The file
  // has to be prepared before it can be opened and filled.
  install(ledger, false, false, true);
  set_control(ledger, [](ControlRecord& c) { c.module_months[2].set("2612"); });
  auto dictionary = file_dictionary(ledger.layer());
  dictionary.open();
  prepare_file(ledger.layer(), dictionary, "ARCTL");
  dictionary.close();
  auto receivables = receivables_control_file(ledger.layer());
  ASSERT_EQ(receivables.open(), 0);
  receivables.record = blank_record<ReceivablesControlRecord>();
  receivables.record.year.set("26");
  receivables.record.month.set("11");
  ASSERT_EQ(receivables.insert(), 0);
  receivables.close();
}

TEST(OtherModulePosting, TheQuestionAboutAnOlderModuleMonthHoldsNoRecordBack) {
  // Receivables went back to 11-26; while that is asked, another station gives a serial.
  TestLedger ledger("2611", "2612");
  receivables_went_back(ledger);
  auto second = ledger.another_station("002");
  // The callback runs where the keys say "<Run:serial>", that is while the question is on the
  // screen and before the "Y" that answers it.
  ledger.terminal().on("serial", [&] {
    auto control = ledger_control_file(second->layer());
    control.open();
    control.get_first();
    control.record.last_entry_number.set_right("41");
    // The update must succeed at once: a record held by the first station while it waits for a
    // person would block the second.
    EXPECT_EQ(control.update(), 0);
    control.close();
  });
  ledger.run("XMODPOST", "<Run:serial>Y");
  EXPECT_THAT(ledger.screen_text(), HasSubstr("up to and including"));
  const ControlRecord control = ledger.control();
  // Both changes have to survive. If the program wrote back the record as it was before the
  // question, the month would be right but the serial 41 would be lost.
  EXPECT_EQ(control.module_months[2].str(), "2611");
  // The number was stored right-aligned; atoi skips the blanks in front of it.
  EXPECT_EQ(std::atoi(control.last_entry_number.str().c_str()), 41);
}

TEST(OtherModulePosting, TheQuestionAboutAnOlderModuleMonthBreaksItsLongLineBetweenWords) {
  TestLedger ledger("2611", "2612");
  receivables_went_back(ledger);
  ledger.run("XMODPOST", "");
  // The first row is compared over its full 80 columns, so the break falls after "Ledger" and the
  // last word is not split between the rows.
  EXPECT_EQ(ledger.row(16),
            "       Accounts Receivable is currently in November, 2026   but "
            "General Ledger  ");
  EXPECT_EQ(ledger.row(17).substr(0, 47), "has recognized this module in December, 2026.  ");
}

TEST(OtherModulePosting, AsAStepItStopsWhenTheCloseWasChangedElsewhere) {
  // The close confirmed 11-26 thru 11-26; another station has moved either period since.
  for (const char* moved : {"through", "first"}) {
    TestLedger ledger("2611", "2612");
    install(ledger, false, false, true);
    add_postings(ledger, "AR2GL", {{"1000.00", "2611", "1.00", "0.00"}});
    set_control(ledger, [](ControlRecord& c) { c.through_period.set("2611"); });
    SharedCommon& common = ledger.station().common();
    // The queued step and the two confirmed periods together stand for a close that has reached
    // this program. They live in the common area of the station, while the change below is made in
    // the control record, where another station would make it.
    common.step_stack = std::string("0") + static_cast<char>(ProgramStep::PeriodClose);
    common.close_first_period = "2611";
    common.close_through_period = "2611";
    if (std::string(moved) == "through") {
      set_control(ledger, [](ControlRecord& c) { c.through_period.set("2612"); });
    } else {
      set_control(ledger, [](ControlRecord& c) { c.first_open_period.set("2612"); });
    }
    ledger.run("XMODPOST", "");
    EXPECT_THAT(ledger.screen_text(), HasSubstr("changed at another station")) << moved;
    // A key leaves the message. The queued step and the remembered period must be gone by then, or
    // the next program would carry on with a close that no longer matches the ledger.
    ledger.run("XMODPOST", "x");
    EXPECT_EQ(ledger.program(), "TRKMENU") << moved;
    EXPECT_EQ(common.step_stack, "0") << moved;
    EXPECT_EQ(common.close_through_period, "") << moved;
    EXPECT_TRUE(all_records(posted_header_file(ledger.layer())).empty()) << moved;
    EXPECT_EQ(all_records(receivables_posting_file(ledger.layer())).size(), 1U) << moved;
  }
}

// A temporary journal that was never printed has priority over new work. The first half meets it
// from the menu route, where the form follows, and the second half during a close, where the
// posting follows at once.
TEST(OtherModulePosting, ALeftOverTemporaryJournalIsListedFirst) {
  TestLedger ledger;
  install(ledger, false, false, true);
  add_postings(ledger, "AR2GL", {{"1000.00", "2612", "1.00", "0.00"}});
  {
    // An earlier run posted and was cut off before its list.
    ModulePostingRequest request{*Period::from_yymm("2612"), {}, "001", "261229", "stamp"};
    // The request leaves the flags at false through the empty braces and then switches on index 2,
    // receivables. Calling collect_and_post directly posts the entry but prints no list, which is
    // the state a run cut off at that point leaves.
    request.installed[2] = true;
    ASSERT_FALSE(collect_and_post(ledger.layer(), request).refusal);
  }
  add_postings(ledger, "AR2GL", {{"4000.00", "2612", "0.00", "5.00"}});
  ledger.run("XMODPOST", "<Esc>");
  EXPECT_EQ(ledger.program(), "XMODPOST");
  EXPECT_THAT(ledger.disk().contents("/ledger/reports/XMODRPT-0001.txt"),
              HasSubstr("From Accounts Receivable"));
  EXPECT_THAT(ledger.row(14), HasSubstr("up to and including"));
  // The two headers are the module entry and its automatic entry from the earlier run. The 5.00
  // added since must not be taken before the user has given a period.
  EXPECT_EQ(all_records(posted_header_file(ledger.layer())).size(), 2U);
  EXPECT_EQ(all_records(receivables_posting_file(ledger.layer())).size(), 1U);

  // Left over during a close, the list is followed by the close's posting.
  add_postings(ledger, "AR2GL", {});
  {
    // This request takes the 5.00 still waiting, so a second unprinted journal exists when the
    // close starts.
    ModulePostingRequest request{*Period::from_yymm("2612"), {}, "001", "261229", "stamp"};
    request.installed[2] = true;
    ASSERT_FALSE(collect_and_post(ledger.layer(), request).refusal);
  }
  add_postings(ledger, "AR2GL", {{"1000.00", "2612", "7.00", "0.00"}});
  set_control(ledger, [](ControlRecord& c) { c.through_period.set("2612"); });
  ledger.station().common().step_stack =
      std::string("0") + static_cast<char>(ProgramStep::PeriodClose);
  // The first Esc closes the left-over list, the second the list of the 7.00 posted after it.
  ledger.run("XMODPOST", "<Esc><Esc>");
  expect_back_in_the_close(ledger);
  EXPECT_TRUE(all_records(receivables_posting_file(ledger.layer())).empty());
  expect_classes_add_to_zero(ledger);
}

// A module that hands over only NAME.DAT, its records back to back: the menu builds the
// indexes, posting reads the module's month from its control file and books its postings.
TEST(OtherModulePosting, FilesHandedOverWithoutTheirIndexesArePosted) {
  // Builds the files byte by byte. A record is 35 characters: account 7, year and month 4, debit
  // 12 and credit 12.
  TestLedger ledger;
  // Pads to 12 on the left, and an empty text gives 12 blanks. The text must not be longer than
  // 12, because the unsigned subtraction would wrap round to a huge count.
  const auto amount = [](const std::string& text) {
    return std::string(12 - text.size(), ' ') + text;
  };
  // The third of the four records is 35 NUL bytes. It must be neither booked nor left behind, as
  // the single record found at the end shows.
  ledger.disk().set_contents("/ledger/AR2GL.DAT", "1200.002612" + amount("125.50") + amount("") +
                                                      "4000.002612" + amount("") +
                                                      amount("125.50") + std::string(35, '\0') +
                                                      "1200.002701" + amount("9.99") + amount(""));
  // The month is written at offset 1 of an otherwise blank record, as year and month, and read
  // back below as module month 2701.
  std::string control(1515, ' ');
  control.replace(1, 4, "2701");  // Receivables is in 01-27
  ledger.disk().set_contents("/ledger/ARCTL.DAT", control);

  // "D" is the menu key of the posting and the digits after it belong to the form. The same run
  // first builds the indexes and then posts, so the files are used as soon as they are accepted.
  ledger.run("TRKMENU", "D12<Enter>26<Enter><Esc><Enter>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  install(ledger, false, false, true);  // as the menu found it, for reading the file here
  EXPECT_EQ(ledger.control().module_months[2].str(), "2701");
  EXPECT_EQ(cents(activity_of(ledger, "1200.00").monthly_amounts[0]), 12550);
  EXPECT_EQ(cents(activity_of(ledger, "4000.00").monthly_amounts[0]), -12550);
  // The posting of 01-27 waits in the file for its month.
  const auto left = all_records(receivables_posting_file(ledger.layer()));
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].month.str(), "01");
}

// The rows of the screen from `first` to `last`, trimmed and joined by blanks: a message broken
// over rows reads as one.
std::string joined_rows(TestLedger& ledger, int first, int last) {
  // Blank rows add nothing, and the joining blank is left out before the first text, so the result
  // can be searched for a whole sentence wherever the screen broke it.
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string line = ledger.row(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) text += (text.empty() ? "" : " ") + line.substr(start);
  }
  return text;
}

// A file that cannot be indexed must stop the posting and also the close that depends on it, each
// with the reason on its screen. Nothing may be repaired or dropped on the way, so the data is
// compared byte for byte at the end.
TEST(OtherModulePosting, AModuleFileThatCannotBeIndexedStopsPostingAndTheCloseSayingWhy) {
  TestLedger ledger("2611", "2612");
  const auto amount = [](const std::string& text) {
    return std::string(12 - text.size(), ' ') + text;
  };
  // The same 35 bytes are used for records 1 and 3. Even an exact repetition counts as a repeated
  // key, and it is the later record that gets named.
  const std::string repeated = "1200.002611" + amount("600.00") + amount("");
  const std::string data = repeated + "4000.002611" + amount("") + amount("600.00") + repeated;
  ledger.disk().set_contents("/ledger/AR2GL.DAT", data);
  const std::string why =
      "AR2GL: record 3 repeats the key of an earlier record; the index was left as it was and no "
      "record was dropped. Correct the file and start again.";

  ledger.run("TRKMENU", "");
  EXPECT_THAT(joined_rows(ledger, 19, 23), HasSubstr(why));
  // The menu refuses what needs the file; started all the same, each says why it posted nothing.
  for (const char* key : {"D", "I"}) {
    ledger.run("TRKMENU", key);
    EXPECT_THAT(ledger.row(25), HasSubstr("needs AR2GL, which cannot be used")) << key;
  }
  // The close is given more keys than the posting, a "Y", F9 and Esc, to bring it to the step
  // where it posts the other modules.
  for (const auto& [program, keys] : {std::pair{"XMODPOST", "11<Enter>26<Enter>"},
                                      std::pair{"PRDSHUT", "11<Enter>26<Enter>Y<F9><Esc>"}}) {
    // Posting from the menu, and the close at its posting of the other modules.
    ledger.run(program, keys);
    EXPECT_THAT(joined_rows(ledger, 3, 23), HasSubstr(why + " Nothing was posted.")) << program;
    // The keys are typed again with one more at the end, which leaves the message and must lead to
    // the menu.
    ledger.run(program, std::string(keys) + "x");
    EXPECT_EQ(ledger.program(), "TRKMENU") << program;
  }
  // The close is given up as a whole: no step stays queued and 11-26 is still the first open
  // month.
  EXPECT_EQ(ledger.station().common().step_stack, "0");
  EXPECT_EQ(ledger.control().first_open_period.str(), "2611");
  EXPECT_EQ(ledger.disk().contents("/ledger/AR2GL.DAT"), data);
  EXPECT_TRUE(all_records(posted_header_file(ledger.layer())).empty());
}

// The month of Production Billing in the control record decides the route. If it is already past
// the requested period the posting is direct; if it equals the period, the accruals are run first
// and posting is taken up again afterwards.
TEST(OtherModulePosting, ProductionBillingStillInThePeriodAccruesItsMidMonthChargesFirst) {
  TestLedger ledger;
  install(ledger, true, false, false);
  add_postings(ledger, "PB2GL", {{"1200.00", "2612", "30.00", "0.00"}});
  // Production Billing is in the next month: no detour.
  set_control(ledger, [](ControlRecord& c) { c.module_months[0].set("2701"); });
  SharedCommon& common = ledger.station().common();
  ledger.run("XMODPOST", "12<Enter>26<Enter>");
  // The run has already reached the list, and the missing chain file shows that the gate was not
  // used.
  EXPECT_EQ(ledger.program(), "XMODRPT");
  EXPECT_FALSE(ledger.disk().exists("/ledger/KSLCHAIN.001"));

  // In the period itself: through XMODGATE, the menu and HALFMNTH, then back to post.
  add_postings(ledger, "PB2GL", {{"1200.00", "2612", "5.00", "0.00"}});
  set_control(ledger, [](ControlRecord& c) { c.module_months[0].set("2612"); });
  // Started from the menu, the run passes through the gate and comes back without further keys for
  // it. The requested period has to survive the detour, which is why it is found in the control
  // record below.
  ledger.run("TRKMENU", "D12<Enter>26<Enter><Esc><Enter>");
  EXPECT_EQ(ledger.program(), "TRKMENU");
  EXPECT_THAT(ledger.disk().contents("/ledger/reports/XMODRPT-0002.txt"),
              HasSubstr("From Production Billing"));
  EXPECT_EQ(ledger.control().through_period, "2612");
  // 30.00 from the direct run and 5.00 from the one with the detour make 35.00, so each record was
  // booked once.
  EXPECT_EQ(cents(activity_of(ledger, "1200.00").monthly_amounts[0]), 3500);
  EXPECT_FALSE(ledger.disk().exists("/ledger/KSLCHAIN.001"));
  // A state left other than NUL would make the next visit to the gate look like the return from an
  // accrual run.
  EXPECT_EQ(common.chain_parameters.production_detour_state(), '\0');
}

// The gate tells its visits apart by the detour state and the selection code. The first visit
// writes the chain file, sets the state to \1 and goes to the return program; the next one, with
// the state still \1, goes on to posting.
TEST(OtherModulePosting, TheGateWritesTheChainFileAndCancelsAnUnfinishedAccrualRun) {
  TestLedger ledger;
  install(ledger, true, false, false);
  SharedCommon& common = ledger.station().common();
  common.return_program = "TRKMENU";
  common.selection_code = "GL";
  EXPECT_EQ(ledger.station().run_program("XMODGATE"), "TRKMENU");
  EXPECT_EQ(ledger.disk().contents("/ledger/KSLCHAIN.001"),
            "10,0,Collecting Production Billing Mid-month Accruals\r\n \r\n#OPTIONS\r\n \r\n"
            " HALFMNTH\r\n \r\n#CALLER\r\n \r\nXMODGATE\r\n");
  EXPECT_EQ(common.chain_parameters.production_detour_state(), '\1');

  // Still in progress and back with another code: on to posting.
  common.selection_code = " ";
  EXPECT_EQ(ledger.station().run_program("XMODGATE"), "XMODPOST");
  // "PB" is left for XMODPOST, which takes it as the sign that it is being resumed after the
  // accruals.
  EXPECT_EQ(common.selection_code, "PB");
  // Neither value is the \1 that the gate sets itself: "1" is the digit character. Both lead to
  // the message that posting is cancelled, and the state is cleared once a key has been pressed.
  for (const char* code : {"1", "\xfc"}) {
    common.selection_code = " ";
    common.chain_parameters.set_production_detour_state(code[0]);
    ledger.run("XMODGATE", "");
    EXPECT_THAT(ledger.row(19), HasSubstr("Posting other module data has been cancelled."));
    ledger.run("XMODGATE", "<Enter>");
    EXPECT_EQ(common.chain_parameters.production_detour_state(), '\0');
  }
}

// One more account than an entry can hold, plus one posting to an account still pending, makes
// kLinesPerEntry + 2 records. They fill one entry and leave two lines for the next.
TEST(OtherModulePosting, ACrowdedModuleGoesOnInAFurtherEntryAndAPendingAccountIsNotInTheChart) {
  TestLedger ledger;
  install(ledger, false, false, true);
  ledger.add_accounts({{"6000.00", "Pending in a conversion", "n"}});
  std::vector<std::string> accounts;
  accounts.reserve(kLinesPerEntry + 1);
  for (int i = 0; i < kLinesPerEntry + 1; ++i) {
    char account[8];
    // The counter is spread over the account number: 0 gives 1000.00 and 998 gives 1009.98. The
    // buffer holds these seven characters and the closing NUL.
    std::snprintf(account, sizeof account, "1%03d.%02d", i / 100, i % 100);
    accounts.emplace_back(account);
  }
  std::vector<Posting> postings;
  postings.reserve(accounts.size() + 1);
  for (const std::string& account : accounts)
    postings.push_back({account.c_str(), "2612", "0.01", ""});
  postings.push_back({"6000.00", "2612", "", "9.99"});
  add_postings(ledger, "AR2GL", postings);
  ModulePostingRequest request{*Period::from_yymm("2612"), {}, "001", "261229", "stamp"};
  request.installed[2] = true;
  const ModulePostingOutcome outcome = collect_and_post(ledger.layer(), request);
  ASSERT_FALSE(outcome.refusal);
  EXPECT_EQ(outcome.collected[2], kLinesPerEntry + 2);
  std::vector<std::string> numbers;
  for (const TempEntryHeader& header : all_records(temp_header_file(ledger.layer()))) {
    numbers.push_back(header.serial.str() + " " + header.line_count.str());
  }
  // The number is the period 2612 and two digits. Receivables, third of the six modules, has 03
  // for its own entry, and further entries start after the modules at 07. The counts 998 and 002
  // add up to the 1000 records collected.
  EXPECT_THAT(numbers, ::testing::ElementsAre("261203 998", "261207 002"));
  EXPECT_EQ(cents(activity_of(ledger, "6000.00").monthly_amounts[0]), 0);
  // Only 1000.00 of the accounts is in the chart: the wash account holds the rest, and so
  // balances 1000.00's cent.
  EXPECT_EQ(cents(activity_of(ledger, "1000.00").monthly_amounts[0]), 1);
  // 998 accounts outside the chart bring 0.01 debit each, 9.98 in all, and the credit of 9.99 for
  // the pending 6000.00 comes here as well, which leaves -0.01.
  EXPECT_EQ(cents(activity_of(ledger, "9000.00").monthly_amounts[0]), -1);
  expect_classes_add_to_zero(ledger);
}

// Two modules each with more than ten full entries in a period: every further entry has a
// number of its own within the six characters of the key.
TEST(OtherModulePosting, TwoCrowdedModulesNumberTheirFurtherEntriesWithinTheKey) {
  TestLedger ledger;
  install(ledger, false, false, true);
  // Added after install, which switches payables off, and again set in both places.
  for (SharedCommon* common : {&ledger.station().common(), &ledger.layer().common()}) {
    common->payables_installed = 1;
  }
  // One record more than ten full entries hold, so each module needs an eleventh.
  constexpr int kRecords = 10 * kLinesPerEntry + 1;
  std::vector<std::string> accounts;
  accounts.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    char account[8];
    std::snprintf(account, sizeof account, "1%03d.%02d", i / 100, i % 100);
    accounts.emplace_back(account);
  }
  std::vector<Posting> postings;
  postings.reserve(accounts.size());
  for (const std::string& account : accounts)
    postings.push_back({account.c_str(), "2612", "0.01", ""});
  add_postings(ledger, "AR2GL", postings);
  add_postings(ledger, "AP2GL", postings);
  ModulePostingRequest request{*Period::from_yymm("2612"), {}, "001", "261229", "stamp"};
  request.installed[2] = true;
  request.installed[3] = true;
  const ModulePostingOutcome outcome = collect_and_post(ledger.layer(), request);
  ASSERT_FALSE(outcome.refusal);
  EXPECT_EQ(outcome.total_collected(), 2 * kRecords);
  std::set<std::string> numbers;
  for (const TempEntryHeader& header : all_records(temp_header_file(ledger.layer()))) {
    numbers.insert(header.serial.str());
  }
  // Own entries take 03 and 04 and the twenty further ones 07 to 26, which gives 22 numbers and
  // 261226 as the highest. A set is used because a number given twice would shrink it below 22.
  EXPECT_EQ(numbers.size(), 22U) << "each module: its own entry and ten further ones";
  EXPECT_EQ(*numbers.begin(), "261203");
  EXPECT_EQ(*numbers.rbegin(), "261226");
  // The 22 module entries share a single automatic entry, since they all lie in 12-26.
  EXPECT_EQ(all_records(posted_header_file(ledger.layer())).size(), 23U);
  expect_classes_add_to_zero(ledger);
}

// Runs XMODPOST to its end: a left-over temporary journal is listed first, then the period
// 12-26 is posted and its list closed.
void post_again(TestLedger& ledger) {
  // The check comes first because a waiting journal puts its list in front of the form, and the
  // keys for the form would otherwise be typed into that list. An interrupted run may or may not
  // have left one.
  if (temporary_journal_waiting(ledger.layer())) ledger.run("XMODPOST", "<Esc>");
  ledger.run("XMODPOST", kPostThroughDecember);
}

// Puts GLPA.CTL and a transfer file on the disk as Payroll leaves them.
void leave_payroll_files(TestLedger& ledger, const std::string& control,
                         const std::vector<std::pair<std::string, std::string>>& files) {
  // The caller's control text has to name this directory itself, as "/ledger" and "/pay", followed
  // by the codes. A code 01 stands for the file TRESKP01.DAT.
  ledger.disk().make_directory("/ledger/pay");
  ledger.disk().set_contents("/ledger/GLPA.CTL", control);
  for (const auto& [name, text] : files) ledger.disk().set_contents("/ledger/pay/" + name, text);
}

// A transfer line: account, month and year at 10 and 14, the amount in 16-32.
std::string transfer_line(const std::string& account, const std::string& month,
                          const std::string& year, const std::string& amount) {
  // Seven characters of account and two blanks put the month at column 10, two more blanks the
  // year at 14. The amount is right-aligned in 17 columns and so ends at column 32; a longer one
  // would make the padding wrap round.
  std::string line = account + "  " + month + "  " + year;
  line += std::string(17 - amount.size(), ' ') + amount;
  return line + "\r\n";
}

TEST(OtherModulePosting, AKilledPostRunAgainGivesTheRightBooks) {
  // The station dies at each call of the file system in turn; the next run finishes the work
  // and every amount is in the books exactly once.
  for (std::uint64_t call = 1;; ++call) {
    // The disk is held apart from the ledger so that it outlives the station that dies, and the
    // second ledger is opened on what was written up to that moment.
    auto disk = std::make_shared<testing::MemoryFileSystem>();
    auto ledger = std::make_unique<TestLedger>("2611", "2612", disk);
    install(*ledger, false, false, true);
    add_postings(*ledger, "AR2GL",
                 {{"1000.00", "2611", "1.00", "0.00"},
                  {"4000.00", "2611", "0.00", "1.00"},
                  {"1000.00", "2612", "2.50", "0.00"},
                  {"5000.00", "2612", "0.00", "2.00"}});
    leave_payroll_files(*ledger, "/ledger,/pay,01\r\n",
                        {{"TRESKP01.DAT", transfer_line("5000.00", "12", "26", "4.00") +
                                              transfer_line("1000.00", "12", "26", "-4.00")}});
    // The fault is set only after the input has been laid out, so that the run of the program is
    // what gets cut and not the preparation.
    disk->fail_at(call, testing::MemoryFileSystem::Fault::Kill);
    try {
      ledger->run("XMODPOST", kPostThroughDecember);
    } catch (const testing::PowerCut&) {
      // The station died.
    }
    // Fewer calls than the number asked for mean that the fault was never reached and the run
    // ended by itself. This has to be read before the fault is cleared and the second ledger adds
    // calls of its own.
    const bool failed = disk->calls() >= call;
    disk->clear_fault();
    ledger.reset();
    auto again = std::make_unique<TestLedger>("2611", "2612", disk);
    // The installed flags are in memory and died with the first station, so they are set again
    // before the work is taken up.
    install(*again, false, false, true);
    post_again(*again);

    EXPECT_EQ(cents(activity_of(*again, "1000.00").monthly_amounts[1]), 100) << "call " << call;
    // 2.50 debit comes from receivables and 4.00 credit from payroll. A posting done twice or lost
    // would change the sum, whichever of the two sources it came from.
    EXPECT_EQ(cents(activity_of(*again, "1000.00").monthly_amounts[0]), 250 - 400)
        << "call " << call;
    EXPECT_EQ(cents(activity_of(*again, "5000.00").monthly_amounts[0]), 400 - 200)
        << "call " << call;
    // The receivables of 12-26 are 2.50 debit against 2.00 credit, so 0.50 credit goes to the wash
    // account; the payroll lines balance by themselves.
    EXPECT_EQ(cents(activity_of(*again, "9000.00").monthly_amounts[0]), -50) << "call " << call;
    EXPECT_TRUE(all_records(receivables_posting_file(again->layer())).empty()) << "call " << call;
    EXPECT_TRUE(all_records(payroll_posting_file(again->layer())).empty()) << "call " << call;
    EXPECT_TRUE(again->disk().list_directory("/ledger/pay").empty()) << "call " << call;
    expect_classes_add_to_zero(*again);
    // The loop ends after the first pass in which no fault struck, and that pass also checks the
    // undisturbed run. It stops early on a failure, since the calls after it would mostly repeat
    // the same message.
    if (::testing::Test::HasFailure() || !failed) break;
  }
}

TEST(OtherModulePosting, AMalformedTransferFileGoesBackUnderItsOwnNameWhereverTheRunIsCut) {
  for (std::uint64_t call = 1;; ++call) {
    auto disk = std::make_shared<testing::MemoryFileSystem>();
    auto ledger = std::make_unique<TestLedger>("2612", "2612", disk);
    // Month 13 makes the only line malformed, so the file must be kept out and stay available for
    // correction.
    leave_payroll_files(*ledger, "/ledger,/pay,04\r\n",
                        {{"TRESKP04.DAT", transfer_line("1000.00", "13", "26", "5.00")}});
    disk->fail_at(call, testing::MemoryFileSystem::Fault::Kill);
    try {
      ledger->run("XMODPOST", "12<Enter>26<Enter>");
    } catch (const testing::PowerCut&) {
      // The station died.
    }
    const bool failed = disk->calls() >= call;
    disk->clear_fault();
    ledger.reset();
    TestLedger again("2612", "2612", disk);
    again.run("XMODPOST", "12<Enter>26<Enter>");
    EXPECT_THAT(again.screen_text(), HasSubstr("/ledger/pay/TRESKP04.DAT line 1")) << call;
    // The directory must hold exactly this one name. A file left under some working name by the
    // cut, or a second copy beside it, would fail here.
    EXPECT_THAT(again.disk().list_directory("/ledger/pay"), ::testing::ElementsAre("TRESKP04.DAT"))
        << "call " << call;
    if (::testing::Test::HasFailure() || !failed) break;
  }
}

TEST(OtherModulePosting, PayrollTransferFilesAreImportedOnceAndDeleted) {
  TestLedger ledger;
  install(ledger, false, false, false);
  // The control text mixes quoted and plain items, both kinds of slash, a code given twice, an
  // empty item, one with a path in it, a code 03 without a file and a line break between codes.
  leave_payroll_files(
      ledger, " \"/ledger\", \\pay,01,02,01,,\"../x\"\r\n03,04\r\n",
      {{"TRESKP01.DAT", transfer_line("4000.00", "12", "26", "150.00") +
                            transfer_line("4000.00", "12", "26", "-150.25") + "short line\r\n" +
                            transfer_line("1000.00", "12", "26", "0.25")},
       {"TRESKP02.DAT", transfer_line("4000.00", "12", "26", "-1.00")},
       // A malformed line leaves the whole file where it is.
       {"TRESKP04.DAT", transfer_line("1000.00", "12", "26", "5.00") +
                            transfer_line("1000.00", "13", "26", "5.00")}});
  std::string screen;
  // The notes are gone from the screen once a key has been pressed, so the callback copies the
  // screen in the middle of the run.
  ledger.terminal().on("notes", [&]() { screen = ledger.screen_text(); });
  ledger.run("XMODPOST", "12<Enter>26<Enter><Run:notes><Enter><Esc><Enter>");
  EXPECT_THAT(screen, HasSubstr("/ledger/pay/TRESKP04.DAT line 2"));
  EXPECT_THAT(screen, HasSubstr("\"../x\" holds a directory separator"));

  // 4000.00: 150.00 debit, 151.25 credit; 1000.00: 0.25 debit.
  EXPECT_EQ(cents(activity_of(ledger, "4000.00").monthly_amounts[0]), 15000 - 15125);
  EXPECT_EQ(cents(activity_of(ledger, "1000.00").monthly_amounts[0]), 25);
  expect_classes_add_to_zero(ledger);
  EXPECT_THAT(ledger.disk().list_directory("/ledger/pay"), ::testing::ElementsAre("TRESKP04.DAT"));

  // Run again: nothing is imported a second time; the list names the file kept out.
  ledger.run("XMODPOST", "12<Enter>26<Enter><Enter><Enter><Esc><Enter>");
  // The balance stays at -1.25, so the imported files left nothing that a second run would take.
  EXPECT_EQ(cents(activity_of(ledger, "4000.00").monthly_amounts[0]), -125);

  // A new file under an imported one's name, in the same second by the clock, is imported.
  ledger.disk().set_contents("/ledger/pay/TRESKP01.DAT",
                             transfer_line("4000.00", "12", "26", "2.00"));
  ledger.run("XMODPOST", "12<Enter>26<Enter><Enter><Esc><Enter>");
  // -1.25 and the new 2.00 make 0.75. The reused name must not be mistaken for the file already
  // imported.
  EXPECT_EQ(cents(activity_of(ledger, "4000.00").monthly_amounts[0]), 75);
  EXPECT_THAT(ledger.disk().list_directory("/ledger/pay"), ::testing::ElementsAre("TRESKP04.DAT"));
}

TEST(OtherModulePosting, ThePayrollNotesWrapAndLeaveNothingBehindOnceRead) {
  TestLedger ledger;
  install(ledger, false, false, false);
  // Seventy characters in the code make the note longer than a screen row, and the slash after
  // them is what keeps the code out.
  const std::string code(70, 'x');
  leave_payroll_files(ledger, "/ledger,/pay," + code + "/\r\n", {});
  ledger.run("XMODPOST", "12<Enter>26<Enter>");
  const std::string note =
      "Payroll transfer code \"" + code + "/\" holds a directory separator; it was not imported.";
  // Broken at a blank, the first part from column 2 and the others indented below it.
  std::string shown;
  for (int row = 6; row <= 22; ++row) {
    std::string line = ledger.row(row);
    // On a blank row find_last_not_of returns npos, and adding 1 makes that 0, so the whole row is
    // erased and then skipped.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    // These are column indexes from 0: 1 for the row that opens the note and 3 for the rows
    // continuing it.
    EXPECT_EQ(line.find_first_not_of(' '), shown.empty() ? 1U : 3U) << row;
    shown += (shown.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
  }
  EXPECT_EQ(shown, note);
  // The prompt is compared over the full row, 26 characters and 54 blanks, so a remainder of the
  // note behind it would be seen.
  EXPECT_EQ(ledger.row(23), "Press any key to continue." + std::string(54, ' '));
  // Read, the notes give their rows to the messages that follow.
  ledger.run("XMODPOST", "12<Enter>26<Enter><Enter>");
  EXPECT_THAT(ledger.row(16), HasSubstr("There are no entries in the other modules"));
  EXPECT_EQ(ledger.row(18), "Press any key to continue." + std::string(54, ' '));
  EXPECT_EQ(ledger.row(19).find_first_not_of(' '), std::string::npos);
}

// Every transfer file kept out is named, on pages the user goes through by a key, and on the
// posting list with its reason; the file that could be read is posted.
TEST(OtherModulePosting, EachPayrollFileKeptOutIsNamedOnPagesAndOnThePostingList) {
  TestLedger ledger;
  install(ledger, false, false, false);
  std::vector<std::pair<std::string, std::string>> files;
  std::string control = "/ledger,/pay";
  // Codes 01 to 09 get a line with month 13 and are kept out. Code 10 gets two good lines that
  // balance, to show that the refusals before it do not stop it.
  for (int code = 1; code <= 10; ++code) {
    const std::string name = "TRESKP" + two_digits(code) + ".DAT";
    control += "," + two_digits(code);
    files.emplace_back(name, code < 10 ? transfer_line("1000.00", "13", "26", "5.00")
                                       : transfer_line("5000.00", "12", "26", "250.00") +
                                             transfer_line("1000.00", "12", "26", "-250.00"));
  }
  leave_payroll_files(ledger, control + "\r\n", files);
  std::vector<std::string> pages;
  ledger.terminal().on("page", [&]() { pages.push_back(ledger.screen_text()); });
  ledger.run("XMODPOST", "12<Enter>26<Enter><Run:page><Enter><Run:page><Enter><Esc><Enter>");

  ASSERT_EQ(pages.size(), 2U);
  EXPECT_THAT(pages[0], HasSubstr("Payroll transfer files, page 1 of 2"));
  EXPECT_THAT(pages[1], HasSubstr("Payroll transfer files, page 2 of 2"));
  const std::string list = ledger.disk().contents("/ledger/reports/XMODRPT-0001.txt");
  EXPECT_THAT(list, HasSubstr("Payroll transfer files:"));
  for (int code = 1; code <= 9; ++code) {
    const std::string named = "/ledger/pay/TRESKP" + two_digits(code) +
                              ".DAT line 1: its period or amount is not one; the file";
    // The test leaves open which of the two pages names a file and asks only that one of them
    // does.
    EXPECT_EQ((pages[0] + pages[1]).find(named) != std::string::npos, true) << code;
    EXPECT_THAT(list, HasSubstr(named)) << code;
  }
  EXPECT_THAT(pages[1] + list, Not(HasSubstr("TRESKP10")));
  // The 250.00 of file 10 is booked in the same run that reports the nine others.
  EXPECT_EQ(cents(activity_of(ledger, "5000.00").monthly_amounts[0]), 25000);
  // Listed, the notes are gone with the temporary journal.
  EXPECT_FALSE(temporary_journal_waiting(ledger.layer()));
}

// A minus in front makes a credit of the text after it, blanks and all; a minus elsewhere keeps
// the whole file out.
TEST(OtherModulePosting, ATransferAmountIsACreditOnlyWithItsMinusInFront) {
  const struct {
    const char* amount;
    bool imported;
  } cases[] = {{"- 150.00", true}, {"150.00-", false}, {"1-5.00", false}};
  for (const auto& [amount, imported] : cases) {
    TestLedger ledger;
    install(ledger, false, false, false);
    leave_payroll_files(ledger, "/ledger,/pay,01\r\n",
                        {{"TRESKP01.DAT", transfer_line("1000.00", "12", "26", "150.00") +
                                              transfer_line("4000.00", "12", "26", amount)}});
    ledger.run("XMODPOST", imported ? kPostThroughDecember : "12<Enter>26<Enter>");
    if (imported) {
      EXPECT_EQ(cents(activity_of(ledger, "4000.00").monthly_amounts[0]), -15000) << amount;
      EXPECT_EQ(cents(activity_of(ledger, "1000.00").monthly_amounts[0]), 15000) << amount;
      EXPECT_TRUE(ledger.disk().list_directory("/ledger/pay").empty()) << amount;
    } else {
      EXPECT_THAT(ledger.screen_text(), HasSubstr("/ledger/pay/TRESKP01.DAT line 2")) << amount;
      EXPECT_THAT(ledger.disk().list_directory("/ledger/pay"),
                  ::testing::ElementsAre("TRESKP01.DAT"))
          << amount;
      EXPECT_TRUE(all_records(posted_line_file(ledger.layer())).empty()) << amount;
    }
  }
}

TEST(OtherModulePosting, AMemoAccountsLineTakesNoPartInTheBalancingLine) {
  // Payroll names the memo account where it meant the salaries: the real lines are balanced on
  // the post wash account, and the automatic entry balances as every posted entry does.
  TestLedger ledger;
  install(ledger, false, false, false);
  leave_payroll_files(ledger, "/ledger,/pay,01\r\n",
                      {{"TRESKP01.DAT", transfer_line("7000.00", "12", "26", "310.40") +
                                            transfer_line("1000.00", "12", "26", "-210.40")}});
  ledger.run("XMODPOST", kPostThroughDecember);
  // Without the memo line only the credit of 210.40 remains, and the wash account is debited with
  // that. Had the 310.40 been counted, the wash account would have been credited with 100.00
  // instead.
  EXPECT_EQ(cents(activity_of(ledger, "9000.00").monthly_amounts[0]), 21040);
  EXPECT_EQ(cents(activity_of(ledger, "7000.00").monthly_amounts[0]), 31040);
  std::map<std::string, std::int64_t> balance;
  for (const PostedEntryLine& line : all_records(posted_line_file(ledger.layer()))) {
    if (line.account == "7000.00") continue;
    // The difference is summed per serial without the memo account. Payroll's entry and the
    // automatic entry must each come to zero by themselves, which a total over both would not
    // show.
    balance[line.serial.str()] += amount(line.debit.str()) - amount(line.credit.str());
  }
  EXPECT_EQ(balance.size(), 2U);
  for (const auto& [serial, difference] : balance) EXPECT_EQ(difference, 0) << serial;
  expect_classes_add_to_zero(ledger);
}

TEST(OtherModulePosting, TheItemsOfThePayrollControlFile) {
  // A quoted item keeps its comma and loses its quotes, blanks around an item are dropped, a line
  // break separates like a comma, and the empty items from the blank line and the last comma
  // disappear.
  EXPECT_THAT(payroll_control_items(" C:, \"\\PAY,1\" ,01\r\n\r\n02,"),
              ::testing::ElementsAre("C:", "\\PAY,1", "01", "02"));
  const auto control = payroll_control_of({"C:", "\\PAY", "01"});
  ASSERT_TRUE(control);
  // The first two items are joined to the directory, with backslashes turned into slashes and a
  // slash added at the end, so a file name can be appended directly.
  EXPECT_EQ(control->directory, "C:/PAY/");
  EXPECT_FALSE(payroll_control_of({"C:"}));

  const struct {
    std::string line;
    TransferLine::Kind kind;
    std::int64_t debit;
    std::int64_t credit;
  } cases[] = {
      {transfer_line("4000.00", "03", "87", "150.00"), TransferLine::Kind::Amount, 15000, 0},
      {transfer_line("4000.00", "03", "87", "-150.00"), TransferLine::Kind::Amount, 0, 15000},
      // The credit is the text after the minus, blanks and all.
      {transfer_line("4000.00", "03", "87", "- 150.00"), TransferLine::Kind::Amount, 0, 15000},
      {transfer_line("4000.00", "03", "87", "-  0.25"), TransferLine::Kind::Amount, 0, 25},
      {transfer_line("4000.00", "03", "87", "-"), TransferLine::Kind::Malformed, 0, 0},
      {transfer_line("4000.00", "03", "87", "-+5.00"), TransferLine::Kind::Malformed, 0, 0},
      {transfer_line("4000.00", "00", "87", "1.00"), TransferLine::Kind::Malformed, 0, 0},
      {transfer_line("4000.00", "03", "87", "1.0O"), TransferLine::Kind::Malformed, 0, 0},
      {transfer_line("4000.00", "03", "87", "OVERFLOW"), TransferLine::Kind::Malformed, 0, 0},
      // Only a minus in front makes a credit; anywhere else the amount is not a number.
      {transfer_line("4000.00", "03", "87", "150.00-"), TransferLine::Kind::Malformed, 0, 0},
      {transfer_line("4000.00", "03", "87", "1-5.00"), TransferLine::Kind::Malformed, 0, 0},
      {transfer_line("4000.00", "03", "87", "--5.00"), TransferLine::Kind::Malformed, 0, 0},
      {transfer_line("4000.00", "03", "87", "1.50.00"), TransferLine::Kind::Malformed, 0, 0},
      {std::string(31, '1'), TransferLine::Kind::Skipped, 0, 0},
  };
  // Malformed and skipped differ in effect: a malformed line keeps its whole file out, while a
  // skipped one, such as the 31 characters here that end before column 32, is passed over.
  for (const auto& c : cases) {
    std::string line = c.line;
    // The reader is given lines without their line end. transfer_line closes with two characters,
    // carriage return and line feed, and both are cut; the short line of digits has neither and
    // stays as it is.
    if (line.size() > 2 && line.back() == '\n') line.resize(line.size() - 2);
    const TransferLine read = read_transfer_line(line);
    EXPECT_EQ(read.kind, c.kind) << line;
    EXPECT_EQ(read.debit.cents(), c.debit) << line;
    EXPECT_EQ(read.credit.cents(), c.credit) << line;
  }
  // The line carries the month before the year, but the period is returned as year and month, the
  // form in which periods are compared.
  EXPECT_EQ(read_transfer_line(transfer_line("4000.00", "03", "87", "1.00")).period, "8703");
}

TEST(OtherModulePosting, ACutPostingIsFoundWholeOrNotAtAllAndPostsAgainToTheSameBooks) {
  const testing::CutWork posting{
      .prepare =
          [] {
            // The input covers two periods, a receivables difference for the wash account, a memo
            // line and a payroll file, so a cut can fall into each of these parts of the posting.
            auto ledger = std::make_unique<TestLedger>("2611", "2612");
            install(*ledger, false, false, true);
            add_postings(*ledger, "AR2GL",
                         {{"1000.00", "2611", "1.00", "0.00"},
                          {"4000.00", "2611", "0.00", "1.00"},
                          {"1000.00", "2612", "2.50", "0.00"},
                          {"5000.00", "2612", "0.00", "2.00"},
                          {"7000.00", "2612", "3.00", "0.00"}});  // a memo account's line
            leave_payroll_files(
                *ledger, "/ledger,/pay,01\r\n",
                {{"TRESKP01.DAT", transfer_line("5000.00", "12", "26", "4.00") +
                                      transfer_line("1000.00", "12", "26", "-4.00")}});
            return ledger;
          },
      .run = [](TestLedger& ledger) { ledger.run("XMODPOST", kPostThroughDecember); },
      .again =
          [](TestLedger& ledger) {
            // The flags are not on the disk and have to be set again for the station that takes up
            // the work.
            install(ledger, false, false, true);
            post_again(ledger);
          },
      .files = {"GLCTL", "GLACTVTY", "GLPSTJE", "GLPSTAMT"},
      // The interface files are emptied and the payroll transfer files deleted.
      .rest =
          [](TestLedger& ledger) {
            // Puts the temporary files, both interface files and the names in the payroll
            // directory into one text, so the state left beside the books can be compared as a
            // single string.
            std::string text = testing::books_text(
                ledger, {"GLTMPJE", "GLTMPAMT", "GLTMPOMP", "GLTMPACT", "AR2GL", "PA2GL"});
            for (const std::string& name : ledger.disk().list_directory("/ledger/pay")) {
              text += name + "\n";
            }
            return text;
          }};
  using Fault = testing::MemoryFileSystem::Fault;
  // The same work goes through three kinds of fault: the station dies, the disk is full, the power
  // fails. found_none must be above zero for each of them.
  for (const Fault fault : {Fault::Kill, Fault::DiskFull, Fault::PowerCut}) {
    EXPECT_GT(testing::cut_at_every_call(posting, fault).found_none, 0);
  }
}

// A list cut short leaves no part of itself under its number, and the temporary journal it
// lists stays until the whole list is there.
TEST(OtherModulePosting, ACutListIsFoundWholeOrNotAtAllAndItsJournalKeptTillThen) {
  const testing::CutWork listing{
      .prepare =
          [] {
            auto ledger = std::make_unique<TestLedger>();
            install(*ledger, false, false, true);
            add_postings(
                *ledger, "AR2GL",
                {{"1000.00", "2612", "1.00", "0.00"}, {"4000.00", "2612", "0.00", "1.00"}});
            // An earlier run posted and was cut off before its list.
            ModulePostingRequest request{*Period::from_yymm("2612"), {}, "001", "261229", "stamp"};
            request.installed[2] = true;
            // The posting is already complete before the listing starts, so the faults strike only
            // the printing of the list and the emptying of the journal.
            EXPECT_FALSE(collect_and_post(ledger->layer(), request).refusal);
            return ledger;
          },
      .run = [](TestLedger& ledger) { ledger.run("XMODPOST", "<Esc>"); },
      .files = {"GLTMPJE", "GLTMPAMT", "reports/XMODRPT-0001.txt"},
      // A working file left by a cut is taken over by the next list.
      .rest =
          [](TestLedger& ledger) {
            std::vector<std::string> names = ledger.disk().list_directory("/ledger/reports");
            // Sorted so that the order in which the directory returns its names cannot make two
            // equal states look different.
            std::sort(names.begin(), names.end());
            std::string text;
            for (const std::string& name : names) text += name + "\n";
            return text;
          }};
  using Fault = testing::MemoryFileSystem::Fault;
  // The listing must stand the same three faults as the posting, with found_none again above zero
  // for each.
  for (const Fault fault : {Fault::Kill, Fault::DiskFull, Fault::PowerCut}) {
    EXPECT_GT(testing::cut_at_every_call(listing, fault).found_none, 0);
  }
}

}  // namespace
}  // namespace tresk
