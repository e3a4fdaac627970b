// PRDSHUT: closing accounting periods. The form chooses and confirms the close-through period;
// the run then goes through the report options, the posting of the work area and of the other
// modules, the post wash account's check and each month's balance sheet and income statement,
// and ends with the roll of the closed months into the balances forward. The program is
// chained to again after every step and goes on by the step that chained to it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "programs/prdshut/close_rules.h"
#include "suite/module_periods.h"
#include "suite/program_steps.h"

namespace tresk {

class PeriodClose final : public FormProgram {
 public:
  static constexpr int kMonthField = 1;
  static constexpr int kYearField = 2;
  static constexpr int kConfirmField = 3;
  static constexpr int kMessageRow = 15;

  explicit PeriodClose(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void before_change() override;
  void after_field_changed() override;
  void after_field_shown() override;
  void before_rewrite() override;
  void choose_next_program() override;
  int perform_file_operation(FileOperation operation) override;

 private:
  // Goes on by the step that chained here; returns only when the form is to run.
  void dispatch_close_step();
  [[noreturn]] void run_year_end_mode();
  [[noreturn]] void start_closing_run(const ConfirmedClose& confirmed);
  [[noreturn]] void chain_to_step(int next_step);
  [[noreturn]] void abandon_run(const std::string& message);
  // The confirmed periods, when the control record still holds them.
  ConfirmedClose confirmed_or_abandon();
  void save_report_options();
  void prepare_closing_reports(const ConfirmedClose& confirmed);
  // True when the reports of every month printed and the close may follow.
  bool confirm_reports_printed(const ConfirmedClose& confirmed);
  [[noreturn]] void close_periods(const ConfirmedClose& confirmed);
  bool confirm_close(const ConfirmedClose& confirmed);
  void check_close_period();
  // Row 3's open periods and the modules' months below it.
  void show_open_periods();
  void show_close_notice(Period through);
  void show_notice(const std::vector<std::string>& lines);
  void show_at_message_row(const std::string& message);
  std::optional<Period> entered_period() const;
  // The control record as the form shows it: with the modules' months read as it opened.
  ControlRecord shown_control() const;

  // Holds the close mark for the station from the confirmation to the end of the close.
  void take_close_mark_or_abandon();
  void release_close_mark();

  StationState* station_;
  FileBlock<ControlRecord> control_;
  // Read when the form opens; the form lists them.
  ModulePeriods module_periods_;
  // The modules' months as the form read them, stored with the close-through period.
  std::array<Text<4>, 8> module_months_{};
  // The close-through period being chosen (YYMM). Opening the form writes nothing: this is
  // stored only when the close is confirmed.
  std::array<char, 4> through_{};
  std::array<char, 1> confirmation_{'N'};
  // The first and last open period (YYMM YYMM) that row 3 shows.
  std::string shown_open_periods_;
  bool dispatched_ = false;
  bool year_end_ = false;
  bool screen_shown_ = false;
  bool finished_ = false;
  bool stored_ = false;
};

// The month name, ", 19" or ", 20" and the year: "March, 1987".
std::string period_text(Period period);

}  // namespace tresk
