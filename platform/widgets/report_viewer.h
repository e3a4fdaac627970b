// The one viewer of the report files: the arrows and page keys scroll; Esc closes. It reads the
// file a screen at a time, however long the report.
#pragma once

#include <string>

#include "platform/widgets/console.h"

namespace tresk {

namespace store {
class FileSystem;
}

void show_report(Console& console, store::FileSystem& file_system, const std::string& path);

}  // namespace tresk
