// This station's report options, which the statements and the period close read and write.
#pragma once

#include "core/data_layer.h"
#include "core/records/programs.h"

namespace tresk {

// The dictionary entry the file is created from when a station has none yet.
inline constexpr const char* kReportOptionsDefinition = "GLRPTOPT";

// The options a station's first record holds, before a period is chosen.
ReportOptionsRecord first_report_options();

}  // namespace tresk
