// Companions around the financial statements: the choice of the report month, the balance sheet
// and the income statement.
#pragma once

#include <optional>

#include "core/data_layer.h"
#include "core/period.h"
#include "forms/batch_program.h"

namespace tresk {

// REPSETUP: asks for the report month, an open one, stores it in the user's report options and
// runs the balance sheet for selection code "1", the income statement for "2". When the report
// comes back it returns to the return program.
class ReportSetUp final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// BALRPT and PLSTMRPT: the statement for the month of the user's report options (the first open
// period when there is none), then back through the step queue.
class BalanceSheetReport final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

class IncomeStatementReport final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// The month stored in the user's report options (GLRPO + user id); empty when the file or its
// record is missing or holds no month.
std::optional<Period> read_report_period(DataLayer& layer);

// Stores the report month in the user's report options, in one transaction: a missing file is
// created from the definition GLRPTOPT, a missing record with the options of a new one. False,
// with nothing written, when the month is no longer an open one. A write that fails raises a
// program error.
bool store_report_period(DataLayer& layer, Period period);

}  // namespace tresk
