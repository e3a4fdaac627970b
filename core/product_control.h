// TRESKCTL.DAT, who is signed on: record 1 is the product's, then one record per user. A chart
// conversion holds the system-wide lock on it from its check that nobody else is signed on to
// its end; a sign-on takes the same lock while it writes its record, so that the two never
// cross.
#pragma once

#include <string>

#include "core/record_file.h"

namespace tresk {

inline const PlainFileDescription kProductControlFile{"TRESKCTL.DAT", 256};

// The system-wide lock: a length byte, then the data path, "TRESKCTL.DAT" and "ALL".
std::string product_lock_name(const std::string& data_path);

// The lock a station holds for as long as its user is signed on.
std::string sign_on_lock_name(const std::string& user_id);

}  // namespace tresk
