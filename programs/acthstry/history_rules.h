// The rules of the account history, apart from its screen: the window of months that the grid
// shows, the closed-period total that the history implies, the texts of its cells, and how an
// edited history goes back into an account's activity.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"
#include "core/records/programs.h"

namespace tresk {

// The columns of a row of the amount matrix.
inline constexpr int CLOSED_TOTAL_COLUMN = 0;
inline constexpr int HISTORY_COLUMN = 1;
inline constexpr int FIRST_MONTH_COLUMN = 2;  // slot 24, the oldest month
inline constexpr int LAST_MONTH_COLUMN = 25;  // slot 1, the last open period
inline constexpr int BALANCE_FORWARD_COLUMN = 26;
inline constexpr int kHistoryMatrixColumns = 27;

// One account's amounts in the grid, in whole cents; the record's doubles become cents as the
// row is filled.
using HistoryRow = std::array<Money, kHistoryMatrixColumns>;

// The months of the activity records as the grid shows them: the history balance and the
// closed months that still lie in the 24 slots. Open months are never shown.
struct HistoryWindow {
  Period first_open;
  Period last_open;
  int history_columns = 1;      // columns 1 to this one can be edited
  int fiscal_start_column = 2;  // the first month of the current fiscal year in the window
  std::string fiscal_year_flags;
  std::string boundary;  // accounts whose first four characters sort up to it: balance sheet

  // Empty when the control record holds no valid open periods. `boundary` is the highest
  // balance-sheet prefix of the statement ranges, or the control record's profit/loss account.
  static std::optional<HistoryWindow> of(const ControlRecord& control, const std::string& boundary);

  static int slot_of(int column) { return 26 - column; }
  bool is_history_column(int column) const { return column >= 1 && column <= history_columns; }
  bool is_balance_sheet(const std::string& account) const;
  // True while the control record still has the periods this window was made from.
  bool still_holds(const ControlRecord& control) const;
  // The eight-character heading of a column: "HST.BAL.", the month such as "MAR 05  " with a
  // leading "*" for the first month of a fiscal year, or blanks outside the history.
  std::string heading(int column) const;
  bool starts_fiscal_year(int column) const;
};

// Adds a record's balance forward, history balance and monthly amounts into a row.
void add_activity(HistoryRow& row, const ActivityRecord& record);
void add_activity(HistoryRow& row, const TempActivityRecord& record);

// What the history implies for the balance forward: a balance-sheet account totals its history
// balance and every closed month; an income or expense account only the closed months of the
// current fiscal year.
Money closed_period_total(const HistoryRow& row, bool balance_sheet, const HistoryWindow& window);

// The work-file image of a row.
TempActivityRecord work_record_of(const std::string& account, const HistoryRow& row);

// An account's activity records in key order: its posted activity (sub-key "0") and the year-end
// transfer (sub-key "1") when it has one. The grid shows their sum.
using AccountRecords = std::vector<ActivityRecord>;
HistoryRow sum_of(const AccountRecords& records);

// Whether the history cells that `edited` changed from what the grid loaded may be written onto
// the account's records as they are now. They may when the account still has the same records
// with the same balances forward, and each changed cell holds in every record what it held when
// loaded. Only the period close's roll, the year-end close and a transfer of the account's
// activity change a balance forward or the set of records, and a transfer leaves the account it
// moved from without any amount, a balance forward of nothing among them: each means the account
// was closed or moved since, and the edits, made against what the grid showed, no longer fit.
// Cells the user did not change, the open months and the budget may differ: what another station
// wrote there stays.
bool edits_still_apply(const AccountRecords& loaded, const AccountRecords& now,
                       const HistoryRow& edited, const HistoryWindow& window);

// Adds each change the user made to a history cell (the edited amount less the one loaded) into
// the account's first record as it is now; every other amount stays as stored. Returns true when
// the record changed.
bool apply_history_edits(ActivityRecord& first, const HistoryRow& edited, const HistoryRow& loaded,
                         const HistoryWindow& window);

// An activity record with no amount at all: one whose account is missing from the chart may go.
bool holds_no_amount(const ActivityRecord& record);

// A cell is as wide as the amount picture: ten integer places, the point and two decimals.
inline constexpr std::size_t kCellWidth = 13;
// A cell as the grid shows it: the magnitude right-justified in the cell, and "CR" or two blanks
// after it. A magnitude past ten integer places keeps its last ones, "%" in front.
struct CellText {
  std::string text;
  std::string mark;
};
CellText cell_text(Money amount);
// The text a cell is edited in: the amount with a leading "-" when negative, right-justified;
// nothing when that does not fit the cell.
std::optional<std::string> input_text(Money amount);

}  // namespace tresk
