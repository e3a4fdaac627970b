// The rules of ledger set-up, apart from the screen: the checklist's steps and which of them may
// run at which set-up level, what stands in the way of a new ledger, and the first periods and
// fiscal years of the control record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records/ledger.h"

namespace tresk {

// A step of the set-up checklist, by the selection code the menu hands over.
struct SetupStep {
  std::string selection;
  int number = 0;
  std::string title;    // shown after 22 blanks
  std::string program;  // the program that does the step; through the report options when
                        // report_kind is not 0
  char report_selector = 0;
  char report_kind = 0;
  std::string handed_selection;  // the selection code the step's program reads; empty: as is
};

// The step of a selection code; a code outside the table chains to the return program
// (empty program) and has the number its first character gives.
SetupStep find_setup_step(const std::string& selection_code);
int step_number(const std::string& selection_code);

enum class StepVerdict {
  Allowed,
  OutOfSequence,           // a new ledger that has not reached the step yet
  ConvertedNotAllowed,     // the beginning-balance steps of a converted ledger
  ConvertedNeedsAccounts,  // a converted ledger before its control information
};

// Levels 0-9 are a new ledger, 10 and above a converted one (99: set-up finished); no level
// (-1) counts as 0.
StepVerdict judge_step(int step, int level);

// The advice the box gives for the level reached: one or two lines, none for levels past set-up.
std::vector<std::string> step_advice(int step, int level, StepVerdict verdict);

// The lines the box shows for a refusal, with their row offsets from the top and columns.
struct BoxLine {
  int offset;
  int column;
  std::string text;
};
std::vector<BoxLine> refusal_lines(StepVerdict verdict);

// What an unfinished conversion from the earlier edition leaves in the way of a new ledger, by
// the conversion status; empty when nothing does.
std::optional<std::string> conversion_obstacle(char conversion_status);

// The initial period must not lie after the month of any installed module (a slot of "0000" or
// blanks is no module's month).
bool conflicts_with_module_months(const ControlRecord& control, const std::string& initial_yymm);

// The current fiscal year starts no later than the initial period, the previous one before the
// current one, and both within the 24 months that end with the initial period. Empty texts or
// texts that are no period are left to the fields' own checks.
bool current_year_complies(const std::string& initial_yymm, const std::string& current_yymm);
bool previous_year_complies(const std::string& initial_yymm, const std::string& current_yymm,
                            const std::string& previous_yymm);

// The fiscal-year flags of the initial period: "1" at the first month of each fiscal year,
// position 1 being the initial period. Empty when the periods do not comply.
std::optional<std::string> initial_fiscal_year_flags(const std::string& initial_yymm,
                                                     const std::string& current_yymm,
                                                     const std::string& previous_yymm);

// Writes the first values of a new ledger's control record around its initial period.
void set_first_values(ControlRecord& control, const std::string& flags);

}  // namespace tresk
