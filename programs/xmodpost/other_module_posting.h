// XMODPOST: posts what the suite's other modules left in their interface files. From the menu
// it asks through which period; as a step of the period close, or back from Production
// Billing's mid-month accruals, it takes the period saved in the control record and asks
// nothing. A temporary journal left by an earlier run is listed first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/period.h"
#include "forms/batch_program.h"

namespace tresk {

class OtherModulePosting final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;

 private:
  // The step that queued this run, or 0 when it was started from the menu.
  int caller_step() const;
  [[noreturn]] void resume_posting();
  [[noreturn]] void collect_and_post(Period through);
  [[noreturn]] void chain_on(int next_step);
  [[noreturn]] void run_period_form();
  // Shows the program's help for the help keys (field 1 month, 2 year); false for other keys.
  bool show_help(int key_code, int field);
  [[noreturn]] void take_detour(Period through);
  void show_dump_account_notice();
  void show_posting_complete();
  void show_refusal(const std::string& message);
  // What the payroll import left out, and why, on pages the user goes through by a key.
  void show_payroll_notes(const std::vector<std::string>& notes);
  // Prints the text from column 2 of the row on, broken at blanks, through `last_row` at most;
  // returns the row after it.
  int print_broken(int row, int last_row, const std::string& text);
  std::string list_stamp();
};

// XMODGATE: the way to Production Billing's mid-month accruals and back. It writes the chain
// file that has the menu run HALFMNTH and come back here, then goes on to XMODPOST, or reports
// that posting was cancelled when the accruals did not finish.
class OtherModuleGate final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
  void recover_from_error(int pass) override;

 private:
  void write_chain_file();
  [[noreturn]] void cancel_posting();
};

}  // namespace tresk
