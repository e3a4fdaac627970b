#include "platform/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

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

ReportWriter::ReportWriter(store::FileSystem& file_system, const std::string& data_directory,
                           const std::string& program)
    : file_system_(file_system), directory_(data_directory + "/reports"), program_(program) {
  file_system_.make_directory(directory_);
  // The report grows under a working name that no other writer holds; one left by a run that
  // was killed is locked by nobody and is taken over, emptied.
  for (int number = 1; number <= 9999; ++number) {
    char name[64];
    std::snprintf(name, sizeof name, "/.%s-%04d.partial", program.c_str(), number);
    const std::string path = directory_ + name;
    file_ = file_system_.open(path, store::OpenMode::Create);
    if (!file_) throw std::runtime_error("cannot create " + path);
    if (!file_->try_lock(0, 1, store::LockKind::Exclusive)) {
      file_.reset();
      continue;
    }
    file_->resize(0);
    working_path_ = path;
    return;
  }
  throw std::runtime_error("cannot find a working name for a report of " + program);
}

ReportWriter::~ReportWriter() {
  if (!file_) return;
  // Not finished: a report cut short is no report.
  try {
    discard();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the failure that stopped it is reported
  }
}

void ReportWriter::discard() {
  // Removed while still locked, so that no other writer has taken the name over meanwhile.
  try {
    file_system_.remove(working_path_);
  } catch (...) {
    file_.reset();
    throw;
  }
  file_.reset();
}

void ReportWriter::add(const std::string& line) {
  pending_ += as_shown(line);
  pending_ += '\n';
  ++lines_;
  if (pending_.size() >= kChunk) write_pending();
}

void ReportWriter::write_pending() {
  try {
    file_->write_at(written_, {pending_.data(), pending_.size()});
  } catch (...) {
    discard();
    throw;
  }
  written_ += pending_.size();
  pending_.clear();
}

std::string ReportWriter::finish() {
  write_pending();
  try {
    file_->sync();
    // One writer at a time picks a number and puts its report there, so that no report is
    // ever put over another.
    const std::unique_ptr<store::File> numbering =
        file_system_.open(directory_ + "/.numbering", store::OpenMode::Create);
    if (!numbering) throw std::runtime_error("cannot create " + directory_ + "/.numbering");
    for (int tries = 0; !numbering->try_lock(0, 1, store::LockKind::Exclusive); ++tries) {
      if (tries == 2000) throw std::runtime_error("the reports folder stays busy");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string path = free_name();
    file_system_.rename(working_path_, path);
    // Should the folder not sync, the report is taken back from its number.
    working_path_ = path;
    file_system_.sync_directory(directory_);
    file_.reset();
    return path;
  } catch (...) {
    if (file_) discard();
    throw;
  }
}

std::string ReportWriter::free_name() {
  for (int number = 1; number <= 9999; ++number) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s-%04d.txt", program_.c_str(), number);
    std::string path = directory_ + name;
    if (!file_system_.exists(path)) return path;
    // Taken; but a link or a device in its place is refused, not passed over.
    file_system_.open(path, store::OpenMode::ReadOnly);
  }
  throw std::runtime_error("there are 9999 reports of " + program_ + " already");
}

ReportLines::ReportLines(store::FileSystem& file_system, const std::string& path)
    : file_(file_system.open(path, store::OpenMode::ReadOnly)) {
  if (!file_) return;
  size_ = file_->size();
  std::string chunk;
  for (std::uint64_t at = 0; at < size_; at += chunk.size()) {
    chunk.resize(std::min<std::uint64_t>(ReportWriter::kChunk, size_ - at));
    chunk.resize(file_->read_at(at, chunk));
    if (chunk.empty()) break;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (chunk[i] != '\n') continue;
      ++count_;
      if (count_ % kEvery == 0) marks_.push_back(at + i + 1);
    }
  }
  // A last line without its end still counts.
  if (size_ > 0) {
    char last = '\n';
    file_->read_at(size_ - 1, {&last, 1});
    if (last != '\n') ++count_;
  }
}

ReportLines::~ReportLines() = default;

std::vector<std::string> ReportLines::lines(std::size_t first, std::size_t count) {
  std::vector<std::string> found;
  if (!file_ || first >= count_) return found;
  const std::size_t mark = first / kEvery;
  std::uint64_t at = mark == 0 ? 0 : marks_[mark - 1];
  std::size_t line = mark * kEvery;
  std::string text;
  std::string chunk;
  while (at < size_ && found.size() < count) {
    chunk.resize(std::min<std::uint64_t>(4096, size_ - at));
    chunk.resize(file_->read_at(at, chunk));
    if (chunk.empty()) break;
    at += chunk.size();
    for (const char c : chunk) {
      if (c != '\n') {
        if (line >= first) text += c;
        continue;
      }
      if (line >= first) found.push_back(std::move(text));
      text.clear();
      ++line;
      if (found.size() == count) break;
    }
  }
  if (found.size() < count && !text.empty() && line >= first) found.push_back(std::move(text));
  return found;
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
