// Little-endian integers inside byte buffers.
#pragma once

#include <cstdint>
#include <cstring>

namespace tresk::store {

template <typename T>
T load(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void store_value(char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

}  // namespace tresk::store
