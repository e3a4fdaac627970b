/*
 * Runs the chart conversion from its first check to its last re-index batch, across several starts
 * of the program. A first start checks for other users, finds the files, takes the pairs, asks for
 * confirmation, converts, and then throws a chain to the re-index program. That program leads back
 * here, where the marker in the shared variables tells the new object which batch is due. The
 * marker and the station's lock flag are what carry over between starts, so both must be right
 * before each chain. Each ending goes through the release of the lock and the clearing of the
 * marker.
 */
#include "programs/renumrun/conversion_run.h"

#include <algorithm>

#include "core/product_control.h"
#include "core/records/suite.h"
#include "platform/plain_text.h"

namespace tresk {
namespace {

constexpr int kStatusRow = 23;
constexpr int kMessageRow = 22;

// A count in five places with a blank on each side; one of more digits takes the places it
// needs, so that a large file's count is never shown cut.
std::string counter(std::uint64_t value) {
  return " " + right(std::to_string(value), 5) + " ";
}

bool is_enter_or_escape(const KeyEvent& key) {
  return key == key::kEnter || key == key::kEsc;
}

}  // namespace

// The lock may have been taken by an earlier object of this class, before the chain to the
// re-index program. The station's flag says so; without it a later batch would neither know of the
// lock nor release it at the end.
ConversionRun::ConversionRun(ProgramContext& context)
    : BatchProgram(context),
      context_(context),
      holds_lock_(context.station != nullptr && context.station->holds_conversion_lock) {}

void ConversionRun::run() {
  common.current_program = "RENUMRUN";
  common.form_title = "Convert Tresk Chart of Accounts";
  common.next_program = common.return_program;
  const std::vector<ListedFile> list = read_file_list(conversion_file_list());
  // Must come before the table is read: the conversion has emptied it by now, and a returning run
  // would stop at the message about an empty table with batches still to do.
  if (const auto entry = reindex_marker_entry(common.reindex_marker)) {
    run_reindex_batch(list, *entry);
  }
  clear_screen_with_header();
  if (layer.multi_user_code() != 0 && !check_other_users()) finish();

  print_at(kStatusRow, 1, "Reading list of files to convert...");
  // Every record length is known before anything changes.
  find_files_to_convert(layer, list);
  print_at(kStatusRow, 1, std::string(80, ' '));
  print_at(kStatusRow, 1, "Reading old/new accounts...");
  // Only the number of pairs is used from here on, for the test below and the screen;
  // convert_books reads the pairs again inside its transaction.
  const std::vector<AccountPair> pairs = take_account_pairs(layer);
  print_at(kStatusRow, 1, std::string(80, ' '));
  if (pairs.empty()) {
    use_message_colours();
    print_at(kMessageRow, 1, " The conversion table holds no accounts to convert.  Press <Esc>. ");
    use_normal_colours();
    console.beep();
    while (!is_enter_or_escape(wait_key())) {
    }
    finish();
  }
  if (!confirm_start()) {
    print_at(Screen::kMessageRow, 1, "Escaping... ");
    finish();
  }
  convert_files(list, pairs.size());
  // Set only after the conversion has returned. A marker left by a failed conversion would send
  // the next start straight to re-indexing.
  common.reindex_marker = reindex_marker(list.size(), 1);
  run_reindex_batch(list, 1);
}

bool ConversionRun::check_other_users() {
  const std::string lock = product_lock_name(common.data_path);
  store::Store& store = layer.store();
  // The lock comes before the look at the user records, so that nobody can sign on between the
  // two. A lock held from before is not asked for again.
  if (!holds_lock_) {
    store.acquire_named_lock(lock);
    holds_lock_ = true;
    if (context_.station != nullptr) context_.station->holds_conversion_lock = true;
  }
  const std::string own = layer.user_id();
  bool other_user = false;
  PlainFileState state;
  ProductControlRecord record = blank_record<ProductControlRecord>();
  std::span<char> buffer{record_bytes(record), sizeof record};
  if (call_record_file(layer, kProductControlFile, state, FileOperation::Open, buffer) ==
      PlainStatus::Success) {
    // Opening leaves the number of records in record_position, which the loop then reuses as the
    // number of the record to read. With a count of 4 it reads records 2, 3 and 4.
    const std::int64_t count = state.record_position;
    for (std::int64_t number = 2; number <= count && !other_user; ++number) {
      state.record_position = number;
      if (call_record_file(layer, kProductControlFile, state, FileOperation::GetEqual, buffer) !=
          PlainStatus::Success) {
        break;
      }
      const std::string user = record.user_id.str();
      // Three zero bytes stand for a record without a user; the user's own record is no obstacle
      // either.
      if (user == std::string(3, '\0') || user == own) continue;
      // A user whose station died is not signed on, whatever its record says.
      if (store.try_named_lock(sign_on_lock_name(user))) {
        // The lock was taken only as a test. Keeping it would make that user look signed on to the
        // next such test.
        store.release_named_lock(sign_on_lock_name(user));
        continue;
      }
      other_user = true;
    }
    call_record_file(layer, kProductControlFile, state, FileOperation::Close, buffer);
  }
  if (!other_user) return true;
  // Released before the wait for a key, so that the message can stand on the screen without
  // keeping others from signing on.
  release_conversion_lock();
  use_message_colours();
  print_at(kMessageRow, 1,
           " All other Tresk users must log out of Tresk before conversion.  Press <Esc>. ");
  use_normal_colours();
  console.beep();
  while (!is_enter_or_escape(wait_key())) {
  }
  print_at(kMessageRow, 1, std::string(80, ' '));
  return false;
}

// The lines start at row 12 and the prompt stands at row 16, which leaves room for four lines. The
// keyboard is flushed last, so that a key typed ahead cannot answer a question not yet seen.
void ConversionRun::show_box(const std::vector<const char*>& lines, int column, const char* prompt,
                             int prompt_column) {
  use_normal_colours();
  console.clear();
  console.draw_box(common.box_colours.foreground, common.box_colours.background, 10, 9, 62, 8);
  use_normal_colours();
  int row = 12;
  for (const char* line : lines) print_at(row++, column, line);
  print_at(16, prompt_column, prompt);
  console.flush_keyboard();
}

// The first box takes only Enter or Esc and ignores other keys; the second takes any key as
// consent except Esc.
bool ConversionRun::confirm_start() {
  show_box({"It is STRONGLY RECOMMENDED that you take a backup of",
            "your data BEFORE converting the chart of accounts."},
           14, "Press <Esc> to stop the conversion or <Enter> to continue.", 11);
  console.beep();
  KeyEvent key;
  while (!is_enter_or_escape(key = wait_key())) {
  }
  if (key == key::kEsc) return false;
  show_box({"Once the gl account  conversion has started, it should",
            "be fully completed before using Tresk.  If it does not",
            "complete, restart it and try again."},
           12, "Press a key to start the conversion.", 23);
  return wait_key() != key::kEsc;
}

void ConversionRun::convert_files(const std::vector<ListedFile>& list, std::size_t pairs) {
  use_normal_colours();
  console.clear();
  print_at(10, 15, "Accts being converted: " + std::to_string(pairs));
  print_at(12, 32, "File:");
  print_at(14, 14, "Current record/records:");
  print_at(16, 29, "Updates:");
  console.present_now();
  std::string shown_file;
  // The callback runs inside the conversion's transaction, so it only paints and never waits for a
  // key.
  convert_books(layer, list, [&](const ConversionProgress& progress) {
    if (progress.updating_chart) {
      print_at(kStatusRow, 1, "Updating client file...");
      console.present_now();
      return;
    }
    if (progress.file != shown_file) {
      shown_file = progress.file;
      use_notice_colours();
      print_at(12, 38, " " + progress.file + " ");
      use_normal_colours();
      // Blanks what a longer name before may have left, up to column 80. A name of 8 characters
      // fills columns 38 to 47 with its blanks, and 33 blanks follow from column 48. The minimum
      // keeps the unsigned subtraction from wrapping for names beyond 41 characters.
      print_at(12, 38 + static_cast<int>(progress.file.size()) + 2,
               std::string(41 - std::min<std::size_t>(progress.file.size(), 41), ' '));
    }
    // The record number and the count stand side by side; the rest of each row is blanked,
    // which a longer count of the file before may have taken.
    print_at(14, 37, pad(counter(progress.record) + counter(progress.records), 80 - 37 + 1));
    print_at(16, 44, pad(counter(progress.updates), 80 - 44 + 1));
    // Each file's name shows as it is begun; its counters a few times a second.
    if (progress.record == 0) {
      console.present_now();
    } else {
      console.present();
    }
  });
  console.present_now();
  use_normal_colours();
  console.clear();
  print_at(Screen::kMessageRow, 1,
           "Conversion has completed!  Press a key to begin reindexing converted files.");
  console.flush_keyboard();
  console.beep();
  wait_key();
  print_at(Screen::kMessageRow, 1, std::string(80, ' '));
}

void ConversionRun::run_reindex_batch(const std::vector<ListedFile>& list, int first_entry) {
  if (first_entry == kNoBatchLeft) finish();
  const ReindexBatch batch = next_reindex_batch(layer, list, first_entry);
  common.reindex_list_name = kReindexListName;
  write_reindex_list(layer, common.reindex_list_name, batch.names);
  if (batch.names.empty()) finish();
  // The marker must name the following batch before the chain, as it is all the next start has to
  // go by. If 45 entries each give one indexed file, the batches hold 30 and 15: the marker names
  // entry 31, then 255, and the third start finishes.
  common.reindex_marker = reindex_marker(list.size(), batch.next_entry);
  common.selection_code = "AUTO";
  // KSLREIDX goes on to the next program, which is this one again.
  common.next_program = "RENUMRUN";
  throw ChainTo{"KSLREIDX"};
}

// Does nothing when the lock is not held, so finish can call it after check_other_users has
// already released it.
void ConversionRun::release_conversion_lock() {
  if (!holds_lock_) return;
  layer.store().release_named_lock(product_lock_name(common.data_path));
  holds_lock_ = false;
  if (context_.station != nullptr) context_.station->holds_conversion_lock = false;
}

void ConversionRun::finish() {
  release_conversion_lock();
  common.reindex_marker.clear();
  chain_to(common.return_program);
}

// Clearing the marker makes the next start begin with the checks again. A first error pass leaves
// the return program as the next one; from the second on, control goes to the menu at once.
void ConversionRun::recover_from_error(int error_pass) {
  release_conversion_lock();
  common.reindex_marker.clear();
  if (error_pass >= 2) chain_to("TRKMENU");
  common.next_program = common.return_program;
}

}  // namespace tresk
