// The rules of unposting, apart from the screen: which posted entries may be taken back, and the
// two work-area entries made from one: an offsetting entry under the posted entry's own serial,
// flagged "1", with debit and credit swapped, and a copy under a new serial, flagged "0", for the
// user to correct and post again. The posted files are only read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/file_blocks.h"
#include "core/money.h"

namespace tresk {

enum class UnpostingMessage {
  None = 0,
  NotFound = 1,
  AlreadyUnposted = 2,
  ClosedPeriod = 3,
  ProfitLossAccount = 4,
  CloseUnderWay = 5,
};

// The amount of a posted line's debit or credit, blank being 0. A text that is no amount raises
// a program error: the line is damaged, and an unposting made from it would not balance.
Money line_amount(const Text<12>& text, const Text<6>& serial);

// The message's text; blank for None.
std::string unposting_message_text(UnpostingMessage message);

// The passes over a posted entry: the entry as posted (for the list only), the offsetting entry,
// the copy, and the look at it before the user confirms.
enum class UnpostingPass { Listing = 0, Reversal = 1, Copy = 2, Preview = 3 };

inline constexpr const char* kProfitLossAccount = "9999.00";
inline constexpr const char* kNoSuchAccount = "**ERROR** NO SUCH ACCOUNT";

// The files unposting reads and writes, opened by the caller.
struct UnpostingFiles {
  FileBlock<PostedEntryHeader>& posted_headers;
  FileBlock<PostedEntryLine>& posted_lines;
  FileBlock<WorkEntryHeader>& work_headers;
  FileBlock<WorkEntryLine>& work_lines;
  FileBlock<ControlRecord>& control;
  FileBlock<AccountRecord>& accounts;
};

struct EntryLine {
  JournalLine line;
  std::string account_description;  // the chart's, or "**ERROR** NO SUCH ACCOUNT"
  bool memo = false;                // on a memo account: in no total
};

// One entry of a pass: its header and lines, and for entries other than memo entries the totals
// of its lines on normal accounts, as its balance is made of them.
struct PassEntry {
  WorkEntryHeader header;
  std::vector<EntryLine> lines;
  Money debit;
  Money credit;
};

struct PostedEntry {
  PostedEntryHeader header;
  std::vector<EntryLine> lines;
};

struct SerialCheck {
  UnpostingMessage message = UnpostingMessage::None;
  PostedEntryHeader header{};  // the entry to unpost, when the message is None
};

// Whether the posted entry of `serial` may be unposted: it is in the posted file (an offsetting
// entry is not), its period is open, and it was not unposted before (its offsetting entry is
// neither posted nor waiting in the work area). Leaves the posted header file on other records.
SerialCheck check_serial(UnpostingFiles& files, const std::string& serial,
                         const std::string& first_open_period);

// The entry's lines in line-number order, each with its account's description.
PostedEntry read_posted_entry(UnpostingFiles& files, const PostedEntryHeader& header);

// An entry that books to the profit-or-loss closing account is the year-end close's own work,
// and is not unposted.
bool refers_to_profit_loss_account(const PostedEntry& entry);

// The entry of a pass; `new_serial` is the copy's serial.
PassEntry make_pass_entry(const PostedEntry& entry, UnpostingPass pass,
                          const std::string& new_serial);

struct UnpostingOutcome {
  UnpostingMessage refusal = UnpostingMessage::None;
  std::string new_serial;
  PostedEntry entry;  // as stored, when nothing refused
};

// Stores the offsetting entry and the copy of the posted entry `serial` in one transaction, after
// checking it again inside that transaction against what other stations stored meanwhile; a
// refusal stores nothing. `progress` is told the new serial when it is taken (lines 0) and then
// every 25 lines written. A failed write raises a program error and stores nothing.
UnpostingOutcome unpost_entry(DataLayer& layer, UnpostingFiles& files, const std::string& serial,
                              const std::function<void(const std::string&, int)>& progress);

}  // namespace tresk
