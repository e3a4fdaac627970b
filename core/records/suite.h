// Files of the suite that every module shares: the file dictionary, the station registry, the
// product control file, offices and departments.
#pragma once

#include "core/text.h"

namespace tresk {

// TRIDX: one file layout. Key 0: definition name.
struct FileDefinitionRecord {
  Text<8> definition_name;
  Text<4> record_length;
  Text<1> option;
  Text<25> text;
  Text<1> reserved_39;
  Text<4> key_definitions[80];  // 40: per key its segment count, then start and length pairs
  Text<20> key_groups;
};
static_assert(sizeof(FileDefinitionRecord) == 379);

// TRTRANS.DAT, a plain file: one record per station.
struct StationRecord {
  Text<3> station_number;
  Text<3> user_id;
  Text<240> lock_list;  // 9-character entries: a length byte and the file name
  Text<10> reserved_247;
};
static_assert(sizeof(StationRecord) == 256);

// TRESKCTL.DAT, a plain file: record 1 is the product's, the others one per signed-on user.
struct ProductControlRecord {
  Text<3> user_id;  // three NUL characters for a free record
  Text<253> rest;
};
static_assert(sizeof(ProductControlRecord) == 256);

// TROFFICE. Key 0: office code.
struct OfficeRecord {
  Text<4> office_code;
  Text<30> office_name;
};
static_assert(sizeof(OfficeRecord) == 34);

// TRDEPT. Key 0: department code.
struct DepartmentRecord {
  Text<3> department_code;
  Text<25> department_name;
  Text<3> unused_29;
};
static_assert(sizeof(DepartmentRecord) == 31);

}  // namespace tresk
