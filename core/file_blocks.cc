/*
 * Builds the file block for each data file by binding the layer to a file name and a module, and
 * for some files to extra steps that run around or after a call. Names are either fixed or end in
 * the user's id, so each user gets work files of their own. Callers open the block they receive
 * and work through its record. The control record alone is also read here from start to finish,
 * opening and closing its file within one call.
 */
#include "core/file_blocks.h"

#include "core/amount_protection.h"

namespace tresk {
namespace {

// The protected line files: the line is encoded for the call and plain again after it.
template <typename Line>
typename FileBlock<Line>::Steps protected_lines() {
  // The first of the two steps wraps the operation, the second runs after it; only the first is
  // filled here. A wrapping step has to invoke the call itself, or the operation is not carried
  // out.
  return {[](FileBlock<Line>& block, FileOperation operation, const std::function<void()>& call) {
            // The coding works on the block's own image, so it has to exist before the call and be
            // decoded after it. Without the decode the caller would find an encoded line in the
            // record.
            AmountRecordCoding coding({block.image(), sizeof(Line)}, operation,
                                      block.layer().clock().now().seconds);
            call();
            // Decoding does not depend on the status, so the line is also restored when the call
            // reports a failure.
            coding.decode(block.name());
          },
          nullptr};
}

// A failed GetEqual leaves "*** Not in file ***" in the record's name field.
template <typename Record, typename Field>
typename FileBlock<Record>::Steps marks_missing(Field Record::*field) {
  // Any status but Success counts, not just a missing key. The text replaces whatever name the
  // record held, so test the status before using that field as a name. The member pointer is
  // captured by value because the step outlives this function.
  return {nullptr, [field](FileBlock<Record>& block, FileOperation operation) {
            if (operation == FileOperation::GetEqual && block.status() != FileStatus::Success) {
              (block.record.*field).set(kNotInFile);
            }
          }};
}

// The id follows the name directly: GLTJE for user AB becomes GLTJEAB. These names differ from the
// dictionary's definition names such as GLTMPJE, which is why open_or_create takes the definition
// separately.
std::string per_user(DataLayer& layer, const char* name) {
  return name + layer.user_id();
}

}  // namespace

FileBlock<ControlRecord> ledger_control_file(DataLayer& layer) {
  return {layer, "GLCTL", Module::Ledger};
}
FileBlock<PostedEntryHeader> posted_header_file(DataLayer& layer) {
  return {layer, "GLPSTJE", Module::Ledger};
}
FileBlock<PostedEntryLine> posted_line_file(DataLayer& layer) {
  return {layer, "GLPSTAMT", Module::Ledger, protected_lines<PostedEntryLine>()};
}
FileBlock<AccountRecord> account_file(DataLayer& layer) {
  return {layer, "GLACCTNN", Module::Ledger, marks_missing(&AccountRecord::description)};
}
FileBlock<ActivityRecord> activity_file(DataLayer& layer) {
  return {layer, "GLACTVTY", Module::Ledger};
}
FileBlock<TempEntryHeader> temp_header_file(DataLayer& layer) {
  return {layer, per_user(layer, "GLTJE"), Module::Ledger};
}
// Unlike the posted and work lines, these are stored without the amount coding. The record is
// plain to the caller in either case, so lines can be handled alike.
FileBlock<TempEntryLine> temp_line_file(DataLayer& layer) {
  return {layer, per_user(layer, "GLTAM"), Module::Ledger};
}
FileBlock<TempPostingRecord> temp_posting_file(DataLayer& layer) {
  return {layer, per_user(layer, "GLTOP"), Module::Ledger};
}
FileBlock<PayrollNoteRecord> payroll_note_file(DataLayer& layer) {
  return {layer, per_user(layer, "GLTPN"), Module::Ledger};
}
// After a failed lookup the definition name holds the not-in-file text, so a message about the
// missing entry needs the name that was asked for.
FileBlock<FileDefinitionRecord> file_dictionary(DataLayer& layer) {
  return {layer, "TRIDX", Module::Always, marks_missing(&FileDefinitionRecord::definition_name)};
}

FileBlock<ReceivablesControlRecord> receivables_control_file(DataLayer& layer) {
  return {layer, "ARCTL", Module::Receivables};
}
FileBlock<ModulePostingRecord> receivables_posting_file(DataLayer& layer) {
  return {layer, "AR2GL", Module::Receivables};
}
FileBlock<PayablesControlRecord> payables_control_file(DataLayer& layer) {
  return {layer, "APACCTCN", Module::Always};
}
FileBlock<ModulePostingRecord> payables_posting_file(DataLayer& layer) {
  return {layer, "AP2GL", Module::Payables};
}
FileBlock<ProductionControlRecord> production_control_file(DataLayer& layer) {
  return {layer, "PBCONTRL", Module::ProductionControl};
}
FileBlock<ModulePostingRecord> production_posting_file(DataLayer& layer) {
  return {layer, "PB2GL", Module::LedgerAndProduction};
}
FileBlock<MediaControlRecord> media_control_file(DataLayer& layer) {
  return {layer, "MBCTL", Module::Media};
}
FileBlock<MediaPostingRecord> media_posting_file(DataLayer& layer) {
  return {layer, "MB2GL", Module::Ledger};
}
FileBlock<ModulePostingRecord> checkbook_posting_file(DataLayer& layer) {
  return {layer, "CB2GL", Module::Checkbook};
}
FileBlock<PayrollPostingRecord> payroll_posting_file(DataLayer& layer) {
  return {layer, "PA2GL", Module::Ledger};
}
FileBlock<PayrollImportRecord> payroll_import_file(DataLayer& layer) {
  return {layer, "GLPAIMP", Module::Ledger};
}

FileBlock<WorkEntryHeader> work_header_file(DataLayer& layer) {
  return {layer, "GLWRKJE", Module::Ledger};
}
FileBlock<WorkEntryLine> work_line_file(DataLayer& layer) {
  return {layer, "GLWRKAMT", Module::Ledger, protected_lines<WorkEntryLine>()};
}
FileBlock<StatementRangeRecord> statement_range_file(DataLayer& layer) {
  return {layer, "GLRANGE", Module::Ledger};
}
FileBlock<BudgetRecord> budget_file(DataLayer& layer) {
  return {layer, "GLBUDGET", Module::Ledger};
}
FileBlock<OfficeRecord> office_file(DataLayer& layer) {
  return {layer, "TROFFICE", Module::Always};
}
FileBlock<DepartmentRecord> department_file(DataLayer& layer) {
  return {layer, "TRDEPT", Module::Always, marks_missing(&DepartmentRecord::department_name)};
}
FileBlock<TempActivityRecord> history_work_file(DataLayer& layer) {
  return {layer, per_user(layer, "GLTAC"), Module::Ledger};
}
FileBlock<ReportOptionsRecord> report_options_file(DataLayer& layer) {
  return {layer, per_user(layer, "GLRPO"), Module::Ledger};
}
FileBlock<ConversionRecord> conversion_file(DataLayer& layer) {
  return {layer, "GLCONV", Module::Ledger};
}

ControlRecord read_control_record(DataLayer& layer) {
  auto control = ledger_control_file(layer);
  const int opened = control.open();
  // Only a missing file counts as a ledger not yet set up; any other failure to open is raised, so
  // that damage is not taken for an empty ledger.
  if (opened == FileStatus::FileNotFound) return blank_record<ControlRecord>();
  if (opened != FileStatus::Success) {
    raise_file_failure(control.name(), FileOperation::Open, opened,
                       "The control record could not be read.");
  }
  // The status is kept in a local so that the file can be closed before it is judged, which closes
  // it on the failing path as well.
  const int status = control.get_first();
  control.close();
  if (status == FileStatus::EndOfFile || status == FileStatus::NotFound) {
    return blank_record<ControlRecord>();
  }
  if (status != FileStatus::Success) {
    raise_file_failure(control.name(), FileOperation::GetFirst, status,
                       "The control record could not be read.");
  }
  return control.record;
}

}  // namespace tresk
