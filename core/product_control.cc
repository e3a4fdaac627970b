/*
 * Builds lock names by joining text; it takes no lock itself.
 */
#include "core/product_control.h"

namespace tresk {

std::string product_lock_name(const std::string& data_path) {
  const std::string name = data_path + kProductControlFile.name + "ALL";
  // Only the low byte fits: length 300 is stored as 44.
  return std::string(1, static_cast<char>(name.size() & 0xFF)) + name;
}

std::string sign_on_lock_name(const std::string& user_id) {
  return "SIGNON-" + user_id;
}

}  // namespace tresk
