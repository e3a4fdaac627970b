/*
 * Keeps a text list per user that grows from run to run until it is deleted. UnpostingListFile
 * holds the file open while a run appends, and the free functions read or delete the list by the
 * same path. Runtime errors from the file system are raised again as one kind of program error.
 */
#include "programs/shared/unposting_list.h"

#include "platform/runtime_extension.h"
#include "platform/store/file_system.h"
#include "platform/store/store.h"

namespace tresk {
namespace {

[[noreturn]] void raise_list_failure(const std::string& explanation) {
  throw ProgramError(RuntimeError::InputOutput, {"UNPST", 0, 0, 0, explanation});
}

}  // namespace

// The parts are joined as they stand, so data_path has to end with its own separator.
std::string unposting_list_path(const SharedCommon& common) {
  return common.data_path + "UNPST" + common.chain_parameters.user_id() + ".RPT";
}

UnpostingListFile::UnpostingListFile(DataLayer& layer)
    : layer_(layer), path_(unposting_list_path(layer.common())) {}

UnpostingListFile::~UnpostingListFile() = default;

std::uint64_t UnpostingListFile::open() {
  std::uint64_t length = 0;
  try {
    file_ = layer_.store().file_system().open(path_, store::OpenMode::Create);
    // A length above 0 tells the caller that earlier text is still in the list.
    if (file_) length = file_->size();
  } catch (const std::runtime_error& failure) {
    file_.reset();
    raise_list_failure(failure.what());
  }
  if (!file_) raise_list_failure("The unposting list " + path_ + " could not be opened.");
  opened_ = true;
  return length;
}

void UnpostingListFile::append(const std::vector<std::string>& lines) {
  if (!file_) return;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  try {
    // Joined into one text, the lines go out in a single write at the current end of the file.
    file_->write_at(file_->size(), {text.data(), text.size()});
    file_->sync();
  } catch (const std::runtime_error& failure) {
    raise_list_failure(failure.what());
  }
}

void UnpostingListFile::close_with_end_line() {
  if (!file_) return;
  append({kListEndLine});
  file_.reset();
}

void UnpostingListFile::remove() {
  // opened_ stays true after close_with_end_line, so a closed list can still be removed. The
  // handle is dropped first because some platforms refuse to delete an open file.
  if (!opened_) return;
  file_.reset();
  remove_unposting_list(layer_);
}

std::uint64_t read_unposting_list(DataLayer& layer, const LineSink& line) {
  const std::string path = unposting_list_path(layer.common());
  std::uint64_t count = 0;
  std::string text;
  const auto take = [&] {
    // Drops the carriage return before the comparison, so an end line closed by CR LF is
    // recognised too.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text != kListEndLine) {
      line(text);
      ++count;
    }
    text.clear();
  };
  std::unique_ptr<store::File> file;
  std::uint64_t size = 0;
  try {
    file = layer.store().file_system().open(path, store::OpenMode::ReadOnly);
    if (!file) return 0;
    size = file->size();
  } catch (const std::runtime_error& failure) {
    raise_list_failure(failure.what());
  }
  std::string chunk;
  for (std::uint64_t at = 0; at < size; at += chunk.size()) {
    chunk.resize(std::min<std::uint64_t>(ReportWriter::kChunk, size - at));
    try {
      // Cut to the bytes really read, because the loop moves on by the chunk's size. A line split
      // between two chunks goes on growing in `text`.
      chunk.resize(file->read_at(at, {chunk.data(), chunk.size()}));
    } catch (const std::runtime_error& failure) {
      raise_list_failure(failure.what());
    }
    // An empty read would leave the position where it is and the loop without an end.
    if (chunk.empty()) break;
    for (const char c : chunk) {
      if (c == '\n') {
        take();
      } else {
        text += c;
      }
    }
  }
  // A last line without a newline is still handed over.
  if (!text.empty()) take();
  return count;
}

void remove_unposting_list(DataLayer& layer) {
  const std::string path = unposting_list_path(layer.common());
  try {
    store::FileSystem& file_system = layer.store().file_system();
    file_system.remove(path);
    file_system.sync_directory(layer.store().directory());
  } catch (const std::runtime_error& failure) {
    raise_list_failure(failure.what());
  }
}

}  // namespace tresk
