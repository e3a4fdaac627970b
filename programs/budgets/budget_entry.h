// BUDGETS: a budget per account and fiscal year. The form is the account's activity record: the
// bookkeeper finds it by account, changes its budget or clears it. Twelve monthly budgets stand
// beside twelve months of last year's (or this year's) actuals; they are typed month by month or
// spread from an annual amount, evenly or in proportion to last year, or raised from last year
// by a percentage. Saving writes the budget fields of the activity record and one GLBUDGET
// record per month together. Asset and liability accounts are never budgeted.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "programs/budgets/budget_rules.h"

namespace tresk {

class BudgetEntry final : public FormProgram {
 public:
  static constexpr int kAccountField = 1;
  static constexpr int kYearField = 2;
  static constexpr int kDistributionField = 3;
  static constexpr int kPercentField = 4;
  static constexpr int kAnnualField = 5;
  static constexpr int kFirstBudgetField = 6;
  static constexpr int kLastBudgetField = 17;
  static constexpr int kFirstActualField = 18;
  static constexpr int kLastActualField = 29;
  static constexpr int kFirstMonthRow = 9;

  explicit BudgetEntry(ProgramContext& context);
  ~BudgetEntry() override;
  BudgetEntry(const BudgetEntry&) = delete;
  BudgetEntry& operator=(const BudgetEntry&) = delete;

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void on_event() override;
  void before_search() override;
  void after_search_start() override;
  void filter_found_record() override;
  void before_change() override;
  void after_field_changed() override;
  void before_rewrite() override;
  void before_delete() override;
  void write_record_set() override;
  int perform_file_operation(FileOperation operation) override;
  void before_help() override;
  // The months of the year shown, as stored.
  std::optional<std::string> stored_record_set() override;
  // Shows the record read again and its months as they are stored now.
  void load_record_set() override;

 private:
  enum class Message { None, YearOutsideTable, YearEmpty, BalanceSheetAccount, TooLarge };

  static bool is_amount_field(int f) { return f >= kAnnualField && f <= kLastActualField; }
  static bool is_budget_field(int f) { return f >= kFirstBudgetField && f <= kLastBudgetField; }
  static std::size_t month_of(int f) {
    return static_cast<std::size_t>(f < kFirstActualField ? f - kFirstBudgetField
                                                          : f - kFirstActualField);
  }
  bool balance_sheet_account(const std::string& account) const;
  bool enterable(int f) const { return is_entered(field(f).type); }

  // the second run of set-up: searches until the search input is left with Esc
  [[noreturn]] void run_searches();

  // showing
  void store_amount(int f, std::optional<Money> amount);
  std::optional<Money> signed_amount(int f) const;
  void show_amount_field(int f);
  void show_totals(bool showing);
  void print_total(int column, Money total);
  void show_distribution_word();
  void show_actuals_heading();
  void show_message_of(Message message);
  void clear_message_row();
  void show_warning();
  void clear_warning();
  void warn_when_totals_differ();

  // loading
  void show_stored_budget();
  void take_budget_fields();
  std::vector<std::optional<BudgetRecord>> stored_months(const BudgetYear& year);
  static std::string record_set_of(const std::vector<std::optional<BudgetRecord>>& months);
  void load_budgets(const BudgetYear& year);
  void reload_actuals();

  // the field checks
  void check_field();
  void check_fiscal_year();
  void check_distribution();
  void check_increase();
  void check_annual_amount();
  void check_month_budget();
  void duplicate_month_above();
  bool take_months(const MonthAmounts& months);
  Money annual_amount() const;

  // saving
  ControlRecord read_control_record();
  // The year of the form, from the control record as stored now; nothing, with its message, when
  // it is not among the years that can be budgeted.
  std::optional<BudgetYear> year_to_store();
  void put_budget_fields();
  void write_budgets(const BudgetYear& year, const MonthAmounts& months);

  // The budget fields of the activity record as the form shows and edits them.
  struct BudgetFields {
    Text<2> budget_year;
    Text<1> distribution;
    Text<3> percent;
    Text<12> annual_amount;
  };

  FileBlock<ActivityRecord> activity_;
  BudgetFields shown_{};
  FileBlock<BudgetRecord> budgets_;
  FileBlock<AccountRecord> accounts_;
  FileBlock<ControlRecord> control_;
  std::unique_ptr<LookupSource> account_lookup_;

  int set_up_calls_ = 0;
  bool search_escaped_ = false;
  bool record_loaded_ = false;
  bool change_mode_ = false;
  ControlRecord control_record_;
  std::vector<BudgetYear> fiscal_years_;
  // The year whose budgets are shown; empty when the record's year is not in the table.
  std::optional<BudgetYear> chosen_year_;
  // The year the month labels and actuals follow, in the table or not.
  std::optional<BudgetYear> shown_year_;
  int rounding_digit_ = 0;
  int actuals_offset_ = 12;
  MonthAmounts budget_lines_{};
  MonthActuals actual_lines_{};
  Money budget_total_;
  Money actual_total_;
  std::array<std::string, kLastActualField + 1> markers_;
  // A field's value when its entry began: what the change tests compare with.
  std::array<std::string, kLastActualField + 1> before_input_;
  std::optional<Money> saved_annual_;
  int refused_field_ = 0;
  Message message_ = Message::None;
  bool message_shown_ = false;
};

}  // namespace tresk
