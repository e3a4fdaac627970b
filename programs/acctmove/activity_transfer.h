// ACCTMOVE: moves all activity of one account into another of the same class. The bookkeeper
// types the two accounts, sees the 24 months of both side by side and confirms; the transfer
// then reads both accounts again under exclusive use of the activity and posted-line files and
// moves the amounts and the posted lines in one transaction. The form has no file of its own: it
// runs in add mode, and each transfer is one "added" entry.
#pragma once

#include <string>

#include "core/file_blocks.h"
#include "core/station_registry.h"
#include "forms/form_program.h"
#include "forms/record_lookup.h"
#include "programs/acctmove/transfer_rules.h"

namespace tresk {

class ActivityTransfer final : public FormProgram {
 public:
  static constexpr int kFromField = 1;
  static constexpr int kToField = 2;
  static constexpr int kConfirmationField = 3;

  explicit ActivityTransfer(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void apply_to_exclusive_files(FileOperation operation) override;
  void close_files() override;
  void on_event() override;
  void after_field_added() override;
  void before_add() override;
  int perform_file_operation(FileOperation operation) override;
  void before_help() override;

 private:
  enum class Panel { From, To };

  void check_field();
  void check_from_account();
  void check_to_account();
  void check_confirmation();
  void refuse(TransferRefusal refusal);
  void show_centred_message(const std::string& text);
  void draw_panel(Panel panel, const AccountActivity& activity);
  void clear_panel(Panel panel);
  void clear_panels();
  void transfer();

  FileBlock<ActivityRecord> activity_;
  FileBlock<PostedEntryLine> lines_;
  FileBlock<AccountRecord> accounts_;
  FileBlock<ControlRecord> control_;
  StationRegistry registry_;
  RecordLookup<AccountRecord> account_lookup_;
  TransferFiles files_;

  // The form's own values: the two accounts and the answer.
  struct FormValues {
    char from[7];
    char to[7];
    char confirmation[1];
  } form_values_{};

  bool first_set_up_ = true;
  ControlRecord control_record_;
  AccountActivity from_;
  AccountActivity to_;
};

}  // namespace tresk
