// Fixed-width fields of stored records. A record type is a struct of these, so that the struct
// is the layout: no padding (every member has alignment 1) and no byte offsets elsewhere.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tresk {

template <std::size_t N>
struct Text {
  char bytes[N];

  static constexpr std::size_t size() { return N; }
  std::string_view view() const { return {bytes, N}; }
  std::string str() const { return std::string(bytes, N); }
  // The text without its trailing blanks.
  std::string trimmed() const {
    std::size_t end = N;
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
    return std::string(bytes, end);
  }
  // Left-justified, blank-padded; what does not fit is cut.
  void set(std::string_view value) {
    const std::size_t n = std::min(value.size(), N);
    std::memcpy(bytes, value.data(), n);
    std::memset(bytes + n, ' ', N - n);
  }
  // Right-justified, blank-padded on the left; the rightmost characters are kept.
  void set_right(std::string_view value) {
    const std::size_t n = std::min(value.size(), N);
    std::memset(bytes, ' ', N - n);
    std::memcpy(bytes + N - n, value.data() + value.size() - n, n);
  }
  void fill(char c) { std::memset(bytes, c, N); }
  // Empty or blanks only.
  bool is_blank() const {
    return std::all_of(bytes, bytes + N, [](char c) { return c == ' '; });
  }
  char& operator[](std::size_t i) { return bytes[i]; }
  char operator[](std::size_t i) const { return bytes[i]; }

  bool operator==(std::string_view other) const { return view() == other; }
  bool operator==(const Text& other) const { return view() == other.view(); }
  auto operator<=>(const Text& other) const { return view() <=> other.view(); }
  auto operator<=>(std::string_view other) const { return view() <=> other; }
};

// An 8-byte IEEE 754 double as records store it: little-endian whatever the host's order.
inline double load_double(const char (&bytes)[8]) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return std::bit_cast<double>(word);
}
inline void store_double(char (&bytes)[8], double value) {
  const auto word = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
  }
}

// A stored double at any position of a record.
struct StoredDouble {
  char bytes[8];
  double get() const { return load_double(bytes); }
  void set(double value) { store_double(bytes, value); }
};
static_assert(sizeof(StoredDouble) == 8 && alignof(StoredDouble) == 1);

// The bytes of a record, for the data layer.
template <typename Record>
char* record_bytes(Record& record) {
  return reinterpret_cast<char*>(&record);
}
template <typename Record>
const char* record_bytes(const Record& record) {
  return reinterpret_cast<const char*>(&record);
}

// A record of blanks, as a fresh buffer holds.
template <typename Record>
Record blank_record() {
  Record record;
  std::memset(record_bytes(record), ' ', sizeof record);
  return record;
}

template <typename Record>
Record zero_record() {
  Record record;
  std::memset(record_bytes(record), 0, sizeof record);
  return record;
}

// True when the text is empty or consists of blanks only.
bool is_blank(std::string_view text);

}  // namespace tresk
