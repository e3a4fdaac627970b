// Report text files: reports/PROGRAM-NNNN.txt in the data directory, numbered upward and never
// overwritten, synced before the caller goes on (so before a report's source is emptied).
#pragma once

#include <string>
#include <vector>

namespace tresk {

namespace store {
class FileSystem;
}

// Writes the lines as the screen shows them (each byte its glyph, in UTF-8), through the file
// system that the ledger's store uses, and returns the file's path. Throws std::runtime_error on
// failure; a link, a device or anything but a regular file at the report's name is refused.
std::string write_report(store::FileSystem& file_system, const std::string& data_directory,
                         const std::string& program, const std::vector<std::string>& lines);

std::vector<std::string> read_text_lines(const std::string& path);

// The directory of the running executable.
std::string executable_directory();

// True when the path is a directory that can be read, written and entered.
bool usable_directory(const std::string& path);
// Creates the directory when it is missing; false when that fails.
bool make_directory(const std::string& path);

}  // namespace tresk
