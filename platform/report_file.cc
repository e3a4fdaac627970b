#include "platform/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/store/file_system.h"
#include "platform/terminal/screen.h"

namespace tresk {
namespace {

// A line as the screen shows it: each byte its glyph, so that a stored control code reaches no
// terminal that shows the file.
std::string as_shown(const std::string& line) {
  std::string text;
  for (const char byte : line) text += utf8_of(cp437_to_unicode(static_cast<std::uint8_t>(byte)));
  return text;
}

}  // namespace

std::string write_report(store::FileSystem& file_system, const std::string& data_directory,
                         const std::string& program, const std::vector<std::string>& lines) {
  const std::string directory = data_directory + "/reports";
  file_system.make_directory(directory);
  std::string text;
  for (const std::string& line : lines) text += as_shown(line) + "\n";
  for (int number = 1; number <= 9999; ++number) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s-%04d.txt", program.c_str(), number);
    std::string path = directory + name;
    if (file_system.exists(path)) {
      // Taken; but a link or a device in its place is refused, not passed over.
      file_system.open(path, store::OpenMode::ReadOnly);
      continue;
    }
    auto file = file_system.open(path, store::OpenMode::Create);
    if (!file) throw std::runtime_error("cannot create " + path);
    if (file->size() != 0) continue;  // another station took the number meanwhile
    try {
      file->write_at(0, {text.data(), text.size()});
      file->sync();
      file.reset();
      file_system.sync_directory(directory);
    } catch (...) {
      file.reset();
      file_system.remove(path);
      throw;
    }
    return path;
  }
  throw std::runtime_error("there are 9999 reports of " + program + " already");
}

std::vector<std::string> read_text_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

std::string executable_directory() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string full(path, static_cast<std::size_t>(n));
  return full.substr(0, full.rfind('/'));
}

bool usable_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         ::access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

bool make_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace tresk
