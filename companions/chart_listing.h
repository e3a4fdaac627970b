// CHARTRPT: the listing of the chart of accounts, written as a report file and shown.
#pragma once

#include "core/data_layer.h"
#include "forms/batch_program.h"
#include "platform/report_file.h"

namespace tresk {

class ChartListing final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// The lines of the listing, handed to `line` as the chart is read: every account in account
// order, groups before their accounts.
void list_chart(DataLayer& layer, const LineSink& line);

}  // namespace tresk
