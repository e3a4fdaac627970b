// The financial statements apart from the screen: the figures of an account for a report month,
// and the statement laid out by the account ranges with their subtotals and totals.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companions/journal_posting_rules.h"
#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"
#include "core/records/programs.h"
#include "platform/report_file.h"

namespace tresk {

enum class StatementKind { BalanceSheet, IncomeStatement };

// The figures of one account's activity (its records added together) for a report month, which
// is an open one. The balance forward holds every closed month; the slots of the closed months
// stay as history and are not counted again.
struct ReportFigures {
  Money balance;       // at the end of the month
  Money month;         // the month's activity
  Money year_to_date;  // from the fiscal year's first month through the month
};
// `fiscal_start` as flagged_year_start gives it. When the fiscal year began within the open
// months, the year is the sum of its months; otherwise the balance forward carries the closed
// months of the year (the year-end close starts income and expense at 0) and the beginning
// balances, and the open months through the report month are added to it.
ReportFigures report_figures(const ActivityRecord& activity, const OpenWindow& window,
                             std::optional<Period> fiscal_start, Period period);

// An account as the statements see it: its figures in the statement's columns, signed debit
// minus credit (the balance sheet uses only `first`).
struct StatementAccount {
  std::string account;  // NNNN.NN
  std::string description;
  Money first;   // balance, or the month's activity
  Money second;  // the year to date
};

struct StatementRequest {
  StatementRequest(StatementKind statement, Period month) : kind(statement), period(month) {}
  StatementKind kind;
  Period period;
  std::string company_name;
  std::string heading_1;  // the control record's statement headings
  std::string heading_2;
  std::string income_title;
  std::string column_heading_1;
  std::string column_heading_2;
  char balance_indicator = 'B';
  std::string asset_liability_top;  // NNNN.NN
  std::string printed;              // the date the report was made, as it prints
};

// Lays out the statement, handing its lines to `out`: the ranges in statement order (the caller
// reads them by statement position) that belong to it, each with its accounts, its sub-ranges and
// their subtotals, its range total and its report total, which carries the totals of its section up
// to that point (the assets; the liabilities and equity; income and expense). Ranges up to and
// including range 2 in statement order are the balance sheet, the others the income statement;
// without a range 2 a range belongs to the balance sheet when its lowest prefix is not above
// asset_liability_top. Amounts are shown with the sign of their range's normal balance, report
// totals with that of their section's first range. The income statement's percentages are of
// the report total marked as percent base that stands above the line (the first one for the
// lines above it, the first range's total when none is marked). Accounts with figures that fall
// in no range are listed at the end, so that nothing posted goes missing. Accounts are sorted by
// number and of type normal; those with nothing in any column are left out.
void lay_out_statement(const StatementRequest& request,
                       const std::vector<StatementRangeRecord>& ranges,
                       const std::vector<StatementAccount>& accounts, const LineSink& out);

// An amount as the statements print it: thousands separated, negatives in parentheses ('B') or
// with a trailing minus ('N'); right-justified in `width`, "OVERFLOW" when it does not fit.
std::string statement_amount(Money amount, char balance_indicator, std::size_t width);

// The last day of the period's month, as "December 31, 2026".
std::string month_end_text(Period period);

}  // namespace tresk
