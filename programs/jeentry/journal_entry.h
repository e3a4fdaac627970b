// JEENTRY: entering, changing and deleting journal entries in the work area. While an entry is
// edited all its lines live in the user's line file GLTAM + user id; the form shows a window of
// 13 of them (line_window.cc). The hooks check the fields and hand a completed entry to the
// store of entry_store.h, which writes it without a screen.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/file_blocks.h"
#include "core/money.h"
#include "forms/form_program.h"
#include "forms/record_lookup.h"
#include "programs/jeentry/entry_rules.h"
#include "programs/jeentry/entry_store.h"

namespace tresk {

class JournalEntry final : public FormProgram {
 public:
  static constexpr int kWindowRows = 13;
  static constexpr int kSerialField = 1;
  static constexpr int kJournalField = 2;
  static constexpr int kDateMonthField = 3;
  static constexpr int kDateDayField = 4;
  static constexpr int kDateYearField = 5;
  static constexpr int kPeriodMonthField = 6;
  static constexpr int kPeriodYearField = 7;
  static constexpr int kTypeField = 8;
  static constexpr int kRecurMonthField = 9;
  static constexpr int kRecurYearField = 10;
  static constexpr int kFirstWindowField = 11;
  static constexpr int kLastAccountField = 47;
  static constexpr int kLastWindowField = 49;
  static constexpr int kDescription1Field = 50;
  static constexpr int kDescription2Field = 51;
  static constexpr int kMaxLines = 999;
  // Where the program writes on the screen besides its fields.
  static constexpr int kMessageRow = 22;
  static constexpr int kMessageColumn = 46;
  static constexpr int kMessageWidth = 33;
  static constexpr int kTotalsRow = 20;
  static constexpr int kDescriptionColumn = 15;

  explicit JournalEntry(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void on_event() override;
  void after_field_added() override;
  void before_add() override;
  void before_search() override;
  void filter_found_record() override;
  void before_change() override;
  void after_field_changed() override;
  void before_rewrite() override;
  void write_record_set() override;
  void before_delete() override;
  std::optional<std::string> stored_record_set() override;
  void load_record_set() override;
  void choose_next_program() override;
  int perform_file_operation(FileOperation operation) override;
  void before_help() override;
  void after_field_shown() override;

 private:
  static int account_field(int row) { return kFirstWindowField + 3 * (row - 1); }
  static int row_of(int field) { return (field - kFirstWindowField) / 3 + 1; }
  static bool is_window_field(int field) {
    return field >= kFirstWindowField && field <= kLastWindowField;
  }
  EntryType entry_type() const { return header_.record.entry_type.code(); }
  bool setup_mode() const;
  Period entry_period() const;

  void prepare_new_entry();
  void show_conversion_notice();
  void before_field();
  void check_field();
  void check_period();
  void check_entry_type();
  void check_recur_to();
  void check_window_field(int field);
  bool check_account(int row, bool showing);
  std::optional<std::string> account_refusal(const std::string& account, ChartStanding& standing);
  std::vector<TempEntryLine> kept_lines();
  bool kept_as_it_came(const TempEntryLine& line);
  void show_field_message(const std::string& message);
  void clear_field_message();
  void show_type_word();
  void blank_recur_to();

  // the window and the line file (line_window.cc)
  void clear_window();
  void reset_entry_totals();
  void recreate_line_file();
  void load_entry();
  // The loaded entry's type word, account descriptions and totals, over a freshly painted form.
  void show_loaded_entry();
  // Every line of the line file, in line-number order.
  std::vector<TempEntryLine> line_file_lines();
  bool erase_window_line(int row);
  // Reads a line of the line file by its number into the block; raises when it is missing.
  void read_line(int number);
  void save_window_lines();
  void fill_window();
  void scroll_window(int key);
  void refill_window();
  void show_line(int number);
  int scroll_amount(int key) const;
  void set_window_row(int row, const TempEntryLine& line);
  TempEntryLine window_line(int row) const;
  void make_rest_of_window_display_only(int from_field);
  void count_shown_lines();
  void show_descriptions();
  void show_description(int row);
  void show_totals();
  struct Totals {
    Money debit;
    Money credit;
  };
  Totals window_totals() const;
  Totals line_file_totals(bool outside_window_only);
  void recompute_totals();

  // storing, by the rules of entry_store.h
  std::optional<UnfitLine> first_unfit_line();
  bool refuse_unfit_line();
  StoreProgress store_progress();
  bool refuse_unbalanced(const std::vector<TempEntryLine>& lines, bool with_beep);
  bool refuse_closed_period();

  FileBlock<WorkEntryHeader> header_;
  FileBlock<WorkEntryLine> work_lines_;
  FileBlock<AccountRecord> accounts_;
  FileBlock<ControlRecord> control_;
  FileBlock<FileDefinitionRecord> dictionary_;
  FileBlock<TempEntryLine> line_file_;
  RecordLookup<AccountRecord> account_lookup_;

  OpenPeriods open_{*Period::from_yymm("0001"), *Period::from_yymm("0001"), std::nullopt};
  Period default_period_ = *Period::from_yymm("0001");
  int top_line_ = 1;
  int stored_lines_ = 0;
  int shown_lines_ = 0;
  Totals off_window_;
  std::array<std::string, kWindowRows + 1> descriptions_;
  // The rows whose account is a memo account: their lines count in no total of the entry.
  std::array<bool, kWindowRows + 1> memo_rows_{};
  std::string old_account_;
  int entries_stored_ = 0;
  bool no_scroll_ = false;
  bool line_file_open_ = false;
  std::string change_start_serial_;
};

}  // namespace tresk
