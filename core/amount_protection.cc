#include "core/amount_protection.h"

#include <cstring>
#include <random>
#include <string>

#include "core/program_error.h"

namespace tresk {
namespace {

constexpr std::size_t kChecksumStart = 10;
constexpr std::size_t kScrambleStart = 31;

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
    sum += static_cast<unsigned char>(line[i]);
  }
  return sum;
}

void xor_scramble(std::span<char> line, std::size_t start_position) {
  const char key = line[0];
  for (std::size_t i = start_position - 1; i < line.size(); ++i) {
    line[i] = static_cast<char>(line[i] ^ key);
  }
}

void encode_amount_record(std::span<char> line, FileOperation operation, int clock_seconds) {
  if (!moves_record(operation)) return;
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(clock_seconds % 60 + 1));
  const auto high = generator() % 16;
  const auto low = generator() % 15 + 1;
  line[0] = static_cast<char>(high * 16 + low);  // never zero
  const double sum = amount_record_sum(line);
  std::memcpy(line.data() + 1, &sum, sizeof sum);
  xor_scramble(line, kScrambleStart);
}

void shift_amount_checksum(std::span<char> line, std::string_view before, std::string_view after) {
  double sum = 0;
  std::memcpy(&sum, line.data() + 1, sizeof sum);
  for (char c : after) sum += static_cast<unsigned char>(c);
  for (char c : before) sum -= static_cast<unsigned char>(c);
  std::memcpy(line.data() + 1, &sum, sizeof sum);
}

void decode_amount_record(std::span<char> line, FileOperation operation,
                          const std::string& file_name) {
  if (!moves_record(operation)) return;
  xor_unscramble(line, kScrambleStart);
  double stored = 0;
  std::memcpy(&stored, line.data() + 1, sizeof stored);
  if (stored != amount_record_sum(line)) {
    throw ProgramError(ErrorNumber::AmountChecksum, {file_name, static_cast<int>(operation), 0, 0,
                                                     describe_error(ErrorNumber::AmountChecksum)});
  }
}

}  // namespace tresk
