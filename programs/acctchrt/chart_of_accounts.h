// ACCTCHRT: the chart of accounts. Accounts are added, searched, changed and deleted through the
// framework's command bars; below the form a panel shows the statement ranges, and the range of
// the account on the form with its sub-ranges. A description "*ab*cd" on an existing account
// generates its accounts per office and department; deletion removes the account's activity
// and budgets under exclusive use, unless a rule keeps the account.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/file_blocks.h"
#include "core/file_services.h"
#include "core/station_registry.h"
#include "forms/form_program.h"
#include "forms/record_lookup.h"
#include "programs/acctchrt/chart_rules.h"

namespace tresk {

class ChartOfAccounts final : public FormProgram {
 public:
  static constexpr int kAccountField = 1;
  static constexpr int kTypeField = 2;
  static constexpr int kDescriptionField = 3;
  static constexpr int kOfficeField = 4;
  static constexpr int kDepartmentField = 5;

  explicit ChartOfAccounts(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void apply_to_exclusive_files(FileOperation operation) override;
  void close_files() override;
  void on_event() override;
  void after_field_added() override;
  void before_add() override;
  void before_search() override;
  void after_search_start() override;
  void filter_found_record() override;
  void before_change() override;
  void after_field_changed() override;
  void before_rewrite() override;
  void before_delete() override;
  int perform_file_operation(FileOperation operation) override;
  void before_help() override;
  void after_field_shown() override;

 private:
  bool above_balance_sheet() const;
  void check_field(bool add_mode);
  void start_empty_form();
  void show_record_notes();
  void open_office_and_department();
  void close_office_and_department(bool blank);
  bool show_office_or_department(int field_number);
  // Inside the storing transaction: true when every code that differs from `office_before` and
  // `department_before` is on file now. Otherwise the name area says which is not and the
  // entry is taken up again at that code.
  bool typed_codes_on_file(const std::string& office_before, const std::string& department_before);
  void show_type_word();
  void print_range_panel();
  void empty_sub_range_lines();
  void load_sub_range_lines();
  void load_range_lines();
  void show_notice(const std::string& text);

  // storing
  bool account_on_file(const std::string& account);
  void insert_activity_record(const std::string& account);
  void raise_setup_level();
  void generate_sub_accounts(const SubAccountPattern& pattern);
  std::vector<std::string> codes_on_file(bool offices);

  // deleting
  ControlRecord read_control_record();
  void delete_account_records(const std::string& account);

  FileBlock<AccountRecord> accounts_;
  FileBlock<ControlRecord> control_;
  FileBlock<StatementRangeRecord> ranges_;
  FileBlock<ActivityRecord> activity_;
  FileBlock<WorkEntryLine> work_lines_;
  FileBlock<BudgetRecord> budgets_;
  FileBlock<OfficeRecord> offices_;
  FileBlock<DepartmentRecord> departments_;
  StationRegistry registry_;
  // Nine files, each with its index, are open at once while the chart is kept.
  FileHandleLimit handle_limit_;
  RecordLookup<OfficeRecord> office_lookup_;
  RecordLookup<DepartmentRecord> department_lookup_;

  ControlRecord control_record_;
  std::vector<RangeLine> range_lines_;
  std::vector<std::string> sub_range_lines_;  // empty: the panel shows the range lines
  std::size_t found_line_ = 0;
  // The account's codes as the change found them: a code kept is not the change's to check.
  std::string office_before_change_;
  std::string department_before_change_;
};

}  // namespace tresk
