// The work area: journal entries entered and not yet posted.
#pragma once

#include "core/records/ledger.h"

namespace tresk {

// GLWRKJE. Key 0: serial + unposted flag.
struct WorkEntryHeader {
  Text<6> serial;
  Text<1> unposted_flag;  // "1" for the offsetting entry of an unposting
  Text<4> journal_number;
  Text<4> period;
  Text<6> entry_date;
  CodeLetter<EntryType> entry_type;  // reversing and recurring entries are stored as Normal
  Text<30> description_1;
  Text<30> description_2;
  Text<3> user_id;
  Text<1> reserved_86;
  Text<4> recur_to_period;  // 87
};
static_assert(sizeof(WorkEntryHeader) == 90);

// The posted header of a work-area entry: the same fields, the rest blank.
inline PostedEntryHeader posted_header_of(const WorkEntryHeader& header) {
  PostedEntryHeader posted = blank_record<PostedEntryHeader>();
  posted.serial = header.serial;
  posted.unposted_flag = header.unposted_flag;
  posted.journal_number = header.journal_number;
  posted.period = header.period;
  posted.entry_date = header.entry_date;
  posted.entry_type = header.entry_type;
  posted.description_1 = header.description_1;
  posted.description_2 = header.description_2;
  posted.user_id = header.user_id;
  return posted;
}

// GLWRKAMT, laid out as a posted line. Key 0: serial, flag and line number; key 2: account.
using WorkEntryLine = JournalLine;

}  // namespace tresk
