// Records of files that single programs own: ranges, budgets, the history work file, report
// options and the conversion table.
#pragma once

#include "core/money.h"
#include "core/text.h"

namespace tresk {

inline constexpr int kSubranges = 8;

// GLRANGE: one range of the statements. Key 0: range number; key 1: statement position.
struct StatementRangeRecord {
  Text<2> range_number;  // " 1" to "10"
  Text<4> minimum_prefix;
  Text<4> maximum_prefix;
  Text<1> statement_position;  // the character code is the range's place on the statements
  Text<1> normal_balance;      // "D" or "C"
  Text<30> range_title;        // blank: the range number is not in use
  Text<30> subrange_titles[kSubranges];
  Text<30> subrange_total_titles[kSubranges];
  Text<4> subrange_minimums[kSubranges];
  Text<4> subrange_maximums[kSubranges];
  Text<30> range_total_title;
  Text<30> report_total_title;
  Text<1> percent_base;  // "Y": base of the income statement's percentages below it
};
static_assert(sizeof(StatementRangeRecord) == 647);

// GLBUDGET: one budget amount per account and month. Key 0: account + period.
struct BudgetRecord {
  Text<1> reserved_1;
  Text<8> reserved_2;
  Text<7> account;  // 10
  Text<4> period;
  Text<12> budget_amount;
  Text<8> reserved_33;
};
static_assert(sizeof(BudgetRecord) == 40);

// GLTAC + user id: the account history's work copy of an activity record. Key 0: account +
// sub-key.
struct TempActivityRecord {
  Text<7> account;
  Text<1> sub_key;
  StoredMoney balance_forward;
  StoredMoney history_balance;
  StoredMoney monthly_amounts[24];
  Text<34> reserved_217;
};
static_assert(sizeof(TempActivityRecord) == 250);

// GLRPO + user id: the report options of one user, one record.
struct ReportOptionsRecord {
  Text<2> report_year;
  Text<2> report_month;
  Text<1> option_5;  // "A" in a new record
  Text<1> option_6;  // "N"
  Text<2> option_7;
  Text<4> option_9;
  Text<3> option_13;
  Text<1> option_16;  // "N"
  Text<1> option_17;  // "Y"
  Text<1> option_18;  // "N"
  Text<1> option_19;  // "Y"
  Text<1> option_20;
  Text<40> options_text;
};
static_assert(sizeof(ReportOptionsRecord) == 60);

// GLCONV: a pair of the chart conversion. Key 0: old account; key 1: new account.
struct ConversionRecord {
  Text<7> old_account;
  Text<7> new_account;
  Text<1> status;  // "R" stored, "I" taken by the run, "F" converted
};
static_assert(sizeof(ConversionRecord) == 15);

// GLPAIMP: a payroll transfer file whose amounts are in PA2GL, under the name it was claimed
// under for the import. Key 0: that name.
struct PayrollImportRecord {
  Text<64> claimed_name;
  Text<6> import_date;  // YYMMDD
  Text<10> reserved_71;
};
static_assert(sizeof(PayrollImportRecord) == 80);

// GLTPN + user id: what the payroll import of a posting left out, and why, kept for the posting
// list with the temporary journal. A note longer than one record goes on in further parts.
// Key 0: note number and part.
struct PayrollNoteRecord {
  Text<3> note;  // "001" upwards
  Text<2> part;  // "01" upwards
  Text<195> text;
};
static_assert(sizeof(PayrollNoteRecord) == 200);

}  // namespace tresk
