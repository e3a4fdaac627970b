/*
 * Lists the temporary journal and then empties it, in that order, because the journal is the only
 * source the list is made from. Heading, journal entries and payroll notes go into one report, and
 * finishing it yields the path the viewer opens. The accrual program only marks the detour in the
 * chain parameters and chains back.
 */
#include "companions/other_module_companions.h"

#include "companions/report_companions.h"
#include "core/file_blocks.h"
#include "platform/widgets/console.h"
#include "platform/widgets/report_viewer.h"
#include "programs/xmodpost/module_posting.h"
#include "suite/program_steps.h"

namespace tresk {

void OtherModulePostingList::run() {
  start_listing("XMODRPT", "Other Module Posting List",
                "Listing the entries posted from other modules...");

  auto control = ledger_control_file(layer);
  control.open();
  // A control file that cannot be read costs only the company name in the heading; the list is
  // still made.
  const bool read = control.get_first() == FileStatus::Success;
  control.close();
  std::string path;
  try {
    ReportOutput report(layer, "XMODRPT");
    for (const std::string& line :
         report_heading(layer, read ? control.record.company_name.trimmed() : "",
                        "Other Module Posting List")) {
      report.push_back(line);
    }
    report.emplace_back();
    if (list_temporary_journal(layer, report.sink()) == 0) {
      report.push_back("The temporary journal holds no entries.");
      report.emplace_back();
    }
    list_payroll_notes(layer, report.sink());
    path = report.finish();
  } catch (const ReportNotWritten& error) {
    // The entries are posted; the temporary journal keeps them until their list is written.
    clear_screen_with_header();
    use_message_colours();
    int row = 8;
    for (const std::string& text :
         {std::string("The entries from the other modules are posted; only their list could not be "
                      "written."),
          error.context().explanation,
          std::string("The list is written when Post data from other modules (menu selection D) "
                      "runs next.")}) {
      // A text broken into two lines fills rows 8 and 9, and the extra step below starts the next
      // text at row 11.
      for (const std::string& line : broken_lines(text, 76)) print_at(row++, 3, line);
      ++row;
    }
    use_normal_colours();
    console.beep();
    print_at(24, 1, "Press any key to continue.");
    wait_key();
    // This call has to leave run(): falling through would empty a journal whose list was never
    // written.
    finish_report(*this, common, ProgramStep::PostingList);
  }
  // The list is on disk: the temporary journal has served its purpose.
  empty_temporary_journal(layer);
  show_report(console, layer.store().file_system(), path);
  finish_report(*this, common, ProgramStep::PostingList);
}

void MidMonthAccruals::run() {
  common.current_program = "HALFMNTH";
  // The accrual run finished: the detour goes on.
  common.chain_parameters.set_production_detour_state('\1');
  chain_to(common.return_program);
}

}  // namespace tresk
