// Storing a journal entry into the work area, apart from any screen: what an entry must pass at
// the moment it is stored, the serials it takes, and the headers and lines it writes, a
// reversing or recurring entry expanded into its set. The lines are those of the station's line
// file in their order; the caller reads them, and shows what a store tells it as it goes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/data_layer.h"
#include "core/records/ledger.h"
#include "core/records/work_area.h"
#include "programs/jeentry/entry_rules.h"

namespace tresk {

// The files a store reads and writes, open.
struct EntryFiles {
  FileBlock<WorkEntryHeader>& headers;
  FileBlock<WorkEntryLine>& lines;
  FileBlock<AccountRecord>& accounts;
  FileBlock<ControlRecord>& control;
};

// What a store tells as it goes; an empty function is told nothing.
struct StoreProgress {
  std::function<void(const std::string& serial)> entry_begun;
  std::function<void(int lines)> line_stored;  // the lines stored for the entry so far
  std::function<void()> entry_done;
};

// A line that its fields refuse: its number, the column (0 account, 1 debit, 2 credit) and the
// message.
struct UnfitLine {
  int number;
  int column;
  std::string message;
};
// Whether the form's field of a column takes a text as typed there (type, length, range).
using ColumnCheck = std::function<bool(int column, const std::string& text)>;

// Whether two lines name the same account with the same amounts.
bool same_line(const TempEntryLine& one, const TempEntryLine& other);

// The first line that is refused now: a value a field refused and that was left all the same,
// or an account that has since become unfit for the entry. A line without an amount is not
// stored, and its account is not asked about. A line on a memo account that is one of `kept`
// (each of those stands for one line) passes as it came. Leaves the chart's block on what it
// read.
std::optional<UnfitLine> first_unfit_line(FileBlock<AccountRecord>& accounts,
                                          const std::vector<TempEntryLine>& lines,
                                          const std::vector<TempEntryLine>& kept, EntryType type,
                                          bool setup_mode, const ColumnCheck& accepts);

// The balance rule as posting will count it: an entry that must balance does so on its lines on
// normal accounts, every amount readable, and its totals fit twelve characters, so that posting
// can carry them. The refusal, or nothing.
std::optional<std::string> check_entry_balance(FileBlock<AccountRecord>& accounts,
                                               const std::vector<TempEntryLine>& lines,
                                               EntryType type, std::string_view post_wash);

// A new entry's first line must name an account.
bool first_line_has_account(const std::vector<TempEntryLine>& lines);

// Inside the store's transaction: another station may have closed or opened months since the
// entry was typed, so its periods are checked again against the control record as it is now,
// and a month that another station is closing takes no entry. `open` becomes the open periods
// now. The refusal, or nothing; raises a program error when the control record cannot be read.
std::optional<std::string> recheck_periods(DataLayer& layer, FileBlock<ControlRecord>& control,
                                           const WorkEntryHeader& header, bool setup_mode,
                                           OpenPeriods& open);

enum class StoreResult { Stored, Failed, NoSerial };
struct StoreOutcome {
  StoreResult result = StoreResult::Failed;
  std::optional<std::string> message;  // what a refusal says, when it says anything
};

// Stores a new entry, `typed` as completed on the form, as its set: each entry of the set takes a
// serial, its header and its lines with an amount (swapped in the second entry of a reversing
// set). Up to three attempts, each in a transaction of its own inside the caller's: an attempt
// that cannot write a header or a line is undone and the next draws new serials. When stored,
// the header block holds the first entry of the set.
StoreOutcome store_new_entry(DataLayer& layer, EntryFiles& files, const WorkEntryHeader& typed,
                             const std::vector<TempEntryLine>& lines,
                             const StoreProgress& progress = {});

// Stores the lines of a changed entry under its serial and period in place of those it had.
// False when a line cannot be written.
bool store_changed_lines(FileBlock<WorkEntryLine>& work_lines, const WorkEntryHeader& header,
                         const std::vector<TempEntryLine>& lines,
                         const StoreProgress& progress = {});

// Deletes the work lines of a serial and flag; raises a program error when one cannot be deleted.
void delete_entry_lines(FileBlock<WorkEntryLine>& work_lines, const std::string& serial,
                        const std::string& flag);

}  // namespace tresk
