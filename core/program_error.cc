/*
 * Turns an error number and its context into the text that what() returns. The constructor uses
 * the raiser's explanation when there is one and otherwise asks describe_error, whose switch
 * covers the ledger's own numbers and some of the run-time's and has a sentence for all the rest,
 * so the message never lacks an explanation.
 */
#include "core/program_error.h"

#include "platform/runtime_extension.h"

namespace tresk {

// For number 99 on GLCTL without an explanation the text is "run-time error 99 on GLCTL: A step on
// a file that must succeed failed." The base class is built before the members, so the context is
// read here before it is moved into context_. The stored context keeps an empty explanation; the
// fallback goes into the message only.
ProgramError::ProgramError(int number, ErrorContext context)
    : std::runtime_error(
          "run-time error " + std::to_string(number) +
          (context.file_name.empty() ? "" : " on " + context.file_name) + ": " +
          (context.explanation.empty() ? describe_error(number) : context.explanation)),
      number_(number),
      context_(std::move(context)) {}

std::string describe_error(int number) {
  switch (number) {
    case ErrorNumber::AmountChecksum:
      return "A journal line does not match its checksum: the file was changed outside the "
             "ledger. Restore it from a backup.";
    case ErrorNumber::ConversionListTooLong:
      return "The list of files to convert is too long.";
    case ErrorNumber::ConversionListEmpty:
      return "An entry of the list of files to convert has no position.";
    case ErrorNumber::ConversionDeleteFailed:
      return "A record could not be deleted during the conversion.";
    case ErrorNumber::RereadFailed:
      return "A record could not be read again by its position.";
    case ErrorNumber::PositionFailed:
      return "The position of a record could not be taken.";
    case ErrorNumber::FileStepFailed:
      return "A step on a file that must succeed failed.";
    case ErrorNumber::HandleLimitRefused:
      return "The system refused more open files.";
    case ErrorNumber::BadFileDefinition:
      return "The file dictionary has no usable definition for this file. Run the menu again: "
             "it restores the dictionary.";
    case ErrorNumber::NotChained:
      return "The program was started without being chained to. Start it from the menu.";
    case ErrorNumber::NoFileNumber:
      return "No file number is free, or the station registry could not be written.";
    // This constant equals RuntimeError::AccessRefused, so a second case for that name would not
    // compile.
    case ErrorNumber::AccessRefused:
      return "Another station holds the file. Try again when it has finished.";
    case ErrorNumber::UnsupportedPlainOperation:
      return "The operation is not possible on a plain file.";
    case RuntimeError::FileNotOpen:
      return "The program used a file without opening it.";
    case RuntimeError::InputOutput:
      return "The disk could not be read or written. Check it and try again.";
    case RuntimeError::DiskFull:
      return "The disk is full. Make room and try again.";
    case RuntimeError::Damaged:
      return "A file is damaged. Rebuild its index, or restore from a backup.";
    default:
      return "The operation failed.";
  }
}

}  // namespace tresk
