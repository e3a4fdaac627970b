// CHARTRPT: the listing of the chart of accounts, written as a report file and shown.
#pragma once

#include <string>
#include <vector>

#include "core/data_layer.h"
#include "forms/batch_program.h"

namespace tresk {

class ChartListing final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;
};

// The lines of the listing: every account in account order, groups before their accounts, the
// profit/loss contra account left out as on the chart's form.
std::vector<std::string> chart_listing_lines(DataLayer& layer);

}  // namespace tresk
