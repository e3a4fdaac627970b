// The numbered run-time errors. A program raises one by throwing ProgramError; its one handler
// reports it and leaves through the exit path.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/runtime_extension.h"

namespace tresk {

namespace ErrorNumber {
inline constexpr int AmountChecksum = 57;
inline constexpr int ConversionListTooLong = 91;
inline constexpr int ConversionListEmpty = 92;
inline constexpr int ConversionDeleteFailed = 93;
inline constexpr int RereadFailed = 97;
inline constexpr int PositionFailed = 98;
inline constexpr int FileStepFailed = 99;
inline constexpr int HandleLimitRefused = 111;
inline constexpr int BadFileDefinition = 244;
inline constexpr int NotChained = 245;
inline constexpr int NoFileNumber = 246;
// Another station holds the file: the run-time's own refusal, raised as it stands.
inline constexpr int AccessRefused = RuntimeError::AccessRefused;
inline constexpr int UnsupportedPlainOperation = 252;
}  // namespace ErrorNumber

// What failed, where, and in plain words what to do.
struct ErrorContext {
  std::string file_name;
  int operation = 0;
  int status = 0;
  int second_status = 0;
  std::string explanation;
};

class ProgramError : public std::runtime_error {
 public:
  ProgramError(int number, ErrorContext context);
  int number() const { return number_; }
  const ErrorContext& context() const { return context_; }

 private:
  int number_;
  ErrorContext context_;
};

// The plain words for an error number, when the raiser gave none.
std::string describe_error(int number);

}  // namespace tresk
