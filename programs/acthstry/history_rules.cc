/*
 * Turns activity records into one row of amounts indexed by grid column, and carries an edited row
 * back into a record. HistoryWindow::of fixes which columns are closed history, and the closed
 * total, the conflict check and the write-back take their column limit from it. Records are summed
 * into a HistoryRow; after editing, edits_still_apply has to pass on freshly read records before
 * apply_history_edits adds the differences, since the latter checks nothing itself. Slots count
 * from 1 but monthly_amounts from 0, hence the "- 1" at each access.
 */
#include "programs/acthstry/history_rules.h"

#include <algorithm>
#include <cstdio>

#include "programs/shared/amount_text.h"

namespace tresk {
namespace {

// Too long a text keeps its last twelve characters behind "%": 12345678901.23 arrives as
// "%2345678901.23" and leaves as "%345678901.23".
std::string right_justified(const std::string& text) {
  if (text.size() > kCellWidth) return "%" + text.substr(text.size() - kCellWidth + 1);
  return std::string(kCellWidth - text.size(), ' ') + text;
}

// Adds to what the row already holds, so the caller starts from a zeroed row. The closed-total
// column is left alone.
template <typename Record>
void add_amounts(HistoryRow& row, const Record& record) {
  row[BALANCE_FORWARD_COLUMN] += record.balance_forward.get();
  row[HISTORY_COLUMN] += record.history_balance.get();
  for (int column = FIRST_MONTH_COLUMN; column <= LAST_MONTH_COLUMN; ++column) {
    const auto slot = static_cast<std::size_t>(HistoryWindow::slot_of(column));
    row[static_cast<std::size_t>(column)] += record.monthly_amounts[slot - 1].get();
  }
}

// The stored amount of a history column: the history balance or a month's slot.
template <typename Record>
auto& history_cell(Record& record, int column) {
  // Returns a reference, so apply_history_edits can write through it. The column must be 1 to 25:
  // the balance forward column would give slot 0, before the array.
  if (column == HISTORY_COLUMN) return record.history_balance;
  return record.monthly_amounts[static_cast<std::size_t>(HistoryWindow::slot_of(column) - 1)];
}

}  // namespace

std::optional<HistoryWindow> HistoryWindow::of(const ControlRecord& control,
                                               const std::string& boundary) {
  const auto first = Period::from_yymm(control.first_open_period.str());
  const auto last = Period::from_yymm(control.last_open_period.str());
  if (!first || !last || *first > *last) return std::nullopt;
  HistoryWindow window{*first, *last, 1, 2, "", ""};
  const int open_months = last->months_since(*first) + 1;
  // With three open months this gives 22: column 22 is slot 4, the newest closed month, and slots
  // 1 to 3 stay hidden. From 24 open months on, only the history balance is left.
  window.history_columns = std::max(1, 25 - open_months);
  window.fiscal_year_flags = control.fiscal_year_flags.str();
  int slot = kActivitySlots;
  // Searches from the newest month back, so the latest flagged slot wins: slot 5 gives column 21.
  // With no flag before the last slot, that slot is taken and the year starts at the oldest month.
  for (int s = 1; s < kActivitySlots; ++s) {
    if (window.fiscal_year_flags[static_cast<std::size_t>(s - 1)] == '1') {
      slot = s;
      break;
    }
  }
  window.fiscal_start_column = slot_of(slot);
  window.boundary = boundary;
  return window;
}

bool HistoryWindow::is_balance_sheet(const std::string& account) const {
  // Only the prefix is compared, so with boundary "1999" account "1999.50" still counts as balance
  // sheet.
  return account.substr(0, 4) <= boundary;
}

bool HistoryWindow::still_holds(const ControlRecord& control) const {
  return control.first_open_period == first_open.yymm() &&
         control.last_open_period == last_open.yymm();
}

bool HistoryWindow::starts_fiscal_year(int column) const {
  if (column < FIRST_MONTH_COLUMN || column > history_columns) return false;
  return fiscal_year_flags[static_cast<std::size_t>(slot_of(column) - 1)] == '1';
}

std::string HistoryWindow::heading(int column) const {
  if (column == HISTORY_COLUMN) return "HST.BAL.";
  if (!is_history_column(column)) return std::string(8, ' ');
  const auto month = Period::of_slot(last_open, slot_of(column));
  if (!month) return std::string(8, ' ');
  char text[16];
  std::snprintf(text, sizeof text, "%s %02d  ", month_abbreviation(month->month()).c_str(),
                month->year());
  std::string heading = text;
  // The star pushes the text to nine characters and the cut drops a trailing blank: "*MAR 05 ".
  if (starts_fiscal_year(column)) heading = "*" + heading;
  return heading.substr(0, 8);
}

void add_activity(HistoryRow& row, const ActivityRecord& record) {
  add_amounts(row, record);
}
void add_activity(HistoryRow& row, const TempActivityRecord& record) {
  add_amounts(row, record);
}

Money closed_period_total(const HistoryRow& row, bool balance_sheet, const HistoryWindow& window) {
  Money total = balance_sheet ? row[HISTORY_COLUMN] : Money{};
  for (int column = FIRST_MONTH_COLUMN; column <= window.history_columns; ++column) {
    // When the fiscal year starts in an open month, its column lies past history_columns and an
    // income or expense account totals zero.
    if (balance_sheet || column >= window.fiscal_start_column) {
      total += row[static_cast<std::size_t>(column)];
    }
  }
  return total;
}

TempActivityRecord work_record_of(const std::string& account, const HistoryRow& row) {
  TempActivityRecord record = blank_record<TempActivityRecord>();
  record.account.set(account);
  record.sub_key.set("0");
  record.balance_forward.set(row[BALANCE_FORWARD_COLUMN]);
  record.history_balance.set(row[HISTORY_COLUMN]);
  for (int column = FIRST_MONTH_COLUMN; column <= LAST_MONTH_COLUMN; ++column) {
    const auto slot = static_cast<std::size_t>(HistoryWindow::slot_of(column));
    record.monthly_amounts[slot - 1].set(row[static_cast<std::size_t>(column)]);
  }
  return record;
}

HistoryRow sum_of(const AccountRecords& records) {
  HistoryRow row{};
  for (const ActivityRecord& record : records) add_activity(row, record);
  return row;
}

bool edits_still_apply(const AccountRecords& loaded, const AccountRecords& now,
                       const HistoryRow& edited, const HistoryWindow& window) {
  // Without a record there is nothing to add the edits to, even if none was loaded either.
  if (now.empty() || now.size() != loaded.size()) return false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i].sub_key.str() != loaded[i].sub_key.str() ||
        now[i].balance_forward.get() != loaded[i].balance_forward.get()) {
      return false;
    }
  }
  const auto emptied = [](const AccountRecords& records) {
    return std::all_of(records.begin(), records.end(), holds_no_amount);
  };
  // Catches a transfer from an account whose balance forward was already zero, which the loop
  // above cannot see. An account that was empty when loaded may still be edited.
  if (emptied(now) && !emptied(loaded)) return false;
  const HistoryRow shown = sum_of(loaded);
  for (int column = HISTORY_COLUMN; column <= window.history_columns; ++column) {
    if (edited[static_cast<std::size_t>(column)] == shown[static_cast<std::size_t>(column)]) {
      continue;
    }
    // Compares record by record, not by sum: 100 and 20 turned into 90 and 30 still total 120, yet
    // the edit is refused.
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (history_cell(now[i], column).get() != history_cell(loaded[i], column).get()) {
        return false;
      }
    }
  }
  return true;
}

bool apply_history_edits(ActivityRecord& first, const HistoryRow& edited, const HistoryRow& loaded,
                         const HistoryWindow& window) {
  bool changed = false;
  for (int column = HISTORY_COLUMN; column <= window.history_columns; ++column) {
    const auto at = static_cast<std::size_t>(column);
    // Only the difference goes in, because the row is a sum over records: 100 and 20 show 120, an
    // edit to 150 adds 30, and the first record becomes 130 while the second keeps 20.
    const Money change = edited[at] - loaded[at];
    if (change.is_zero()) continue;
    StoredMoney& cell = history_cell(first, column);
    cell.set(cell.get() + change);
    changed = true;
  }
  return changed;
}

// Tests each stored amount by itself, so 50 and -50 in two months do not pass as empty. The
// closing amount counts too, though no grid column shows it.
bool holds_no_amount(const ActivityRecord& record) {
  if (!record.balance_forward.get().is_zero()) return false;
  if (!record.history_balance.get().is_zero()) return false;
  if (!record.closing_amount.get().is_zero()) return false;
  for (const StoredMoney& amount : record.monthly_amounts) {
    if (!amount.get().is_zero()) return false;
  }
  return true;
}

CellText cell_text(Money amount) {
  const Money magnitude = amount.is_negative() ? -amount : amount;
  return {right_justified(format_amount_text(magnitude)), amount.is_negative() ? "CR" : "  "};
}

std::optional<std::string> input_text(Money amount) {
  const std::string text = format_amount_text(amount);
  // The sign takes one of the ten integer places, so 1234567890.00 can be edited but
  // -1234567890.00 cannot, although cell_text shows it in full with "CR".
  if (text.size() > kCellWidth || text[0] == '%') return std::nullopt;
  return right_justified(text);
}

}  // namespace tresk
