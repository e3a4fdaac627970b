#include "platform/store/journal.h"

#include <cstring>

#include "platform/store/bytes.h"
#include "platform/store/crc32.h"
#include "platform/store/store.h"

namespace tresk::store {
namespace {

constexpr char kMagic[8] = {'T', 'R', 'S', 'K', 'J', 'N', 'L', '1'};
constexpr std::size_t kHeaderSize = 40;
constexpr std::size_t kChunk = 1 << 20;

// Feeds the record's body to a sink in order; run twice, once to size and seal it, once to write.
template <typename Sink>
void serialise(const PendingChanges& changes, Sink&& sink) {
  auto operation_header = [&](JournalOperation::Kind kind, const std::string& name) {
    char head[3];
    head[0] = static_cast<char>(kind);
    store_value<std::uint16_t>(head + 1, static_cast<std::uint16_t>(name.size()));
    sink(std::string_view(head, sizeof head));
    sink(std::string_view(name));
  };
  auto number = [&](std::uint64_t value) {
    char bytes[8];
    store_value(bytes, value);
    sink(std::string_view(bytes, sizeof bytes));
  };
  for (const auto& [name, file] : changes) {
    if (file.removed && !file.recreated) {
      operation_header(JournalOperation::Kind::Remove, name);
      continue;
    }
    if (file.recreated) {
      operation_header(JournalOperation::Kind::Resize, name);
      number(0);
    }
    for (const auto& [offset, data] : file.writes) {
      operation_header(JournalOperation::Kind::Write, name);
      number(offset);
      char length[4];
      store_value<std::uint32_t>(length, static_cast<std::uint32_t>(data.size()));
      sink(std::string_view(length, sizeof length));
      sink(std::string_view(data));
    }
    if (file.size) {
      operation_header(JournalOperation::Kind::Resize, name);
      number(*file.size);
    }
  }
}

[[noreturn]] void damaged(const std::string& path, const std::string& what) {
  throw StoreError(StoreError::Kind::Damaged, path,
                   "The journal " + path + " is damaged (" + what +
                       "). Restore the ledger directory from a backup.");
}

}  // namespace

Journal::Journal(FileSystem& file_system, std::string directory)
    : file_system_(file_system),
      directory_(std::move(directory)),
      path_(directory_ + "/TRSTORE.JNL") {}

File& Journal::file() {
  if (!file_) {
    const bool existed = file_system_.exists(path_);
    file_ = file_system_.open(path_, OpenMode::Create);
    if (!existed) file_system_.sync_directory(directory_);
  }
  return *file_;
}

std::uint64_t Journal::size() {
  return file().size();
}

void Journal::append(std::uint64_t sequence, const PendingChanges& changes) {
  std::uint64_t body_length = 0;
  std::uint32_t body_crc = 0;
  serialise(changes, [&](std::string_view bytes) {
    body_length += bytes.size();
    body_crc = crc32(bytes, body_crc);
  });

  File& journal = file();
  const std::uint64_t start = journal.size();
  try {
    std::string chunk;
    std::uint64_t at = start + kHeaderSize;
    serialise(changes, [&](std::string_view bytes) {
      chunk.append(bytes);
      if (chunk.size() >= kChunk) {
        journal.write_at(at, chunk);
        at += chunk.size();
        chunk.clear();
      }
    });
    if (!chunk.empty()) journal.write_at(at, chunk);

    char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    store_value(header + 8, sequence);
    store_value(header + 16, body_length);
    store_value(header + 24, body_crc);
    store_value(header + 28, crc32({header, 28}));
    journal.write_at(start, {header, kHeaderSize});
    journal.sync();
  } catch (...) {
    try {
      journal.resize(start);
      journal.sync();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the first failure is the one to report
    }
    throw;
  }
}

std::optional<Journal::RecordInfo> Journal::read_record_at(std::uint64_t offset,
                                                           std::uint64_t file_size) {
  char header[kHeaderSize];
  if (file().read_at(offset, header) < kHeaderSize) return std::nullopt;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    // Anything but zeros or a torn header is not ours.
    bool zeros = true;
    for (const char c : header) zeros = zeros && c == '\0';
    if (offset == 0 && !zeros && file_size >= kHeaderSize && std::memcmp(header, kMagic, 4) != 0) {
      damaged(path_, "it is not a journal of this store");
    }
    return std::nullopt;
  }
  if (load<std::uint32_t>(header + 28) != crc32({header, 28})) return std::nullopt;
  RecordInfo record{load<std::uint64_t>(header + 8), offset + kHeaderSize,
                    load<std::uint64_t>(header + 16)};
  if (record.body_offset + record.body_length > file_size) return std::nullopt;
  std::uint32_t crc = 0;
  std::string chunk;
  for (std::uint64_t done = 0; done < record.body_length;) {
    chunk.resize(std::min<std::uint64_t>(kChunk, record.body_length - done));
    file().read_at(record.body_offset + done, chunk);
    crc = crc32(chunk, crc);
    done += chunk.size();
  }
  if (crc != load<std::uint32_t>(header + 24)) {
    // A sealed header with a wrong body is a torn write only when nothing follows it.
    if (record.body_offset + record.body_length < file_size) damaged(path_, "a record is corrupt");
    return std::nullopt;
  }
  return record;
}

void Journal::for_each_operation(const RecordInfo& record,
                                 const std::function<void(const JournalOperation&)>& visit) {
  std::uint64_t at = record.body_offset;
  const std::uint64_t end = record.body_offset + record.body_length;
  auto take = [&](std::string& out, std::size_t length) {
    if (at + length > end) damaged(path_, "a record is malformed");
    out.resize(length);
    file().read_at(at, out);
    at += length;
  };
  std::string bytes;
  while (at < end) {
    JournalOperation operation;
    take(bytes, 3);
    operation.kind = static_cast<JournalOperation::Kind>(bytes[0]);
    take(operation.file_name, load<std::uint16_t>(bytes.data() + 1));
    switch (operation.kind) {
      case JournalOperation::Kind::Remove:
        break;
      case JournalOperation::Kind::Resize:
        take(bytes, 8);
        operation.offset = load<std::uint64_t>(bytes.data());
        break;
      case JournalOperation::Kind::Write: {
        take(bytes, 12);
        operation.offset = load<std::uint64_t>(bytes.data());
        take(operation.data, load<std::uint32_t>(bytes.data() + 8));
        break;
      }
      default:
        damaged(path_, "a record is malformed");
    }
    if (operation.file_name.find('/') != std::string::npos || operation.file_name.empty()) {
      damaged(path_, "a record names a file outside the directory");
    }
    visit(operation);
  }
}

std::uint64_t Journal::replay(std::uint64_t after,
                              const std::function<void(const JournalOperation&)>& apply) {
  const std::uint64_t file_size = file().size();
  std::uint64_t last = after;
  for (std::uint64_t at = 0; at < file_size;) {
    const std::optional<RecordInfo> record = read_record_at(at, file_size);
    if (!record) break;
    if (record->sequence > after) for_each_operation(*record, apply);
    last = std::max(last, record->sequence);
    at = record->body_offset + record->body_length;
  }
  return last;
}

std::set<std::string> Journal::file_names() {
  std::set<std::string> names;
  replay(0, [&](const JournalOperation& operation) { names.insert(operation.file_name); });
  return names;
}

void Journal::retire() {
  File& journal = file();
  if (journal.size() == 0) return;
  journal.resize(0);
  journal.sync();
}

}  // namespace tresk::store
