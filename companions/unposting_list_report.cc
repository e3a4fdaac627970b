#include "companions/unposting_list_report.h"

#include "companions/report_companions.h"
#include "platform/widgets/report_viewer.h"
#include "programs/shared/unposting_list.h"
#include "suite/program_steps.h"

namespace tresk {

void UnpostingListReport::run() {
  start_listing("UNDORPT", "Unposted Journal Entry List",
                "Listing the unposted journal entries...");
  ReportOutput report(layer, "UNDORPT");
  if (read_unposting_list(layer, report.sink()) == 0) {
    report.push_back("No journal entries were unposted.");
  }
  const std::string path = report.finish();
  // The list is on disk as a report: the user may unpost again.
  remove_unposting_list(layer);
  show_report(console, layer.store().file_system(), path);
  finish_report(*this, common, ProgramStep::UnpostingList);
}

}  // namespace tresk
