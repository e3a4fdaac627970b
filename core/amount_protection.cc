/*
 * Protects a line's amounts while a file operation moves the record. The AmountRecordCoding
 * constructor stores a key byte and a checksum and scrambles the line from the credit on; decode
 * takes the scramble off and verifies the sum. The destructor unscrambles when decode was not
 * reached.
 */
#include "core/amount_protection.h"

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

#include "core/program_error.h"
#include "core/records/ledger.h"

namespace tresk {
namespace {

// The line's parts, from the line's own layout: the checksum covers it from the serial on, the
// scramble from the credit on.
constexpr std::size_t kKeyByte = offsetof(JournalLine, key_byte);
constexpr std::size_t kChecksum = offsetof(JournalLine, checksum);
// Positions count from 1, so the loops start at the position minus 1. The checksum field must lie
// before the serial, or storing the sum would change it.
constexpr std::size_t kChecksumStart = offsetof(JournalLine, serial) + 1;
constexpr std::size_t kScrambleStart = offsetof(JournalLine, credit) + 1;

double stored_checksum(std::span<const char> line) {
  StoredDouble stored;
  std::copy_n(line.data() + kChecksum, sizeof stored.bytes, stored.bytes);
  return stored.get();
}

void store_checksum(std::span<char> line, double sum) {
  StoredDouble stored;
  stored.set(sum);
  std::copy_n(stored.bytes, sizeof stored.bytes, line.data() + kChecksum);
}

}  // namespace

bool moves_record(FileOperation operation) {
  const int code = static_cast<int>(operation);
  const std::string_view flags = RECORD_MOVING_OPERATIONS;
  return code >= 0 && static_cast<std::size_t>(code) < flags.size() &&
         flags[static_cast<std::size_t>(code)] == 'Y';
}

double amount_record_sum(std::span<const char> line) {
  double sum = 0;
  for (std::size_t i = kChecksumStart - 1; i < line.size(); ++i) {
    // Bytes count as 0 to 255 whatever the sign of char. The sums are whole numbers that a double
    // holds exactly, so decode can compare them for equality.
    sum += static_cast<unsigned char>(line[i]);
  }
  return sum;
}

void xor_scramble(std::span<char> line, std::size_t start_position) {
  const char key = line[kKeyByte];
  for (std::size_t i = start_position - 1; i < line.size(); ++i) {
    line[i] = static_cast<char>(line[i] ^ key);
  }
}

AmountRecordCoding::AmountRecordCoding(std::span<char> line, FileOperation operation,
                                       int clock_seconds)
    : line_(line), operation_(operation), scrambled_(moves_record(operation)) {
  if (!scrambled_) return;
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(clock_seconds % 60 + 1));
  const auto high = generator() % 16;
  // With high from 0 to 15 and low from 1 to 15, 2 and 3 give key 35. A zero key would leave the
  // bytes unchanged.
  const auto low = generator() % 15 + 1;
  line[kKeyByte] = static_cast<char>(high * 16 + low);  // never zero
  // The sum is of the plain bytes, so it must be taken before the scramble.
  store_checksum(line, amount_record_sum(line));
  xor_scramble(line, kScrambleStart);
}

AmountRecordCoding::~AmountRecordCoding() {
  if (scrambled_) xor_unscramble(line_, kScrambleStart);
}

void shift_amount_checksum(std::span<char> line, std::string_view before, std::string_view after) {
  double sum = stored_checksum(line);
  // Replacing the character 1 (49) by 5 (53) raises the sum by 4, without adding up the line
  // again.
  for (char c : after) sum += static_cast<unsigned char>(c);
  for (char c : before) sum -= static_cast<unsigned char>(c);
  store_checksum(line, sum);
}

void AmountRecordCoding::decode(const std::string& file_name) {
  if (!scrambled_) return;
  // Cleared before the check can throw, or the destructor would apply the key a second time.
  scrambled_ = false;
  xor_unscramble(line_, kScrambleStart);
  if (stored_checksum(line_) != amount_record_sum(line_)) {
    throw ProgramError(ErrorNumber::AmountChecksum, {file_name, static_cast<int>(operation_), 0, 0,
                                                     describe_error(ErrorNumber::AmountChecksum)});
  }
}

}  // namespace tresk
