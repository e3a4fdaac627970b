// The file block of every data file the ledger reaches, one line each.
#pragma once

#include "core/data_layer.h"
#include "core/records/ledger.h"
#include "core/records/modules.h"
#include "core/records/programs.h"
#include "core/records/suite.h"
#include "core/records/work_area.h"

namespace tresk {

FileBlock<ControlRecord> ledger_control_file(DataLayer& layer);
FileBlock<PostedEntryHeader> posted_header_file(DataLayer& layer);
FileBlock<PostedEntryLine> posted_line_file(DataLayer& layer);
FileBlock<AccountRecord> account_file(DataLayer& layer);
FileBlock<ActivityRecord> activity_file(DataLayer& layer);
FileBlock<TempEntryHeader> temp_header_file(DataLayer& layer);
FileBlock<TempEntryLine> temp_line_file(DataLayer& layer);
FileBlock<TempPostingRecord> temp_posting_file(DataLayer& layer);
FileBlock<PayrollNoteRecord> payroll_note_file(DataLayer& layer);
FileBlock<FileDefinitionRecord> file_dictionary(DataLayer& layer);

FileBlock<ReceivablesControlRecord> receivables_control_file(DataLayer& layer);
FileBlock<ModulePostingRecord> receivables_posting_file(DataLayer& layer);
FileBlock<PayablesControlRecord> payables_control_file(DataLayer& layer);
FileBlock<ModulePostingRecord> payables_posting_file(DataLayer& layer);
FileBlock<ProductionControlRecord> production_control_file(DataLayer& layer);
FileBlock<ModulePostingRecord> production_posting_file(DataLayer& layer);
FileBlock<MediaControlRecord> media_control_file(DataLayer& layer);
FileBlock<MediaPostingRecord> media_posting_file(DataLayer& layer);
FileBlock<ModulePostingRecord> checkbook_posting_file(DataLayer& layer);
FileBlock<PayrollPostingRecord> payroll_posting_file(DataLayer& layer);
FileBlock<PayrollImportRecord> payroll_import_file(DataLayer& layer);

// Files that single programs own.
FileBlock<WorkEntryHeader> work_header_file(DataLayer& layer);
FileBlock<WorkEntryLine> work_line_file(DataLayer& layer);
FileBlock<StatementRangeRecord> statement_range_file(DataLayer& layer);
FileBlock<BudgetRecord> budget_file(DataLayer& layer);
FileBlock<OfficeRecord> office_file(DataLayer& layer);
FileBlock<DepartmentRecord> department_file(DataLayer& layer);
FileBlock<TempActivityRecord> history_work_file(DataLayer& layer);
FileBlock<ReportOptionsRecord> report_options_file(DataLayer& layer);
FileBlock<ConversionRecord> conversion_file(DataLayer& layer);

// The ledger's control record as it stands now; a blank one (no open periods, no accounts)
// while the ledger has none yet. A failing file raises a program error.
ControlRecord read_control_record(DataLayer& layer);

}  // namespace tresk
