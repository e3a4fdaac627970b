#include "companions/menu.h"

#include "companions/reindex.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "core/close_mark.h"
#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "core/fiscal_year.h"
#include "core/period.h"
#include "core/product_control.h"
#include "core/record_file.h"
#include "platform/store/file_system.h"
#include "platform/terminal/key_event.h"
#include "platform/widgets/console.h"
#include "suite/program_steps.h"

namespace tresk {
namespace {

// The ledger's own files, the dictionary's, and the suite's offices and departments.
constexpr const char* kLedgerFiles[] = {"GLCTL",    "GLACCTNN", "GLACTVTY", "GLPSTJE",
                                        "GLPSTAMT", "GLWRKJE",  "GLWRKAMT", "GLRANGE",
                                        "GLBUDGET", "TROFFICE", "TRDEPT"};
// The ledger's files that hold its books: made again empty, they would hide the postings.
constexpr const char* kBookFiles[] = {"GLCTL", "GLACCTNN", "GLACTVTY"};
// What shows that the ledger has books: its posted entries and its account activity.
constexpr const char* kPostingFiles[] = {"GLPSTJE", "GLPSTAMT", "GLACTVTY"};
// Files that other modules hand over, their postings and their control files: the index is
// rebuilt when they left it out, or wrote records behind its back.
constexpr const char* kHandedOverFiles[] = {"AR2GL", "AP2GL", "PB2GL",    "CB2GL",    "PA2GL",
                                            "MB2GL", "ARCTL", "APACCTCN", "PBCONTRL", "MBCTL"};
// The chain file by which other-module posting goes round through Production Billing.
constexpr const char* kChainFile = "KSLCHAIN";

// What each program cannot do without, with the programs it runs as its steps. "modules" stands
// for every file handed over and the chain file; "*" for every file of the directory.
const std::vector<std::string>& files_needed(const std::string& program) {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"CTLMAINT", {"GLCTL", "GLACCTNN", "GLACTVTY"}},
      {"SPANDEF", {"GLCTL", "GLACCTNN", "GLRANGE"}},
      {"SITEMNT", {"GLACCTNN", "TROFFICE"}},
      {"UNITMNT", {"GLACCTNN", "TRDEPT"}},
      {"ACCTCHRT",
       {"GLCTL", "GLACCTNN", "GLACTVTY", "GLBUDGET", "GLRANGE", "GLWRKAMT", "TROFFICE", "TRDEPT"}},
      {"CHARTRPT", {"GLCTL", "GLACCTNN"}},
      {"JEENTRY", {"GLCTL", "GLACCTNN", "GLWRKJE", "GLWRKAMT", "TRIDX"}},
      {"JECHKRPT", {"GLACCTNN", "GLWRKJE", "GLWRKAMT"}},
      {"JECOMMIT", {"GLCTL", "GLACCTNN", "GLACTVTY", "GLPSTJE", "GLPSTAMT", "GLWRKJE", "GLWRKAMT"}},
      {"JECOMRPT", {"GLACCTNN", "GLPSTJE", "GLPSTAMT"}},
      {"REPSETUP", {"GLCTL", "GLACCTNN", "GLACTVTY", "GLRANGE", "TRIDX"}},
      {"XMODPOST", {"GLCTL", "GLACCTNN", "GLACTVTY", "GLPSTJE", "GLPSTAMT", "TRIDX", "modules"}},
      {"UNDOPOST", {"GLCTL", "GLACCTNN", "GLPSTJE", "GLPSTAMT", "GLWRKJE", "GLWRKAMT"}},
      {"ACTHSTRY", {"GLCTL", "GLACCTNN", "GLACTVTY", "GLRANGE", "TRIDX"}},
      {"BUDGETS", {"GLCTL", "GLACCTNN", "GLACTVTY", "GLBUDGET"}},
      {"ACCTMOVE", {"GLCTL", "GLACCTNN", "GLACTVTY", "GLPSTAMT"}},
      {"PRDSHUT", {"*"}},
      {"YEARSHUT", {"*"}},
      {"RENUMDEF", {"*"}},
      {"MODESWAP", {"GLCTL"}},
  };
  static const std::vector<std::string> none;
  const auto found = table.find(program);
  return found == table.end() ? none : found->second;
}

bool is_handed_over(const std::string& file) {
  return file == kChainFile || std::find(std::begin(kHandedOverFiles), std::end(kHandedOverFiles),
                                         file) != std::end(kHandedOverFiles);
}

bool needs(const std::string& program, const std::string& file) {
  for (const std::string& needed : files_needed(program)) {
    if (needed == "*" || needed == file || (needed == "modules" && is_handed_over(file)))
      return true;
  }
  return false;
}

std::string failure_note(const ProgramError& error) {
  const ErrorContext& context = error.context();
  const std::string why =
      context.explanation.empty() ? describe_error(error.number()) : context.explanation;
  return "Run-time error " + std::to_string(error.number()) +
         (context.file_name.empty() ? "" : " on " + context.file_name) + ": " + why;
}

// Whether an indexed file holds a record; a file that cannot be read counts as holding some.
bool holds_records(DataLayer& layer, const std::string& name) {
  store::Store& store = layer.store();
  try {
    if (store.exists(name)) {
      const std::unique_ptr<store::IndexedFile> file = store.open(name);
      return file == nullptr || file->record_count() > 0;
    }
    if (!store.data_exists(name)) return false;
    const std::unique_ptr<store::File> data =
        store.file_system().open(layer.path(name + ".DAT"), store::OpenMode::ReadOnly);
    return data == nullptr || data->size() > 0;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

Menu::Menu(ProgramContext& context) : BatchProgram(context), context_(context) {}

const std::vector<MenuSelection>& Menu::operating_selections() {
  static const std::vector<MenuSelection> selections = {
      {'1', "Maintain Control Information", "CTLMAINT", "1"},
      {'2', "Select Account Ranges", "SPANDEF", "2"},
      {'3', "Maintain Office codes", "SITEMNT", "3"},
      {'4', "Maintain Department codes", "UNITMNT", "4"},
      {'5', "Enter/Change Chart of Accounts", "ACCTCHRT", "5"},
      {'6', "Chart of Accounts Listing", "CHARTRPT", "6"},
      {'7', "Enter/Change Journal Entries", "JEENTRY", "7"},
      {'8', "Journal Entry Proof List", "JECHKRPT", "8"},
      {'9', "Post Journal Entries", "JECOMMIT", "9"},
      {'A', "General Ledger Posting Report", "JECOMRPT", "A"},
      {'B', "Balance Sheet", "REPSETUP", "1"},
      {'C', "Income Statement", "REPSETUP", "2"},
      {'D', "Post data from other modules", "XMODPOST", "D"},
      {'E', "Unpost Journal Entry", "UNDOPOST", "E"},
      {'F', "Maintain Account History", "ACTHSTRY", "F"},
      {'G', "Maintain Budgets", "BUDGETS", "G"},
      {'H', "Transfer Account Activity", "ACCTMOVE", "H"},
      {'I', "Close Accounting Periods", "PRDSHUT", "I"},
      {'J', "End of Year Close", "YEARSHUT", "J"},
      {'K', "Convert Chart of Accounts", "RENUMDEF", "K"},
  };
  return selections;
}

const std::vector<MenuSelection>& Menu::setup_selections() {
  static const std::vector<MenuSelection> selections = {
      {'1', "Maintain Control Information", "LEDSETUP", "1"},
      {'2', "Select Account Ranges", "LEDSETUP", "2"},
      {'3', "Maintain Office codes", "LEDSETUP", "3"},
      {'4', "Maintain Department codes", "LEDSETUP", "4"},
      {'5', "Enter/Change Chart of Accounts", "LEDSETUP", "5"},
      {'6', "Chart of Accounts Listing", "LEDSETUP", "6"},
      {'7', "Enter Beginning Balances", "LEDSETUP", "7"},
      {'8', "Journal Entry Proof List", "LEDSETUP", "8"},
      {'9', "Post Journal Entries", "LEDSETUP", "9"},
      {'A', "General Ledger Posting Report", "LEDSETUP", "A"},
      {'B', "Balance Sheet", "LEDSETUP", "B"},
      {'C', "Income Statement", "LEDSETUP", "C"},
      {'D', "Close Initial Period", "LEDSETUP", "D"},
  };
  return selections;
}

std::string Menu::product_lock_name() const {
  return tresk::product_lock_name(common.data_path);
}

// A program that sent the user through the menu left a chain file: run the program it names
// under #OPTIONS, then the one under #CALLER, with the shared variables as they are. While the
// first runs, the detour state says "did not finish"; the program sets it back when it does.
void Menu::follow_chain_file(bool signed_on_now) {
  if (context_.station == nullptr) return;
  std::string& caller = context_.station->chain_caller;
  if (!caller.empty()) {
    const std::string back = caller;
    caller.clear();
    common.selection_code = " ";
    chain_to(back);
  }
  const std::string path = common.data_path + "KSLCHAIN." + common.chain_parameters.user_id();
  store::FileSystem& file_system = layer.store().file_system();
  if (!file_system.exists(path)) return;
  std::string text;
  if (auto file = file_system.open(path, store::OpenMode::ReadOnly)) {
    text.assign(file->size(), '\0');
    text.resize(file->read_at(0, {text.data(), text.size()}));
  }
  file_system.remove(path);
  if (signed_on_now) return;  // left by a run that ended: not run
  std::string options;
  std::string called_back;
  std::string* wanted = nullptr;
  std::string line;
  const auto take = [&](std::string value) {
    const std::size_t first = value.find_first_not_of(' ');
    value = first == std::string::npos ? "" : value.substr(first);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value == "#OPTIONS") {
      wanted = &options;
    } else if (value == "#CALLER") {
      wanted = &called_back;
    } else if (!value.empty() && wanted != nullptr) {
      *wanted = value;
      wanted = nullptr;
    }
  };
  for (char c : text) {
    if (c == '\n') {
      take(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  take(line);
  if (called_back.empty() || !context_.program_exists(called_back)) return;
  common.selection_code = " ";
  if (options.empty() || !context_.program_exists(options)) {
    common.chain_parameters.set_production_detour_state('1');
    chain_to(called_back);
  }
  common.chain_parameters.set_production_detour_state('1');
  caller = called_back;
  chain_to(options);
}

void Menu::sign_on() {
  store::Store& store = layer.store();
  // A chart conversion under way keeps newcomers out.
  if (!store.try_named_lock(product_lock_name())) {
    clear_screen_with_header();
    print_at(12, 5, "A chart conversion is running.  Sign on again when it has finished.");
    print_at(Screen::kMessageRow, 1, "Press any key.");
    wait_key();
    throw EndRun{1};
  }
  // Held until the user's record is written, so that a conversion that starts meanwhile sees it.
  struct LockRelease {
    store::Store& store;
    std::string name;
    ~LockRelease() { store.release_named_lock(name); }
  } release{store, product_lock_name()};
  PlainFileState state;
  ProductControlRecord record = blank_record<ProductControlRecord>();
  std::span<char> buffer{record_bytes(record), sizeof record};
  Transaction transaction(layer);
  call_record_file(layer, kProductControlFile, state, FileOperation::Open, buffer);
  const std::int64_t count = state.record_position;
  if (count == 0) {
    // Record 1 is the product's and is never empty.
    record = blank_record<ProductControlRecord>();
    record.rest.set("TRESK");
    call_record_file(layer, kProductControlFile, state, FileOperation::Insert, buffer);
  }
  const std::string own = layer.user_id();
  std::int64_t mine = 0;
  for (std::int64_t number = 2; number <= std::max<std::int64_t>(count, 1); ++number) {
    state.record_position = number;
    if (call_record_file(layer, kProductControlFile, state, FileOperation::GetEqual, buffer) != 0)
      break;
    const std::string user = record.user_id.str();
    if (user == std::string(3, '\0')) continue;
    if (user == own) {
      mine = number;
      continue;
    }
    // The record of a process that died is cleared.
    if (store.try_named_lock(sign_on_lock_name(user))) {
      store.release_named_lock(sign_on_lock_name(user));
      state.current_position = number;
      call_record_file(layer, kProductControlFile, state, FileOperation::Delete, buffer);
    }
  }
  record = zero_record<ProductControlRecord>();
  record.user_id.set(own);
  if (mine != 0) {
    state.current_position = mine;
    state.record_position = mine;
    std::string stored(256, '\0');
    call_record_file(layer, kProductControlFile, state, FileOperation::GetEqual, stored);
    call_record_file(layer, kProductControlFile, state, FileOperation::Update, buffer);
  } else {
    call_record_file(layer, kProductControlFile, state, FileOperation::Insert, buffer);
  }
  call_record_file(layer, kProductControlFile, state, FileOperation::Close, buffer);
  transaction.commit();
}

void Menu::sign_off() {
  PlainFileState state;
  ProductControlRecord record = blank_record<ProductControlRecord>();
  std::span<char> buffer{record_bytes(record), sizeof record};
  Transaction transaction(layer);
  call_record_file(layer, kProductControlFile, state, FileOperation::Open, buffer);
  const std::int64_t count = state.record_position;
  for (std::int64_t number = 2; number <= count; ++number) {
    state.record_position = number;
    if (call_record_file(layer, kProductControlFile, state, FileOperation::GetEqual, buffer) != 0)
      break;
    if (record.user_id.str() != layer.user_id()) continue;
    state.current_position = number;
    call_record_file(layer, kProductControlFile, state, FileOperation::Delete, buffer);
  }
  call_record_file(layer, kProductControlFile, state, FileOperation::Close, buffer);
  transaction.commit();
}

template <typename Work>
void Menu::guarded(const std::string& file, Work&& work) {
  try {
    work();
  } catch (const ProgramError& error) {
    note_trouble(file, failure_note(error));
  } catch (const store::StoreError& error) {
    note_trouble(file, error.what());
  } catch (const store::SystemError& error) {
    note_trouble(file, std::string("The disk refused: ") + error.what());
  }
}

void Menu::note_trouble(const std::string& file, std::string note) {
  if (note.empty() || troubled(file)) return;
  troubles_.push_back({file, std::move(note)});
}

bool Menu::troubled(const std::string& file) const {
  return std::any_of(troubles_.begin(), troubles_.end(),
                     [&](const FileTrouble& trouble) { return trouble.file == file; });
}

const FileTrouble* Menu::trouble_for(const MenuSelection& selection) const {
  std::vector<std::string> programs = {selection.program};
  // A set-up step reads the control record, then runs the program of the menu's selection
  // under the same key; Close Initial Period is the mode change.
  if (selection.program == "LEDSETUP") {
    programs = {"MODESWAP"};
    for (const MenuSelection& operating : operating_selections()) {
      if (operating.key == selection.key && selection.key != 'D')
        programs.push_back(operating.program);
    }
  }
  for (const FileTrouble& trouble : troubles_) {
    for (const std::string& program : programs) {
      if (needs(program, trouble.file)) return &trouble;
    }
  }
  return nullptr;
}

void Menu::prepare_files() {
  guarded("TRIDX", [&] { create_dictionary(layer); });
  FileBlock<FileDefinitionRecord> dictionary = file_dictionary(layer);
  if (troubled("TRIDX")) return;  // nothing can be made or rebuilt without it
  guarded("TRIDX", [&] {
    const int status = dictionary.open();
    if (status != FileStatus::Success) {
      raise_file_failure("TRIDX", FileOperation::Open, status, "The file could not be opened.");
    }
  });
  if (troubled("TRIDX")) return;
  prepare_ledger_files(dictionary);
  for (const char* name : kHandedOverFiles) {
    guarded(name, [&] {
      if (!layer.runtime().data_exists(name)) return;
      note_trouble(name, prepare_handed_over_file(layer, dictionary, name));
    });
  }
  rebuild_described_files(dictionary);
  dictionary.close();
}

void Menu::prepare_ledger_files(FileBlock<FileDefinitionRecord>& dictionary) {
  books_hold_postings_ = std::any_of(std::begin(kPostingFiles), std::end(kPostingFiles),
                                     [&](const char* name) { return holds_records(layer, name); });
  for (const char* name : kLedgerFiles) {
    const bool book_file = std::find(std::begin(kBookFiles), std::end(kBookFiles),
                                     std::string(name)) != std::end(kBookFiles);
    // A lost file of the books is not made again empty over the postings that need it.
    if (book_file && books_hold_postings_ && !layer.runtime().data_exists(name)) {
      note_trouble(name, std::string(name) +
                             ".DAT is missing, yet the ledger holds posted entries or account "
                             "activity: restore it from a backup.");
      continue;
    }
    guarded(name, [&] { note_trouble(name, prepare_file(layer, dictionary, name)); });
  }
}

// Every other file of the dictionary whose index is missing (a conversion cut short leaves them
// so) gets its index back, with the screen saying which.
void Menu::rebuild_described_files(FileBlock<FileDefinitionRecord>& dictionary) {
  std::vector<std::string> names;
  guarded("TRIDX", [&] {
    for (int status = dictionary.get_first(); status == FileStatus::Success;
         status = dictionary.get_next()) {
      names.push_back(dictionary.record.definition_name.trimmed());
    }
  });
  for (const std::string& name : names) {
    if (name.empty() || name.find_first_of("?*.") != std::string::npos) continue;
    if (troubled(name)) continue;
    guarded(name, [&] {
      store::Store& store = layer.store();
      if (store.exists(name) || !store.data_exists(name)) return;
      clear_screen_with_header();
      print_at(12, 10, "Rebuilding the index of " + name + "...");
      console.present_now();
      note_trouble(name, rebuild_listed_index(layer, name));
    });
  }
}

void Menu::build_shared_variables() {
  RuntimeExtension& runtime = layer.runtime();
  common.ledger_installed = 1;
  common.receivables_installed = runtime.data_exists("AR2GL") ? 1 : 0;
  common.payables_installed = runtime.data_exists("AP2GL") ? 1 : 0;
  common.production_installed = runtime.data_exists("PB2GL") ? 1 : 0;
  common.media_installed = runtime.data_exists("MB2GL") ? 1 : 0;
  common.chain_parameters.set_checkbook_installed(runtime.data_exists("CB2GL"));
  reset_step_stack(common);
  common.report_parameters.clear();
  common.reindex_marker.clear();
  common.return_program = "TRKMENU";

  setup_level_ = 0;
  company_.clear();
  open_periods_.clear();
  year_end_due_.clear();
  bool read = false;
  if (!troubled("GLCTL")) {
    guarded("GLCTL", [&] {
      FileBlock<ControlRecord> control = ledger_control_file(layer);
      control.open();
      read = control.get_first() == FileStatus::Success;
      control.close();
      if (!read) return;
      common.chain_parameters.set_setup_level(control.record.setup_level.str());
      setup_level_ = std::max(0, common.chain_parameters.setup_level());
      company_ = control.record.company_name.trimmed();
      const auto first = Period::from_yymm(control.record.first_open_period.str());
      const auto last = Period::from_yymm(control.record.last_open_period.str());
      if (first && last)
        open_periods_ = "Open periods " + first->screen() + " thru " + last->screen();
      // A year-end close cut off after its months were closed has not marked the next year.
      if (const auto year = find_fiscal_year(control.record);
          setup_level_ >= 99 && year &&
          year_state(control.record, *year) == YearState::PeriodsClosed) {
        year_end_due_ = "The End of Year Close of fiscal year " + year->name + " is due (J)";
      }
    });
  }
  if (read) return;
  if (books_hold_postings_) {
    note_trouble("GLCTL",
                 "GLCTL holds no control record, yet the ledger holds posted entries or account "
                 "activity: restore it from a backup.");
  }
  // Set-up begins only in a new directory: over books, or when the control record is there but
  // cannot be read, the operating menu stays, with what needs the control file refused.
  if (books_hold_postings_) {
    setup_level_ = 99;
  } else if (troubled("GLCTL")) {
    setup_level_ = std::max(0, common.chain_parameters.setup_level());  // as last read
  } else {
    common.chain_parameters.set_setup_level("0");
  }
}

void Menu::show(const std::vector<MenuSelection>& selections) {
  clear_screen_with_header();
  const bool operating = setup_level_ >= 99;
  print_at(3, 1, std::string(80, ' '));
  console.print_message_row(4, operating ? "General Ledger Menu" : "General Ledger Set-up");
  if (!company_.empty()) console.print_message_row(5, company_);
  if (operating && !open_periods_.empty()) console.print_message_row(6, open_periods_);
  if (operating && !year_end_due_.empty()) console.print_message_row(7, year_end_due_);
  const std::size_t half = operating ? 10 : 7;
  for (std::size_t i = 0; i < selections.size(); ++i) {
    const int row = 8 + static_cast<int>(i % half);
    const int column = i < half ? 8 : 44;
    print_at(row, column, std::string(1, selections[i].key) + " " + selections[i].title);
  }
  // Each note in full, broken at blanks over the rows above the key line.
  int row = 19;
  use_message_colours();
  for (const FileTrouble& trouble : troubles_) {
    for (const std::string& line : broken_lines(trouble.note, 78)) {
      if (row <= 23) print_at(row++, 2, line);
    }
  }
  use_normal_colours();
  print_at(24, 1, "Press the key of a selection, or the arrows and <Enter>.      <Esc>=Sign off");
}

void Menu::recover_from_error(int this_pass) {
  if (signing_on_) {
    throw EndRun{1, "user " + common.chain_parameters.user_id() +
                        " could not be signed on: " + sign_on_failure_};
  }
  BatchProgram::recover_from_error(this_pass);
}

const char* Menu::error_closing_line() const {
  return signing_on_ ? "Tresk cannot sign you on and ends.  Press any key."
                     : BatchProgram::error_closing_line();
}

void Menu::on_error(const ProgramError& error) {
  const ErrorContext& context = error.context();
  sign_on_failure_ =
      context.explanation.empty() ? describe_error(error.number()) : context.explanation;
}

void Menu::run() {
  common.current_program = "TRKMENU";
  common.form_title = "Menu";
  common.return_program = "TRKMENU";
  // A conversion this station ran is over once the menu is shown again.
  if (context_.station != nullptr && context_.station->holds_conversion_lock) {
    layer.store().release_named_lock(product_lock_name());
    context_.station->holds_conversion_lock = false;
  }
  // So is a period close, ended or abandoned.
  if (context_.station != nullptr && context_.station->holds_close_mark) {
    release_close_mark(layer.store());
    context_.station->holds_close_mark = false;
  }
  const bool signed_on_now = context_.station != nullptr && !context_.station->signed_on;
  if (signed_on_now) {
    signing_on_ = true;
    sign_on();
    signing_on_ = false;
    context_.station->signed_on = true;
  }
  // What fails here (a full disk, a damaged file, a link at a file's name) is noted against its
  // file: the menu of the level on file stays, so that the user can always sign off, and what
  // needs the file is refused.
  guarded(std::string(kChainFile), [&] { follow_chain_file(signed_on_now); });
  prepare_files();
  build_shared_variables();
  common.form_title = setup_level_ >= 99 ? "General Ledger Menu" : "General Ledger Set-up";
  const std::vector<MenuSelection>& selections =
      setup_level_ >= 99 ? operating_selections() : setup_selections();
  std::size_t highlight = 0;
  const std::size_t half = setup_level_ >= 99 ? 10 : 7;
  std::string refusal;
  while (true) {
    show(selections);
    const std::size_t i = highlight;
    const int row = 8 + static_cast<int>(i % half);
    const int column = i < half ? 8 : 44;
    console.set_colours(0, 7);
    print_at(row, column, std::string(1, selections[i].key) + " " + selections[i].title);
    if (!refusal.empty()) {
      use_message_colours();
      print_at(Screen::kMessageRow, 1, refusal);
    }
    use_normal_colours();
    const KeyEvent key = wait_key();
    refusal.clear();
    if (key == key::kEsc) {
      try {
        sign_off();
      } catch (const ProgramError&) {
        // The record stays; the next sign-on clears it, since this station's lock is gone.
      }
      if (context_.station != nullptr) context_.station->signed_on = false;
      throw EndRun{0};
    }
    if (key.is(Key::Down) || key.is(Key::Right)) highlight = (highlight + 1) % selections.size();
    if (key.is(Key::Up) || key.is(Key::Left)) {
      highlight = (highlight + selections.size() - 1) % selections.size();
    }
    const MenuSelection* chosen = nullptr;
    if (key == key::kEnter) chosen = &selections[highlight];
    if (const char letter = key.upper(); letter != 0) {
      for (const MenuSelection& selection : selections) {
        if (selection.key == letter) chosen = &selection;
      }
    }
    if (chosen == nullptr) continue;
    if (const FileTrouble* trouble = trouble_for(*chosen)) {
      refusal = chosen->title + " needs " + trouble->file + ", which cannot be used (see above).";
      console.beep();
      continue;
    }
    common.selection_code = chosen->selection_code;
    common.next_program = chosen->program;
    chain_to(chosen->program);
  }
}

}  // namespace tresk
