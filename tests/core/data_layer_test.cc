/*
 * Exercises the file layer from typed record blocks down to the bytes on an in-memory disk. Each
 * block test builds a TestStation, whose store, layer and common state are shared by the file
 * blocks made from its layer; a file has to be created and opened before its record buffer can be
 * inserted or read. Amount lines pass through a scrambling step between buffer and disk, so those
 * tests compare both sides. Faults are armed on the disk after the setup, and failures come back
 * as a status or as a ProgramError.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>

#include "core/amount_protection.h"
#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "core/file_services.h"
#include "tests/support/test_station.h"

namespace tresk {
namespace {

using testing::TestStation;

TEST(FileBlocks, ABlockOfAModuleNotInstalledDoesNothingAndSucceeds) {
  TestStation station;
  // With the flag at 0 the calls below still report Success though no file appears in the store.
  // Success from a block is therefore no proof that a file exists or that a record was read.
  station.common.ledger_installed = 0;
  auto accounts = account_file(*station.layer);
  accounts.record.account.set("1000.00");
  EXPECT_EQ(accounts.open(), FileStatus::Success);
  EXPECT_EQ(accounts.get_equal(), FileStatus::Success);
  EXPECT_EQ(accounts.record.account, "1000.00") << "the fields keep what they held";
  EXPECT_FALSE(station.store->exists("GLACCTNN"));
  auto receivables = receivables_posting_file(*station.layer);
  EXPECT_EQ(receivables.open(), FileStatus::Success) << "AR is not installed either";
}

TEST(FileBlocks, AMissingAccountReadsAsNotInFile) {
  TestStation station;
  station.create("GLACCTNN");
  auto accounts = account_file(*station.layer);
  ASSERT_EQ(accounts.open(), FileStatus::Success);
  accounts.record.account.set("1200   ");
  accounts.record.description.set("Cash");
  accounts.record.type.set("G");
  ASSERT_EQ(accounts.insert(), FileStatus::Success);
  // The two keys differ first at the fifth character, where a space (0x20) sorts before a point
  // (0x2E). That puts "1200   " ahead of "1200.00" in get_first.
  accounts.record.account.set("1200.00");
  accounts.record.type.set("N");
  ASSERT_EQ(accounts.insert(), FileStatus::Success);
  ASSERT_EQ(accounts.get_first(), FileStatus::Success);
  EXPECT_EQ(accounts.record.account, "1200   ") << "a group sorts before its sub-accounts";
  accounts.record.account.set("4000.00");
  // The failed lookup overwrites the description with a marker text but does not move the current
  // position. The typed key and the position may therefore differ, which the next calls show:
  // GetPosition answers 1200, GetKey answers 4000.00.
  EXPECT_NE(accounts.get_equal(), FileStatus::Success);
  EXPECT_EQ(accounts.record.description.trimmed(), "*** Not in file ***");
  EXPECT_EQ(accounts.call(FileOperation::GetPosition), FileStatus::Success);
  EXPECT_EQ(accounts.position_key, "1200   ") << "the record read last is still current";
  // GetKey gives the key in the buffer, as typed over the record read last.
  EXPECT_EQ(accounts.call(FileOperation::GetKey), FileStatus::Success);
  EXPECT_EQ(station.layer->key_result, "4000.00");
}

TEST(FileBlocks, BeginExclusivePrefixesTheNameWithItsLength) {
  TestStation station;
  std::string logged;
  station.layer->add_to_lock_list = [&](const std::string& name) { logged = name; };
  auto control = ledger_control_file(*station.layer);
  control.call(FileOperation::BeginExclusive);
  // The first byte is the length of the name, 5 for GLCTL. The hex escape ends there because G is
  // not a hex digit; a name starting with A to F would be swallowed into the escape. The block's
  // own name stays without the prefix.
  EXPECT_EQ(logged, std::string("\x05GLCTL"));
  EXPECT_EQ(control.name(), "GLCTL");
}

TEST(FileBlocks, PerUserFilesCarryTheUserId) {
  TestStation station;
  station.common.chain_parameters.set_user_id("007");
  EXPECT_EQ(temp_header_file(*station.layer).name(), "GLTJE007");
  EXPECT_EQ(temp_line_file(*station.layer).name(), "GLTAM007");
  EXPECT_EQ(temp_posting_file(*station.layer).name(), "GLTOP007");
}

TEST(FileBlocks, ACallOnAFileThatIsNotOpenRaisesAnError) {
  TestStation station;
  auto control = ledger_control_file(*station.layer);
  // A read without an earlier open is reported by an exception and not by a status, so callers
  // that check only the returned status would not see it here.
  EXPECT_THROW(control.get_first(), ProgramError);
  EXPECT_EQ(control.close(), FileStatus::Success) << "closing a closed file is harmless";
}

// Builds a 90-byte line with the parts the tests rely on: bytes 9 to 29 hold key data that is
// stored plain, bytes 30 to 89 the part that is scrambled on disk. Starting from a blank record
// gives unset fields a fixed content, so that whole records can be compared.
JournalLine plain_line(const char* serial, const char* debit) {
  JournalLine line = blank_record<JournalLine>();
  line.serial.set(serial);
  line.unposted_flag.set("0");
  line.line_number.set("001");
  line.account.set("1000.00");
  line.period.set("8703");
  line.credit.set_right("0.00");
  line.debit.set_right(debit);
  return line;
}

TEST(AmountProtection, LinesAreStoredScrambledAndReadBackPlain) {
  TestStation station;
  station.create("GLPSTAMT");
  auto lines = posted_line_file(*station.layer);
  ASSERT_EQ(lines.open(), FileStatus::Success);
  lines.record = plain_line("000001", "100.00");
  ASSERT_EQ(lines.insert(), FileStatus::Success);
  EXPECT_EQ(lines.record.debit.trimmed(), "      100.00") << "the caller keeps a plain line";
  lines.record = plain_line("000002", "250.00");
  ASSERT_EQ(lines.insert(), FileStatus::Success);

  const std::string stored = station.disk->contents("/ledger/GLPSTAMT.DAT");
  // Two lines of 90 bytes each and nothing else, so the second line starts at offset 90.
  ASSERT_EQ(stored.size(), 180U);
  const JournalLine first = plain_line("000001", "100.00");
  EXPECT_EQ(stored.substr(9, 21), std::string(record_bytes(first) + 9, 21)) << "keys stay plain";
  EXPECT_NE(stored.substr(30, 60), std::string(record_bytes(first) + 30, 60));
  EXPECT_EQ(stored[0], stored[90]) << "two lines written in the same second share a key byte";

  // The debit is set to 0 first, so the 100.00 expected after the read can only have come from the
  // file and not from what the buffer held before.
  lines.record = plain_line("000001", "0");
  ASSERT_EQ(lines.get_equal(), FileStatus::Success);
  EXPECT_EQ(lines.record.debit.trimmed(), "      100.00");
  const JournalLine before = lines.record;
  // These two calls fetch no line, so the plain record must come through them byte for byte;
  // unscrambling it a second time would spoil the amounts.
  lines.call(FileOperation::GetPosition);
  lines.call(FileOperation::GetKey);
  EXPECT_EQ(std::string(record_bytes(lines.record), 90), std::string(record_bytes(before), 90));

  // One changed character of the stored line, in its key or its amounts, is caught by a
  // station that starts afresh; this one's file goes first.
  lines.close();
  // Offset 12 lies in the plain key part and offset 50 in the scrambled part, both within the
  // first line. Flipping the lowest bit guarantees that the byte really changes.
  for (const std::size_t at : {std::size_t{12}, std::size_t{50}}) {
    std::string damaged = stored;
    damaged[at] = static_cast<char>(damaged[at] ^ 1);
    station.disk->set_contents("/ledger/GLPSTAMT.DAT", damaged);
    // The store is replaced before the layer because the layer is built on a reference to it.
    // Starting both afresh makes the reads below work from the damaged bytes.
    station.store = std::make_unique<store::Store>(*station.disk, testing::kTestDirectory);
    station.layer = std::make_unique<DataLayer>(*station.store, station.common, station.clock);
    auto reread = posted_line_file(*station.layer);
    ASSERT_EQ(reread.open(), FileStatus::Success);
    try {
      reread.get_first();
      // Either read may be the one that throws, so both stand before the failure line.
      reread.get_next();
      ADD_FAILURE() << "damage at " << at << " went unnoticed";
    } catch (const ProgramError& error) {
      // A changed key no longer matches the index, which the store notices first.
      EXPECT_EQ(error.number(), at < 30 ? RuntimeError::Damaged : ErrorNumber::AmountChecksum);
      EXPECT_NE(std::string(error.what()).find("GLPSTAMT"), std::string::npos) << error.what();
    }
  }
}

TEST(AmountProtection, AWriteThatFailsLeavesTheLinePlainInMemory) {
  // Each call of the file system in turn fails while a line is inserted or updated: whatever
  // the failure, the caller's buffer holds the plain line it handed in.
  for (const FileOperation operation : {FileOperation::Insert, FileOperation::Update}) {
    // The loop has no bound of its own: it fails the first disk call, then the second, and so on,
    // and stops at the first run in which the operation meets no failure. Each round has a new
    // station, so damage left by one fault cannot influence the next.
    for (std::uint64_t call = 1;; ++call) {
      TestStation station;
      station.create("GLPSTAMT");
      auto lines = posted_line_file(*station.layer);
      ASSERT_EQ(lines.open(), FileStatus::Success);
      if (operation == FileOperation::Update) {
        lines.record = plain_line("000001", "100.00");
        ASSERT_EQ(lines.insert(), FileStatus::Success);
      }
      lines.record = plain_line("000001", "250.00");
      const JournalLine handed_in = lines.record;
      // Armed only after the file is open and, for Update, after the first line is stored. The
      // setup's own disk calls are thus not the ones that fail.
      station.disk->fail_at(call, testing::MemoryFileSystem::Fault::Error);
      bool failed = false;
      try {
        lines.call(operation);
      } catch (const ProgramError&) {
        failed = true;
      }
      station.disk->clear_fault();
      // The comparison covers the 60 bytes that are scrambled for the disk. A failure that skipped
      // the unscrambling would leave them changed here.
      EXPECT_EQ(std::string(record_bytes(lines.record) + 30, 60),
                std::string(record_bytes(handed_in) + 30, 60))
          << "call " << call;
      if (!failed) break;
    }
  }
}

// A disk that fails says so in the same words, with the same remedy, whether a file call or the
// commit of a scope met it.
TEST(FileBlocks, AFailingDiskReadsAlikeInAFileCallAndInACommit) {
  for (const bool in_scope : {false, true}) {
    SCOPED_TRACE(in_scope ? "the commit of a scope" : "a file call");
    TestStation station;
    station.create("GLPSTAMT");
    auto lines = posted_line_file(*station.layer);
    ASSERT_EQ(lines.open(), FileStatus::Success);
    lines.record = plain_line("000001", "250.00");
    std::optional<ProgramError> met;
    try {
      if (in_scope) {
        Transaction scope(*station.layer);
        ASSERT_EQ(lines.insert(), FileStatus::Success);
        // The insert has already succeeded inside the scope, so the commit is the first to meet
        // the fault. In the other branch the insert itself meets it.
        station.disk->fail_at(1, testing::MemoryFileSystem::Fault::Error);
        scope.commit();
      } else {
        station.disk->fail_at(1, testing::MemoryFileSystem::Fault::Error);
        lines.insert();
      }
    } catch (const ProgramError& error) {
      // The error is copied out of the handler so that the fault can be cleared before the checks,
      // and so that an absent error fails at the ASSERT instead of passing unnoticed.
      met = error;
    }
    station.disk->clear_fault();
    ASSERT_TRUE(met);
    EXPECT_EQ(met->number(), RuntimeError::InputOutput);
    EXPECT_TRUE(met->context().explanation.ends_with(". Check the disk and try again."))
        << met->context().explanation;
  }
}

TEST(FileBlocks, AFileIsClosedWhenItsBlockGoesHoweverTheScopeIsLeft) {
  TestStation station;
  station.create("GLCTL");
  RuntimeExtension& runtime = station.layer->runtime();
  // Takes a number only to learn which one is free next, then gives it back. If the block below
  // kept its number, the same request at the end would return a different one.
  const int first_free = runtime.get_free_file_number();
  runtime.release_file_number(first_free);
  try {
    auto control = ledger_control_file(*station.layer);
    ASSERT_EQ(control.open(), FileStatus::Success);
    // Two blocks now exist but only one owns the open file, so unwinding from the throw must close
    // it once and release its number once.
    auto moved = std::move(control);
    EXPECT_TRUE(moved.is_open()) << "the file moves with the block";
    EXPECT_FALSE(control.is_open());
    throw std::runtime_error("a failure while the file is open");
  } catch (const std::runtime_error&) {  // NOLINT(bugprone-empty-catch)
  }
  const int free_again = runtime.get_free_file_number();
  EXPECT_EQ(free_again, first_free) << "the file's number was given back";
  runtime.release_file_number(free_again);
}

TEST(Dictionary, BuildsTheCreationBlockFromAnEntry) {
  TestStation station;
  create_dictionary(*station.layer);
  auto dictionary = file_dictionary(*station.layer);
  ASSERT_EQ(dictionary.open(), FileStatus::Success);
  // One key of one segment: start 1, length 8.
  build_index_key_block(dictionary, "TRIDX", station.common);
  // A reference to the shared block, not a copy: the next build_index_key_block call on the same
  // common state replaces what it shows.
  const auto& block = station.common.file_creation_block;
  EXPECT_EQ(block[54], 1);
  EXPECT_EQ(block[55], 1);
  EXPECT_EQ(block[56], 0);
  EXPECT_EQ(block[57], 8);
  EXPECT_EQ(block[5], 9) << "the longest key + 1";
  // The cast is needed where char is signed: 176 does not fit, and the byte would compare as -80.
  EXPECT_EQ(static_cast<unsigned char>(block[49]), 176);

  // The per-user files are created from their definitions.
  build_index_key_block(dictionary, "GLTMPAMT", station.common);
  // The definition is looked up as GLTMPAMT, while the file it creates is named GLTAM followed by
  // the user id, here 001.
  auto lines = temp_line_file(*station.layer);
  ASSERT_EQ(lines.call(FileOperation::Create), FileStatus::Success);
  EXPECT_TRUE(station.store->exists("GLTAM001"));

  // Each case spoils one thing in an otherwise good definition, so the refusal can be put down to
  // that change.
  const struct {
    const char* what;
    std::function<void(FileDefinitionRecord&)> change;
  } refusals[] = {
      {"a blank first count", [](FileDefinitionRecord& r) { r.key_definitions[0].fill(' '); }},
      {"a key of no length",
       [](FileDefinitionRecord& r) {
         r.key_definitions[1].set_right("1");
         r.key_definitions[2].set_right("0");
         r.key_definitions[3].set_right("0");
       }},
  };
  for (const auto& [what, change] : refusals) {
    dictionary.record = dictionary_record(*find_dictionary_entry("GLTMPJE"));
    dictionary.record.definition_name.set("BROKEN");
    change(dictionary.record);
    dictionary.insert();
    try {
      build_index_key_block(dictionary, "BROKEN", station.common);
      ADD_FAILURE() << what;
    } catch (const ProgramError& error) {
      EXPECT_EQ(error.number(), ErrorNumber::BadFileDefinition) << what;
    }
    // The name is set again because the build may have left something else in the record. Reading
    // the entry makes it current for erase, and erasing it lets the next case insert BROKEN anew.
    dictionary.record.definition_name.set("BROKEN");
    dictionary.get_equal();
    dictionary.erase();
  }
  EXPECT_THROW(build_index_key_block(dictionary, "NOSUCH", station.common), ProgramError);
}

TEST(FileServices, TheHandleLimitKeepsItsStatusValues) {
  FileHandleLimit limit;
  rlimit before{};
  getrlimit(RLIMIT_NOFILE, &before);
  // Both 19 and 256 are refused with 2 and save nothing, which is why the following set(0) answers
  // 3. After 40 is accepted, set(0) has a limit to put back and answers 0.
  EXPECT_EQ(limit.set(19), 2);
  EXPECT_EQ(limit.set(256), 2);
  EXPECT_EQ(limit.set(0), 3) << "nothing to restore";
  EXPECT_EQ(limit.set(40), 0);
  EXPECT_EQ(limit.set(0), 0);
  rlimit after{};
  // The limit belongs to the whole process, so it has to be back at its old value for tests that
  // run later.
  getrlimit(RLIMIT_NOFILE, &after);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
}

}  // namespace
}  // namespace tresk
