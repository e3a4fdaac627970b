// The program-step stack of a run of several programs: a program that hands over to a step
// pushes its own code, so that the step knows who called it and can chain back.
#pragma once

#include <string>

#include "core/shared_common.h"

namespace tresk {

namespace ProgramStep {
inline constexpr int None = 0;
inline constexpr int YearEndClose = 1;      // YEARSHUT
inline constexpr int PeriodClose = 2;       // PRDSHUT
inline constexpr int PostJournal = 3;       // JECOMMIT
inline constexpr int ProofList = 4;         // JECHKRPT
inline constexpr int OtherModules = 5;      // XMODPOST
inline constexpr int PostingList = 6;       // XMODRPT
inline constexpr int Unposting = 7;         // UNDOPOST
inline constexpr int UnpostingList = 8;     // UNDORPT
inline constexpr int ReportSetUp = 9;       // REPSETUP
inline constexpr int BalanceSheet = 10;     // BALRPT
inline constexpr int IncomeStatement = 11;  // PLSTMRPT
}  // namespace ProgramStep

// The program a step code names; empty for a code outside 1 to 15.
std::string program_of_step(int code);

struct ProgramSteps {
  int current_step = 0;
  int next_step = 0;

  // Call with current_step = the own code. Afterwards next_step holds the own code and
  // current_step the code of the step that chained here (0 when none).
  void pop_program_step(SharedCommon& common);
  // Pushes the own code and names the next program in the shared variables.
  void select_next_program(SharedCommon& common);
  // Call with current_step = own code and next_step = the step to run. Returns the program to
  // chain to now (the report-options program for the report steps).
  std::string chain_next_program(SharedCommon& common);
};

// Empties the stack; the caller then chains to its return program.
void reset_step_stack(SharedCommon& common);

}  // namespace tresk
