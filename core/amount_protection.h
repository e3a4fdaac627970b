// The protection of journal lines that carry amounts: a random key byte, a checksum of the line
// from byte 10 on, and the amounts and the rest XORed with the key byte from byte 31 on. It sits
// inside the two line files' blocks, so programs only ever see plain lines.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/runtime_extension.h"

namespace tresk {

// "Y" for each operation that moves a whole line between the buffer and the file.
inline constexpr const char* RECORD_MOVING_OPERATIONS = "NNYYNYYYNYNNYYNNNNNNNNNY";

bool moves_record(FileOperation operation);
// The sum of the character codes from position 10 to the end.
double amount_record_sum(std::span<const char> line);
// XORs every character from `start_position` (from 1) on with the first character.
void xor_scramble(std::span<char> line, std::size_t start_position);
inline void xor_unscramble(std::span<char> line, std::size_t start_position) {
  xor_scramble(line, start_position);
}
// For a stored line whose plain text `before` (from position 10 on, outside the scramble) became
// `after`: moves the checksum by just the difference, so that a sound line stays sound and a
// damaged one stays damaged.
void shift_amount_checksum(std::span<char> line, std::string_view before, std::string_view after);

// A line protected for one data-file call. Made before the call, it draws the key byte from a
// generator seeded with the clock's seconds and scrambles the line; decode() after the call,
// whatever its status, makes the line plain again and raises error 57 when the checksum does not
// match. When an exception leaves the scope before decode(), the line is made plain unchecked, so
// no scrambled line stays in memory.
class AmountRecordCoding {
 public:
  AmountRecordCoding(std::span<char> line, FileOperation operation, int clock_seconds);
  ~AmountRecordCoding();
  AmountRecordCoding(const AmountRecordCoding&) = delete;
  AmountRecordCoding& operator=(const AmountRecordCoding&) = delete;
  void decode(const std::string& file_name);

 private:
  std::span<char> line_;
  FileOperation operation_;
  bool scrambled_;
};

}  // namespace tresk
