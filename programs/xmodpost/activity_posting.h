// Posting into the ledger's activity: adding a line to its account's month, the class totals of a
// period, and the automatic entry that carries a period's net effect to the profit/loss account
// and 9999.00. Journal posting and other-module posting both post through this unit, so that the
// normal balance-sheet accounts always add up to zero, and so do income and expense with 9999.00.
#pragma once

#include <string>

#include "core/data_layer.h"
#include "core/money.h"
#include "core/period.h"
#include "core/records/ledger.h"

namespace tresk {

// The contra account of income and expense in the automatic entries.
inline constexpr const char* kContraAccount = "9999.00";
// The slot number that stands for the balance forward in add_to_activity.
inline constexpr int kBalanceForwardSlot = 0;

// The files a posting writes, open, and read inside the caller's transaction.
struct PostingFiles {
  FileBlock<ControlRecord>& control;
  FileBlock<ActivityRecord>& activity;
  FileBlock<PostedEntryHeader>& headers;
  FileBlock<PostedEntryLine>& lines;
};

// Adds debit minus credit to a slot (1 to 24) of the account's posted activity, or to its
// balance forward (kBalanceForwardSlot); a missing activity record is created with every amount
// 0. The sum is made in whole cents. Raises a program error for a slot outside the window and
// for a write that fails for any other reason than another station's change, which is applied
// again to the record as it is now.
void add_to_activity(FileBlock<ActivityRecord>& activity, const std::string& account, int slot,
                     Money debit, Money credit);

// The debits and credits of a period's posted lines, by class: accounts up to
// asset_liability_top are the balance sheet, those above it income and expense.
struct ClassTotals {
  Money balance_sheet_debits;
  Money balance_sheet_credits;
  Money income_debits;
  Money income_credits;
  bool counted = false;  // a line was added, even one of 0.00

  void add(const std::string& account, const std::string& asset_liability_top, Money debit,
           Money credit);
};

// What the automatic entry of a period says, and where its activity goes.
struct AutomaticEntry {
  Period period;
  std::string description_1;
  std::string description_2;
  EntryType entry_type = EntryType::Normal;  // YearToDate books it to the balance forward
  std::string user_id;                       // three characters
  std::string entry_date;                    // YYMMDD
};

// Writes the automatic entry of a period: line 001 on the profit/loss account takes the
// balance-sheet credits as its debit and the debits as its credit, line 002 on 9999.00 the same
// for income and expense; both are added to activity. Nothing is written when the totals count
// no line. Returns the serial handed out, or "" when nothing was written. An amount that does
// not fit its field raises a program error.
std::string post_profit_loss_entry(PostingFiles& files, const AutomaticEntry& entry,
                                   const ClassTotals& totals);

// The standard twelve-character amount text; raises a program error when it does not fit.
std::string posted_amount_text(Money amount, const std::string& file_name);

}  // namespace tresk
