/*
 * Checks how the codes of chained program steps go on and come off the step stack in a
 * SharedCommon, and which program name a hand-over yields. The tests build the shared state with
 * with_stack, then play the programs in turn through start and hand_over. Both of these make a
 * fresh ProgramSteps per call, so what one step leaves for the next travels in the SharedCommon
 * alone.
 */
#include "suite/program_steps.h"

#include <gtest/gtest.h>

namespace tresk {
namespace {

// A stack is the character 0 followed by one raw byte per code, so an empty list gives "0", the
// empty stack.
std::string stack_of(std::initializer_list<int> codes) {
  std::string stack = "0";
  for (const int code : codes) stack += static_cast<char>(code);
  return stack;
}

SharedCommon with_stack(const std::string& stack) {
  SharedCommon common;
  common.return_program = "TRKMENU";
  common.step_stack = stack;
  // The chain parameters carry the same codes without the leading 0.
  common.chain_parameters.set_step_codes(stack.substr(1));
  return common;
}

// Starts a program whose own code is `own`; the code of the step that chained to it.
int start(SharedCommon& common, int own) {
  ProgramSteps steps;
  steps.current_step = own;
  // The pop moves the program's own code from current_step to next_step and leaves the caller's
  // code in current_step, or None when the stack is empty.
  steps.pop_program_step(common);
  EXPECT_EQ(steps.next_step, own);
  return steps.current_step;
}

std::string hand_over(SharedCommon& common, int own, int next) {
  ProgramSteps steps;
  steps.current_step = own;
  steps.next_step = next;
  return steps.chain_next_program(common);
}

TEST(ProgramSteps, TheYearEndHandsOverToThePeriodCloseAndComesBack) {
  using namespace ProgramStep;
  SharedCommon common = with_stack("0");
  EXPECT_EQ(start(common, YearEndClose), None);
  EXPECT_EQ(common.step_stack, "0");
  EXPECT_EQ(hand_over(common, YearEndClose, PeriodClose), "PRDSHUT");
  EXPECT_EQ(common.step_stack, stack_of({YearEndClose}));
  EXPECT_EQ(start(common, PeriodClose), YearEndClose);
  // Starting leaves the caller's code in place; the period close's own code goes on only when it
  // hands over in its turn.
  EXPECT_EQ(common.step_stack, stack_of({YearEndClose}));
  EXPECT_EQ(hand_over(common, PeriodClose, YearEndClose), "YEARSHUT");
  EXPECT_EQ(common.step_stack, stack_of({YearEndClose, PeriodClose}));
  // The chain parameters are padded to five characters: two codes leave three blanks, one leaves
  // four and an empty stack five.
  EXPECT_EQ(common.chain_parameters.step_codes(),
            stack_of({YearEndClose, PeriodClose}).substr(1) + "   ");
  // The period close came back to the program that called it: its code leaves the stack.
  EXPECT_EQ(start(common, YearEndClose), PeriodClose);
  EXPECT_EQ(common.step_stack, stack_of({YearEndClose}));
  EXPECT_EQ(common.chain_parameters.step_codes(), stack_of({YearEndClose}).substr(1) + "    ");
  reset_step_stack(common);
  EXPECT_EQ(common.step_stack, "0");
  EXPECT_EQ(common.chain_parameters.step_codes(), "     ");
}

TEST(ProgramSteps, SelectionCode230StartsTheChainAfresh) {
  SharedCommon common = with_stack(stack_of({ProgramStep::YearEndClose}));
  // With this stack and no such code, the year end would be named as the caller, as in the test
  // above.
  common.selection_code = std::string(1, static_cast<char>(230));
  EXPECT_EQ(start(common, ProgramStep::PeriodClose), ProgramStep::None);
  EXPECT_EQ(common.step_stack, "0");
  EXPECT_EQ(common.selection_code, " ");
}

TEST(ProgramSteps, ReportsGoThroughTheReportOptionsProgram) {
  const struct {
    int own;
    int next;
    bool stack_empty;
    const char* chained;
    const char* report;  // the report program handed to the options program
    int selector;        // chain parameter 300; a blank when left alone
    int kind;            // chain parameter 301
  } cases[] = {
      {ProgramStep::ReportSetUp, ProgramStep::BalanceSheet, true, "KSLROPTS", "BALRPT", 1, 1},
      {ProgramStep::ReportSetUp, 13, true, "KSLROPTS", "PRIORRPT", 2, 1},
      {ProgramStep::ReportSetUp, 15, true, "FUNDSRPT", "", ' ', ' '},
      {ProgramStep::OtherModules, ProgramStep::PostingList, true, "KSLROPTS", "XMODRPT", 1, 5},
      {ProgramStep::OtherModules, ProgramStep::PostingList, false, "XMODRPT", "", 1, 5},
      // A code outside the table empties the stack and returns.
      {ProgramStep::PeriodClose, 16, false, "TRKMENU", "", ' ', ' '},
  };
  for (const auto& c : cases) {
    // The two PostingList rows differ only in the stack: an empty one leads through the options
    // program, a filled one straight to the report.
    SharedCommon common = with_stack(c.stack_empty ? "0" : stack_of({ProgramStep::PeriodClose}));
    common.current_program = "CALLER";
    common.report_parameters = "1234rest";
    EXPECT_EQ(hand_over(common, c.own, c.next), c.chained) << c.next;
    // An empty report in the table means that current_program must stay as it was.
    EXPECT_EQ(common.current_program, *c.report != 0 ? c.report : "CALLER") << c.next;
    EXPECT_EQ(common.chain_parameters.report_selector(), c.selector) << c.next;
    EXPECT_EQ(common.chain_parameters.report_kind(), c.kind) << c.next;
    if (c.next == 16) {
      EXPECT_EQ(common.step_stack, "0");
    }
    if (c.own == ProgramStep::OtherModules) {
      // The first four characters, "1234", are taken off on this route.
      EXPECT_EQ(common.report_parameters, "rest");
    }
  }
}

}  // namespace
}  // namespace tresk
