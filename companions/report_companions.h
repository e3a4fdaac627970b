// Companions around reports: the report-options program, the journal entry proof list and the
// list of the posted entries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/batch_program.h"
#include "platform/report_file.h"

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

// A report that could not be written; the program that can go on without it catches this.
class ReportNotWritten : public ProgramError {
 public:
  using ProgramError::ProgramError;
};

// A report written to a working file in the reports folder as it goes, a chunk at a time, and
// put under its number only when finished; unfinished, it is removed. A failure is raised as
// ReportNotWritten, the program error of a failed write.
class ReportOutput {
 public:
  ReportOutput(DataLayer& layer, const std::string& program);
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;
  void push_back(const std::string& line);
  void emplace_back() { push_back(""); }
  // The lines as a sink for what produces them.
  LineSink sink() {
    return [this](const std::string& line) { push_back(line); };
  }
  // Writes the rest, puts the report on disk and returns its path.
  std::string finish();

 private:
  std::unique_ptr<ReportWriter> writer_;
};

// Shows a report that was written, then returns through the step queue: to the step that
// chained here, else to the return program.
void finish_report(BatchProgram& program, SharedCommon& common, int own_step);

}  // namespace tresk
