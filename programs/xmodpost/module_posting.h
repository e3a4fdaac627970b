// Posting the other modules' interface files: every record dated up to the requested period is
// taken out of its module's file into the user's temporary journal, one entry per module and
// period, and the temporary journal is posted into the posted journal and the activity, with
// the automatic entry of each period. Collecting and posting are one transaction: a failure
// leaves the interface files, the temporary journal and the books as they were.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data_layer.h"
#include "core/money.h"
#include "core/period.h"
#include "platform/report_file.h"
#include "suite/module_periods.h"

namespace tresk {

struct PostingModule {
  const char* code;  // two letters
  const char* name;
};
// The modules in the order they are collected; the index + 1 is the module's number.
extern const std::array<PostingModule, kModules> kPostingModules;
// Payroll's number: its postings come from the transfer files that GLPA.CTL names.
inline constexpr int kPayrollModule = 6;

// An entry holds at most this many lines; one more is kept free for the balancing line. A
// module with more records in a period goes on in a further entry.
inline constexpr int kLinesPerEntry = 998;

// What the posting tells the screen as it goes; every member may be left empty.
struct PostingDisplay {
  // A record taken out of the module's file (module number 1 to 6), before it is judged.
  std::function<void(int module, const std::string& period, const std::string& account)> taking;
  // The module's file was read to its end.
  std::function<void(int module)> module_read;
  // The collected entries are about to be posted.
  std::function<void()> posting;
  // A collected entry is being posted under its new serial.
  std::function<void(const std::string& serial, const std::string& journal_number,
                     const std::string& description)>
      entry;
};

struct ModulePostingRequest {
  Period through;
  std::array<bool, kModules> installed{};
  std::string user_id;     // three characters
  std::string entry_date;  // YYMMDD, today
  std::string list_stamp;  // DDMMMYY hh:mm
  // As a step of the period close: the first open and close-through periods (YYMM) that the
  // close confirmed. The posting is refused when the control record no longer holds them.
  std::optional<std::pair<std::string, std::string>> confirmed_close = std::nullopt;
  PostingDisplay display = {};
  // What the payroll import left out, and why: kept with the temporary journal for the posting
  // list when the posting is done.
  std::vector<std::string> payroll_notes = {};
};

struct ModulePostingOutcome {
  // Set when nothing was done; its text says why.
  std::optional<std::string> refusal;
  bool close_changed = false;             // refused because the confirmed close periods changed
  bool module_unreadable = false;         // refused because an interface file cannot be read
  std::array<int, kModules> collected{};  // records taken into the temporary journal
  int dropped = 0;                        // records of closed periods: listed, not booked
  std::vector<std::string> serials;       // the serials handed out, in order
  int total_collected() const;
};

// The entry number of a collected entry: the period, then two digits, 1 to 99: the module's
// number for its entry of the period, and the numbers after the modules' for the further
// entries of crowded modules.
std::string temporary_entry_number(Period period, int number);
inline constexpr int kEntriesPerPeriod = 99;

// The flags of the temporary journal: an entry that was posted, and the records of a closed
// period that were taken out of their module's file and are listed without being booked.
inline constexpr const char* kBookedFlag = "0";
inline constexpr const char* kNotBookedFlag = "C";

// The interface file of each module, in module order.
extern const std::array<const char*, kModules> kModuleFiles;

// Why an installed module's interface file cannot be read, in full, or nothing when every one
// can. An index left out by the module is built first; a file that cannot be indexed or opened
// stops the posting, since taking nothing from it would leave its postings behind.
std::optional<std::string> unreadable_module_file(DataLayer& layer,
                                                  const std::array<bool, kModules>& installed);

// True when the user's temporary journal still holds an entry or a payroll note of an earlier
// run.
bool temporary_journal_waiting(DataLayer& layer);

// Collects every installed module's records through `request.through` and posts them, in one
// transaction; the records of periods before the first open one are taken out all the same and
// left in the temporary journal to be listed as not booked. Refused (nothing done) when the
// post wash account is not set, the period is not an open one, the temporary journal still
// holds entries, or the periods of the close it serves were changed. A record whose period or
// amounts cannot be read, an amount that does not fit its field, and a failed write raise a
// program error, and the transaction is undone.
ModulePostingOutcome collect_and_post(DataLayer& layer, const ModulePostingRequest& request);

// Hands the list of the temporary journal to `out` entry by entry, without headings: each entry
// under the serial it was posted as, with its lines and totals. Returns how many lines it gave.
std::uint64_t list_temporary_journal(DataLayer& layer, const LineSink& out);
// Hands the payroll notes kept with the temporary journal to `out`, under a heading: each
// transfer file that was not imported, and why. Returns how many lines it gave.
std::uint64_t list_payroll_notes(DataLayer& layer, const LineSink& out);
// Empties the files of the temporary journal and its payroll notes, in one transaction.
void empty_temporary_journal(DataLayer& layer);

}  // namespace tresk
