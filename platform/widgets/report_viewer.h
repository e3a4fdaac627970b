// The one viewer of the report files: the arrows and page keys scroll; Esc closes.
#pragma once

#include <string>
#include <vector>

#include "platform/widgets/console.h"

namespace tresk {

void show_report(Console& console, const std::string& path, const std::vector<std::string>& lines);

}  // namespace tresk
