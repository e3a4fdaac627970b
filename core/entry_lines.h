// The lines of one entry, from any of the files that hold entries' lines.
#pragma once

#include <string>

#include "core/data_layer.h"
#include "core/text.h"
#include "platform/runtime_extension.h"

namespace tresk {

// Calls `visit` with each line of the entry that `header` heads, in line order. The first key
// of every line file begins with the entry's serial and unposted flag, so an entry's lines
// stand together from the first one at or after the two.
template <typename Line, typename Header, typename Visit>
void for_each_line_of(FileBlock<Line>& lines, const Header& header, Visit visit) {
  lines.record = blank_record<Line>();
  lines.record.serial = header.serial;
  lines.record.unposted_flag = header.unposted_flag;
  for (int read = lines.get_greater_or_equal();
       read == FileStatus::Success && lines.record.serial == header.serial &&
       lines.record.unposted_flag == header.unposted_flag;
       read = lines.get_next()) {
    visit(lines.record);
  }
}

// An entry's stored date, YYMMDD, as the lists print it: MM/DD/YY.
inline std::string entry_date_text(const Text<6>& date) {
  const std::string d = date.str();
  return d.substr(2, 2) + "/" + d.substr(4, 2) + "/" + d.substr(0, 2);
}

}  // namespace tresk
