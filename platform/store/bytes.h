// Unsigned integers inside byte buffers, least significant byte first, whatever the machine.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace tresk::store {

template <std::unsigned_integral T>
T load(const char* at, std::size_t bytes = sizeof(T)) {
  T value = 0;
  for (std::size_t i = bytes; i > 0; --i) {
    value = static_cast<T>((value << 8U) | static_cast<std::uint8_t>(at[i - 1]));
  }
  return value;
}

template <std::unsigned_integral T>
void store_value(char* at, T value, std::size_t bytes = sizeof(T)) {
  for (std::size_t i = 0; i < bytes; ++i) {
    at[i] = static_cast<char>(static_cast<std::uint8_t>(value & 0xFFU));
    value = static_cast<T>(value >> 8U);
  }
}

}  // namespace tresk::store
