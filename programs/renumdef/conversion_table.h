// RENUMDEF: the conversion table. The bookkeeper enters pairs of a current account and the new
// account that replaces it; each pair is checked as it is typed and stored with its pending
// account in one transaction. A pair cannot be changed, only deleted (with its pending account)
// and typed again. Leaving with pairs in the table offers to start the conversion run RENUMRUN.
#pragma once

#include <string>

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "forms/record_lookup.h"
#include "programs/renumdef/conversion_rules.h"

namespace tresk {

class ConversionTable final : public FormProgram {
 public:
  static constexpr int kCurrentField = 1;
  static constexpr int kNewField = 2;

  explicit ConversionTable(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void on_event() override;
  void after_field_added() override;
  void before_add() override;
  void before_search() override;
  void before_change() override;
  void before_delete() override;
  void choose_next_program() override;
  int perform_file_operation(FileOperation operation) override;
  void before_help() override;
  void after_field_shown() override;

 private:
  ConversionFiles files() { return {pairs_, accounts_}; }
  void create_conversion_file();
  int open_conversion_file();
  void check_new_code_use();
  void check_current_account();
  void check_new_account();
  void show_description(const std::string& text);
  // Row 22: the text, a beep, a wait for Enter or Esc; the row is cleared again.
  void show_refusal(const std::string& text, bool notice_colours = false);

  FileBlock<ConversionRecord> pairs_;
  FileBlock<AccountRecord> accounts_;
  FileBlock<ControlRecord> control_;
  FileBlock<FileDefinitionRecord> dictionary_;
  RecordLookup<AccountRecord> account_lookup_;

  int pair_count_ = 0;
  std::string last_balance_sheet_;
  std::string deleted_new_account_;
};

}  // namespace tresk
