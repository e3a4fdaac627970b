/*
 * Keeps the trail of program steps as a string of one-byte codes behind a leading "0" and turns
 * step codes into the names of programs to chain to. A program calls pop_program_step on entry to
 * learn who chained to it, and chain_next_program on leaving, which pushes its code through
 * select_next_program. Changes to the trail are copied to the chain parameters as well.
 */
#include "suite/program_steps.h"

namespace tresk {
namespace {

constexpr const char* kStepPrograms[] = {
    "",        "YEARSHUT", "PRDSHUT", "JECOMMIT", "JECHKRPT", "XMODPOST", "XMODRPT",  "UNDOPOST",
    "UNDORPT", "REPSETUP", "BALRPT",  "PLSTMRPT", "BUDRPT",   "PRIORRPT", "TWELVRPT", "FUNDSRPT"};
constexpr const char* kReportOptions = "KSLROPTS";

void write_codes(SharedCommon& common) {
  // The leading "0" only marks the bottom and is left out.
  common.chain_parameters.set_step_codes(common.step_stack.size() > 1 ? common.step_stack.substr(1)
                                                                      : "");
}

}  // namespace

std::string program_of_step(int code) {
  return code >= 1 && code <= 15 ? kStepPrograms[code] : "";
}

void reset_step_stack(SharedCommon& common) {
  common.step_stack = "0";
  write_codes(common);
}

void ProgramSteps::pop_program_step(SharedCommon& common) {
  next_step = current_step;
  current_step = 0;
  if (!common.selection_code.empty() &&
      static_cast<unsigned char>(common.selection_code[0]) == 230) {
    reset_step_stack(common);
    common.selection_code = " ";
  }
  const std::string& stack = common.step_stack;
  if (stack.size() <= 1) return;
  current_step = static_cast<unsigned char>(stack.back());
  // Step 2 calls step 3 with the stack 0,2; step 3 pushes itself and chains back, giving 0,2,3.
  // Step 2 then finds its own code below the top and drops the 3, while current_step still tells
  // it who returned.
  if (stack.size() >= 3 && static_cast<unsigned char>(stack[stack.size() - 2]) == next_step) {
    // The step this program called has come back.
    common.step_stack.pop_back();
    write_codes(common);
  }
}

void ProgramSteps::select_next_program(SharedCommon& common) {
  // A step that calls several others in turn already has its code on top and must not push it
  // twice.
  if (common.step_stack.empty() ||
      static_cast<unsigned char>(common.step_stack.back()) != current_step) {
    if (common.step_stack.empty()) common.step_stack = "0";
    common.step_stack += static_cast<char>(current_step);
    write_codes(common);
  }
  const std::string program = program_of_step(next_step);
  if (program.empty()) {
    reset_step_stack(common);
    common.next_program = common.return_program;
  } else {
    common.next_program = program;
  }
}

std::string ProgramSteps::chain_next_program(SharedCommon& common) {
  // Must be read before select_next_program pushes the own code.
  const bool stack_was_empty = common.step_stack.size() <= 1;
  select_next_program(common);
  ChainParameters& chain = common.chain_parameters;
  if (current_step == ProgramStep::ReportSetUp && next_step >= 10 && next_step <= 14) {
    chain.set_report_request(next_step <= 11 ? '\1' : '\2', '\1');
    common.current_program = common.next_program;
    return kReportOptions;
  }
  if (current_step == ProgramStep::OtherModules && next_step == ProgramStep::PostingList) {
    chain.set_report_request('\1', '\5');
    common.report_parameters =
        common.report_parameters.size() > 4 ? common.report_parameters.substr(4) : "";
    if (stack_was_empty) {
      common.current_program = common.next_program;
      return kReportOptions;
    }
  }
  return common.next_program;
}

}  // namespace tresk
