#include "platform/store/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/store/crc32.h"
#include "tests/support/memory_file_system.h"

namespace tresk::store {
namespace {

using testing::MemoryFileSystem;

constexpr const char* kDirectory = "/ledger";
constexpr std::uint32_t kLength = 24;

// Key 0: bytes 0-5, unique. Key 1: bytes 6-7, duplicates. Key 2: bytes 8-9 then 0-1.
FileDefinition test_definition() {
  return {kLength, {{{{0, 6}}}, {{{6, 2}}}, {{{8, 2}, {0, 2}}}}};
}

std::string record_of(int id, int group, int other, char fill = 'x') {
  char text[kLength + 1];
  std::snprintf(text, sizeof text, "%06d%02d%02d", id, group, other);
  std::string record(text);
  record.resize(kLength, fill);
  return record;
}

// The plain model the store must agree with: records by key 0, and every key's order.
struct Model {
  std::map<std::string, std::string> records;
  const FileDefinition definition = test_definition();

  std::string composite(std::size_t key, const std::string& record) const {
    std::string bytes;
    for (const KeySegment& s : definition.keys[key].segments)
      bytes += record.substr(s.start, s.length);
    if (key != 0) bytes += record.substr(0, 6);
    return bytes;
  }
  std::vector<std::string> in_order(std::size_t key) const {
    std::vector<std::string> all;
    for (const auto& [k, record] : records) all.push_back(record);
    std::sort(all.begin(), all.end(), [&](const std::string& a, const std::string& b) {
      return composite(key, a) < composite(key, b);
    });
    return all;
  }
  std::optional<std::string> after(std::size_t key, const std::string& current) const {
    for (const std::string& record : in_order(key)) {
      if (composite(key, record) > composite(key, current)) return record;
    }
    return std::nullopt;
  }
  std::optional<std::string> before(std::size_t key, const std::string& current) const {
    std::optional<std::string> found;
    for (const std::string& record : in_order(key)) {
      if (composite(key, record) < composite(key, current)) found = record;
    }
    return found;
  }
};

std::map<std::string, std::string> read_all(Store& store, const std::string& name) {
  std::map<std::string, std::string> all;
  std::unique_ptr<IndexedFile> file = store.open(name);
  if (!file) return all;
  std::string record(file->definition().record_length, ' ');
  for (Status s = file->read(Read::First, 0, record); s == Status::Ok;
       s = file->read(Read::Next, 0, record)) {
    all[record.substr(0, 6)] = record;
  }
  return all;
}

TEST(Store, AgreesWithAPlainModelOverALongRandomRun) {
  const std::uint64_t seed = 20261229;
  std::mt19937_64 random(seed);
  MemoryFileSystem disk;
  auto store = std::make_unique<Store>(disk, kDirectory);
  store->create("CASES", test_definition());
  auto file = store->open("CASES");
  Model model;
  std::optional<std::string> current;  // the record last read or written

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    const auto key = static_cast<int>(random() % 3);
    const int id = static_cast<int>(random() % 400);
    std::string buffer =
        record_of(id, static_cast<int>(random() % 7), static_cast<int>(random() % 5));
    const std::string before_buffer = buffer;
    switch (random() % 9) {
      case 0:
      case 1: {
        const bool fresh = model.records.count(buffer.substr(0, 6)) == 0;
        ASSERT_EQ(file->insert(buffer), fresh ? Status::Ok : Status::Duplicate);
        if (fresh) {
          model.records[buffer.substr(0, 6)] = buffer;
          current = buffer;
        }
        break;
      }
      case 2: {
        if (!current || model.records.count(current->substr(0, 6)) == 0) break;
        const bool clash = buffer.substr(0, 6) != current->substr(0, 6) &&
                           model.records.count(buffer.substr(0, 6)) != 0;
        ASSERT_EQ(file->update(buffer), clash ? Status::Duplicate : Status::Ok);
        if (!clash) {
          model.records.erase(current->substr(0, 6));
          model.records[buffer.substr(0, 6)] = buffer;
          current = buffer;
        }
        break;
      }
      case 3: {
        if (!current || model.records.count(current->substr(0, 6)) == 0) break;
        ASSERT_EQ(file->erase(), Status::Ok);
        model.records.erase(current->substr(0, 6));
        break;
      }
      case 4:
      case 5: {
        const std::optional<std::string> expected = !current            ? std::nullopt
                                                    : random() % 2 == 0 ? model.after(key, *current)
                                                                        : std::nullopt;
        if (!current) break;
        const bool forward = expected.has_value() || random() % 2 == 0;
        const auto wanted = forward ? model.after(key, *current) : model.before(key, *current);
        const Status status = file->read(forward ? Read::Next : Read::Previous, key, buffer);
        ASSERT_EQ(status == Status::Ok, wanted.has_value());
        if (wanted) {
          ASSERT_EQ(buffer, *wanted);
          current = buffer;
        } else {
          ASSERT_EQ(buffer, before_buffer) << "a failed read leaves the buffer alone";
        }
        break;
      }
      case 6: {
        // Equal on key 0, greater-or-equal on another key.
        const Read how = key == 0 ? Read::Equal : Read::GreaterOrEqual;
        std::optional<std::string> wanted;
        for (const std::string& record : model.in_order(static_cast<std::size_t>(key))) {
          const std::string probe =
              model.composite(static_cast<std::size_t>(key), buffer)
                  .substr(0, test_definition().keys[static_cast<std::size_t>(key)].length());
          const std::string have = model.composite(static_cast<std::size_t>(key), record);
          if (how == Read::Equal ? have.substr(0, probe.size()) == probe : have >= probe) {
            wanted = record;
            break;
          }
        }
        const Status status = file->read(how, key, buffer);
        ASSERT_EQ(status == Status::Ok, wanted.has_value());
        if (wanted) {
          ASSERT_EQ(buffer, *wanted);
          current = buffer;
        }
        break;
      }
      case 7: {
        const bool last = random() % 2 == 0;
        const auto order = model.in_order(static_cast<std::size_t>(key));
        const Status status = file->read(last ? Read::Last : Read::First, key, buffer);
        ASSERT_EQ(status == Status::Ok, !order.empty());
        if (!order.empty()) {
          ASSERT_EQ(buffer, last ? order.back() : order.front());
          current = buffer;
        }
        break;
      }
      case 8: {
        // Now and then: reopen, or rebuild the index from the data alone.
        if (random() % 10 != 0) break;
        file.reset();
        if (random() % 2 == 0) {
          store = std::make_unique<Store>(disk, kDirectory);
        } else {
          disk.remove(std::string(kDirectory) + "/CASES.IDX");
          ASSERT_TRUE(store->rebuild_index("CASES", test_definition()).built());
        }
        file = store->open("CASES");
        ASSERT_TRUE(file);
        current.reset();
        break;
      }
    }
  }
  EXPECT_EQ(read_all(*store, "CASES"), model.records);
  EXPECT_EQ(file->record_count(), model.records.size());
}

TEST(Store, CallsBehaveAsTheProgramsRelyOn) {
  MemoryFileSystem disk;
  Store store(disk, kDirectory);
  EXPECT_EQ(store.open("CASES"), nullptr) << "open of a missing file";
  store.create("CASES", test_definition());
  auto file = store.open("CASES");
  std::string buffer(kLength, ' ');
  EXPECT_EQ(file->read(Read::Next, 0, buffer), Status::NoCurrentRecord);
  EXPECT_EQ(file->insert(std::string(kLength, '\0')), Status::InvalidRecord)
      << "an all-NUL record would be a free slot";

  for (int id = 1; id <= 5; ++id) ASSERT_EQ(file->insert(record_of(id, 1, 0)), Status::Ok);
  EXPECT_EQ(file->current_key(0), "000005") << "insert makes its record current";

  // Reading on works after Delete.
  buffer = record_of(3, 0, 0);
  ASSERT_EQ(file->read(Read::Equal, 0, buffer), Status::Ok);
  ASSERT_EQ(file->erase(), Status::Ok);
  ASSERT_EQ(file->read(Read::Next, 0, buffer), Status::Ok);
  EXPECT_EQ(buffer.substr(0, 6), "000004");
  ASSERT_EQ(file->erase(), Status::Ok);
  ASSERT_EQ(file->read(Read::Previous, 0, buffer), Status::Ok);
  EXPECT_EQ(buffer.substr(0, 6), "000002");

  // Update may change key 0; the record keeps its position.
  const auto position = file->current_position();
  ASSERT_EQ(file->update(record_of(9, 1, 0)), Status::Ok);
  EXPECT_EQ(file->update(record_of(1, 1, 0)), Status::Duplicate);
  buffer.assign(kLength, ' ');
  ASSERT_EQ(file->read_position(0, *position, "000009", buffer), Status::Ok);
  EXPECT_EQ(file->read_position(0, *position, "000002", buffer), Status::NotFound);

  // A search positions before the first key that begins with the prefix.
  ASSERT_EQ(file->begin_search(0, "00000"), Status::Ok);
  ASSERT_EQ(file->read(Read::Next, 0, buffer), Status::Ok);
  EXPECT_EQ(buffer.substr(0, 6), "000001");

  // The freed slots are used again, and the file does not grow.
  const std::uint64_t size = disk.contents(std::string(kDirectory) + "/CASES.DAT").size();
  ASSERT_EQ(file->insert(record_of(20, 1, 0)), Status::Ok);
  ASSERT_EQ(file->insert(record_of(21, 1, 0)), Status::Ok);
  EXPECT_EQ(disk.contents(std::string(kDirectory) + "/CASES.DAT").size(), size);

  // Create empties an existing file.
  file.reset();
  store.create("CASES", test_definition());
  EXPECT_TRUE(read_all(store, "CASES").empty());
}

TEST(Store, AnotherStationsChangeMakesStatus80) {
  MemoryFileSystem disk;
  auto other_disk = disk.another_station();
  Store first(disk, kDirectory);
  first.create("CASES", test_definition());
  ASSERT_EQ(first.open("CASES")->insert(record_of(1, 1, 0)), Status::Ok);
  Store second(*other_disk, kDirectory);
  EXPECT_NE(first.station_number(), second.station_number());

  auto mine = first.open("CASES");
  auto theirs = second.open("CASES");
  std::string a = record_of(1, 0, 0);
  std::string b = a;
  ASSERT_EQ(mine->read(Read::Equal, 0, a), Status::Ok);
  ASSERT_EQ(theirs->read(Read::Equal, 0, b), Status::Ok);
  ASSERT_EQ(theirs->update(record_of(1, 2, 0)), Status::Ok);
  EXPECT_EQ(mine->update(record_of(1, 3, 0)), Status::ChangedByOtherStation);
  EXPECT_EQ(mine->erase(), Status::ChangedByOtherStation);
  ASSERT_EQ(mine->read(Read::Equal, 0, a), Status::Ok) << "reading again sees their change";
  EXPECT_EQ(a, record_of(1, 2, 0));
  EXPECT_EQ(mine->update(record_of(1, 3, 0)), Status::Ok);
  b = record_of(1, 0, 0);
  ASSERT_EQ(theirs->read(Read::Equal, 0, b), Status::Ok);
  EXPECT_EQ(b, record_of(1, 3, 0)) << "the other station's cache is not stale";
}

TEST(Store, ScopesMakeWritesAllOrNothingAndNest) {
  MemoryFileSystem disk;
  Store store(disk, kDirectory);
  store.create("A", test_definition());
  store.create("B", test_definition());
  {
    Transaction transaction(store);
    store.open("A")->insert(record_of(1, 1, 1));
    store.open("B")->insert(record_of(2, 1, 1));
    EXPECT_EQ(read_all(store, "A").size(), 1U) << "a scope reads its own writes";
  }
  EXPECT_TRUE(read_all(store, "A").empty());
  EXPECT_TRUE(read_all(store, "B").empty());
  {
    Transaction outer(store);
    store.open("A")->insert(record_of(1, 1, 1));
    {
      Transaction inner(store);
      store.open("B")->insert(record_of(2, 1, 1));
    }
    {
      Transaction inner(store);
      store.open("B")->insert(record_of(3, 1, 1));
      inner.commit();
    }
    outer.commit();
  }
  EXPECT_EQ(read_all(store, "A").size(), 1U);
  EXPECT_EQ(read_all(store, "B").size(), 1U) << "the abandoned inner scope left nothing";
  EXPECT_EQ(read_all(store, "B").begin()->first, "000003");
  {
    Transaction transaction(store);
    store.remove_file("B.DAT");
    store.remove_file("B.IDX");
    auto plain = store.open_record_file("PLAIN.DAT", 8, true);
    plain->write(2, std::string("ABCDEFGH"));
    transaction.commit();
  }
  EXPECT_FALSE(store.exists("B"));
  EXPECT_EQ(disk.contents(std::string(kDirectory) + "/PLAIN.DAT"),
            std::string(8, '\0') + "ABCDEFGH");
}

// Scopes nested four deep, each committed or left at random, over a transaction that holds more
// than its bound in memory: what the store reads must be what a model keeps by copying.
TEST(Store, NestedScopesOverSpilledWritesAgreeWithAModel) {
  for (const std::size_t bound : {std::size_t{64} << 20U, std::size_t{8} << 10U}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    std::mt19937_64 random(bound);
    MemoryFileSystem disk;
    StoreOptions options;
    options.transaction_memory = bound;
    Store store(disk, kDirectory, options);
    store.create("CASES", test_definition());
    std::vector<std::map<std::string, std::string>> models(1);
    std::vector<std::unique_ptr<Transaction>> scopes;
    scopes.push_back(std::make_unique<Transaction>(store));
    auto file = store.open("CASES");
    for (int step = 0; step < 3000; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      auto& model = models.back();
      const int id = static_cast<int>(random() % 500);
      std::string buffer = record_of(id, static_cast<int>(random() % 7), step % 97);
      const std::string key = buffer.substr(0, 6);
      const auto choice = random() % 20;
      if (choice < 2 && scopes.size() < 4) {
        scopes.push_back(std::make_unique<Transaction>(store));
        models.push_back(model);
      } else if (choice < 4 && scopes.size() > 1) {
        const bool keep = random() % 2 == 0;
        if (keep) scopes.back()->commit();
        scopes.pop_back();
        if (keep) models[models.size() - 2] = models.back();
        models.pop_back();
      } else if (choice < 12) {
        const bool fresh = model.count(key) == 0;
        ASSERT_EQ(file->insert(buffer), fresh ? Status::Ok : Status::Duplicate);
        if (fresh) model[key] = buffer;
      } else {
        std::string found = buffer;
        if (file->read(Read::Equal, 0, found) != Status::Ok) continue;
        if (choice < 16) {
          ASSERT_EQ(file->erase(), Status::Ok);
          model.erase(key);
        } else {
          found[12] = static_cast<char>('a' + step % 26);
          ASSERT_EQ(file->update(found), Status::Ok);
          model[key] = found;
        }
      }
      if (step % 500 == 0) {
        ASSERT_EQ(read_all(store, "CASES"), models.back());
      }
    }
    while (scopes.size() > 1) {
      scopes.back()->commit();
      scopes.pop_back();
      models[models.size() - 2] = models.back();
      models.pop_back();
    }
    scopes.back()->commit();
    scopes.clear();
    file.reset();
    EXPECT_EQ(read_all(store, "CASES"), models.back());
    EXPECT_EQ(disk.exists(std::string(kDirectory) + "/TRSTORE.SPL"), bound < (1U << 20U))
        << "the small bound spilled, the large one did not";
    Store again(disk, kDirectory);
    EXPECT_EQ(read_all(again, "CASES"), models.back());
  }
}

// Runs `work` on a copy of `original`, cut by each fault at each call from 1 to `calls` + 2,
// then hands `check` the disk as the next start finds it and whether the work returned.
void cut_at_each_call(const MemoryFileSystem& original, const StoreOptions& options,
                      std::uint64_t calls, const std::function<bool(Store&)>& work,
                      const std::function<void(MemoryFileSystem&, bool)>& check) {
  for (const auto fault : {MemoryFileSystem::Fault::Error, MemoryFileSystem::Fault::DiskFull,
                           MemoryFileSystem::Fault::PowerCut, MemoryFileSystem::Fault::Kill}) {
    for (std::uint64_t call = 1; call <= calls + 2; ++call) {
      SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at call " +
                   std::to_string(call));
      auto disk = original.copy();
      bool finished = false;
      {
        auto store = std::make_unique<Store>(*disk, kDirectory, options);
        disk->fail_at(call, fault);
        try {
          finished = work(*store);
        } catch (const StoreError&) {
        } catch (const SystemError&) {
        } catch (const testing::PowerCut&) {
        }
        disk->clear_fault();
        store.reset();
      }
      std::unique_ptr<MemoryFileSystem> next;
      if (fault == MemoryFileSystem::Fault::PowerCut) next = disk->after_power_cut(call);
      try {
        check(next ? *next : *disk, finished);
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    }
  }
}

// The state every cut must leave: either this or the state after the transaction.
struct Snapshot {
  std::map<std::string, std::string> a, b, c;
  bool c_exists = false;
  bool operator==(const Snapshot&) const = default;
};

Snapshot take_snapshot(Store& store) {
  Snapshot snapshot;
  snapshot.a = read_all(store, "A");
  snapshot.b = read_all(store, "B");
  snapshot.c_exists = store.exists("C");
  snapshot.c = read_all(store, "C");
  return snapshot;
}

void prepare(MemoryFileSystem& disk) {
  Store store(disk, kDirectory);
  store.create("A", test_definition());
  store.create("B", test_definition());
  Transaction transaction(store);
  auto a = store.open("A");
  auto b = store.open("B");
  // A's key-0 leaf is nearly full, so that the change below splits it.
  for (int id = 0; id < 280; ++id) a->insert(record_of(id, id % 7, id % 5));
  for (int id = 0; id < 40; ++id) b->insert(record_of(id, id % 3, id % 2));
  transaction.commit();
}

// Several files, splits, frees, a new file and a plain file.
void change_everything(Store& store) {
  Transaction transaction(store);
  auto a = store.open("A");
  auto b = store.open("B");
  std::string buffer = record_of(0, 0, 0);
  for (int id = 0; id < 280; id += 40) {
    buffer = record_of(id, 0, 0);
    if (a->read(Read::Equal, 0, buffer) == Status::Ok) a->erase();
  }
  {
    Transaction left(store);
    for (int id = 2000; id < 2030; ++id) a->insert(record_of(id, 2, 2));
  }
  {
    Transaction kept(store);
    for (int id = 1000; id < 1030; ++id) a->insert(record_of(id, 1, 1));
    kept.commit();
  }
  for (Status s = b->read(Read::First, 1, buffer); s == Status::Ok;
       s = b->read(Read::Next, 1, buffer)) {
    std::string changed = buffer;
    changed[10] = 'U';
    b->update(changed);
  }
  store.create("C", test_definition());
  store.open("C")->insert(record_of(7, 7, 7));
  transaction.commit();
}

// Also when the transaction holds more than its bound, so that its pages wait in the spill file.
TEST(Store, ATransactionCutAtAnyCallLeavesAllOrNothing) {
  for (const std::size_t bound : {std::size_t{64} << 20U, std::size_t{8} << 10U}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    StoreOptions options;
    options.transaction_memory = bound;
    MemoryFileSystem original;
    prepare(original);
    Snapshot before;
    Snapshot after;
    std::uint64_t calls = 0;
    {
      auto disk = original.copy();
      Store store(*disk, kDirectory, options);
      before = take_snapshot(store);
      const std::uint64_t start = disk->calls();
      change_everything(store);
      calls = disk->calls() - start;
      after = take_snapshot(store);
      ASSERT_EQ(disk->exists(std::string(kDirectory) + "/TRSTORE.SPL"), bound < (1U << 20U));
    }
    ASSERT_NE(before, after);
    ASSERT_GT(calls, 20U);

    cut_at_each_call(
        original, options, calls,
        [](Store& store) {
          change_everything(store);
          return true;
        },
        [&](MemoryFileSystem& survivor, bool committed) {
          Store store(survivor, kDirectory);
          const Snapshot found = take_snapshot(store);
          EXPECT_TRUE(found == after || (!committed && found == before));
          if (committed) {
            EXPECT_TRUE(found == after) << "commit() returned, so all of it is there";
          }
        });
  }
}

// Units that lie back to back reach the journal and the files as long runs (split where a run
// would grow too long); a cut at any call still leaves all or nothing.
TEST(Store, LongRunsOfAdjacentWritesCutAtAnyCallLeaveAllOrNothing) {
  constexpr std::uint32_t kUnit = 16384;
  constexpr std::uint64_t kStored = 80;  // 1.25 MiB: more than one run
  constexpr std::uint64_t kWritten = kStored + 40;
  const std::string path = std::string(kDirectory) + "/PLAIN.DAT";
  MemoryFileSystem original;
  {
    Store store(original, kDirectory);
    auto plain = store.open_record_file("PLAIN.DAT", kUnit, true);
    Transaction transaction(store);
    for (std::uint64_t n = 1; n <= kStored; ++n) plain->write(n, std::string(kUnit, 'a'));
    transaction.commit();
  }
  auto change = [&](Store& store) {
    auto plain = store.open_record_file("PLAIN.DAT", kUnit, false);
    Transaction transaction(store);
    for (std::uint64_t n = 1; n <= kWritten; ++n) {
      plain->write(n, std::string(kUnit, static_cast<char>('b' + n % 7)));
    }
    transaction.commit();
  };
  const std::string before = original.contents(path);
  std::string after;
  std::uint64_t calls = 0;
  {
    auto disk = original.copy();
    Store store(*disk, kDirectory);
    const std::uint64_t start = disk->calls();
    change(store);
    calls = disk->calls() - start;
    after = disk->contents(path);
  }
  ASSERT_EQ(after.size(), kWritten * kUnit);
  EXPECT_LT(calls, kWritten) << "units are read only where the file has them, written in runs";

  cut_at_each_call(
      original, {}, calls,
      [&](Store& store) {
        change(store);
        return true;
      },
      [&](MemoryFileSystem& survivor, bool committed) {
        const Store store(survivor, kDirectory);
        const std::string found = survivor.contents(path);
        EXPECT_TRUE(found == after || (!committed && found == before));
      });
}

TEST(Store, RecoveryCutByAnotherPowerCutStillRecovers) {
  MemoryFileSystem original;
  prepare(original);
  Snapshot before;
  Snapshot after;
  {
    auto disk = original.copy();
    Store store(*disk, kDirectory);
    before = take_snapshot(store);
    change_everything(store);
    after = take_snapshot(store);
  }
  // Cut the power just after the journal was synced, then again during each call of recovery.
  for (std::uint64_t call = 1; call < 400; call += 7) {
    auto disk = original.copy();
    {
      Store store(*disk, kDirectory);
      change_everything(store);
      disk->fail_at(1, MemoryFileSystem::Fault::PowerCut);
    }
    auto rebooted = disk->after_power_cut(call);
    rebooted->fail_at(call, MemoryFileSystem::Fault::PowerCut);
    try {
      Store store(*rebooted, kDirectory);
      take_snapshot(store);
    } catch (const testing::PowerCut&) {
    }
    auto again = rebooted->after_power_cut(call + 1);
    Store store(*again, kDirectory);
    EXPECT_TRUE(take_snapshot(store) == after) << "call " << call;
  }
}

TEST(Store, ARunningStationRecoversWhenAWriterDiesMidCommit) {
  MemoryFileSystem original;
  prepare(original);
  auto disk = original.copy();
  auto reader_disk = disk->another_station();
  Store reader(*reader_disk, kDirectory);
  const Snapshot before = take_snapshot(reader);
  bool recovered_something = false;
  for (std::uint64_t call = 1; call < 60; ++call) {
    auto writer_disk = disk->another_station();
    {
      Store writer(*writer_disk, kDirectory);
      const Snapshot start = take_snapshot(reader);
      writer_disk->fail_at(call, MemoryFileSystem::Fault::Kill);
      bool committed = false;
      try {
        Transaction transaction(writer);
        writer.open("A")->insert(record_of(5000 + static_cast<int>(call), 1, 1));
        transaction.commit();
        committed = true;
      } catch (const testing::PowerCut&) {
      } catch (const StoreError&) {
      }
      writer_disk->clear_fault();
      const Snapshot seen = take_snapshot(reader);
      const bool has =
          seen.a.count(record_of(5000 + static_cast<int>(call), 0, 0).substr(0, 6)) != 0;
      if (committed) {
        EXPECT_TRUE(has) << call;
      }
      if (has && !committed) recovered_something = true;
      if (!has) {
        EXPECT_TRUE(seen == start) << call;
      }
    }
  }
  EXPECT_TRUE(recovered_something) << "some kill fell after the journal was synced";
  EXPECT_NE(take_snapshot(reader), before);
}

TEST(Store, DamagedFilesGiveAClearErrorOrARebuild) {
  const std::string dat = std::string(kDirectory) + "/A.DAT";
  const std::string idx = std::string(kDirectory) + "/A.IDX";
  const std::string journal = std::string(kDirectory) + "/TRSTORE.JNL";
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> damage;
  } cases[] = {
      {"truncated data",
       [&](MemoryFileSystem& d) { d.set_contents(dat, d.contents(dat).substr(0, 500)); }},
      {"bit flip in the index",
       [&](MemoryFileSystem& d) {
         std::string bytes = d.contents(idx);
         bytes[4096 + 100] = static_cast<char>(bytes[4096 + 100] ^ 0x10);
         d.set_contents(idx, bytes);
       }},
      {"truncated index",
       [&](MemoryFileSystem& d) { d.set_contents(idx, d.contents(idx).substr(0, 5000)); }},
      {"foreign index", [&](MemoryFileSystem& d) { d.set_contents(idx, std::string(8192, 'Z')); }},
      {"key bytes flipped in the data",
       [&](MemoryFileSystem& d) {
         std::string bytes = d.contents(dat);
         bytes[kLength * 10 + 1] = 'Q';
         d.set_contents(dat, bytes);
       }},
      {"foreign journal",
       [&](MemoryFileSystem& d) { d.set_contents(journal, std::string(100, 'J')); }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    MemoryFileSystem original;
    prepare(original);
    auto disk = original.copy();
    damage(*disk);
    try {
      Store store(*disk, kDirectory);
      read_all(store, "A");
      auto file = store.open("A");
      std::string buffer = record_of(10, 0, 0);
      for (int id = 0; id < 280; ++id) {
        buffer = record_of(id, 0, 0);
        file->read(Read::Equal, 0, buffer);
      }
      ADD_FAILURE() << "damage went unnoticed";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.kind(), StoreError::Kind::Damaged);
      EXPECT_NE(std::string(error.what()).find(error.file()), std::string::npos)
          << "the message names the file: " << error.what();
      EXPECT_NE(std::string(error.what()).find("backup"), std::string::npos) << error.what();
    }
    // An index is only a cache of the data: rebuilding it mends the index cases.
    if (std::string(what).find("index") != std::string::npos) {
      disk->remove(journal);
      Store store(*disk, kDirectory);
      EXPECT_TRUE(store.rebuild_index("A", test_definition()).built());
      EXPECT_EQ(read_all(store, "A").size(), 280U);
    }
  }
}

TEST(Store, RebuildReportsRepeatedKeysAndDropsNothing) {
  MemoryFileSystem disk;
  const std::string dat = std::string(kDirectory) + "/HANDOFF.DAT";
  disk.set_contents(dat, record_of(1, 1, 1) + record_of(2, 1, 1) + record_of(1, 2, 2));
  Store store(disk, kDirectory);
  EXPECT_FALSE(store.exists("HANDOFF"));
  EXPECT_EQ(store.rebuild_index("HANDOFF", test_definition()).repeated,
            std::vector<std::uint64_t>{3});
  EXPECT_FALSE(store.exists("HANDOFF"));
  EXPECT_EQ(disk.contents(dat).size(), 3 * kLength);
  disk.set_contents(dat, record_of(1, 1, 1) + std::string(kLength, '\0') + record_of(2, 1, 1));
  EXPECT_TRUE(store.rebuild_index("HANDOFF", test_definition()).built());
  auto file = store.open("HANDOFF");
  EXPECT_EQ(file->record_count(), 2U);
  ASSERT_EQ(file->insert(record_of(3, 1, 1)), Status::Ok);
  EXPECT_EQ(disk.contents(dat).substr(kLength, 6), "000003") << "the free slot is used first";
  file.reset();

  // A file that ends part way into a record keeps it: nothing is cut, no index is built.
  const std::string cut =
      record_of(1, 1, 1) + record_of(2, 1, 1) + record_of(3, 1, 1).substr(0, 10);
  disk.remove(std::string(kDirectory) + "/HANDOFF.IDX");
  disk.set_contents(dat, cut);
  Store again(disk, kDirectory);
  const RebuildOutcome outcome = again.rebuild_index("HANDOFF", test_definition());
  EXPECT_FALSE(outcome.built());
  EXPECT_EQ(outcome.short_record, 3U);
  EXPECT_EQ(outcome.short_length, 10U);
  EXPECT_FALSE(again.exists("HANDOFF"));
  EXPECT_EQ(disk.contents(dat), cut);
}

// Every key's records in its order, and the count the index keeps.
std::vector<std::vector<std::string>> key_orders(Store& store, const std::string& name) {
  std::vector<std::vector<std::string>> orders;
  std::unique_ptr<IndexedFile> file = store.open(name);
  if (!file) return orders;
  std::string record(file->definition().record_length, ' ');
  for (int key = 0; key < static_cast<int>(file->definition().keys.size()); ++key) {
    orders.emplace_back();
    for (Status s = file->read(Read::First, key, record); s == Status::Ok;
         s = file->read(Read::Next, key, record)) {
      orders.back().push_back(record);
    }
  }
  orders.push_back({std::to_string(file->record_count())});
  return orders;
}

// A file of 300 records with free slots, whose index is built again from its data, sorted in
// runs of a few entries; cut at any call the rebuild leaves the old index (or none) or the new
// one, each agreeing with the data, and the data as it was.
TEST(Store, RebuildSortsInRunsAndPutsTheNewIndexInPlaceWhole) {
  const std::string dat = std::string(kDirectory) + "/A.DAT";
  const std::string idx = std::string(kDirectory) + "/A.IDX";
  StoreOptions options;
  options.sort_memory = 512;
  MemoryFileSystem original;
  std::vector<std::vector<std::string>> expected;
  {
    Store store(original, kDirectory);
    store.create("A", test_definition());
    Transaction transaction(store);
    auto file = store.open("A");
    for (int id = 300; id > 0; --id) file->insert(record_of(id * 7 % 311, id % 5, id % 11));
    std::string buffer = record_of(0, 0, 0);
    for (int id = 3; id < 300; id += 25) {
      buffer = record_of(id, 0, 0);
      if (file->read(Read::Equal, 0, buffer) == Status::Ok) file->erase();
    }
    transaction.commit();
    expected = key_orders(store, "A");
  }
  ASSERT_LT(std::stoi(expected.back().front()), 300) << "some slots are free";
  {
    // A file of many pages, built through a window of a few.
    auto disk = original.copy();
    Store store(*disk, kDirectory, options);
    store.create("MANY", test_definition());
    Transaction transaction(store);
    auto file = store.open("MANY");
    for (int id = 0; id < 6000; ++id) file->insert(record_of(id * 7 % 6007, id % 5, id % 11));
    transaction.commit();
    file.reset();
    const auto many = key_orders(store, "MANY");
    disk->remove(std::string(kDirectory) + "/MANY.IDX");
    std::vector<double> progress;
    ASSERT_TRUE(store
                    .rebuild_index("MANY", test_definition(),
                                   [&](double done) { progress.push_back(done); })
                    .built());
    EXPECT_EQ(key_orders(store, "MANY"), many);
    // Told as it goes, key by key, rising to the whole.
    ASSERT_GE(progress.size(), 2 * test_definition().keys.size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
  }
  for (const bool old_index : {true, false}) {
    SCOPED_TRACE(old_index ? "over the old index" : "where the index was missing");
    auto setup = original.copy();
    if (!old_index) setup->remove(idx);
    std::uint64_t calls = 0;
    {
      auto disk = setup->copy();
      Store store(*disk, kDirectory, options);
      const std::uint64_t start = disk->calls();
      ASSERT_TRUE(store.rebuild_index("A", test_definition()).built());
      calls = disk->calls() - start;
      EXPECT_EQ(key_orders(store, "A"), expected);
      EXPECT_EQ(disk->contents(dat), setup->contents(dat));
      // Once the rebuild has returned, a power cut keeps the new index.
      auto cut = disk->after_power_cut(1);
      Store after_cut(*cut, kDirectory);
      EXPECT_EQ(key_orders(after_cut, "A"), expected);
    }
    cut_at_each_call(
        *setup, options, calls,
        [](Store& store) { return store.rebuild_index("A", test_definition()).built(); },
        [&](MemoryFileSystem& survivor, bool built) {
          Store store(survivor, kDirectory);
          EXPECT_EQ(survivor.contents(dat), setup->contents(dat));
          if (store.exists("A") || built || old_index) {
            EXPECT_EQ(key_orders(store, "A"), expected);
          }
          if (!store.exists("A")) {
            ASSERT_TRUE(store.rebuild_index("A", test_definition()).built());
            EXPECT_EQ(key_orders(store, "A"), expected);
          }
        });
  }
}

// The numbers a file holds are stored least significant byte first, on any machine: the record
// length in the index's header, and the record number that the key-0 leaf gives each key.
TEST(Store, StoredNumbersAreLittleEndian) {
  MemoryFileSystem disk;
  {
    Store store(disk, kDirectory);
    store.create("A", {300, {{{{0, 6}}}}});
    std::string record(300, 'r');
    record.replace(0, 6, "KEY001");
    auto file = store.open("A");
    ASSERT_EQ(file->insert(record), Status::Ok);
    record.replace(0, 6, "KEY002");
    ASSERT_EQ(file->insert(record), Status::Ok);
  }
  const std::string index = disk.contents(std::string(kDirectory) + "/A.IDX");
  EXPECT_EQ(index.substr(8, 4), std::string("\x2C\x01\x00\x00", 4)) << "300 as the record length";
  const std::size_t at = index.find("KEY002");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(index.substr(at + 6, 6), std::string("\x01\x00\x00\x00\x00\x00", 6))
      << "record 2 is slot 1";
}

// Runs `work` on a disk that fails at `call` from now; true when the work returned. The fault is
// cleared after it.
bool returns_despite(MemoryFileSystem& disk, std::uint64_t call, MemoryFileSystem::Fault fault,
                     const std::function<void()>& work) {
  disk.fail_at(call, fault);
  bool returned = false;
  try {
    work();
    returned = true;
  } catch (const SystemError&) {
  } catch (const StoreError&) {
  }
  disk.clear_fault();
  return returned;
}

// A disk that goes bad part way into a commit and stays bad while the journal would be cut back:
// the commit is kept whole or fails whole. Once the disk works again the next commit lies where
// the failed one began, and the power is cut at each of its calls in turn: after the restart the
// journal gives what was reported stored, and once the next commit is stored, never what was
// reported failed. A power cut never makes the journal look damaged.
TEST(Store, ACommitOnADiskGoneBadLeavesTheJournalWholeForTheNext) {
  MemoryFileSystem original;
  prepare(original);
  const auto insert = [](Store& store, int id, int count = 1) {
    Transaction transaction(store);
    auto file = store.open("A");
    for (int n = 0; n < count; ++n) file->insert(record_of(id + n, 1, 1));
    transaction.commit();
  };
  const auto has = [](Store& store, int id) {
    return read_all(store, "A").count(record_of(id, 0, 0).substr(0, 6)) != 0;
  };
  std::uint64_t calls = 0;
  {
    auto disk = original.copy();
    Store store(*disk, kDirectory);
    insert(store, 5000);
    const std::uint64_t start = disk->calls();
    insert(store, 5001);
    calls = disk->calls() - start;
  }
  for (std::uint64_t call = 1; call <= calls; ++call) {
    for (std::uint64_t cut = 1;; ++cut) {
      SCOPED_TRACE("the disk goes bad at call " + std::to_string(call) +
                   ", the power goes at call " + std::to_string(cut) + " of the next commit");
      auto disk = original.copy();
      bool stored = false;
      bool next_stored = false;
      {
        Store store(*disk, kDirectory);
        insert(store, 5000);
        stored = returns_despite(*disk, call, MemoryFileSystem::Fault::Broken,
                                 [&] { insert(store, 5001); });
        disk->fail_at(cut, MemoryFileSystem::Fault::PowerCut);
        try {
          insert(store, 5002, 20);  // a longer record than the failed one
          next_stored = true;
        } catch (const testing::PowerCut&) {
        }
        if (next_stored) {
          disk->clear_fault();
          EXPECT_EQ(has(store, 5001), stored);
          EXPECT_TRUE(has(store, 5002));
          // The power goes before the station leaves, so the next start replays the journal.
          disk->fail_at(1, MemoryFileSystem::Fault::PowerCut);
        }
      }
      // What was not synced reaches the disk whole, in part or not at all, in a few ways.
      for (std::uint64_t seed = 0; seed < 8; ++seed) {
        auto rebooted = disk->after_power_cut(seed);
        try {
          Store store(*rebooted, kDirectory);
          EXPECT_TRUE(has(store, 5000));
          // Until the journal is mended, a record whose sync failed may yet reach the disk.
          if (stored || next_stored) {
            EXPECT_EQ(has(store, 5001), stored) << "a commit that failed is never replayed";
          }
          if (next_stored) {
            EXPECT_TRUE(has(store, 5002)) << "a commit reported stored survives";
          }
        } catch (const StoreError& error) {
          ADD_FAILURE() << error.what();
        }
      }
      if (next_stored) break;
    }
  }
}

// A sync of the files that fails may let go of what it was to write, and the next sync then
// succeeds without it. The next checkpoint writes the journal's records again before it syncs
// and retires the journal, so that after a power cut what was committed is there.
TEST(Store, ACheckpointAfterAFailedSyncWritesTheRecordsAgain) {
  MemoryFileSystem original;
  prepare(original);
  Snapshot after;
  std::uint64_t calls = 0;
  {
    auto disk = original.copy();
    Store store(*disk, kDirectory);
    change_everything(store);
    after = take_snapshot(store);
    const std::uint64_t start = disk->calls();
    store.checkpoint();
    calls = disk->calls() - start;
  }
  for (std::uint64_t call = 1; call <= calls; ++call) {
    SCOPED_TRACE("the checkpoint fails at call " + std::to_string(call));
    auto disk = original.copy();
    {
      Store store(*disk, kDirectory);
      change_everything(store);
      returns_despite(*disk, call, MemoryFileSystem::Fault::Error, [&] { store.checkpoint(); });
      store.checkpoint();
      disk->fail_at(1, MemoryFileSystem::Fault::PowerCut);
    }
    auto rebooted = disk->after_power_cut(call);
    try {
      Store store(*rebooted, kDirectory);
      EXPECT_TRUE(take_snapshot(store) == after);
    } catch (const StoreError& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

// Under exclusive use no other station comes between one commit and the next to finish what a
// failed apply left half done. A commit that returned is whole, one that failed left nothing,
// and the next commit of the same exclusive use builds on whole files.
TEST(Store, ACommitUnderExclusiveUseWhoseApplyFailsIsFinishedBeforeTheNext) {
  MemoryFileSystem original;
  prepare(original);
  // Enough to split pages of both keys.
  const auto insert_run = [](Store& store, int first) {
    Transaction transaction(store);
    auto a = store.open("A");
    for (int id = first; id < first + 30; ++id) a->insert(record_of(id, id % 3, 1));
    transaction.commit();
  };
  std::uint64_t calls = 0;
  std::vector<std::vector<std::string>> with_first;
  std::vector<std::vector<std::string>> without_first;
  {
    auto disk = original.copy();
    Store store(*disk, kDirectory);
    store.begin_exclusive({"A"});
    const std::uint64_t start = disk->calls();
    insert_run(store, 3000);
    calls = disk->calls() - start;
    insert_run(store, 4000);
    store.end_exclusive();
    with_first = key_orders(store, "A");
  }
  {
    auto disk = original.copy();
    Store store(*disk, kDirectory);
    insert_run(store, 4000);
    without_first = key_orders(store, "A");
  }
  for (const auto fault : {MemoryFileSystem::Fault::Error, MemoryFileSystem::Fault::Broken}) {
    for (std::uint64_t call = 1; call <= calls; ++call) {
      SCOPED_TRACE((fault == MemoryFileSystem::Fault::Error ? "a failed call " : "a bad disk ") +
                   std::string("at call ") + std::to_string(call));
      auto disk = original.copy();
      bool stored = false;
      {
        Store store(*disk, kDirectory);
        store.begin_exclusive({"A"});
        stored = returns_despite(*disk, call, fault, [&] { insert_run(store, 3000); });
        insert_run(store, 4000);
        EXPECT_TRUE(key_orders(store, "A") == (stored ? with_first : without_first));
        store.end_exclusive();
      }
      Store next(*disk, kDirectory);
      EXPECT_TRUE(key_orders(next, "A") == (stored ? with_first : without_first));
    }
  }
}

// A read without a lock meets a page that another station has just used again, so that the keys
// it walks stop rising: the read counts as torn and is done again under the lock. The other
// station commits at each call of the read in turn.
TEST(Store, AReadWithoutALockWhoseKeysStopRisingIsReadAgain) {
  const FileDefinition wide{64, {{{{0, 40}}}}};  // 88 keys to a leaf
  const auto record = [](int id, char tail) {
    char text[7];
    std::snprintf(text, sizeof text, "%06d", id);
    std::string bytes(text);
    bytes.resize(40, tail);
    bytes.resize(64, 'r');
    return bytes;
  };
  MemoryFileSystem original;
  {
    Store store(original, kDirectory);
    store.create("W", wide);
    Transaction transaction(store);
    auto file = store.open("W");
    for (int id = 0; id < 300; ++id) file->insert(record(id, 'k'));
    transaction.commit();
  }
  // The second leaf empties and goes to the free list; the first splits and takes its page.
  const auto reshape = [&](Store& store) {
    Transaction transaction(store);
    auto file = store.open("W");
    for (int id = 88; id < 176; ++id) {
      std::string found = record(id, 'k');
      ASSERT_EQ(file->read(Read::Equal, 0, found), Status::Ok);
      ASSERT_EQ(file->erase(), Status::Ok);
    }
    for (int id = 0; id < 40; ++id) ASSERT_EQ(file->insert(record(id, 'm')), Status::Ok);
    transaction.commit();
  };
  // The reader has the first leaf in its cache; the rest it reads as it goes.
  // Two stations on the disk; the reader has the first leaf in its cache and reads the rest as
  // it goes.
  struct Stations {
    std::unique_ptr<MemoryFileSystem> disk;
    std::unique_ptr<MemoryFileSystem> writer_disk;
    std::unique_ptr<Store> reader;
    std::unique_ptr<Store> writer;
    std::unique_ptr<IndexedFile> file;
  };
  const auto stations = [&] {
    Stations two;
    two.disk = original.copy();
    two.writer_disk = two.disk->another_station();
    two.reader = std::make_unique<Store>(*two.disk, kDirectory);
    two.writer = std::make_unique<Store>(*two.writer_disk, kDirectory);
    two.file = two.reader->open("W");
    std::string first = record(0, ' ');
    EXPECT_EQ(two.file->read(Read::First, 0, first), Status::Ok);
    return two;
  };
  std::set<std::string> before;
  std::set<std::string> after;
  std::uint64_t calls = 0;
  {
    Stations two = stations();
    const std::uint64_t start = two.disk->calls();
    before = two.file->key_parts(0, "", 0, 40);
    calls = two.disk->calls() - start;
    reshape(*two.writer);
    after = two.file->key_parts(0, "", 0, 40);
  }
  ASSERT_EQ(before.size(), 300U);
  ASSERT_EQ(after.size(), 252U);
  ASSERT_GT(calls, 0U);
  for (std::uint64_t call = 1; call <= calls; ++call) {
    SCOPED_TRACE("the other station commits at call " + std::to_string(call));
    Stations two = stations();
    two.disk->act_at(call, [&] { reshape(*two.writer); });
    const std::set<std::string> found = two.file->key_parts(0, "", 0, 40);
    EXPECT_TRUE(found == before || found == after) << found.size() << " keys";
  }
}

// The shared table shows at most 64 files in exclusive use: more are refused, and nothing of the
// refused attempt is left held.
TEST(Store, ExclusiveUseOfMoreFilesThanTheTableShowsIsRefused) {
  MemoryFileSystem disk;
  auto other_disk = disk.another_station();
  StoreOptions impatient;
  impatient.lock_wait_limit = std::chrono::milliseconds(1);
  Store first(disk, kDirectory);
  Store second(*other_disk, kDirectory, impatient);
  std::vector<std::string> names;
  for (int n = 0; n < 65; ++n) names.push_back("F" + std::to_string(n));
  EXPECT_THROW(first.begin_exclusive(names), StoreError);
  EXPECT_FALSE(first.in_exclusive_use());
  second.create("F64", test_definition());
  second.create("F63", test_definition());
  names.pop_back();
  first.begin_exclusive(names);
  EXPECT_THROW(second.open("F63"), StoreError) << "the 64th is shown as held";
  first.end_exclusive();
  EXPECT_TRUE(second.open("F63"));
}

// A call that gave up waiting for another station leaves nothing of itself behind: the next
// transaction still keeps its memory within the bound.
TEST(Store, ACallThatGaveUpWaitingLeavesTheBoundOnMemoryInForce) {
  MemoryFileSystem disk;
  auto other_disk = disk.another_station();
  StoreOptions options;
  options.transaction_memory = std::size_t{8} << 10U;
  options.lock_wait_limit = std::chrono::milliseconds(1);
  Store first(disk, kDirectory, options);
  Store second(*other_disk, kDirectory);
  first.create("A", test_definition());
  first.create("B", test_definition());
  second.begin_exclusive({"B"});
  EXPECT_THROW(first.open("B"), StoreError);
  second.end_exclusive();
  {
    Transaction transaction(first);
    auto a = first.open("A");
    for (int id = 0; id < 2000; ++id) ASSERT_EQ(a->insert(record_of(id, 1, 1)), Status::Ok);
    transaction.commit();
  }
  EXPECT_TRUE(disk.exists(std::string(kDirectory) + "/TRSTORE.SPL"))
      << "the transaction kept no more than its bound in memory";
  EXPECT_EQ(read_all(first, "A").size(), 2000U);
}

TEST(Crc32, GivesTheStandardSumAtAnyLengthAlignmentAndSplit) {
  EXPECT_EQ(crc32(std::string_view("123456789")), 0xCBF43926U);
  EXPECT_EQ(crc32(std::string_view("The quick brown fox jumps over the lazy dog")), 0x414FA339U);
  EXPECT_EQ(crc32(std::string(32, '\0')), 0x190A55ADU);
  EXPECT_EQ(crc32({}), 0U);
  // Against the sum taken a bit at a time.
  auto bitwise = [](std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char byte : data) {
      c ^= static_cast<std::uint8_t>(byte);
      for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
    }
    return c ^ 0xFFFFFFFFU;
  };
  std::mt19937 random(7);
  std::string bytes(9000, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  const std::string_view all(bytes);
  for (std::size_t start = 0; start < 17; ++start) {
    for (std::size_t length = 0; start + length <= all.size(); length += 1 + length / 8) {
      const std::string_view part = all.substr(start, length);
      ASSERT_EQ(crc32(part), bitwise(part)) << start << " " << length;
      const std::size_t cut = length / 3;
      ASSERT_EQ(crc32(part.substr(cut), crc32(part.substr(0, cut))), bitwise(part))
          << "seeded with the sum of what came before";
    }
  }
}

}  // namespace
}  // namespace tresk::store
