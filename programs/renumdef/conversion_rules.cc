/*
 * Decides which account renumberings may be stored and keeps a stored pair together with its
 * pending record in the chart. check_pair reads both files and joins the single tests; insert_pair
 * and delete_pair then change the pair first and the chart second, so a refused pair leaves the
 * chart untouched. Look-ups work in the record buffers that the caller also uses, and SavedBuffer
 * puts the contents back afterwards. It restores the record alone, not the read position in the
 * file.
 */
#include "programs/renumdef/conversion_rules.h"

#include "core/record_writes.h"

namespace tresk {
namespace {

// Keeps a block's record buffer as it was for the length of a look-up.
template <typename Record>
class SavedBuffer {
 public:
  explicit SavedBuffer(FileBlock<Record>& block) : block_(block), saved_(block.record) {}
  // Runs on early returns and exceptions too, so no exit from a look-up can skip the restore.
  ~SavedBuffer() { block_.record = saved_; }
  // A copy would write the old record back a second time, at the end of its own life.
  SavedBuffer(const SavedBuffer&) = delete;
  SavedBuffer& operator=(const SavedBuffer&) = delete;

 private:
  FileBlock<Record>& block_;
  Record saved_;
};

// An account without a type letter is booked as a normal one once it is converted.
char pending_type(char type) {
  // 'A' becomes 'a'; a blank or any other character that is not a capital becomes 'n'.
  if (type >= 'A' && type <= 'Z') return static_cast<char>(type - 'A' + 'a');
  return 'n';
}

}  // namespace

bool can_be_converted(const AccountRecord& account) {
  return !is_pending(account) && account.type != AccountType::Group;
}

std::string refusal_message(PairRefusal refusal) {
  switch (refusal) {
    case PairRefusal::TableFull:
      return " Maximum of " + std::to_string(kMaximumPairs) + " has been reached.  Press <Esc>. ";
    case PairRefusal::CurrentIsANewAccount:
      return " This code is being used as a NEW code on another record.  Press <Esc>. ";
    case PairRefusal::NewInUse:
      return " This account already in use by the Tresk system.  Press <Esc>. ";
    case PairRefusal::NewSameAsCurrent:
      return " New account same as old. Press <Esc>. ";
    case PairRefusal::CrossesBoundary:
      return " You cannot cross financial boundries. Press <Esc>. ";
    case PairRefusal::None:
    case PairRefusal::CurrentNotInChart:
      return "";
  }
  return "";
}

PairRefusal check_new_account(const std::string& current, const std::string& new_account,
                              const std::string& last_balance_sheet, bool new_in_chart) {
  // The same account is in the chart too; it is told as what it is.
  if (new_account == current) return PairRefusal::NewSameAsCurrent;
  if (new_in_chart) return PairRefusal::NewInUse;
  // The boundary account itself counts as balance sheet. With "2999.99" as the last one, "1000.00"
  // to "1500.00" passes and "1000.00" to "3000.00" is refused. The comparison is by text, so it
  // follows the number order only while account numbers have the same width.
  const bool current_in_balance_sheet = current <= last_balance_sheet;
  const bool new_in_balance_sheet = new_account <= last_balance_sheet;
  if (current_in_balance_sheet != new_in_balance_sheet) return PairRefusal::CrossesBoundary;
  return PairRefusal::None;
}

std::optional<AccountRecord> chart_record(FileBlock<AccountRecord>& chart,
                                          const std::string& account) {
  const SavedBuffer saved(chart);
  chart.record = blank_record<AccountRecord>();
  chart.record.account.set(account);
  if (chart.get_equal() != FileStatus::Success) return std::nullopt;
  // The result is copied out of the buffer before the destructor restores it, so the caller gets
  // the record found, not the saved one.
  return chart.record;
}

bool is_new_account_of_a_pair(FileBlock<ConversionRecord>& pairs, const std::string& account) {
  constexpr int kNewAccountKey = 1;
  const SavedBuffer saved(pairs);
  pairs.record = blank_record<ConversionRecord>();
  pairs.record.new_account.set(account);
  return pairs.get_equal(kNewAccountKey) == FileStatus::Success;
}

int count_pairs(FileBlock<ConversionRecord>& pairs) {
  const SavedBuffer saved(pairs);
  int count = 0;
  // The count reads through the whole table, and the first status other than success ends it.
  for (int read = pairs.get_first(); read == FileStatus::Success; read = pairs.get_next()) ++count;
  return count;
}

PairRefusal check_pair(ConversionFiles files, const std::string& current,
                       const std::string& new_account, const std::string& last_balance_sheet) {
  // With 249 pairs on file one more passes; with 250 it is refused.
  if (count_pairs(files.pairs) >= kMaximumPairs) return PairRefusal::TableFull;
  // Must come before the chart test: the new account of a pair stands in the chart as a pending
  // record, so that test would answer CurrentNotInChart, which has an empty message.
  if (is_new_account_of_a_pair(files.pairs, current)) return PairRefusal::CurrentIsANewAccount;
  const std::optional<AccountRecord> old = chart_record(files.chart, current);
  if (!old || !can_be_converted(*old)) return PairRefusal::CurrentNotInChart;
  return check_new_account(current, new_account, last_balance_sheet,
                           chart_record(files.chart, new_account).has_value());
}

std::optional<std::string> propose_current_account(ConversionFiles files) {
  const SavedBuffer saved_pairs(files.pairs);
  const SavedBuffer saved_chart(files.chart);
  FileBlock<AccountRecord>& chart = files.chart;
  int read = FileStatus::NotFound;
  if (files.pairs.get_last() == FileStatus::Success) {
    chart.record = blank_record<AccountRecord>();
    chart.record.account = files.pairs.record.old_account;
    read = chart.get_equal();
    // The equal read is there to set the position from which the next read goes on.
    if (read == FileStatus::Success) read = chart.get_next();
  }
  // The search starts at the front of the chart when the table is empty, when the last pair's
  // current account is not found, or when no account follows it.
  if (read != FileStatus::Success) read = chart.get_first();
  while (read == FileStatus::Success && !can_be_converted(chart.record)) {
    read = chart.get_next();
  }
  // The limit is tested after the skipping, because passing over groups and pending accounts can
  // carry the search beyond it.
  if (read != FileStatus::Success || chart.record.account > kHighestAccount) return std::nullopt;
  return chart.record.account.str();
}

int insert_pair(ConversionFiles files) {
  const ConversionRecord pair = files.pairs.record;
  // The pairs buffer is not saved here, so the caller's record keeps this status afterwards.
  files.pairs.record.status.set(kStoredPair);
  const int inserted = files.pairs.insert();
  if (inserted != FileStatus::Success) return inserted;

  const SavedBuffer saved(files.chart);
  FileBlock<AccountRecord>& chart = files.chart;
  chart.record = blank_record<AccountRecord>();
  chart.record.account = pair.old_account;
  if (chart.get_equal() != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {chart.name(), static_cast<int>(FileOperation::GetEqual), chart.status(), 0,
                        "The account " + pair.old_account.str() +
                            " went from the chart while its pair was stored."});
  }
  // The buffer still holds the current account's record. Changing just the number and the type
  // letter before the insert gives the pending account all its other fields, while the current
  // account stays on file as it was.
  chart.record.account = pair.new_account;
  chart.record.type[0] = pending_type(chart.record.type[0]);
  if (const int status = chart.insert(); status != FileStatus::Success) {
    throw ProgramError(
        ErrorNumber::PositionFailed,
        {chart.name(), static_cast<int>(FileOperation::Insert), status, 0,
         "The pending account " + pair.new_account.str() + " could not be written."});
  }
  return inserted;
}

int delete_pair(ConversionFiles files, const std::string& new_account) {
  const int deleted = files.pairs.erase();
  // A pair that could not be deleted keeps its pending account, and so its hold on the new number.
  if (deleted != FileStatus::Success) return deleted;
  const std::optional<AccountRecord> pending = chart_record(files.chart, new_account);
  if (pending && is_pending(*pending)) {
    // chart_record has already put its own save back, so the erase needs another.
    const SavedBuffer saved(files.chart);
    erase_read_record(files.chart, *pending, "The pending account could not be deleted.");
  }
  return deleted;
}

}  // namespace tresk
