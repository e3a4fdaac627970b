// ACTHSTRY: viewing and correcting the month-by-month history of every account. The grid shows
// twelve accounts by three periods; only its middle column is edited, and it only ever holds the
// history balance or a closed month. Rows that leave the screen with edits wait in the user's
// work file GLTAC + user id until F9 (or a Y to "Save changes?") writes them into the activity.
// Several stations may edit at once: a save writes only the cells changed since the rows were
// loaded, onto the records as they are then, and writes nothing when an account it changes was
// closed, moved or changed in those cells elsewhere meanwhile; the grid then shows that account
// as stored.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/file_blocks.h"
#include "forms/form_program.h"
#include "forms/record_lookup.h"
#include "programs/acthstry/history_rules.h"

namespace tresk {

class AccountHistory final : public FormProgram {
 public:
  static constexpr int kGoToField = 1;
  static constexpr int kFirstCellField = 2;
  static constexpr int kGridRows = 12;
  static constexpr int kCellDecimals = 2;

  explicit AccountHistory(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void on_event() override;
  void after_field_added() override;
  void before_add() override;
  int perform_file_operation(FileOperation operation) override;
  void before_help() override;

 private:
  // One account on the screen. An empty row has an account of seven NUL characters.
  struct GridRow {
    std::string account = std::string(7, '\0');
    HistoryRow amounts{};
    // The account's records as the row was loaded from them: a save writes the cells that differ
    // from them, and only while the records are still as loaded.
    AccountRecords loaded;
    bool changed = false;
    std::optional<AccountType> type;  // none when the account is not in the chart
    std::string description;
    bool empty() const { return account[0] == '\0'; }
  };
  // What the user's edit asks of the grid, after its amount was applied.
  enum class GridMove {
    None,
    Right,
    Left,
    HistoryBalance,
    LastHistory,
    FirstPage,
    LastPage,
    AccountUp,
    AccountDown,
    GoToField
  };

  static int cell_field(int row) { return kFirstCellField + row - 1; }
  static int row_of(int field) { return field - kFirstCellField + 1; }
  static bool is_cell_field(int field) {
    return field >= kFirstCellField && field < kFirstCellField + kGridRows;
  }
  bool is_balance_sheet(const GridRow& row) const { return window_->is_balance_sheet(row.account); }

  // the activity and the work file
  void recreate_work_file();
  void collect_history();
  bool delete_if_orphan_and_empty(const ActivityRecord& seen);
  void look_up_account(GridRow& row);
  AccountRecords read_account_records(const std::string& account);
  bool read_work_record(const std::string& account);
  bool load_account(GridRow& row, const std::string& account);
  std::optional<std::string> neighbour_account(const std::string& account, int direction);
  void store_row(const GridRow& row);
  bool scroll_one_account(int direction);
  bool can_scroll(int direction) const;
  void show_page_from(const std::string& account);
  int last_filled_row() const;

  // the screen
  void show_status(int number);
  void refuse_move();
  void show_intro_text();
  void choose_display_mode();
  void show_headings();
  void show_cell(int cell_row, int column, int position);
  void show_middle_cell(int row);
  void show_history_balances();
  void show_description(int row, bool highlighted);
  void show_row_information(int row, bool always);
  void show_current_totals(const GridRow& row);
  void paint_grid();
  void first_paint();
  void before_field();
  void apply_cell_edit(int row);
  std::optional<Money> entered_amount(Money old_amount) const;
  GridMove move_asked(int row) const;
  bool make_move(GridMove move, int row);
  void page(int key);
  void go_to_typed_account();
  void go_to(const std::string& account);

  // saving
  void ask_to_save();
  void save_history();
  bool merge_work_record(const TempActivityRecord& work);
  void drop_edits(const std::string& account);
  void show_as_stored(GridRow& row);
  void count_in_totals(const std::optional<AccountType>& type, const HistoryRow& before,
                       const HistoryRow& after);
  void refresh_window(const ControlRecord& control);
  void show_changed_elsewhere(const std::vector<std::string>& accounts);

  FileBlock<ActivityRecord> activity_;
  FileBlock<TempActivityRecord> work_;
  FileBlock<AccountRecord> accounts_;
  FileBlock<ControlRecord> control_;
  FileBlock<StatementRangeRecord> ranges_;
  FileBlock<FileDefinitionRecord> dictionary_;
  RecordLookup<AccountRecord> account_lookup_;

  std::optional<HistoryWindow> window_;
  std::array<GridRow, kGridRows + 1> rows_{};  // row 0 is the totals of the normal accounts
  // What the grid loaded of each account whose edits wait in the work file.
  std::map<std::string, AccountRecords> loaded_of_edited_;
  std::string first_account_ = std::string(7, '\0');
  std::string last_account_ = std::string(7, '\0');
  std::string last_page_start_ = std::string(7, '\0');
  bool show_numbers_ = false;
  int scroll_ = 1;                // the matrix column in the middle
  bool last_move_right_ = false;  // the last horizontal key was Tab, not Shift-Tab
  bool painted_ = false;
  // The cell whose amount cannot be edited in its field as it stands: it is offered as shown,
  // as text, so that it can be passed as it is or typed over; 0 for none.
  int passed_cell_ = 0;
  std::string shown_account_;
  int highlighted_row_ = 0;
  int completed_field_ = 0;
  bool unsaved_changes_ = false;
  bool files_ready_ = false;
  bool second_set_up_ = false;
};

}  // namespace tresk
