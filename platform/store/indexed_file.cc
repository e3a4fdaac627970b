// Indexed files: creating, opening and rebuilding them, and the cursor of an open one.
#include "platform/store/store_internals.h"

namespace tresk::store {

// Lays out an empty index and an empty data file as one call. Both halves are set up before
// call.commit(), so the new definition and the emptied data file go in together.
void Store::create(const std::string& name, const FileDefinition& definition) {
  validate(name, definition);
  Impl::Call call(*impl_, name, true);
  IndexContext context(*impl_, name, definition);
  PendingFile& data = impl_->pending_file(context.data);
  data.recreated = true;
  data.removed = false;
  impl_->clear_writes(context.data.name, data);
  data.size = 0;
  context.lay_out();
  call.commit();
}

// The look-up may run more than once, because read_consistently repeats a read that met files
// being changed. The lambda therefore builds its result afresh each time.
std::unique_ptr<IndexedFile> Store::open(const std::string& name) {
  return impl_->read_consistently(name, [&] { return impl_->open_indexed(name); });
}

// Gives nullptr only when the index file is absent. An index without its data file is reported as
// damage, since the pair belongs together. Both states are refreshed before the definition is read
// from the index, because the checks that follow rest on it.
std::unique_ptr<IndexedFile> Store::Impl::open_indexed(const std::string& name) {
  if (!file_exists(name + ".IDX")) return nullptr;
  Impl::FileState& index = state(name + ".IDX");
  Impl::FileState& data = state(name + ".DAT");
  refresh(index);
  refresh(data);
  FileDefinition definition = read_definition(*this, index);
  IndexContext context(*this, name, definition);
  if (!file_exists(name + ".DAT")) damaged(data.name, "it is missing beside its index");
  // Only a data file that is too short is refused here. With 10 slots of 100 bytes, 1000 bytes are
  // needed: 950 is damage, while 1050 still opens, although index_in_step answers false for it.
  if (file_size(data) < context.slot_count() * definition.record_length) {
    damaged(data.name, "it is shorter than its index says");
  }
  return std::unique_ptr<IndexedFile>(new IndexedFile(*this, upper(name), std::move(definition)));
}

// Compares sizes only: the data file must be exactly as long as the slots counted in the index.
// Records and keys are not looked at. When either file is missing there is nothing to compare, and
// the answer is true.
bool Store::index_in_step(const std::string& name) {
  Impl& store = *impl_;
  return store.read_consistently(name, [&] {
    if (!store.file_exists(name + ".IDX") || !store.file_exists(name + ".DAT")) return true;
    Impl::FileState& index = store.state(name + ".IDX");
    Impl::FileState& data = store.state(name + ".DAT");
    store.refresh(index);
    store.refresh(data);
    const FileDefinition definition = read_definition(store, index);
    IndexContext context(store, name, definition);
    return store.file_size(data) == context.slot_count() * definition.record_length;
  });
}

namespace {

// The pages of an index being built in a file of its own. Keys come in ascending order, so only
// the right edge of each tree is in use: a small window of pages is kept, the rest is written.
class BuildPages final : public PageAccess {
 public:
  BuildPages(File& file, std::string name, std::size_t window)
      : file_(file), name_(std::move(name)), window_pages_(std::max<std::size_t>(window, 8)) {}

  // The pointer leads into the window and dies when trim evicts the page, so no pointer may be
  // kept across a call of trim.
  const char* read_page(std::uint32_t number) override { return page(number).bytes.get(); }
  char* write_page(std::uint32_t number) override {
    Page& held = page(number);
    held.dirty = true;
    return held.bytes.get();
  }
  // Numbers are given out in rising order and never reused, so the new number cannot be in the
  // window yet. The page starts zeroed and dirty, and reaches the file even if nobody writes to it
  // again.
  std::uint32_t allocate_page() override {
    const std::uint32_t number = count_++;
    Page& held = window_[number];
    held.bytes = std::make_unique<char[]>(kPageSize);
    std::memset(held.bytes.get(), 0, kPageSize);
    held.dirty = true;
    held.used = ++clock_;
    return number;
  }
  // Building only inserts, so a tree that gives a page back here is itself a sign of something
  // wrong.
  void free_page(std::uint32_t /*number*/) override { report_damage("a page was freed"); }
  [[noreturn]] void report_damage(const std::string& what) override {
    throw StoreError(StoreError::Kind::Damaged, name_,
                     "The new index " + name_ + " could not be built (" + what + ").");
  }

  std::uint32_t page_count() const { return count_; }

  // Between insertions: writes the pages least used lately while the window is full.
  void trim() {
    // The window may grow past its limit during one insertion. Once over it, the window is cut to
    // half, so that eviction and its sort do not run after every insertion. With a limit of 8 and
    // 9 pages held, the 5 least recently used are visited and 4 stay, plus the header if it is
    // among the 5.
    if (window_.size() <= window_pages_) return;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_use;
    by_use.reserve(window_.size());
    for (const auto& [number, held] : window_) by_use.emplace_back(held.used, number);
    std::sort(by_use.begin(), by_use.end());
    for (std::size_t i = 0; i + window_pages_ / 2 < by_use.size(); ++i) {
      const std::uint32_t number = by_use[i].second;
      if (number == 0) continue;  // the header stays until the end
      auto found = window_.find(number);
      write_out(number, found->second);
      window_.erase(found);
    }
  }
  // Writes what is still dirty, the header included. Pages evicted earlier are already in the
  // file; syncing is left to the caller.
  void write_all() {
    for (auto& [number, held] : window_) write_out(number, held);
  }

 private:
  struct Page {
    std::unique_ptr<char[]> bytes;
    bool dirty = false;
    std::uint64_t used = 0;
  };
  // Finds a page in the window or reads back one that trim evicted. Each access moves the clock
  // on, which gives trim its order of use. A number not yet allocated is reported as damage before
  // the file is touched.
  Page& page(std::uint32_t number) {
    auto found = window_.find(number);
    if (found == window_.end()) {
      if (number >= count_) report_damage("a page lies beyond its end");
      Page held;
      held.bytes = std::make_unique<char[]>(kPageSize);
      if (file_.read_at(std::uint64_t{number} * kPageSize, {held.bytes.get(), kPageSize}) !=
          kPageSize) {
        report_damage("a page written could not be read again");
      }
      found = window_.emplace(number, std::move(held)).first;
    }
    found->second.used = ++clock_;
    return found->second;
  }
  void write_out(std::uint32_t number, Page& held) {
    // A page read back and not changed is the same in the file already. Sealing comes last before
    // the write, so the seal covers the final bytes.
    if (!held.dirty) return;
    seal(held.bytes.get());
    file_.write_at(std::uint64_t{number} * kPageSize, {held.bytes.get(), kPageSize});
    held.dirty = false;
  }

  File& file_;
  std::string name_;
  std::size_t window_pages_;
  std::unordered_map<std::uint32_t, Page> window_;
  std::uint32_t count_ = 0;
  std::uint64_t clock_ = 0;
};

// Entries of one key, (key bytes, slot), sorted in bounded memory: runs of what fits are sorted
// and written to a scratch file, then merged. Ties come in slot order.
class EntrySorter {
 public:
  // An entry is the key followed by eight bytes of slot number. At 34 bytes an entry, 1 MiB of
  // memory holds 30840 entries; at least 16 are held however small the memory is.
  EntrySorter(FileSystem& file_system, std::string path, std::size_t key_length, std::size_t memory)
      : file_system_(file_system),
        path_(std::move(path)),
        entry_length_(key_length + 8),
        capacity_(std::max<std::size_t>(memory / entry_length_, 16)) {}

  // The key must have exactly the length given to the constructor, because entries are found again
  // by multiples of entry_length_ alone.
  void add(std::string_view key, std::uint64_t slot) {
    if (buffer_.size() >= capacity_ * entry_length_) write_run();
    buffer_.append(key);
    char tail[8];
    // The slot is stored with its highest byte first, so comparing bytes also compares slot
    // numbers: slot 258 ends in 01 02 and sorts after slot 3, which ends in 00 03. This is what
    // puts ties in slot order.
    for (int i = 7; i >= 0; --i) {
      tail[i] = static_cast<char>(slot & 0xFFU);
      slot >>= 8U;
    }
    buffer_.append(tail, sizeof tail);
  }

  // Calls `visit(key, slot)` for every entry in order.
  template <typename Visit>
  void merge(Visit&& visit) {
    // When everything fitted in memory, no scratch file is opened at all.
    if (runs_.empty()) {
      sort_buffer();
      for (std::size_t at = 0; at < buffer_.size(); at += entry_length_) emit(buffer_, at, visit);
      return;
    }
    // What is left in the buffer becomes the last run, and its memory is given up before the
    // readers take theirs.
    if (!buffer_.empty()) write_run();
    std::string().swap(buffer_);
    struct Reader {
      std::uint64_t next;  // in the scratch file
      std::uint64_t end;
      std::string chunk;
      std::size_t at = 0;
    };
    // Rounded down to whole entries, so that no entry straddles two chunks. For entries of 18
    // bytes, 65536 becomes 3640 entries, or 65520 bytes.
    const std::size_t chunk =
        std::max<std::size_t>(entry_length_ * 512, 64 * 1024) / entry_length_ * entry_length_;
    std::vector<Reader> readers;
    for (const auto& [start, end] : runs_) readers.push_back({start, end, {}, 0});
    // Loads the next chunk of a run and returns false when the run is used up. The last chunk may
    // be shorter, but is still made of whole entries.
    auto refill = [&](Reader& reader) {
      const std::uint64_t length = std::min<std::uint64_t>(chunk, reader.end - reader.next);
      reader.chunk.resize(length);
      if (length != 0 && scratch_->read_at(reader.next, reader.chunk) != length) {
        throw StoreError(StoreError::Kind::Io, path_,
                         "The scratch file " + path_ + " lost the entries sorted into it.");
      }
      reader.next += length;
      reader.at = 0;
      return length != 0;
    };
    for (Reader& reader : readers) refill(reader);
    const auto entry = [&](const Reader& reader) {
      return std::string_view(reader.chunk).substr(reader.at, entry_length_);
    };
    // The standard heap keeps the greatest element in front; comparing the other way round brings
    // the smallest entry there.
    auto later = [&](std::size_t a, std::size_t b) {
      return entry(readers[a]) > entry(readers[b]);
    };
    std::vector<std::size_t> heap;
    for (std::size_t i = 0; i < readers.size(); ++i) {
      if (!readers[i].chunk.empty()) heap.push_back(i);
    }
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
      // The reader with the smallest entry moves to the back, outside the heap proper. Only there
      // may it advance, since changing it inside would break the heap's order. It is then pushed
      // in again with its next entry, or dropped when its run has ended.
      std::pop_heap(heap.begin(), heap.end(), later);
      Reader& reader = readers[heap.back()];
      emit(reader.chunk, reader.at, visit);
      reader.at += entry_length_;
      if (reader.at < reader.chunk.size() || refill(reader)) {
        std::push_heap(heap.begin(), heap.end(), later);
      } else {
        heap.pop_back();
      }
    }
  }

 private:
  // Sorts 4-byte indices in place of whole entries, then copies the entries once in that order.
  // During the copy the buffer exists twice.
  void sort_buffer() {
    const std::size_t count = buffer_.size() / entry_length_;
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    const auto at = [&](std::uint32_t i) {
      return std::string_view(buffer_).substr(i * entry_length_, entry_length_);
    };
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return at(a) < at(b); });
    std::string sorted;
    sorted.reserve(buffer_.size());
    for (const std::uint32_t i : order) sorted.append(at(i));
    buffer_.swap(sorted);
  }
  void write_run() {
    sort_buffer();
    // The scratch file is opened with the first run only. It is cut to nothing because the sorter
    // of the previous key, or a build that broke off, may have left bytes under the same path.
    if (!scratch_) {
      scratch_ = file_system_.open(path_, OpenMode::Create);
      scratch_->resize(0);
    }
    scratch_->write_at(written_, buffer_);
    // Each run is kept as its start and its end, the end being the first byte past it.
    runs_.emplace_back(written_, written_ + buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
  }
  template <typename Visit>
  void emit(const std::string& bytes, std::size_t at, Visit& visit) {
    // Puts the slot together again from the eight bytes that add appended, highest byte first.
    std::uint64_t slot = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      slot = (slot << 8U) | static_cast<std::uint8_t>(bytes[at + entry_length_ - 8 + i]);
    }
    visit(std::string_view(bytes).substr(at, entry_length_ - 8), slot);
  }

  FileSystem& file_system_;
  std::string path_;
  std::size_t entry_length_;
  std::size_t capacity_;
  std::string buffer_;
  std::unique_ptr<File> scratch_;
  std::uint64_t written_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
};

}  // namespace

// Builds a new index from the data file alone and renames it over the old one. The old index stays
// in place when a short last record or repeated values of key 0 are found; the outcome then tells
// which, and nothing is replaced.
RebuildOutcome Store::rebuild_index(const std::string& name, const FileDefinition& definition,
                                    const std::function<void(double done)>& progress) {
  validate(name, definition);
  Impl& store = *impl_;
  if (store.in_transaction()) {
    throw StoreError(StoreError::Kind::Misuse, name,
                     "The index of " + name + " is rebuilt outside a transaction.");
  }
  // The writer lock keeps the data as it is while the index is built beside it.
  store.take_writer();
  // The writer lock is given back on every way out, the early returns and exceptions included.
  struct Release {
    Impl& store;
    ~Release() { store.release_writer(); }
  } release{store};
  Impl::FileState& data = store.state(name + ".DAT");
  Impl::FileState& index = store.state(name + ".IDX");
  store.refresh(data);
  const std::uint64_t length = definition.record_length;
  File* data_file = store.handle(data, false);
  // A missing data file counts as empty: there are no slots, the loops below never read from it,
  // and the result is an index without records.
  const std::uint64_t size = data_file == nullptr ? 0 : data_file->size();
  RebuildOutcome outcome;
  // The data file must be a whole number of records. With records of 100 bytes and a size of 1050,
  // the outcome names record 11, counted from 1, with a length of 50.
  if (size % length != 0) {
    outcome.short_record = size / length + 1;
    outcome.short_length = size % length;
    return outcome;
  }
  const std::uint64_t slots = size / length;
  const std::string building = store.path("TRSTORE.NEW");
  const std::string sorting = store.path("TRSTORE.SRT");
  std::unique_ptr<File> built = store.file_system_.open(building, OpenMode::Create);
  built->resize(0);
  // A quarter of the sort's memory holds the pages in use.
  BuildPages pages(*built, name + ".IDX", store.options_.sort_memory / 4 / kPageSize);
  // The header has to be allocated before any tree, so that it gets page 0, the one page that trim
  // keeps in the window.
  const std::uint32_t header = pages.allocate_page();

  // One pass over the data per key: key 0 also finds the free slots and the repeated keys.
  std::vector<std::uint32_t> roots;
  std::uint32_t free_root = 0;
  std::uint64_t records = 0;
  std::string chunk;
  // About 1 MiB is read at a time: 10485 records of 100 bytes. A record longer than that is still
  // read, one at a time.
  const std::uint64_t per_chunk = std::max<std::uint64_t>(1, (std::uint64_t{1} << 20U) / length);
  // Each key's pass reads every record and then merges its entries into the tree: two halves.
  const double whole = 2.0 * static_cast<double>(definition.keys.size()) *
                       static_cast<double>(std::max<std::uint64_t>(slots, 1));
  double done = 0;
  const auto tell = [&](std::uint64_t more) {
    done += static_cast<double>(more);
    if (progress) progress(std::min(done / whole, 1.0));
  };
  for (std::size_t k = 0; k < definition.keys.size(); ++k) {
    // Entries of the other keys carry key 0 as well, which makes them unique even when many
    // records share a value. With 6 bytes in key 0 and 20 in key 1, the entries of key 1 are 26
    // bytes long.
    const std::uint32_t key_length =
        definition.keys[k].length() + (k != 0 ? definition.keys[0].length() : 0);
    EntrySorter sorter(store.file_system_, sorting, key_length, store.options_.sort_memory);
    std::uint32_t free_page = 0;
    std::optional<BTree> free_slots;
    if (k == 0) {
      free_page = BTree::create(pages);
      // The tree is given the address of free_page because its root can move as it grows; the
      // variable holds the final root once the pass has ended.
      free_slots.emplace(pages, kFreeSlotKeyLength, free_page, &free_page);
    }
    for (std::uint64_t first = 0; first < slots; first += per_chunk) {
      const std::uint64_t count = std::min(per_chunk, slots - first);
      chunk.resize(count * length);
      if (data_file->read_at(first * length, chunk) != chunk.size()) {
        store.damaged(data.name, "it changed while its index was built");
      }
      for (std::uint64_t n = 0; n < count; ++n) {
        const std::span<const char> record(chunk.data() + n * length, length);
        // A record of nothing but zeros is a free slot. It gets no key entries, and in the first
        // pass it goes into the tree of free slots; later passes merely skip it.
        if (all_zero(record)) {
          if (free_slots) {
            free_slots->insert(slot_key(first + n), first + n);
            pages.trim();
          }
          continue;
        }
        sorter.add(composite_of(definition, k, record), first + n);
      }
      tell(count);
    }
    if (k == 0) free_root = free_page;
    std::uint32_t root = BTree::create(pages);
    BTree tree(pages, key_length, root, &root);
    std::string previous;
    bool first_entry = true;
    std::uint64_t merged = 0;
    sorter.merge([&](std::string_view key, std::uint64_t slot) {
      if (++merged % per_chunk == 0) tell(per_chunk);
      // Equal keys arrive next to each other in slot order, so the record in the lowest slot
      // passes and the later ones are reported, counted from 1. For the same key in slots 2, 5 and
      // 7, the list gets 6 and 8.
      if (k == 0 && !first_entry && key == previous) {
        outcome.repeated.push_back(slot + 1);
        return;
      }
      first_entry = false;
      if (k == 0) {
        previous.assign(key);
        // Records are counted under key 0 only, or each would be counted once per key.
        ++records;
      }
      if (!outcome.repeated.empty()) return;  // it will not be kept: only the repeats count
      tree.insert(key, slot);
      pages.trim();
    });
    // With a repeat found the index cannot be used, so the remaining keys are not read at all.
    if (!outcome.repeated.empty()) break;
    roots.push_back(root);
    // The merge reports only full chunks; setting the sum here makes up for the rest. With two
    // keys and 1000 slots the whole is 4000, and done stands at exactly 2000, or one half, after
    // key 0.
    done =
        static_cast<double>(2 * (k + 1)) * static_cast<double>(std::max<std::uint64_t>(slots, 1));
    tell(0);
  }
  store.file_system_.remove(sorting);
  if (!outcome.repeated.empty()) {
    // The repeats were found in key order; the caller gets them in the order of the data file.
    std::sort(outcome.repeated.begin(), outcome.repeated.end());
    built.reset();
    store.file_system_.remove(building);
    return outcome;
  }
  // The header is filled in last, since the roots, the counts and the number of pages are final
  // only now that every tree is complete.
  char* page = pages.write_page(header);
  write_header(page, definition);
  for (std::size_t k = 0; k < roots.size(); ++k) store_value(page + kRootsAt + 4 * k, roots[k]);
  store_value(page + kFreeSlotRootAt, free_root);
  store_value(page + kSlotCountAt, slots);
  store_value(page + kRecordCountAt, records);
  store_value(page + kPageCountAt, pages.page_count());
  pages.write_all();
  // The new index must be on the disk before the rename gives it the real name, or a power cut
  // could leave that name on a file with missing pages. From the reset on, `pages` refers to a
  // closed file and must not be used.
  built->sync();
  built.reset();

  // What the journal still holds for the old index must not be replayed over the new one.
  store.checkpoint_locked();
  store.begin_applying();
  try {
    // A handle kept open would go on reading the old file after the rename, so it is dropped
    // first.
    index.handle.reset();
    store.file_system_.rename(building, store.path(index.name));
    // The rename itself lasts through a power cut only once the directory is synced.
    store.file_system_.sync_directory(store.directory_);
  } catch (...) {
    // A failed rename must also end the applying state begun above, before the error goes on to
    // the caller.
    store.end_applying();
    throw;
  }
  // Cached pages belong to the old index. They are dropped here, and the shared version moves on
  // to show that the file has changed; known_version follows, so this station does not take its
  // own change for another's.
  store.cache_.drop_file(index.id);
  std::uint64_t& version = *index.version;
  shared_store(version, shared_load(version) + 1);
  index.known_version = shared_load(version);
  store.end_applying();
  return outcome;
}

// --- IndexedFile -------------------------------------------------------------------------------

struct IndexedFile::Cursor {
  // None has no position. Record stands on a stored record. Deleted keeps the image of a record
  // just erased, so that Next and Previous go on from its place while update and erase are
  // refused. Search stands at a prefix before anything was read.
  enum class Kind { None, Record, Deleted, Search };
  Kind kind = Kind::None;
  std::uint64_t slot = 0;
  // The record as this cursor last read or wrote it. It gives the keys for moving on, and update
  // and erase compare it with the stored bytes to notice a change made elsewhere.
  std::string image;
  int search_key = 0;
  std::string search_prefix;
  // The file's two halves, looked up by name once.
  Store::Impl::FileState* data = nullptr;
  Store::Impl::FileState* index = nullptr;

  void place(std::uint64_t record_slot, std::string record_image) {
    kind = Kind::Record;
    slot = record_slot;
    image = std::move(record_image);
    search_key = 0;
    search_prefix.clear();
  }
  IndexContext context(Store::Impl& store, const std::string& name,
                       const FileDefinition& definition) {
    if (data == nullptr) {
      data = &store.state(name + ".DAT");
      index = &store.state(name + ".IDX");
    }
    return {store, *data, *index, definition};
  }
};

IndexedFile::IndexedFile(Store::Impl& store, std::string name, FileDefinition definition)
    : store_(store),
      name_(std::move(name)),
      definition_(std::move(definition)),
      cursor_(std::make_unique<Cursor>()) {}

IndexedFile::~IndexedFile() = default;

namespace {

Status check_key(const FileDefinition& definition, int key) {
  return key >= 0 && static_cast<std::size_t>(key) < definition.keys.size() ? Status::Ok
                                                                            : Status::InvalidRecord;
}

}  // namespace

std::uint64_t IndexedFile::record_count() {
  return store_.read_consistently(name_, [&] {
    IndexContext context = cursor_->context(store_, name_, definition_);
    return load<std::uint64_t>(context.header() + kRecordCountAt);
  });
}

Status IndexedFile::insert(std::span<const char> record) {
  // A record of zeros is refused because in the data file it would mean a free slot.
  if (record.size() != definition_.record_length || all_zero(record)) return Status::InvalidRecord;
  Store::Impl::Call call(store_, name_, true);
  IndexContext context = cursor_->context(store_, name_, definition_);
  const std::string key0 = context.composite(0, record);
  const bool taken = context.with_tree(0, [&](BTree& tree) {
    // Finds the first entry not below the key and tests it for equality. Only key 0 has to be
    // unique; the other keys may repeat.
    const std::optional<TreeEntry> found = tree.find_greater_or_equal(key0);
    return found && found->key == key0;
  });
  if (taken) return Status::Duplicate;
  const std::uint64_t slot = context.take_slot();
  context.write_record(slot, record);
  for (std::size_t k = 0; k < definition_.keys.size(); ++k) {
    context.with_tree(k,
                      [&](BTree& tree) { return tree.insert(context.composite(k, record), slot); });
  }
  context.add_counts(1);
  call.commit();
  // The cursor moves only after the commit, so a duplicate or a failure leaves it where it was.
  cursor_->place(slot, std::string(record.data(), record.size()));
  return Status::Ok;
}

Status IndexedFile::update(std::span<const char> record) {
  if (record.size() != definition_.record_length || all_zero(record)) return Status::InvalidRecord;
  if (cursor_->kind != Cursor::Kind::Record) return Status::NoCurrentRecord;
  Store::Impl::Call call(store_, name_, true);
  IndexContext context = cursor_->context(store_, name_, definition_);
  std::string stored(definition_.record_length, '\0');
  // The record is changed only if it still holds what this cursor last saw. If another station
  // altered or erased it meanwhile, its change is kept and the caller has to read again.
  if (!context.read_record(cursor_->slot, stored) || stored != cursor_->image) {
    return Status::ChangedByOtherStation;
  }
  const std::string old_key0 = context.composite(0, stored);
  const std::string new_key0 = context.composite(0, record);
  // Looked up only when key 0 changes; otherwise the search would find the record's own entry and
  // call it a duplicate.
  if (old_key0 != new_key0) {
    const bool taken = context.with_tree(0, [&](BTree& tree) {
      const std::optional<TreeEntry> found = tree.find_greater_or_equal(new_key0);
      return found && found->key == new_key0;
    });
    if (taken) return Status::Duplicate;
  }
  for (std::size_t k = 0; k < definition_.keys.size(); ++k) {
    const std::string before = context.composite(k, stored);
    const std::string after = context.composite(k, record);
    // Entries that stay the same are left alone. A new key 0 replaces the entries of the other
    // keys too, because they carry its bytes.
    if (before == after) continue;
    context.with_tree(k, [&](BTree& tree) {
      if (!tree.erase(before)) context.store.damaged(context.index.name, "an entry is missing");
      return tree.insert(after, cursor_->slot);
    });
  }
  context.write_record(cursor_->slot, record);
  call.commit();
  // With the image brought up to date, a second update through this cursor compares against the
  // record just written.
  cursor_->image.assign(record.data(), record.size());
  return Status::Ok;
}

Status IndexedFile::erase() {
  if (cursor_->kind != Cursor::Kind::Record) return Status::NoCurrentRecord;
  Store::Impl::Call call(store_, name_, true);
  IndexContext context = cursor_->context(store_, name_, definition_);
  std::string stored(definition_.record_length, '\0');
  if (!context.read_record(cursor_->slot, stored) || stored != cursor_->image) {
    return Status::ChangedByOtherStation;
  }
  for (std::size_t k = 0; k < definition_.keys.size(); ++k) {
    context.with_tree(k, [&](BTree& tree) {
      if (!tree.erase(context.composite(k, stored))) {
        context.store.damaged(context.index.name, "an entry is missing");
      }
      return true;
    });
  }
  // The zeros mark the slot as free in the data file itself, which is what rebuild_index goes by;
  // free_slot records the same in the index.
  context.write_record(cursor_->slot, std::string(definition_.record_length, '\0'));
  context.free_slot(cursor_->slot);
  context.add_counts(-1);
  call.commit();
  // Slot and image stay as they are: the image is still needed to find the neighbours of the
  // erased record.
  cursor_->kind = Cursor::Kind::Deleted;
  return Status::Ok;
}

Status IndexedFile::read(Read how, int key, std::span<char> record) {
  if (check_key(definition_, key) != Status::Ok || record.size() != definition_.record_length) {
    return Status::InvalidRecord;
  }
  struct Found {
    Status status = Status::Ok;
    std::uint64_t slot = 0;
    std::string stored;
  };
  Found result = store_.read_consistently(name_, [&]() -> Found {
    IndexContext context = cursor_->context(store_, name_, definition_);
    const auto k = static_cast<std::size_t>(key);
    std::optional<TreeEntry> found;
    std::string wanted;
    const bool positioned =
        cursor_->kind == Cursor::Kind::Record || cursor_->kind == Cursor::Kind::Deleted;
    context.with_tree(k, [&](BTree& tree) {
      switch (how) {
        case Read::Equal:
        case Read::GreaterOrEqual:
          // This is the key without key 0 behind it, so it is the beginning of an entry. Searching
          // key 1 for SMITH finds SMITH000042, the first of the records that share the name, and
          // the Equal test below compares only those first five bytes.
          wanted = context.key_bytes(k, record);
          found = tree.find_greater_or_equal(wanted);
          break;
        case Read::First:
          found = tree.first();
          break;
        case Read::Last:
          found = tree.last();
          break;
        case Read::Next:
          if (positioned) {
            // The position is worked out from the image and not from a place in the tree. It
            // therefore holds when the entry has gone, or when this read uses another key than the
            // last one. The strict comparison steps past the record itself.
            found = tree.find_greater(context.composite(k, cursor_->image));
          } else if (cursor_->kind == Cursor::Kind::Search) {
            // After begin_search with M, Next gives the first entry from M upwards and Previous
            // the last one below M. The record found then becomes the position.
            found = tree.find_greater_or_equal(cursor_->search_prefix);
          }
          break;
        case Read::Previous:
          if (positioned) {
            found = tree.find_less(context.composite(k, cursor_->image));
          } else if (cursor_->kind == Cursor::Kind::Search) {
            found = tree.find_less(cursor_->search_prefix);
          }
          break;
      }
      return 0;
    });
    if ((how == Read::Next || how == Read::Previous) && !positioned &&
        cursor_->kind != Cursor::Kind::Search) {
      return {Status::NoCurrentRecord, 0, {}};
    }
    if (how == Read::Equal && found && found->key.compare(0, wanted.size(), wanted) != 0)
      found.reset();
    if (!found) {
      return {
          how == Read::Equal || how == Read::GreaterOrEqual ? Status::NotFound : Status::EndOfFile,
          0,
          {}};
    }
    std::string stored(definition_.record_length, '\0');
    // The entry is checked against the record it points to, so an index that has lost step with
    // its data is reported and a wrong record is never handed out.
    if (!context.read_record(found->value, stored) || context.composite(k, stored) != found->key) {
      store_.damaged(context.index.name, "it does not match its data file");
    }
    return {Status::Ok, found->value, std::move(stored)};
  });
  if (result.status != Status::Ok) return result.status;
  // `record` also carries the wanted key in, and the lambda above may run again, so neither it nor
  // the cursor's position is changed until the consistent read is over.
  std::memcpy(record.data(), result.stored.data(), result.stored.size());
  cursor_->place(result.slot, std::move(result.stored));
  return Status::Ok;
}

// Collects the distinct pieces found at one place in all entries that begin with the prefix, in
// sorted order. For the entries AB01X, AB01Y and AB02X, prefix AB, `at` 2 and length 2, the result
// is 01 and 02. The cursor keeps its position.
std::set<std::string> IndexedFile::key_parts(int key, std::string_view prefix, std::size_t at,
                                             std::size_t length) {
  if (check_key(definition_, key) != Status::Ok) return {};
  return store_.read_consistently(name_, [&] {
    std::set<std::string> parts;
    IndexContext context = cursor_->context(store_, name_, definition_);
    context.with_tree(static_cast<std::size_t>(key), [&](BTree& tree) {
      std::optional<TreeEntry> entry = tree.find_greater_or_equal(prefix);
      while (entry && entry->key.compare(0, prefix.size(), prefix) == 0) {
        if (at < entry->key.size()) parts.insert(entry->key.substr(at, length));
        std::optional<TreeEntry> next = tree.find_greater(entry->key);
        // Keys rise strictly. When they do not, a read without a lock met pages being changed
        // and is read again under the lock; under the lock the index is damaged.
        if (next && next->key <= entry->key) {
          context.store.damaged(context.index.name, "its keys do not rise");
        }
        entry = std::move(next);
      }
      return 0;
    });
    return parts;
  });
}

// Only sets the starting point; nothing is read, and a prefix that no entry has is accepted. An
// invalid key leaves the cursor as it was.
Status IndexedFile::begin_search(int key, std::string_view prefix) {
  if (check_key(definition_, key) != Status::Ok) return Status::InvalidRecord;
  cursor_->kind = Cursor::Kind::Search;
  cursor_->search_key = key;
  cursor_->search_prefix.assign(prefix);
  return Status::Ok;
}

// Takes the key's segments from the image without asking the store, so it gives the key as last
// seen, also for a record just erased.
std::optional<std::string> IndexedFile::current_key(int key) const {
  if (check_key(definition_, key) != Status::Ok) return std::nullopt;
  if (cursor_->kind != Cursor::Kind::Record && cursor_->kind != Cursor::Kind::Deleted)
    return std::nullopt;
  std::string bytes;
  for (const KeySegment& segment : definition_.keys[static_cast<std::size_t>(key)].segments) {
    bytes.append(cursor_->image.data() + segment.start, segment.length);
  }
  return bytes;
}

// Positions count from 1, so slot 0 is position 1. An erased record has none.
std::optional<std::uint64_t> IndexedFile::current_position() const {
  if (cursor_->kind != Cursor::Kind::Record) return std::nullopt;
  return cursor_->slot + 1;
}

// Goes straight to a slot without using the index trees. Position 0, an invalid key and a buffer
// of the wrong size all give NotFound.
Status IndexedFile::read_position(int key, std::uint64_t position, std::string_view key_text,
                                  std::span<char> record) {
  if (check_key(definition_, key) != Status::Ok || record.size() != definition_.record_length ||
      position == 0) {
    return Status::NotFound;
  }
  std::optional<std::string> found = store_.read_consistently(name_, [&] {
    IndexContext context = cursor_->context(store_, name_, definition_);
    std::optional<std::string> stored(std::in_place, definition_.record_length, '\0');
    // A slot may have been freed, or taken by another record, since the position was noted. The
    // test for zeros catches the first, and the key text the second when the key differs.
    if (!context.read_record(position - 1, *stored) || all_zero(*stored) ||
        context.key_bytes(static_cast<std::size_t>(key), *stored) != key_text) {
      stored.reset();
    }
    return stored;
  });
  if (!found) return Status::NotFound;
  std::string stored = std::move(*found);
  std::memcpy(record.data(), stored.data(), stored.size());
  cursor_->place(position - 1, std::move(stored));
  return Status::Ok;
}

}  // namespace tresk::store
