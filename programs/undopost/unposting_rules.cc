/*
 * Decides whether a posted entry may be unposted and writes the two work entries that do it. The
 * screen calls the check and the reading of the entry for its preview; unpost_entry then repeats
 * both inside a transaction before it takes a new journal number and stores anything. Reversal,
 * copy and printed forms all come from one function that turns a posted entry into a work entry.
 * The file blocks are shared state: each read replaces the block's current record, so whatever is
 * needed later is copied first.
 */
#include "programs/undopost/unposting_rules.h"

#include <cstring>

#include "core/close_mark.h"
#include "core/entry_lines.h"
#include "core/period.h"
#include "programs/shared/journal_number.h"
#include "programs/shared/posting_rules.h"

namespace tresk {
namespace {

constexpr int kProgressEvery = 25;

// standing_of leaves the account it found in accounts.record, and the description is taken from
// there at once. A line whose account is missing is kept with a substitute text and counts as not
// memo.
EntryLine entry_line(FileBlock<AccountRecord>& accounts, const JournalLine& line) {
  const ChartStanding standing = standing_of(accounts, line.account.view());
  if (standing == ChartStanding::Missing) return {line, kNoSuchAccount, false};
  return {line, accounts.record.description.str(), standing == ChartStanding::Memo};
}

// Runs before the commit in unpost_entry, and the message's promise that nothing was unposted
// rests on that.
void insert_or_raise(auto& block, const char* what) {
  const int status = block.insert();
  if (status != FileStatus::Success) {
    raise_file_failure(block.name(), FileOperation::Insert, status,
                       std::string(what) + " could not be stored; nothing was unposted.");
  }
}

}  // namespace

// A blank amount is zero; a text that is not blank and does not parse stops the work with an error
// instead of being counted as zero.
Money line_amount(const Text<12>& text, const Text<6>& serial) {
  if (text.trimmed().empty()) return Money();
  const std::optional<Money> amount = Money::from_text(text.view());
  if (!amount) {
    throw ProgramError(RuntimeError::Damaged,
                       {"GLPSTAMT", static_cast<int>(FileOperation::GetNext), 0, 0,
                        "A line of the posted entry " + serial.str() + " holds \"" +
                            text.trimmed() + "\", which is no amount.  Nothing was unposted."});
  }
  return *amount;
}

std::string unposting_message_text(UnpostingMessage message) {
  switch (message) {
    case UnpostingMessage::None:
      break;
    case UnpostingMessage::NotFound:
      return "* This serial number cannot be found in the posted file *";
    case UnpostingMessage::AlreadyUnposted:
      return "* This journal entry has already been unposted *";
    case UnpostingMessage::ClosedPeriod:
      return "* This journal entry is for a closed period and cannot be unposted *";
    case UnpostingMessage::ProfitLossAccount:
      return "* This journal entry contains references to the P&L account *";
    case UnpostingMessage::CloseUnderWay:
      return "* This journal entry's period is being closed at another station *";
  }
  return "";
}

SerialCheck check_serial(UnpostingFiles& files, const std::string& serial,
                         const std::string& first_open_period) {
  SerialCheck check;
  auto& headers = files.posted_headers;
  // The search starts from a blank key with only the serial set and finds the first header at or
  // after it. That may belong to a higher serial, hence the comparison. If the first header found
  // is itself an offsetting entry, there is no original to unpost.
  headers.record = blank_record<PostedEntryHeader>();
  headers.record.serial.set(serial);
  if (headers.get_greater_or_equal() != FileStatus::Success || headers.record.serial != serial ||
      headers.record.unposted_flag == "1") {
    check.message = UnpostingMessage::NotFound;
    return check;
  }
  // Copied because the get_next below overwrites the block's record.
  const PostedEntryHeader found = headers.record;
  const auto period = Period::from_yymm(found.period.view());
  const auto first_open = Period::from_yymm(first_open_period);
  // A period that does not parse is treated as closed. With 2603 as the first open period, an
  // entry of 2602 is refused and one of 2603 passes.
  if (!period || !first_open || *period < *first_open) {
    check.message = UnpostingMessage::ClosedPeriod;
    return check;
  }
  // Its offsetting entry, posted already, follows it under the same serial.
  if (headers.get_next() == FileStatus::Success && headers.record.serial == serial &&
      headers.record.unposted_flag == "1") {
    check.message = UnpostingMessage::AlreadyUnposted;
    return check;
  }
  // Or it waits in the work area.
  auto& work = files.work_headers;
  work.record = blank_record<WorkEntryHeader>();
  work.record.serial.set(serial);
  // A waiting offsetting entry has the same serial with flag "1", so the search starts at the
  // original's own flag and takes any header of that serial from there on.
  work.record.unposted_flag = found.unposted_flag;
  if (work.get_greater_or_equal() == FileStatus::Success && work.record.serial == serial) {
    check.message = UnpostingMessage::AlreadyUnposted;
    return check;
  }
  // Filled in only when nothing was refused, so callers look at the message before they use the
  // header.
  check.header = found;
  return check;
}

PostedEntry read_posted_entry(UnpostingFiles& files, const PostedEntryHeader& header) {
  PostedEntry entry{header, {}};
  for_each_line_of(files.posted_lines, header, [&](const PostedEntryLine& line) {
    entry.lines.push_back(entry_line(files.accounts, line));
  });
  return entry;
}

bool refers_to_profit_loss_account(const PostedEntry& entry) {
  for (const EntryLine& line : entry.lines) {
    if (line.line.account == kProfitLossAccount) return true;
  }
  return false;
}

PassEntry make_pass_entry(const PostedEntry& entry, UnpostingPass pass,
                          const std::string& new_serial) {
  PassEntry made{};
  // The work header is the posted header's first 90 characters.
  static_assert(sizeof(WorkEntryHeader) <= sizeof(PostedEntryHeader));
  // Copies raw bytes, so the work header's fields must match the start of the posted header in
  // order and width; the assertion compares only the sizes.
  std::memcpy(record_bytes(made.header), record_bytes(entry.header), sizeof(WorkEntryHeader));
  WorkEntryHeader& h = made.header;
  const std::string posted_serial = entry.header.serial.str();
  // The reversal keeps the posted serial and is told apart by its flag, which is how check_serial
  // recognises it later. The copy gets the new serial and keeps the first description.
  if (pass == UnpostingPass::Reversal) {
    h.unposted_flag.set("1");
    h.description_1.set("Unposted offsetting entry.");
    h.description_2.set("New entry is #" + new_serial);
  } else if (pass == UnpostingPass::Copy) {
    h.serial.set(new_serial);
    h.unposted_flag.set("0");
    h.description_2.set("Unposted entry from #" + posted_serial);
  }
  const bool memo = h.entry_type == EntryType::Memo;
  for (const EntryLine& posted : entry.lines) {
    EntryLine line = posted;
    // The lines take the serial and flag of the new header, so that they belong to it and not to
    // the posted entry.
    line.line.serial = h.serial;
    line.line.unposted_flag = h.unposted_flag;
    // A line with a debit of 100.00 becomes one with a credit of 100.00, which cancels the posted
    // line.
    if (pass == UnpostingPass::Reversal) std::swap(line.line.debit, line.line.credit);
    if (!memo) {
      // Parsed before line.memo is looked at, so a damaged amount on a memo account's line also
      // stops the work, although such lines stay out of the totals.
      const Money debit = line_amount(line.line.debit, h.serial);
      const Money credit = line_amount(line.line.credit, h.serial);
      if (!line.memo) {
        made.debit += debit;
        made.credit += credit;
      }
    }
    made.lines.push_back(line);
  }
  return made;
}

UnpostingOutcome unpost_entry(DataLayer& layer, UnpostingFiles& files, const std::string& serial,
                              const std::function<void(const std::string&, int)>& progress) {
  UnpostingOutcome outcome;
  Transaction transaction(layer);
  // What the user saw is only a hint: another station may have unposted the entry or closed its
  // period since.
  if (files.control.get_first() != FileStatus::Success) {
    raise_file_failure("GLCTL", FileOperation::GetFirst, files.control.status(),
                       "The control record could not be read; nothing was unposted.");
  }
  // Uses the period from the control record just read, not the one the screen noted when it opened
  // the files.
  const SerialCheck check =
      check_serial(files, serial, files.control.record.first_open_period.str());
  if (check.message != UnpostingMessage::None) {
    outcome.refusal = check.message;
    return outcome;
  }
  // The two entries would wait in the work area of a month that another station is closing,
  // and stay there once it is closed.
  const auto period = Period::from_yymm(check.header.period.str());
  // Both ends of the closing range count: with 2601 through 2603 being closed, an entry of 2601 or
  // 2603 is refused and one of 2604 goes on.
  if (const auto closing = close_under_way_elsewhere(layer.store(), files.control.record);
      closing && period && !(*period < closing->first) && !(closing->through < *period)) {
    outcome.refusal = UnpostingMessage::CloseUnderWay;
    return outcome;
  }
  outcome.entry = read_posted_entry(files, check.header);
  if (refers_to_profit_loss_account(outcome.entry)) {
    outcome.refusal = UnpostingMessage::ProfitLossAccount;
    return outcome;
  }
  // Taken after the last possible refusal, so a refused entry does not reach the numbering.
  outcome.new_serial = next_journal_number(files.control);
  if (progress) progress(outcome.new_serial, 0);
  // Counts across both entries: 30 lines are written twice, and progress is reported at 25 and at
  // 50.
  int written = 0;
  for (const UnpostingPass pass : {UnpostingPass::Reversal, UnpostingPass::Copy}) {
    const PassEntry made = make_pass_entry(outcome.entry, pass, outcome.new_serial);
    // Each entry's lines are written before its header.
    for (const EntryLine& line : made.lines) {
      files.work_lines.record = line.line;
      insert_or_raise(files.work_lines, "A line of the unposting");
      if (++written % kProgressEvery == 0 && progress) progress(outcome.new_serial, written);
    }
    files.work_headers.record = made.header;
    insert_or_raise(files.work_headers, "An entry of the unposting");
  }
  // Comes after both entries are complete, so the reversal is not committed without its copy.
  transaction.commit();
  return outcome;
}

}  // namespace tresk
