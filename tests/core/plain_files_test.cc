/*
 * Checks files of fixed-length records without keys, and the station registry. Plain files are
 * driven through a small wrapper that passes one state and one buffer to call_record_file, so what
 * an operation leaves in them is the input of the next. Records are addressed by number from 1,
 * and a deleted record stays in place as zero bytes. Tests with two stations put both on one
 * in-memory disk, which is how one sees the other's changes.
 */
#include <gtest/gtest.h>

#include "core/record_file.h"
#include "core/station_registry.h"
#include "tests/support/test_station.h"

namespace tresk {
namespace {

using testing::TestStation;

const PlainFileDescription kPlain{"PLAIN.DAT", 4};

// Bundles what call_record_file keeps between calls. The layer is held by reference and must
// outlive this object. In the tests, record_position selects the record for GetEqual and reports
// where an insert went, while current_position selects the one for Update and Delete and the
// starting point of GetNext.
struct PlainFile {
  explicit PlainFile(DataLayer& data_layer) : layer(data_layer) {}
  int run(FileOperation operation) {
    return call_record_file(layer, kPlain, state, operation, buffer);
  }
  int insert(const char* text) {
    // Copies exactly 4 characters, the record length in kPlain, so the text must have at least
    // that many.
    buffer.assign(text, 4);
    return run(FileOperation::Insert);
  }
  DataLayer& layer;
  PlainFileState state;
  std::string buffer = std::string(4, ' ');
};

TEST(PlainFiles, RecordsAreNumberedAndEmptyOnesAreSkippedOrReused) {
  TestStation station(false);
  PlainFile file(*station.layer);
  ASSERT_EQ(file.run(FileOperation::Create), PlainStatus::Success);
  EXPECT_EQ(file.run(FileOperation::GetFirst), PlainStatus::NoSuchRecord)
      << "a new file holds one empty record";
  ASSERT_EQ(file.insert("AAAA"), PlainStatus::Success);
  EXPECT_EQ(file.state.record_position, 1) << "the trailing empty record is reused";
  ASSERT_EQ(file.insert("BBBB"), PlainStatus::Success);
  ASSERT_EQ(file.insert("CCCC"), PlainStatus::Success);

  // Record 2 of 3 is emptied: the file keeps 3 records of 4 bytes, hence 12.
  file.state.current_position = 2;
  ASSERT_EQ(file.run(FileOperation::Delete), PlainStatus::Success);
  EXPECT_EQ(station.disk->contents("/ledger/PLAIN.DAT").size(), 12U) << "delete does not shrink";

  file.state.current_position = 1;
  ASSERT_EQ(file.run(FileOperation::GetNext), PlainStatus::Success);
  EXPECT_EQ(file.buffer, std::string(4, '\0')) << "GetNext returns empty records";
  ASSERT_EQ(file.run(FileOperation::GetLast), PlainStatus::Success);
  EXPECT_EQ(file.buffer, "CCCC");
  file.state.current_position = 3;
  ASSERT_EQ(file.run(FileOperation::Delete), PlainStatus::Success);
  // Records 3 and 2 are now both empty, so GetLast steps back to record 1. The insert that follows
  // uses the same end and lands in record 2, not in 4.
  ASSERT_EQ(file.run(FileOperation::GetLast), PlainStatus::Success);
  EXPECT_EQ(file.buffer, "AAAA") << "GetLast skips the empty records at the end";
  ASSERT_EQ(file.insert("DDDD"), PlainStatus::Success);
  EXPECT_EQ(file.state.record_position, 2) << "after the last record that is not empty";
  // Records here have no key to compare, and this operation raises an error instead of returning a
  // status.
  EXPECT_THROW(file.run(FileOperation::GetGreaterOrEqual), ProgramError);
}

TEST(PlainFiles, AChangeByAnotherStationIsStatus80OnlyOnANetwork) {
  for (const bool network : {false, true}) {
    TestStation first(network);
    TestStation second(network, first.disk);
    PlainFile mine(*first.layer);
    PlainFile theirs(*second.layer);
    mine.run(FileOperation::Create);
    mine.insert("AAAA");
    // The second station reads AAAA before it updates, so its own change is based on the current
    // content and goes through.
    theirs.run(FileOperation::Open);
    theirs.state.record_position = 1;
    theirs.run(FileOperation::GetEqual);
    theirs.buffer = "BBBB";
    theirs.state.current_position = 1;
    ASSERT_EQ(theirs.run(FileOperation::Update), PlainStatus::Success);
    // This station last saw AAAA, its own insert, while the disk now holds BBBB. On a network the
    // update is refused and the buffer's CCCC is replaced by BBBB; on a single-user station it
    // succeeds.
    mine.buffer = "CCCC";
    mine.state.current_position = 1;
    const int status = mine.run(FileOperation::Update);
    EXPECT_EQ(status, network ? PlainStatus::ChangedByOtherStation : PlainStatus::Success);
    if (network) {
      EXPECT_EQ(mine.buffer, "BBBB") << "the buffer holds the other station's record";
    }
  }
}

TEST(StationRegistry, AStationFindsOrMakesItsRecord) {
  TestStation station;
  StationRegistry registry(*station.layer);
  registry.register_station();
  EXPECT_EQ(registry.record_number(), 1);
  EXPECT_EQ(registry.record().station_number, registry.own_station_number());
  EXPECT_EQ(registry.record().user_id, "001");
  EXPECT_TRUE(registry.record().lock_list.is_blank());
  EXPECT_EQ(registry.own_station_number(), "001");

  // An operation that never ended left a lock list: the next registration takes another record.
  auto apply = [&](FileOperation operation) {
    station.layer->add_to_lock_list(std::string("\x05GLCTL"));
    (void)operation;
  };
  registry.begin_exclusive_use(apply);
  EXPECT_EQ(station.layer->lock_mode, 1);
  EXPECT_EQ(registry.record().lock_list.trimmed(), std::string("\x05GLCTL"));
  // The program ends here without ending exclusive use; its locks die with it.
  station.store->end_exclusive();
  registry.close_station_file();
  StationRegistry again(*station.layer);
  again.register_station();
  EXPECT_EQ(again.record_number(), 2);
  again.begin_exclusive_use(apply);
  // The orderly end blanks the list in the record and puts lock_mode back to 0, in contrast to the
  // interrupted use above.
  again.end_exclusive_use([](FileOperation) {});
  EXPECT_TRUE(again.record().lock_list.is_blank());
  EXPECT_EQ(station.layer->lock_mode, 0);
  station.store->end_exclusive();
}

TEST(StationRegistry, ASingleUserStationIs100AndStationsGetTheirOwnRecords) {
  TestStation alone(false);
  StationRegistry registry(*alone.layer);
  EXPECT_EQ(registry.own_station_number(), "100");

  TestStation first;
  TestStation second(true, first.disk);
  StationRegistry a(*first.layer);
  StationRegistry b(*second.layer);
  // Both registrations are in force together on the shared disk, so the second must pass over the
  // number and the record that the first one took.
  a.register_station();
  b.register_station();
  EXPECT_NE(a.own_station_number(), b.own_station_number());
  EXPECT_NE(a.record_number(), b.record_number());
}

}  // namespace
}  // namespace tresk
