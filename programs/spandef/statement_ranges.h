// SPANDEF: the account ranges that lay out the balance sheet and the income statement. The
// ranges of GLRANGE are edited as one list of statement lines, one line at a time on the entry
// row; completing the form verifies the whole list and saves the ranges together with the
// control record's top of the balance-sheet accounts, in one transaction.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "programs/spandef/statement_layout.h"

namespace tresk {

class StatementRanges final : public FormProgram {
 public:
  static constexpr int kTitleField = 1;
  static constexpr int kMinimumField = 2;
  static constexpr int kMaximumField = 3;
  static constexpr int kBalanceField = 4;
  static constexpr int kPercentField = 5;

  explicit StatementRanges(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void on_event() override;
  void before_change() override;
  void after_field_changed() override;
  void before_rewrite() override;
  void write_record_set() override;
  void choose_next_program() override;
  int perform_file_operation(FileOperation operation) override;
  // The ten ranges as stored, and the top of the balance sheet that they set in the control
  // record; the rest of the control record is the other programs' and is written as it is stored.
  std::optional<std::string> stored_record_set() override;
  void load_record_set() override;
  bool shows_own_record() const override { return false; }

 private:
  // loading
  void load_statement_lines();
  void write_default_ranges();
  void insert_placeholders(const std::string& presence);
  RangeLimits current_limits();
  std::string balance_sheet_top();
  static std::string record_set_text(const std::map<std::string, std::string>& ranges,
                                     const std::string& top);

  // the current line and the screen
  void show_current_line();
  void load_line_fields(int index);
  void store_line_fields();
  void show_line_panel();
  void show_field_panel();
  void compute_line_bounds();
  void check_range_field();
  void redraw_statement_list();
  void show_message(const RangeMessage& message);
  void clear_messages();
  void run_line_command();
  bool confirm_deletion();
  void move_to_next_line();

  // saving
  bool save_question();
  void update_range_records();
  void show_busy_notice(const std::string& text);

  FileBlock<StatementRangeRecord> ranges_;
  FileBlock<ControlRecord> control_;
  FileBlock<AccountRecord> accounts_;
  bool files_open_ = false;

  StatementList list_;
  // The range records the list was loaded from, by range number, as they were read.
  std::map<std::string, std::string> loaded_ranges_;
  RangeLimits limits_;
  int current_line_ = 1;
  int parent_range_line_ = 1;
  StatementList::Bounds bounds_;
  bool lines_changed_ = false;
  bool editing_complete_ = false;
  bool message_waiting_ = false;
};

}  // namespace tresk
