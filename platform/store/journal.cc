/*
 * Turns a set of pending file changes into one checksummed record in a journal file, and reads
 * such records back to apply them again. Writing goes through append, which streams the names and
 * body to the file first and puts the header in front of them last. Reading goes record by record
 * from offset 0: read_header_at finds where a record lies, intact checks its parts, and
 * for_each_operation decodes the body for the caller's callback. Records have no index, so each
 * one is found only through the end of the one before it, and the walk stops at the first that
 * isn't whole.
 */
#include "platform/store/journal.h"

#include <cstring>

#include "platform/store/bytes.h"
#include "platform/store/crc32.h"
#include "platform/store/store.h"

namespace tresk::store {
namespace {

// Opens every record, not just the file, so a reader can test any record boundary for it.
constexpr char kMagic[8] = {'T', 'R', 'S', 'K', 'J', 'N', 'L', '2'};
// One mebibyte: the amount gathered before a write, and the most read at once when a checksum is
// verified.
constexpr std::size_t kChunk = 1 << 20;

// A record: this header, the names of the files it touches, then its operations (the body).
constexpr std::size_t kHeaderSize = 40;
// The fields follow the eight magic bytes without gaps, and the writer and reader share these
// offsets, so moving one makes existing journals unreadable.
constexpr std::size_t kSequenceAt = 8;
constexpr std::size_t kBodyLengthAt = 16;
constexpr std::size_t kBodyCrcAt = 24;
constexpr std::size_t kNamesLengthAt = 28;
constexpr std::size_t kNamesCrcAt = 32;
// The header's checksum sits last and covers the 36 bytes before it.
constexpr std::size_t kHeaderCrcAt = 36;

// Each name as a 16-bit length and its bytes.
std::string names_section(const PendingChanges& changes) {
  std::string names;
  for (const auto& [name, file] : changes) {
    char length[2];
    // A ten-byte name takes twelve bytes in the section.
    store_value<std::uint16_t>(length, static_cast<std::uint16_t>(name.size()));
    names.append(length, sizeof length);
    names.append(name);
  }
  return names;
}

// Feeds the record's body to a sink in order. Writes that lie back to back go as one operation.
template <typename Sink>
void serialise(const PendingChanges& changes, SpillFile& spill, Sink&& sink) {
  // Three bytes, the kind and the name's length, then the name. A five-byte Write to "A.DAT" takes
  // 3 + 5 + 8 + 4 + 5 = 25 bytes with its offset, size and data.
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
  for (const auto& [file_name, file] : changes) {
    const std::string& name = file_name;  // not every compiler lets a lambda capture a binding
    // A file that is gone for good needs no writes or size, so Remove is its only operation.
    if (file.removed && !file.recreated) {
      operation_header(JournalOperation::Kind::Remove, name);
      continue;
    }
    // Emptying the file first keeps its old contents from showing through where the new writes
    // leave gaps.
    if (file.recreated) {
      operation_header(JournalOperation::Kind::Resize, name);
      number(0);
    }
    for_each_run(file.writes, written_end(file),
                 [&](std::uint64_t offset, std::uint64_t length, auto first, auto last) {
                   operation_header(JournalOperation::Kind::Write, name);
                   number(offset);
                   char size[4];
                   store_value<std::uint32_t>(size, static_cast<std::uint32_t>(length));
                   sink(std::string_view(size, sizeof size));
                   for_each_piece(spill, first, last, length, sink);
                 });
    // The final size comes after the writes, so it holds whatever length they gave the file.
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
    // Asked before opening, since opening creates the file. A new file's directory entry needs a
    // sync of its own to survive a crash.
    const bool existed = file_system_.exists(path_);
    file_ = file_system_.open(path_, OpenMode::Create);
    if (!existed) file_system_.sync_directory(directory_);
  }
  return *file_;
}

// With start 100, a 12-byte name list and a 50-byte body, the names go to 140, the body to 152,
// and the result is 202, where the next record may start.
std::uint64_t Journal::append(std::uint64_t start, std::uint64_t sequence,
                              const PendingChanges& changes, SpillFile& spill) {
  const std::string names = names_section(changes);
  File& journal = file();
  // The body is written and sealed in one pass; the header, written last, tells its length.
  std::string chunk = names;
  std::uint64_t at = start + kHeaderSize;
  std::uint64_t body_length = 0;
  std::uint32_t body_crc = 0;
  // The names already wait in the chunk but count in neither body_length nor body_crc; they have
  // their own fields in the header.
  serialise(changes, spill, [&](std::string_view bytes) {
    body_length += bytes.size();
    body_crc = crc32(bytes, body_crc);
    chunk.append(bytes);
    if (chunk.size() >= kChunk) {
      journal.write_at(at, chunk);
      at += chunk.size();
      chunk.clear();
    }
  });
  // Writes the remainder that never reached a full chunk.
  if (!chunk.empty()) journal.write_at(at, chunk);

  char header[kHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  store_value(header + kSequenceAt, sequence);
  store_value(header + kBodyLengthAt, body_length);
  store_value(header + kBodyCrcAt, body_crc);
  store_value(header + kNamesLengthAt, static_cast<std::uint32_t>(names.size()));
  store_value(header + kNamesCrcAt, crc32(names));
  store_value(header + kHeaderCrcAt, crc32({header, kHeaderCrcAt}));
  journal.write_at(start, {header, kHeaderSize});
  // One sync covers header and contents, so a crash before it ends may leave a header without its
  // whole body. The separate checksums let replay notice that.
  journal.sync();
  return start + kHeaderSize + names.size() + body_length;
}

std::uint64_t Journal::size() {
  return file().size();
}

void Journal::cut_back(std::uint64_t end) {
  File& journal = file();
  journal.resize(end);
  journal.sync();
}

std::optional<Journal::RecordInfo> Journal::read_header_at(std::uint64_t offset,
                                                           std::uint64_t file_size) {
  char header[kHeaderSize];
  // Fewer than 40 bytes left can't hold a header, so the records end here.
  if (file().read_at(offset, header) < kHeaderSize) return std::nullopt;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    // Anything but zeros or a torn header is not ours.
    bool zeros = true;
    for (const char c : header) zeros = zeros && c == '\0';
    // Only the very start of the file can prove it foreign. Later on, or when the first four bytes
    // do match, a bad header just counts as the end of the records.
    if (offset == 0 && !zeros && file_size >= kHeaderSize && std::memcmp(header, kMagic, 4) != 0) {
      damaged(path_, "it is not a journal of this store");
    }
    return std::nullopt;
  }
  if (load<std::uint32_t>(header + kHeaderCrcAt) != crc32({header, kHeaderCrcAt})) {
    return std::nullopt;
  }
  RecordInfo record{};
  record.sequence = load<std::uint64_t>(header + kSequenceAt);
  record.names_offset = offset + kHeaderSize;
  record.names_length = load<std::uint32_t>(header + kNamesLengthAt);
  record.names_crc = load<std::uint32_t>(header + kNamesCrcAt);
  record.body_offset = record.names_offset + record.names_length;
  record.body_length = load<std::uint64_t>(header + kBodyLengthAt);
  record.body_crc = load<std::uint32_t>(header + kBodyCrcAt);
  // The body length is tested alone first, so that a huge value can't wrap the sum in end() and
  // slip past the second test.
  if (record.body_length > file_size || record.end() > file_size) return std::nullopt;
  return record;
}

// Carries the checksum from chunk to chunk, so the result doesn't depend on where append split its
// writes. An empty body gives 0, the value append starts from.
bool Journal::intact(std::uint64_t offset, std::uint64_t length, std::uint32_t expected) {
  std::uint32_t crc = 0;
  std::string chunk;
  for (std::uint64_t done = 0; done < length;) {
    chunk.resize(std::min<std::uint64_t>(kChunk, length - done));
    file().read_at(offset + done, chunk);
    crc = crc32(chunk, crc);
    done += chunk.size();
  }
  return crc == expected;
}

void Journal::for_each_operation(const RecordInfo& record,
                                 const std::function<void(const JournalOperation&)>& visit) {
  std::uint64_t at = record.body_offset;
  const std::uint64_t end = record.body_offset + record.body_length;
  // Reads the next bytes of the body and moves on, refusing to cross the record's end, so a wrong
  // length can't pull in bytes of the next record.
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
        // Eight bytes of offset and four of data length, then the data itself.
        take(bytes, 12);
        operation.offset = load<std::uint64_t>(bytes.data());
        take(operation.data, load<std::uint32_t>(bytes.data() + 8));
        break;
      }
      default:
        damaged(path_, "a record is malformed");
    }
    // Checked before the visit, so the callback never sees such a name. Operations visited earlier
    // in the record are not undone.
    if (operation.file_name.find('/') != std::string::npos || operation.file_name.empty()) {
      damaged(path_, "a record names a file outside the directory");
    }
    visit(operation);
  }
}

Journal::Replayed Journal::replay(std::uint64_t after, std::uint64_t limit,
                                  const std::function<void(const JournalOperation&)>& apply) {
  // A limit inside a record leaves that record out, as its end then lies beyond file_size.
  const std::uint64_t file_size = std::min(file().size(), limit);
  Replayed replayed{after, 0};
  for (std::uint64_t at = 0; at < file_size;) {
    const std::optional<RecordInfo> record = read_header_at(at, file_size);
    if (!record) break;
    if (!intact(record->names_offset, record->names_length, record->names_crc) ||
        !intact(record->body_offset, record->body_length, record->body_crc)) {
      // A sealed header with a wrong body is a torn write only when nothing follows it.
      if (record->end() < file_size) damaged(path_, "a record is corrupt");
      break;
    }
    // Records at or below `after` are still verified and still move the end forward; only their
    // operations are skipped.
    if (record->sequence > after) for_each_operation(*record, apply);
    // Starts from `after`, so a journal with nothing newer returns that same number.
    replayed.last_sequence = std::max(replayed.last_sequence, record->sequence);
    replayed.end = record->end();
    at = record->end();
  }
  return replayed;
}

std::set<std::string> Journal::file_names(std::uint64_t limit) {
  std::set<std::string> names;
  const std::uint64_t file_size = std::min(file().size(), limit);
  std::string section;
  for (std::uint64_t at = 0; at < file_size;) {
    const std::optional<RecordInfo> record = read_header_at(at, file_size);
    if (!record) break;
    section.resize(record->names_length);
    // The body goes unchecked, so a record with a sound name list counts here even where replay
    // would reject its body.
    if (file().read_at(record->names_offset, section) != section.size() ||
        crc32(section) != record->names_crc) {
      break;
    }
    for (std::size_t i = 0; i < section.size();) {
      // The two length bytes must lie inside the section before they are loaded, and the name
      // after them before it is copied.
      if (i + 2 > section.size()) damaged(path_, "a record is malformed");
      const std::size_t length = load<std::uint16_t>(section.data() + i);
      if (length == 0 || i + 2 + length > section.size()) damaged(path_, "a record is malformed");
      std::string name = section.substr(i + 2, length);
      if (name.find('/') != std::string::npos) {
        damaged(path_, "a record names a file outside the directory");
      }
      // A file named by several records is kept once.
      names.insert(std::move(name));
      i += 2 + length;
    }
    at = record->end();
  }
  return names;
}

}  // namespace tresk::store
