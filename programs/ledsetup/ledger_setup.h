// LEDSETUP: the set-up checklist of a new ledger. The menu hands over the step the user chose;
// LEDSETUP judges by the set-up level whether the step may run yet, and either chains to the
// step's program or shows a box that says why it is too early and what comes next. Before the
// first step of a new ledger it runs its own form for the initial accounting period and the
// first months of the current and the previous fiscal year.
#pragma once

#include <array>
#include <string>

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "programs/ledsetup/setup_rules.h"
#include "suite/module_periods.h"

namespace tresk {

class LedgerSetup final : public FormProgram {
 public:
  static constexpr int kInitialMonthField = 1;
  static constexpr int kInitialYearField = 2;
  static constexpr int kCurrentMonthField = 3;
  static constexpr int kCurrentYearField = 4;
  static constexpr int kPreviousMonthField = 5;
  static constexpr int kPreviousYearField = 6;
  static constexpr int kConfirmField = 7;

  explicit LedgerSetup(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void on_event() override;
  void before_change() override;
  void after_field_changed() override;
  void before_rewrite() override;
  void choose_next_program() override;
  int perform_file_operation(FileOperation operation) override;

 private:
  // The checklist: true when the initial-period form is to run now.
  bool run_checklist();
  void show_step_box(const SetupStep& step, StepVerdict verdict, int level);
  void return_to_caller();
  bool check_conversion_status();
  void read_module_months();

  // The initial-period form.
  std::string initial_yymm() const;
  std::string current_yymm() const;
  std::string previous_yymm() const;
  void show_introduction();
  void show_summary();
  void check_fields();
  bool check_module_months();
  bool check_fiscal_years(bool current_year);

  FileBlock<ControlRecord> control_;
  SetupStep step_;
  bool form_running_ = false;
  bool form_wanted_ = false;
  // The other modules' months, read once a run; the conflict lists them.
  ModulePeriods module_periods_;
  bool months_read_ = false;
  std::array<Text<4>, 8> module_months_{};
  bool introduction_pending_ = true;
  bool summary_shown_ = false;
  bool completed_with_f9_ = false;
  std::string flags_ = std::string(24, '0');
};

}  // namespace tresk
