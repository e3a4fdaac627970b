// Report text files: reports/PROGRAM-NNNN.txt in the data directory, numbered upward and never
// overwritten, synced before the caller goes on (so before a report's source is emptied).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tresk {

namespace store {
class File;
class FileSystem;
}  // namespace store

// Where the lines of a report go, one at a time, as they are produced.
using LineSink = std::function<void(const std::string&)>;

// A report being written: its lines reach the file a chunk at a time, as the screen shows them
// (each byte its glyph, in UTF-8). It grows under a working name in the reports folder and
// appears under the next free number only whole, at finish(); a link, a device or anything but
// a regular file under a number is refused. A report left without finish() is removed, and the
// working file of one whose program was killed is taken over by the next writer. Failures throw
// std::runtime_error.
class ReportWriter {
 public:
  static constexpr std::size_t kChunk = std::size_t{64} << 10U;
  ReportWriter(store::FileSystem& file_system, const std::string& data_directory,
               const std::string& program);
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;
  void add(const std::string& line);
  std::uint64_t lines() const { return lines_; }
  // Writes the rest, syncs it, puts it under the next free number, syncs the folder, and
  // returns the report's path.
  std::string finish();

 private:
  void write_pending();
  void discard();
  std::string free_name();
  store::FileSystem& file_system_;
  std::string directory_;
  std::string program_;
  std::string working_path_;
  std::unique_ptr<store::File> file_;
  std::string pending_;
  std::uint64_t written_ = 0;
  std::uint64_t lines_ = 0;
};

// A report file read back a few lines at a time: where every 64th line starts is all it keeps.
class ReportLines {
 public:
  ReportLines(store::FileSystem& file_system, const std::string& path);
  ~ReportLines();
  ReportLines(const ReportLines&) = delete;
  ReportLines& operator=(const ReportLines&) = delete;
  std::size_t size() const { return count_; }
  // Lines from `first` (from 0), as the file holds them.
  std::vector<std::string> lines(std::size_t first, std::size_t count);

 private:
  static constexpr std::size_t kEvery = 64;
  std::unique_ptr<store::File> file_;
  std::uint64_t size_ = 0;
  std::size_t count_ = 0;
  std::vector<std::uint64_t> marks_;  // where line kEvery * (i + 1) starts
};

std::vector<std::string> read_text_lines(const std::string& path);

// The directory of the running executable.
std::string executable_directory();

// True when the path is a directory that can be read, written and entered.
bool usable_directory(const std::string& path);
// Creates the directory when it is missing; false when that fails.
bool make_directory(const std::string& path);

}  // namespace tresk
