// YEARSHUT: closing a fiscal year. It finds the year of the newest first-month flag, refuses
// while the year has not ended or another module is still within it, and asks before it
// closes. Months of the year that are still open are closed first by the period close, which
// chains back here; then the income and expense balances forward start again at 0, the next
// fiscal year is marked and the year's profit or loss goes to retained earnings.
#pragma once

#include "forms/batch_program.h"
#include "programs/yearshut/year_end_rules.h"

namespace tresk {

class YearEndClose final : public BatchProgram {
 public:
  explicit YearEndClose(ProgramContext& context)
      : BatchProgram(context), station_(context.station) {}

 protected:
  void run() override;
  void recover_from_error(int error_pass) override;

 private:
  // True when the user confirmed; `periods_open` tells whether the period close must run first.
  bool check_year(const FiscalYear& year, bool& periods_open);
  bool confirm_close();
  [[noreturn]] void hand_over_to_period_close(const FiscalYear& year);
  void show_year_line(const FiscalYear& year);
  void press_any_key(const std::string& text = "Press any key to continue.");
  [[noreturn]] void finish();

  StationState* station_;
};

}  // namespace tresk
