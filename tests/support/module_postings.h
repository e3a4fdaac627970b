// The other modules as a test plays them: their interface and control files, their current
// months, and a month's postings left for the ledger to collect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/period.h"
#include "tests/support/test_ledger.h"

namespace tresk::testing {

// An amount that a test expects on an account in a month.
struct Booking {
  std::string account;
  Period month;
  std::int64_t cents;
  int module = 0;  // 1 to 6, in the order the ledger collects them
};

// Every record of a file, in key order; none when it cannot be opened.
template <typename Record>
std::vector<Record> all_records(FileBlock<Record> block) {
  std::vector<Record> found;
  if (block.open() != 0) return found;
  for (int read = block.get_first(); read == 0; read = block.get_next()) {
    found.push_back(block.record);
  }
  block.close();
  return found;
}

// Production Billing, Media Billing, Receivables, Payables, Checkbook and Payroll are
// installed: their files are made (the ledger's dictionary must be there) and the test's own
// file blocks reach them, as the menu's do once it finds the files.
void install_modules(TestLedger& ledger);
// Their interface and control files alone, in the ledger's directory; `layer` reaches them.
void make_module_files(DataLayer& layer);

// The four modules with control files are in the month now.
void move_modules_to(TestLedger& ledger, const Period& month);
void move_modules_to(DataLayer& layer, const Period& month);

// Leaves a balanced pair of postings for the month in each module's interface file and a
// payroll transfer file, on 1200.00 against 4000.00 and 5000.00 against 1000.00; `size` varies
// the amounts. Returns what the ledger is to book for them.
std::vector<Booking> leave_postings(TestLedger& ledger, const Period& month, int size);

// One posting record in an interface file of the common form.
void add_posting(FileBlock<ModulePostingRecord> block, const Period& month, const char* account,
                 const char* debit, const char* credit);

}  // namespace tresk::testing
