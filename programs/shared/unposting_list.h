// The unposting list: a text file, data path + "UNPST" + user id + ".RPT", one per user. Each
// unposting appends its pages to it, and every run that opened it ends it with a line "$$END".
// It ties each posted entry to the two work-area entries made from it, so that it must be printed
// before the user unposts again; printing it deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/data_layer.h"
#include "platform/report_file.h"

namespace tresk {

inline constexpr const char* kListEndLine = "$$END";

std::string unposting_list_path(const SharedCommon& common);

// The list file of this station's user, kept open for appending through a run. Every failure of
// the disk is raised as the program error of a failed write.
class UnpostingListFile {
 public:
  explicit UnpostingListFile(DataLayer& layer);
  ~UnpostingListFile();
  UnpostingListFile(const UnpostingListFile&) = delete;
  UnpostingListFile& operator=(const UnpostingListFile&) = delete;

  // Opens the file for appending, a missing file created empty, and returns its length in bytes.
  std::uint64_t open();
  // True from a successful open on: only then is the file written to or deleted.
  bool opened() const { return opened_; }
  // Appends the lines and puts them on the disk before returning.
  void append(const std::vector<std::string>& lines);
  // Ends this run's part of the list with "$$END" and closes the file.
  void close_with_end_line();
  // Deletes the file.
  void remove();

 private:
  DataLayer& layer_;
  std::string path_;
  std::unique_ptr<store::File> file_;
  bool opened_ = false;
};

// Hands the lines of the list to `line`, without its "$$END" lines, a chunk of the file at a
// time, and returns how many there were: none when there is no list.
std::uint64_t read_unposting_list(DataLayer& layer, const LineSink& line);
// Deletes the list.
void remove_unposting_list(DataLayer& layer);

}  // namespace tresk
