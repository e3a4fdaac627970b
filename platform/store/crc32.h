// CRC-32 (IEEE 802.3), used to seal index pages and journal records.
#pragma once

#include <cstdint>
#include <span>

namespace tresk::store {

std::uint32_t crc32(std::span<const char> data, std::uint32_t seed = 0);

}  // namespace tresk::store
