#include "companions/unposting_list_report.h"

#include "companions/report_companions.h"
#include "platform/widgets/report_viewer.h"
#include "programs/shared/unposting_list.h"
#include "suite/program_steps.h"

namespace tresk {

void UnpostingListReport::run() {
  start_listing("UNDORPT", "Unposted Journal Entry List",
                "Listing the unposted journal entries...");
  std::vector<std::string> report = read_unposting_list(layer);
  if (report.empty()) report.emplace_back("No journal entries were unposted.");
  const std::string path = save_report(layer, "UNDORPT", report);
  // The list is on disk as a report: the user may unpost again.
  remove_unposting_list(layer);
  show_report(console, layer.store().file_system(), path);
  finish_report(*this, common, ProgramStep::UnpostingList);
}

}  // namespace tresk
