// The rules of the conversion table, apart from the screen: which pairs of a current and a new
// account may be stored, the account proposed for the next pair, and the writes that keep a pair
// and its pending account together.
//
// A pending account is the chart record of a pair's new account: a copy of the current account
// with its type letter in lower case. It holds the new number from the moment the pair is
// stored, so that no other pair or station can take it, and the conversion run makes it an
// account like any other.
#pragma once

#include <optional>
#include <string>

#include "core/data_layer.h"
#include "core/records/ledger.h"
#include "core/records/programs.h"

namespace tresk {

inline constexpr int kMaximumPairs = 250;
// The highest account the table takes. 9999.00 and above stay out of it: journal posting books
// the profit/loss contra account by its number.
inline constexpr const char* kHighestAccount = "9998.99";
inline constexpr const char* kStoredPair = "R";
inline constexpr const char* kPairInConversion = "I";
inline constexpr const char* kPairConverted = "F";

// An account the table can renumber: active, and not a group (which heads other accounts and
// is never booked to).
bool can_be_converted(const AccountRecord& account);

enum class PairRefusal {
  None,
  TableFull,
  CurrentNotInChart,     // missing from the chart, pending, or a group
  CurrentIsANewAccount,  // the new account of another pair
  NewInUse,
  NewSameAsCurrent,
  CrossesBoundary,
};
// The message that tells the bookkeeper of a refusal; empty for those shown beside the field.
std::string refusal_message(PairRefusal refusal);

// The new account against the current one, given whether the new account is in the chart
// already. `last_balance_sheet` is the last balance-sheet account of the control record: a pair
// stays on one side of it, so that a balance-sheet account never becomes an income or expense
// account or the other way round.
PairRefusal check_new_account(const std::string& current, const std::string& new_account,
                              const std::string& last_balance_sheet, bool new_in_chart);

// The files of the table: the pairs (GLCONV) and the chart (GLACCTNN). The routines leave the
// record buffers of both blocks as they found them, unless they say otherwise.
struct ConversionFiles {
  FileBlock<ConversionRecord>& pairs;
  FileBlock<AccountRecord>& chart;
};

// The chart record of an account, if it is on file.
std::optional<AccountRecord> chart_record(FileBlock<AccountRecord>& chart,
                                          const std::string& account);
// True when the account is the new account of a pair of the table.
bool is_new_account_of_a_pair(FileBlock<ConversionRecord>& pairs, const std::string& account);
int count_pairs(FileBlock<ConversionRecord>& pairs);

// Every rule a pair must meet, read from the files as they are now: the check that is made again
// inside the transaction that stores the pair.
PairRefusal check_pair(ConversionFiles files, const std::string& current,
                       const std::string& new_account, const std::string& last_balance_sheet);

// The current account to propose for the next pair: the first account of the chart after the
// highest current account of the table (or the first account of the chart), passing over
// pending accounts and groups, which the form cannot name. Nothing above kHighestAccount.
std::optional<std::string> propose_current_account(ConversionFiles files);

// Stores the pair in the record buffer of `pairs` with status "R" and creates its pending
// account; returns the status of the insert of the pair (a duplicate current account is
// refused by the file). The caller has run check_pair in the same transaction, so a pending
// account that cannot be inserted, or a current account gone from the chart, is a program error
// (98, 99), which undoes the pair with it.
int insert_pair(ConversionFiles files);

// Deletes the pair in the record buffer of `pairs` and, when it went, the pending account of
// `new_account`; returns the status of the delete of the pair. An account that is active is
// left alone: it is not the pair's to remove.
int delete_pair(ConversionFiles files, const std::string& new_account);

}  // namespace tresk
