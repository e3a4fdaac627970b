// CTLMAINT: the ledger's control information. A form in direct mode over the one control
// record: company name, months to keep journal entries, the fiscal year's last month, the
// required accounts, the balance indicator and the statement headings, with the period ruler
// of the open and closed months. Storing the form raises a new ledger's set-up level and makes
// sure that the chart holds every account the record names.
#pragma once

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "forms/record_lookup.h"

namespace tresk {

class ControlInformation final : public FormProgram {
 public:
  static constexpr int kCompanyField = 1;
  static constexpr int kMonthsToKeepField = 2;
  static constexpr int kFiscalEndField = 3;
  static constexpr int kProfitLossField = 4;
  static constexpr int kRetainedEarningsField = 5;
  static constexpr int kPostWashField = 6;
  static constexpr int kBalanceIndicatorField = 7;
  static constexpr int kFirstHeadingField = 8;
  static constexpr int kLastHeadingField = 12;

  explicit ControlInformation(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void before_change() override;
  void after_field_changed() override;
  void after_field_shown() override;
  void before_rewrite() override;
  void before_help() override;
  int perform_file_operation(FileOperation operation) override;

 private:
  bool account_is_free(const std::string& account);
  void draw_period_ruler();
  void check_field();
  void show_warning(int row, int column, const std::string& text);
  void show_month_name();
  bool confirm_done();
  void refuse_until_f9(const std::string& message);
  void create_required_accounts();

  FileBlock<ControlRecord> control_;
  FileBlock<AccountRecord> accounts_;
  FileBlock<ActivityRecord> activity_;
  RecordLookup<AccountRecord> account_lookup_;
  int open_count_ = 1;
  bool profit_loss_free_ = true;
  bool post_wash_free_ = true;
  // Set when the record is stored; the level and the accounts follow only then.
  bool stored_ = false;
  int level_to_store_ = -1;
};

}  // namespace tresk
