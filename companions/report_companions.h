// Companions around reports: the report-options program, the journal entry proof list and the
// list of the posted entries.
#pragma once

#include <string>
#include <vector>

#include "forms/batch_program.h"

namespace tresk {

// KSLROPTS: has no options to ask; runs the report program named in current_program.
class ReportOptions final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// JECHKRPT: the proof list of the work area's journal entries.
class ProofList final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// JECOMRPT: the posted journal entries of the open periods.
class PostedEntriesReport final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// The lines a report starts with: the company, the report's title and the day it is printed.
std::vector<std::string> report_heading(DataLayer& layer, const std::string& company,
                                        const std::string& title);

// Writes a report file into the data directory and returns its path; a failure is raised as
// the program error of a failed write.
std::string save_report(DataLayer& layer, const std::string& program,
                        const std::vector<std::string>& lines);

// Shows a report that was written, then returns through the step queue: to the step that
// chained here, else to the return program.
void finish_report(BatchProgram& program, SharedCommon& common, int own_step);

}  // namespace tresk
