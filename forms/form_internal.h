// What the framework's own files share: its texts and small helpers. Only forms/ includes it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/plain_text.h"

namespace tresk::form_internal {

// Braces mark the commands, and their order must match the descriptions below: {Search} is second
// and so is its text.
inline constexpr const char* kStartBarText =
    "<F1>={Add}   <F4>={Search}   <Esc>={Exit}   <?>={Help}   <PgDn>={Nxt pg}   <PgUp>={Prv pg}";
// The eight braced commands pair by position with kRecordBarDescriptions.
// FormProgram::rename_record_command finds a description by counting braces, so a brace used for
// anything else would shift the pairing.
inline constexpr const char* kRecordBarText =
    "<F2>={Chg} <F3>={Del} <F5>/<F6>={Srch nxt}/{prv} <F7>/<F8>={nxt}/{prv} <Esc>={Exit}  "
    "<?>={Help}";
inline constexpr const char* kStartBarDescriptions[] = {
    "ADD a new record to this file",
    "SEARCH for an existing record, to then be changed or deleted",
    "return to the previous operation",
    "get information about this program",
    "view the next page of this data record, if another exists",
    "view the previous page of this data record, if another exists"};
inline constexpr const char* kRecordBarDescriptions[] = {
    "change this record",
    "delete this record, after confirmation",
    "search for and display the next matching record",
    "search for and display a previous matching record",
    "display the next record in the file",
    "display the previous record in the file",
    "return to the previous screen",
    "get information about this program"};
inline constexpr const char* kSearchKeyLine = "Enter search info & press <F9>.";
inline constexpr const char* kSearchingNotice = "Now searching.  Press <Esc> to stop searching.";
inline constexpr const char* kNotFound = "Record not found.  Press any key to continue.";
inline constexpr const char* kDuplicate =
    "Record already exists.  Duplicates not allowed.  Press <Esc> to continue.";
inline constexpr const char* kDiskFullKept =
    "The disk is full: nothing was stored.  Make room, then press F9 again.";
inline constexpr const char* kDeleteQuestion = "Should I delete this record? (Y/N)";

inline std::string blanks(int length) {
  // A negative length gives an empty string. Without the max it would turn into a huge unsigned
  // size.
  return std::string(static_cast<std::size_t>(std::max(length, 0)), ' ');
}

inline bool all_blank(const std::string& text) {
  // An empty text counts as blank too. Only the space character does, so a tab or a zero byte
  // makes the text non-blank.
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

inline std::string position_string(std::int64_t position, const std::string& key) {
  // The position goes in front as its eight raw bytes in the machine's own byte order, so a
  // six-character key gives 14 bytes. It is not readable text and may contain zero bytes.
  std::string text(sizeof position, '\0');
  std::memcpy(text.data(), &position, sizeof position);
  return text + key;
}

}  // namespace tresk::form_internal
