/*
 * Plays the other modules for a test ledger: makes their files, sets their current month, and
 * leaves balanced postings together with the bookings expected from them. The files have to be
 * made before the functions that write records into them can work. The test's own DataLayer and
 * the programs' station keep separate shared variables, so installation is marked by hand for the
 * first and found by the menu for the second. An ASSERT_ macro returns only from the function or
 * lambda it stands in, so the caller goes on after a failure.
 */
#include "tests/support/module_postings.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "core/dictionary.h"
#include "core/money.h"

namespace tresk::testing {

namespace {

void mark_installed(SharedCommon& common) {
  common.production_installed = common.media_installed = 1;
  common.receivables_installed = common.payables_installed = 1;
  common.chain_parameters.set_checkbook_installed(true);
}

}  // namespace

void make_module_files(DataLayer& layer) {
  // The layer's blocks reach a module's files only while it is installed.
  mark_installed(layer.common());
  auto dictionary = file_dictionary(layer);
  dictionary.open();
  // Five interface files, then the control files of the first four modules; Checkbook gets no
  // control file, so move_modules_to sets only four.
  for (const char* name :
       {"PB2GL", "MB2GL", "AR2GL", "AP2GL", "CB2GL", "PBCONTRL", "MBCTL", "ARCTL", "APACCTCN"}) {
    prepare_file(layer, dictionary, name);
  }
  dictionary.close();
}

void install_modules(TestLedger& ledger) {
  // The interface files have to exist before the menu runs, and the empty script ends that run at
  // its first wait for a key.
  make_module_files(ledger.layer());
  // The menu finds the modules installed by their interface files.
  ledger.run("TRKMENU", "");
  // Payroll works through plain files instead of file blocks: the /pay named in GLPA.CTL is where
  // leave_postings puts the transfer file.
  ledger.disk().make_directory("/ledger/pay");
  ledger.disk().set_contents("/ledger/GLPA.CTL", "/ledger,/pay,01\r\n");
}

void move_modules_to(TestLedger& ledger, const Period& month) {
  move_modules_to(ledger.layer(), month);
}

void move_modules_to(DataLayer& layer, const Period& month) {
  const std::string yymm = month.yymm();
  // For December 2026 yymm is 2612, year first. Production and Media take the year with its
  // century, Receivables and Payables the two digits alone.
  const std::string year4 = century_of(month.year()) + yymm.substr(0, 2);
  const auto put = [](auto block, auto set) {
    block.open();
    const bool found = block.get_first() == 0;
    // A control record that is already there keeps its other fields; only a missing one starts
    // blank and is inserted.
    if (!found) block.record = blank_record<std::decay_t<decltype(block.record)>>();
    set(block.record);
    ASSERT_EQ(found ? block.update() : block.insert(), 0) << block.name();
    block.close();
  };
  put(production_control_file(layer), [&](ProductionControlRecord& r) {
    r.month.set(yymm.substr(2, 2));
    r.year.set(year4);
  });
  put(media_control_file(layer), [&](MediaControlRecord& r) {
    r.a.month.set(yymm.substr(2, 2));
    r.a.year.set(year4);
  });
  put(receivables_control_file(layer), [&](ReceivablesControlRecord& r) {
    r.year.set(yymm.substr(0, 2));
    r.month.set(yymm.substr(2, 2));
  });
  put(payables_control_file(layer), [&](PayablesControlRecord& r) {
    r.a.year.set(yymm.substr(0, 2));
    r.a.month.set(yymm.substr(2, 2));
  });
}

std::vector<Booking> leave_postings(TestLedger& ledger, const Period& month, int size) {
  std::vector<Booking> bookings;
  DataLayer& layer = ledger.layer();
  const std::string yymm = month.yymm();
  // Amounts differ by module, so a mix-up between modules shows: size 3 and module 2 give 3 * 10 +
  // 2 and 10 + 2, that is 32.12.
  const auto amount = [&](int module) {
    return std::to_string(size * 10 + module) + "." + std::to_string(10 + module);
  };
  const auto book = [&](const char* account, const std::string& text, int sign, int module) {
    bookings.push_back({account, month, sign * Money::from_text(text)->cents(), module});
  };
  // The first line debits 1200.00 and the second credits 4000.00 with the same amount. Expected
  // bookings carry debits as positive cents and credits as negative ones: 32.12 becomes 3212 and
  // -3212.
  const auto pair = [&](auto block, int module, auto fill) {
    ASSERT_EQ(block.open(), 0);
    for (int line = 0; line < 2; ++line) {
      block.record = blank_record<std::decay_t<decltype(block.record)>>();
      const std::string text = amount(module);
      fill(block.record, line == 0 ? "1200.00" : "4000.00", line == 0 ? text : "0.00",
           line == 0 ? "0.00" : text);
      ASSERT_EQ(block.insert(), 0);
    }
    block.close();
    book("1200.00", amount(module), 1, module);
    book("4000.00", amount(module), -1, module);
  };
  const auto module_record = [&](ModulePostingRecord& r, const char* account,
                                 const std::string& debit, const std::string& credit) {
    r.account.set(account);
    r.year.set(yymm.substr(0, 2));
    r.month.set(yymm.substr(2, 2));
    r.debit.set_right(debit);
    r.credit.set_right(credit);
  };
  pair(production_posting_file(layer), 1, module_record);
  // Media keeps year and month in one period field, so it needs its own way to fill the record.
  pair(media_posting_file(layer), 2,
       [&](MediaPostingRecord& r, const char* account, const std::string& debit,
           const std::string& credit) {
         r.account.set(account);
         r.period.set(yymm);
         r.debit.set_right(debit);
         r.credit.set_right(credit);
       });
  pair(receivables_posting_file(layer), 3, module_record);
  pair(payables_posting_file(layer), 4, module_record);
  pair(checkbook_posting_file(layer), 5, module_record);
  // Payroll: salaries paid from the bank.
  const std::string pay = amount(6);
  const auto line = [&](const char* account, const std::string& value) {
    std::string text = std::string(account) + "  " + yymm.substr(2, 2) + "  " + yymm.substr(0, 2);
    // Right-aligns the value in 17 columns, after 15 for account, month and year. A value longer
    // than 17 would make the unsigned subtraction wrap.
    return text + std::string(17 - value.size(), ' ') + value + "\r\n";
  };
  ledger.disk().set_contents("/ledger/pay/TRESKP01.DAT",
                             line("5000.00", pay) + line("1000.00", "-" + pay));
  book("5000.00", pay, 1, 6);
  book("1000.00", pay, -1, 6);
  return bookings;
}

// Adds nothing to the bookings that leave_postings returned; the test has to count this posting
// itself.
void add_posting(FileBlock<ModulePostingRecord> block, const Period& month, const char* account,
                 const char* debit, const char* credit) {
  ASSERT_EQ(block.open(), 0);
  block.record = blank_record<ModulePostingRecord>();
  block.record.account.set(account);
  block.record.year.set(month.yymm().substr(0, 2));
  block.record.month.set(month.yymm().substr(2, 2));
  block.record.debit.set_right(debit);
  block.record.credit.set_right(credit);
  ASSERT_EQ(block.insert(), 0);
  block.close();
}

}  // namespace tresk::testing
