// UNDOPOST: takes back a posted journal entry. The user names its serial, sees it, confirms, and
// the work area gains the offsetting entry and a copy to correct and post again. Every unposting
// goes to the user's unposting list, which must be printed before the next run unposts anything:
// the program leaves through the report options to print it.
#pragma once

#include <optional>
#include <string>

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "programs/shared/unposting_list.h"
#include "programs/undopost/unposting_report.h"
#include "programs/undopost/unposting_rules.h"

namespace tresk {

class Unposting final : public FormProgram {
 public:
  static constexpr int kSerialField = 1;
  static constexpr int kConfirmField = 2;

  explicit Unposting(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void on_event() override;
  void after_field_added() override;
  void before_add() override;
  void choose_next_program() override;
  int perform_file_operation(FileOperation operation) override;

 private:
  void check_field();
  void check_serial_field();
  void show_serial_message(UnpostingMessage message);
  void show_please_wait();
  void show_progress(const std::string& new_serial, int lines_written);
  void blank_rows(int first, int last);
  void warn_of_unprinted_list();

  FileBlock<PostedEntryHeader> posted_;
  FileBlock<PostedEntryLine> posted_lines_;
  FileBlock<WorkEntryHeader> work_headers_;
  FileBlock<WorkEntryLine> work_lines_;
  FileBlock<ControlRecord> control_;
  FileBlock<AccountRecord> accounts_;
  UnpostingFiles files_;
  UnpostingListFile list_;
  std::optional<UnpostingReport> report_;

  bool set_up_once_ = false;
  std::string entered_serial_;
  std::string first_open_period_;
  bool f9_pressed_ = false;
  // The list was not empty when the run began: the last run's list was not printed.
  bool pending_ = true;
  // The list's length at the start, and one more for each unposting of this run.
  std::uint64_t pending_count_ = 0;
};

}  // namespace tresk
