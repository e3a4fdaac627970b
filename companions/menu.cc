#include "companions/menu.h"

#include <algorithm>
#include <cctype>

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
// Files that other modules hand over, their postings and their control files: the index is
// rebuilt when they left it out.
constexpr const char* kHandedOverFiles[] = {"AR2GL", "AP2GL", "PB2GL",    "CB2GL",    "PA2GL",
                                            "MB2GL", "ARCTL", "APACCTCN", "PBCONTRL", "MBCTL"};

std::string failure_note(const ProgramError& error) {
  const ErrorContext& context = error.context();
  const std::string why =
      context.explanation.empty() ? describe_error(error.number()) : context.explanation;
  return "Run-time error " + std::to_string(error.number()) +
         (context.file_name.empty() ? "" : " on " + context.file_name) + ": " + why;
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
    print_at(25, 1, "Press any key.");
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

std::vector<std::string> Menu::prepare_files() {
  std::vector<std::string> notes;
  create_dictionary(layer);
  FileBlock<FileDefinitionRecord> dictionary = file_dictionary(layer);
  dictionary.open();
  for (const char* name : kLedgerFiles) {
    const std::string note = prepare_file(layer, dictionary, name);
    if (!note.empty()) notes.push_back(note);
  }
  for (const char* name : kHandedOverFiles) {
    if (!layer.runtime().data_exists(name)) continue;
    const std::string note = prepare_file(layer, dictionary, name);
    if (!note.empty()) notes.push_back(note);
  }
  dictionary.close();
  return notes;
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

  FileBlock<ControlRecord> control = ledger_control_file(layer);
  control.open();
  setup_level_ = 0;
  company_.clear();
  open_periods_.clear();
  year_end_due_.clear();
  if (control.get_first() == FileStatus::Success) {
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
  } else {
    common.chain_parameters.set_setup_level("0");
  }
  control.close();
}

void Menu::show(const std::vector<MenuSelection>& selections,
                const std::vector<std::string>& notes) {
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
  for (const std::string& note : notes) {
    for (const std::string& line : broken_lines(note, 78)) {
      if (row <= 23) print_at(row++, 2, line);
    }
  }
  use_normal_colours();
  print_at(24, 1, "Press the key of a selection, or the arrows and <Enter>.      <Esc>=Sign off");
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
    sign_on();
    context_.station->signed_on = true;
  }
  // What fails here (a full disk, a damaged file) is shown as a note: the menu stays, so that
  // the user can always sign off.
  std::vector<std::string> notes;
  try {
    follow_chain_file(signed_on_now);
    notes = prepare_files();
    build_shared_variables();
  } catch (const ProgramError& error) {
    notes.push_back(failure_note(error));
  } catch (const store::SystemError& error) {
    notes.push_back(std::string("The disk refused: ") + error.what());
  }
  common.form_title = setup_level_ >= 99 ? "General Ledger Menu" : "General Ledger Set-up";
  const std::vector<MenuSelection>& selections =
      setup_level_ >= 99 ? operating_selections() : setup_selections();
  std::size_t highlight = 0;
  const std::size_t half = setup_level_ >= 99 ? 10 : 7;
  while (true) {
    show(selections, notes);
    const std::size_t i = highlight;
    const int row = 8 + static_cast<int>(i % half);
    const int column = i < half ? 8 : 44;
    console.set_colours(0, 7);
    print_at(row, column, std::string(1, selections[i].key) + " " + selections[i].title);
    use_normal_colours();
    const KeyEvent key = wait_key();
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
    common.selection_code = chosen->selection_code;
    common.next_program = chosen->program;
    chain_to(chosen->program);
  }
}

}  // namespace tresk
