#include "forms/form_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/file_services.h"
#include "platform/terminal/key_codes.h"

namespace tresk {
namespace {

constexpr const char* kStartBarText =
    "<F1>={Add}   <F4>={Search}   <Esc>={Exit}   <?>={Help}   <PgDn>={Nxt pg}   <PgUp>={Prv pg}";
constexpr const char* kRecordBarText =
    "<F2>={Chg} <F3>={Del} <F5>/<F6>={Srch nxt}/{prv} <F7>/<F8>={nxt}/{prv} <Esc>={Exit}  "
    "<?>={Help}";
constexpr const char* kStartBarDescriptions[] = {
    "ADD a new record to this file",
    "SEARCH for an existing record, to then be changed or deleted",
    "return to the previous operation",
    "get information about this program",
    "view the next page of this data record, if another exists",
    "view the previous page of this data record, if another exists"};
constexpr const char* kRecordBarDescriptions[] = {
    "change this record",
    "delete this record, after confirmation",
    "search for and display the next matching record",
    "search for and display a previous matching record",
    "display the next record in the file",
    "display the previous record in the file",
    "return to the previous screen",
    "get information about this program"};
constexpr const char* kSearchKeyLine = "Enter search info & press <F9>.";
constexpr const char* kSearchingNotice = "Now searching.  Press <Esc> to stop searching.";
constexpr const char* kNotFound = "Record not found.  Press any key to continue.";
constexpr const char* kDuplicate =
    "Record already exists.  Duplicates not allowed.  Press <Esc> to continue.";
constexpr const char* kDeleteQuestion = "Should I delete this record? (Y/N)";

bool key_is(const std::string& key, int scan) {
  return keys::scan_code(key) == scan;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string blanks(int length) {
  return std::string(static_cast<std::size_t>(std::max(length, 0)), ' ');
}

bool all_blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

std::string position_string(std::int64_t position, const std::string& key) {
  std::string text(sizeof position, '\0');
  std::memcpy(text.data(), &position, sizeof position);
  return text + key;
}

}  // namespace

FormProgram::FormProgram(ProgramContext& context)
    : common(context.common),
      layer(context.store, context.common, context.clock),
      console(context.console),
      context_(context),
      record_bar_text_(kRecordBarText),
      record_bar_descriptions_(std::begin(kRecordBarDescriptions),
                               std::end(kRecordBarDescriptions)),
      delete_question_(kDeleteQuestion) {}

bool FormProgram::rename_record_command(std::string_view from, std::string_view to,
                                        std::string description) {
  const std::string braced = "{" + std::string(from) + "}";
  const std::size_t at = record_bar_text_.find(braced);
  if (at == std::string::npos) return false;
  const auto command = static_cast<std::size_t>(
      std::count(record_bar_text_.begin(), record_bar_text_.begin() + static_cast<long>(at), '{'));
  record_bar_text_.replace(at, braced.size(), "{" + std::string(to) + "}");
  if (command < record_bar_descriptions_.size()) {
    record_bar_descriptions_[command] = std::move(description);
  }
  return true;
}

FormProgram::~FormProgram() = default;

// --- the run driver --------------------------------------------------------------------------

void FormProgram::run_form_program() {
  try {
    start = run_start_up(common, context_.clock);
    init_command_texts();
    status = 0;
    set_up();
    if (status == 0) open_program_files();
    if (status == 0) read_form_definition();
    current_page = 0;
    if (rerun_set_up && status == 0) set_up();
    command_loop_active = status == 0;
    if (status == 0) {
      if (direct_mode) {
        run_direct_mode();
      } else {
        run_command_loop();
      }
    }
  } catch (const ProgramError& error) {
    handle_run_time_error(error);
    // A program that was not chained to has nothing to go back to, and no form to run.
    if (error.number() == ErrorNumber::NotChained) throw EndRun{1};
  } catch (const std::exception& failure) {
    // A failure of the store or the system is a run-time error like any other.
    try {
      raise_store_failure(failure);
    } catch (const ProgramError& error) {
      handle_run_time_error(error);
    }
  }
  leave();
}

void FormProgram::handle_run_time_error(const ProgramError& error) {
  record_transaction_.reset();
  on_error(error);
  ErrorReport report;
  report.number = error.number();
  report.program = common.current_program;
  report.file_name = error.context().file_name;
  report.operation = error.context().operation;
  report.status = error.context().status;
  report.second_status = error.context().second_status;
  report.user_id = common.chain_parameters.user_id();
  report.explanation = error.context().explanation.empty() ? describe_error(error.number())
                                                           : error.context().explanation;
  report_error(console, report);
  ++error_pass_;
}

// Runs the exit path; a further error offers to end the run or to try again.
void FormProgram::leave() {
  while (true) {
    try {
      close_and_chain();
    } catch (const ProgramError& error) {
      record_transaction_.reset();
      // The first failure on the way out (a chain to a missing program, say) is reported like
      // any other; a further one offers to end the run.
      if (!leaving_after_error()) {
        handle_run_time_error(error);
        continue;
      }
      ++error_pass_;
      clear_message_lines();
      if (wait_error_key(console) == "\x1b") throw EndRun{1};
    } catch (const std::exception&) {
      ++error_pass_;
      if (wait_error_key(console) == "\x1b") throw EndRun{1};
    }
  }
}

void FormProgram::open_program_files() {
  common.form_title = form_definition().title;
  clear_screen_with_header();
  use_notice_colours();
  print_at(10, 1, "*** Opening files ***");
  use_normal_colours();
  status = 0;
  open_files();
}

void FormProgram::close_and_chain() {
  record_transaction_.reset();
  file_status = 0;
  clear_screen_with_header();
  help_.reset();
  help_tried_ = false;
  status = 0;
  close_files();
  if (leaving_after_error()) {
    // After an error the exit only closes files: nothing is written, posted or started.
    common.next_program = common.return_program;
  } else {
    choose_next_program();
  }
  if (common.next_program.empty()) {
    // Nothing to return to from here: the program starts again.
    common.next_program = common.current_program;
  }
  if (!context_.program_exists || !context_.program_exists(common.next_program)) {
    const std::string missing = common.next_program;
    common.next_program = common.return_program == missing ? "" : common.return_program;
    if (common.next_program.empty()) throw EndRun{1};
    throw ProgramError(
        53, {missing, 0, 0, 0,
             "The program " + missing + " is not part of this ledger. Choose another selection."});
  }
  finish_chain();
}

void FormProgram::finish_chain() {
  use_normal_colours();
  console.show_cursor(false);
  print_at(10, 1, "Loading next program.");
  console.present_now();
  throw ChainTo{common.next_program};
}

void FormProgram::read_form_definition() {
  const FormDefinition& form = form_definition();
  page_count = static_cast<int>(std::count(form.lines.begin(), form.lines.end(), kEndOfPage));
  field_count = static_cast<int>(form.fields.size());
  fields_.assign(static_cast<std::size_t>(field_count) + 1, Field{});
  for (int i = 1; i <= field_count; ++i) {
    Field& f = fields_[static_cast<std::size_t>(i)];
    f.definition = form.fields[static_cast<std::size_t>(i - 1)];
    FieldDefinition& d = f.definition;
    if (d.maximum.empty()) d.maximum = std::string(1, '\xff');
    if (d.default_value.empty()) {
      d.default_value = blanks(d.length);
    } else if (d.default_value == "??") {
      if (d.type == FieldType::Month) d.default_value = start.today_month;
      if (d.type == FieldType::Day) d.default_value = start.today_day;
      if (d.type == FieldType::Year) d.default_value = start.today_year;
    }
    f.own = blanks(d.length);
    auto bound = bound_.find(i);
    f.storage = bound != bound_.end() ? bound->second : f.own.data();
    f.previous = blanks(d.length);
  }
}

void FormProgram::run_direct_mode() {
  paint_screen_page();
  file_status = perform_file_operation(FileOperation::GetFirst);
  if (file_status != 0) {
    std::fill(record_image_.begin(), record_image_.end(), ' ');
    file_status = perform_file_operation(FileOperation::Insert);
    if (file_status == 0) file_status = perform_file_operation(FileOperation::GetFirst);
  }
  if (file_status != 0) return;
  show_page_fields();
  change_record();
}

// --- field values ------------------------------------------------------------------------------

std::string FormProgram::value(int number) const {
  const Field& f = fields_[static_cast<std::size_t>(number)];
  return {f.storage, static_cast<std::size_t>(f.definition.length)};
}

void FormProgram::set_value(int number, std::string_view text) {
  Field& f = fields_[static_cast<std::size_t>(number)];
  const auto length = static_cast<std::size_t>(f.definition.length);
  std::string padded(text.substr(0, length));
  padded.resize(length, ' ');
  std::memcpy(f.storage, padded.data(), length);
}

void FormProgram::set_search_value(int number, std::string_view text) {
  fields_[static_cast<std::size_t>(number)].search = upper(std::string(text));
}

void FormProgram::bind_field(int number, char* storage) {
  bound_[number] = storage;
  if (static_cast<std::size_t>(number) < fields_.size())
    fields_[static_cast<std::size_t>(number)].storage = storage;
}

void FormProgram::set_record_image(const std::string& image) {
  std::memcpy(record_image_.data(), image.data(), std::min(image.size(), record_image_.size()));
}

// --- utility routines --------------------------------------------------------------------------

void FormProgram::use_normal_colours() {
  console.set_colours(common.normal_colours.foreground, common.normal_colours.background);
}
void FormProgram::use_data_colours() {
  console.set_colours(common.data_colours.foreground, common.data_colours.background);
}
void FormProgram::use_blinking_data_colours() {
  constexpr int kBlinking = 16;
  console.set_colours(common.data_colours.foreground + kBlinking, common.data_colours.background);
}
void FormProgram::use_message_colours() {
  console.set_colours(start.message_colours.foreground, start.message_colours.background);
}
void FormProgram::use_notice_colours() {
  console.set_colours(start.notice_colours.foreground, start.notice_colours.background);
}

void FormProgram::clear_screen() {
  use_normal_colours();
  console.clear();
}

void FormProgram::clear_screen_with_header() {
  clear_screen();
  console.paint_screen_frame(start.screen_colours[0], start.screen_colours[1],
                             start.screen_colours[2], common.form_title,
                             common.chain_parameters.user_id());
  use_normal_colours();
}

void FormProgram::clear_message_lines() {
  use_normal_colours();
  print_at(24, 1, blanks(79));
  print_at(25, 1, blanks(79));
  console.move_cursor(25, 1);
  use_message_colours();
}

void FormProgram::show_message(int row) {
  console.print_message_row(row, message_text);
}
void FormProgram::print_at(int row, int column, std::string_view glyphs) {
  console.print_at(row, column, glyphs);
}
std::string FormProgram::wait_key() {
  return console.wait_key();
}
void FormProgram::flush_keyboard() {
  console.flush_keyboard();
}
void FormProgram::beep() {
  console.beep();
}
void FormProgram::tone(int /*hertz*/, double /*ticks*/) {
  console.beep();
}

std::string FormProgram::wait_enter_or_esc() {
  while (true) {
    std::string key = wait_key();
    if (key == "\r" || key == "\x1b") return key;
    beep();
  }
}

void FormProgram::raise_event(int code) {
  if (event_word != FormEvent::Idle) return;
  event_word = code;
  on_event();
  event_word = FormEvent::Idle;
}

void FormProgram::begin_record_transaction() {
  if (!record_transaction_) record_transaction_ = std::make_unique<Transaction>(layer);
}

void FormProgram::commit_record_transaction() {
  if (record_transaction_) {
    record_transaction_->commit();
    record_transaction_.reset();
  }
}

void FormProgram::abandon_record_transaction() {
  record_transaction_.reset();
}

bool FormProgram::hook_refused(void (FormProgram::*hook)()) {
  status = 0;
  (this->*hook)();
  if (status == 0) return false;
  // What the hook wrote before it refused is undone with it.
  abandon_record_transaction();
  status = 1;
  return true;
}

// --- painting ------------------------------------------------------------------------------------

void FormProgram::paint_screen_page() {
  raise_event(FormEvent::BeforePaint);
  clear_screen_with_header();
  const FormDefinition& form = form_definition();
  int page = 0;
  int row = 3;
  for (const std::string& line : form.lines) {
    if (line == kEndOfPage) {
      ++page;
      continue;
    }
    if (page != current_page) continue;
    print_at(std::min(row, 24), 1, line);
    ++row;
  }
  raise_event(FormEvent::AfterPaint);
}

void FormProgram::show_page_fields() {
  const int remembered = field_index;
  use_normal_colours();
  for (int i = 1; i <= field_count; ++i) {
    if (page_count == 0 || field(i).page == current_page) {
      field_index = i;
      show_field(i);
      after_field_shown();
    }
  }
  field_index = remembered;
}

void FormProgram::show_field() {
  show_field(field_index);
}

void FormProgram::show_field(int number) {
  if (number < 1 || number > field_count) return;
  const FieldDefinition& d = field(number);
  if (d.row == 0) return;
  use_data_colours();
  const bool hidden = d.type == FieldType::Text && d.decimals != 0;
  print_at(d.row, d.column, hidden ? blanks(d.length) : value(number));
  use_normal_colours();
}

// --- command bars, adding and searching --------------------------------------------------------

void FormProgram::init_command_texts() {
  file_status = 0;
  FileCallVariables reset;
  reset.file_operation = FileOperation::ResetLayer;
  layer.runtime().run_file_operation(reset);
  editor_initialised_ = true;
  idle_hint_enabled_ = !common.chain_parameters.idle_hint_disabled();
  hint_toggle_ = false;
  highlight_ = 1;
}

void FormProgram::show_command_prompt() {
  const bool start_bar = current_bar_ == CommandBar::StartBar;
  const int count = start_bar ? 6 : 8;
  const int at = std::clamp(highlight_, 1, count);
  const std::string description = start_bar
                                      ? kStartBarDescriptions[at - 1]
                                      : record_bar_descriptions_[static_cast<std::size_t>(at - 1)];
  use_data_colours();
  std::string prompt = "Press <Enter> to " + description + ".";
  prompt.resize(80, ' ');
  print_at(25, 1, prompt);
  use_normal_colours();
}

void FormProgram::end_command_prompt() {
  use_normal_colours();
  print_at(24, 1, blanks(79));
  print_at(25, 1, blanks(79));
  idle_hint_enabled_ = false;
}

std::string FormProgram::read_command_key(bool idle_hint) {
  auto noted = console.terminal().now();
  while (true) {
    std::optional<std::chrono::milliseconds> wait;
    if (idle_hint && idle_hint_enabled_) {
      // Wake only when the hint is due to change: waiting costs nothing in between.
      const auto due = noted + std::chrono::seconds(7) + std::chrono::milliseconds(1);
      wait = std::max(
          std::chrono::milliseconds(1),
          std::chrono::duration_cast<std::chrono::milliseconds>(due - console.terminal().now()));
    }
    const std::optional<std::string> key = console.read_key(wait);
    if (!key) {
      // The hint stands only on the start bar, and only while the menu has not turned it off.
      if (idle_hint && idle_hint_enabled_ &&
          console.terminal().now() - noted > std::chrono::seconds(7)) {
        hint_toggle_ = !hint_toggle_;
        if (hint_toggle_) {
          console.set_colours(30, 0);
          print_at(25, 1, "\xc4\xc4\xc4\xc4\x10");
          use_data_colours();
          std::string hint =
              " Use <Tab>, <Space>, <Backspace>, <\x1b> or <\x1a> to change to another command.";
          hint.resize(75, ' ');
          console.print(hint);
          use_normal_colours();
        } else {
          show_command_prompt();
        }
        noted = console.terminal().now();
      }
      continue;
    }
    std::string command = *key;
    if (event_word == FormEvent::Idle) {
      command_key_ = command;
      raise_event(FormEvent::CommandKey);
    }
    const int count = static_cast<int>(command_letters_.size());
    if (move_command_highlight(command, highlight_, count)) {
      show_command_bar(console,
                       current_bar_ == CommandBar::StartBar ? kStartBarText : record_bar_text_,
                       highlight_, {});
      show_command_prompt();
      continue;
    }
    show_command_prompt();
    return command;
  }
}

void FormProgram::run_command_loop() {
  while (command_loop_active) {
    paint_screen_page();
    clear_message_lines();
    current_bar_ = CommandBar::StartBar;
    command_letters_ = show_command_bar(console, kStartBarText, highlight_, {});
    show_command_prompt();
    std::string key = read_command_key(true);
    if (key == "0" || key_is(key, keys::scan::Insert)) key = keys::function_key(1);
    const std::string letter = upper(key);
    if (key == "\r" ||
        (letter.size() == 1 && command_letters_.find(letter[0]) != std::string::npos &&
         letter[0] != ' ')) {
      end_command_prompt();
      // Enter runs the highlighted command, whatever its first letter.
      const char chosen =
          key == "\r" ? command_letters_[static_cast<std::size_t>(std::clamp(highlight_, 1, 6) - 1)]
                      : letter[0];
      switch (chosen) {
        case 'A':
          key = keys::function_key(1);
          break;
        case 'S':
          key = keys::function_key(4);
          break;
        case 'E':
          key = "\x1b";
          break;
        case 'H':
          key = "?";
          break;
        case 'P':
          key = keys::extended(keys::scan::PageUp);
          break;
        case 'N':
          key = keys::extended(keys::scan::PageDown);
          break;
        default:
          break;
      }
    }
    end_command_prompt();
    if (key == keys::function_key(1)) {
      add_records();
      current_page = 0;
    } else if (key == keys::function_key(4)) {
      const int remembered = highlight_;
      run_record_mode();
      current_page = 0;
      highlight_ = remembered;
    } else if (key == keys::function_key(8)) {
      run_record_mode();
      current_page = 0;
    } else if (key == "?" || key_is(key, keys::scan::End)) {
      open_field_help(true);
      current_page = 0;
    } else if (is_lookup_key(key)) {
      lookup_from_command_bar();
    } else if (key == "\x1b") {
      command_loop_active = false;
    } else if (key_is(key, keys::scan::PageUp)) {
      current_page = current_page == 0 ? page_count : current_page - 1;
    } else if (key_is(key, keys::scan::PageDown)) {
      current_page = current_page == page_count ? 0 : current_page + 1;
    } else {
      beep();
      flush_keyboard();
    }
  }
}

void FormProgram::add_records() {
  form_mode = FormMode::Add;
  while (form_mode == FormMode::Add) {
    std::fill(record_image_.begin(), record_image_.end(), ' ');
    status = 0;
    on_event();
    if (status == 1) return;
    for (int i = 1; i <= field_count; ++i) {
      if (!all_blank(field(i).default_value)) set_value(i, field(i).default_value);
    }
    show_page_fields();
    key_line_in_use = entry_key_line;
    while (true) {
      enter_form_fields();
      if (status == 1) {
        form_mode = FormMode::None;
        break;
      }
      file_status = 0;
      store_new_record();
      file_status = 0;
      if (status == 0) break;
    }
  }
}

void FormProgram::store_new_record() {
  if (hook_refused(&FormProgram::before_add)) return;
  begin_record_transaction();
  file_status = perform_file_operation(FileOperation::Insert);
  if (file_status != 0) {
    abandon_record_transaction();
    status = 1;
    beep();
    clear_message_lines();
    print_at(25, 1, kDuplicate);
    wait_key();
    return;
  }
  commit_record_transaction();
  raise_event(FormEvent::RecordStored);
}

void FormProgram::run_record_mode() {
  form_mode = FormMode::Search;
  enter_search_fields();
  if (status == 1) return;
  browse_direction_ = BrowseDirection::FromSearchStart;
  all_records_ = false;
  search_records();
  if (search_result_ != SearchResult::Found) {
    if (search_result_ == SearchResult::Stopped) return;
    clear_message_lines();
    print_at(25, 1, kNotFound);
    wait_key();
    return;
  }
  if (current_page != 0) {
    current_page = 0;
    paint_screen_page();
  }
  highlight_ = 0;
  while (form_mode == FormMode::Search) {
    show_page_fields();
    clear_message_lines();
    current_bar_ = CommandBar::RecordBar;
    command_letters_ = show_command_bar(console, record_bar_text_, highlight_, {});
    show_command_prompt();
    std::string key = read_command_key(false);
    if (key == "." || key_is(key, keys::scan::Delete)) key = keys::function_key(3);
    const std::string letter = upper(key);
    if (key == "\r" ||
        (letter.size() == 1 && command_letters_.find(letter[0]) != std::string::npos &&
         letter[0] != ' ')) {
      end_command_prompt();
      const int at = std::clamp(highlight_, 1, 8);
      // Enter runs the highlighted command by its place on the bar: a renamed command may
      // share its first letter with another.
      constexpr char kByPlace[] = {'C', 'D', 'S', 'P', 'N', 'P', 'E', 'H'};
      const char chosen = key == "\r" ? kByPlace[at - 1] : letter[0];
      switch (chosen) {
        case 'C':
          key = keys::function_key(2);
          break;
        case 'D':
          key = keys::function_key(3);
          break;
        case 'S':
          key = keys::function_key(5);
          break;
        case 'N':
          key = keys::function_key(7);
          break;
        case 'P':
          // "P" acts only on one of the two "prv" commands.
          if (at == 4) key = keys::function_key(6);
          if (at == 6) key = keys::function_key(8);
          break;
        case 'E':
          key = "\x1b";
          break;
        case 'H':
          key = "?";
          break;
        default:
          break;
      }
    }
    end_command_prompt();
    const int scan = keys::scan_code(key);
    if (key == keys::function_key(2)) {
      change_record();
      if (current_page != 0) {
        current_page = 0;
        paint_screen_page();
      }
    } else if (key == keys::function_key(3)) {
      confirm_delete();
    } else if (key == keys::function_key(5)) {
      browse_record(BrowseDirection::Next, false);
    } else if (key == keys::function_key(6)) {
      browse_record(BrowseDirection::Previous, false);
    } else if (key == keys::function_key(7)) {
      browse_record(BrowseDirection::Next, true);
    } else if (key == keys::function_key(8)) {
      browse_record(BrowseDirection::Previous, true);
    } else if (key == "?" || scan == keys::scan::End) {
      open_field_help(true);
      paint_screen_page();
    } else if (is_lookup_key(key)) {
      lookup_from_command_bar();
    } else if (key == "\x1b") {
      form_mode = FormMode::None;
    } else if (scan == keys::scan::PageUp || scan == keys::scan::PageDown) {
      if (event_word == FormEvent::Idle) {
        key_code = scan == keys::scan::PageDown ? EditorKey::NextPage : EditorKey::PreviousPage;
        raise_event(FormEvent::PageKey);
      } else {
        current_page = scan == keys::scan::PageUp
                           ? (current_page == 0 ? page_count : current_page - 1)
                           : (current_page == page_count ? 0 : current_page + 1);
        paint_screen_page();
      }
    } else {
      beep();
      flush_keyboard();
    }
  }
}

void FormProgram::enter_search_fields() {
  for (int i = 1; i <= field_count; ++i) set_value(i, "");
  key_line_in_use = kSearchKeyLine;
  before_search();
  if (status == 1) return;
  enter_form_fields();
  if (status == 1) return;
  search_key.clear();
  // The search key is the form's first field.
  for (int i = 1; i <= field_count; ++i) {
    fields_[static_cast<std::size_t>(i)].search = upper(value(i));
  }
  std::string first = value(1);
  while (!first.empty() && first.back() == ' ') first.pop_back();
  search_key = first;
  file_status = perform_file_operation(FileOperation::BeginSearch);
  status = 0;
  after_search_start();
}

void FormProgram::search_records() {
  use_normal_colours();
  print_at(24, 1, blanks(79));
  use_notice_colours();
  print_at(24, 1, kSearchingNotice);
  use_normal_colours();
  search_result_ = SearchResult::Searching;
  read_next_candidate();
  while (search_result_ == SearchResult::Searching) {
    match_found_record();
    if (match_) {
      search_result_ = SearchResult::Found;
    } else {
      read_next_candidate();
    }
  }
  print_at(24, 1, blanks(79));
}

void FormProgram::read_next_candidate() {
  // Esc stops a search; a key typed ahead is kept for later.
  if (const std::optional<std::string> key = console.poll_key()) {
    if (*key == "\x1b") {
      search_result_ = SearchResult::Stopped;
      return;
    }
  }
  FileOperation operation = FileOperation::GetNext;
  switch (browse_direction_) {
    case BrowseDirection::First:
      operation = FileOperation::GetFirst;
      break;
    case BrowseDirection::Last:
      operation = FileOperation::GetLast;
      break;
    case BrowseDirection::Previous:
      operation = FileOperation::GetPrevious;
      break;
    case BrowseDirection::Next:
    case BrowseDirection::FromSearchStart:
      operation = FileOperation::GetNext;
      break;
  }
  // After one read, First and FromSearchStart go on as Next, Last as Previous.
  if (browse_direction_ == BrowseDirection::First ||
      browse_direction_ == BrowseDirection::FromSearchStart) {
    browse_direction_ = BrowseDirection::Next;
  } else if (browse_direction_ == BrowseDirection::Last) {
    browse_direction_ = BrowseDirection::Previous;
  }
  file_status = perform_file_operation(operation);
  if (file_status != 0) {
    search_result_ = SearchResult::EndOfFile;
    return;
  }
  perform_file_operation(FileOperation::GetKey);
  if (!all_records_ && position_key.compare(0, search_key.size(), search_key) != 0) {
    search_result_ = SearchResult::EndOfFile;
  }
}

void FormProgram::match_found_record() {
  match_ = true;
  if (!all_records_) match_ = match_search_fields();
  if (match_) {
    status = 0;
    filter_found_record();
    if (status == 1) match_ = false;
  }
}

bool FormProgram::match_search_fields() {
  for (int i = 1; i <= field_count; ++i) {
    std::string wanted = fields_[static_cast<std::size_t>(i)].search;
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    std::size_t lead = wanted.find_first_not_of(' ');
    if (lead == std::string::npos) continue;
    wanted = wanted.substr(lead);
    if (upper(value(i)).find(wanted) == std::string::npos) return false;
  }
  return true;
}

// --- field entry -------------------------------------------------------------------------------

FieldType FormProgram::effective_type(int number) const {
  const FieldType type = field(number).type;
  if (form_mode == FormMode::Search &&
      (type == FieldType::Month || type == FieldType::Day || type == FieldType::Year)) {
    return FieldType::Number;
  }
  return type;
}

void FormProgram::show_key_line() {
  use_normal_colours();
  print_at(24, 1, blanks(79));
  use_notice_colours();
  print_at(24, 1, key_line_in_use);
  use_normal_colours();
}

int FormProgram::choose_first_field() const {
  if (start.form_option == 0 && field_count >= 2 && field(1).type == FieldType::Month &&
      field(2).type == FieldType::Day) {
    return 2;
  }
  return 1;
}

void FormProgram::enter_form_fields() {
  show_key_line();
  if (start_field != 0) {
    field_index = start_field;
    start_field = 0;
  } else {
    field_index = choose_first_field();
  }
  complete_mode_ = false;
  page_mode_ = false;
  row_mode_ = 0;
  while (field_index <= field_count) {
    status = 0;
    FieldDefinition& d = field(field_index);
    if (page_count > 0 && d.page != current_page) {
      current_page = d.page;
      paint_screen_page();
      show_page_fields();
      show_key_line();
      page_mode_ = false;
      row_mode_ = 0;
    }
    if (row_mode_ != 0 && row_mode_ < field(field_index).row) row_mode_ = 0;
    // A field that is entered again starts here, with its value read afresh.
    bool escaped_and_kept = false;
    while (true) {
      raise_event(FormEvent::BeforeField);
      message_text = value(field_index);
      entry_value = value(field_index);
      get_field_value();
      if (exit_status == EditorExit::Escape) {
        raise_event(FormEvent::FieldEscape);
        // The program may answer the Esc itself and keep the entry going.
        if (exit_status != EditorExit::Accepted) {
          status = 1;
          return;
        }
        escaped_and_kept = true;
        break;
      }
      if (key_code == EditorKey::Complete) complete_mode_ = true;
      if (key_code == EditorKey::NextPage) page_mode_ = true;
      if (key_code == EditorKey::RestOfRow) row_mode_ = field(field_index).row;
      entry_value =
          entry_value.substr(0, static_cast<std::size_t>(std::clamp(
                                    entered_length, 0, static_cast<int>(entry_value.size()))));
      validate_field();
      const std::string old_value = value(field_index);
      set_value(field_index, entry_value);
      use_normal_colours();
      message_text = old_value;
      if (status == 0) {
        if (form_mode == FormMode::Add) after_field_added();
        if (form_mode == FormMode::Change) after_field_changed();
      }
      show_field();
      if ((key_code == EditorKey::NextPage || key_code == EditorKey::PreviousPage) &&
          event_word == FormEvent::Idle) {
        raise_event(FormEvent::PageKey);
        page_mode_ = false;
        if (key_code >= 0) key_code = -1;
      }
      if (key_code < 0) continue;
      break;
    }
    if (escaped_and_kept) continue;
    if (status == 0) {
      advance_to_next_field();
    } else {
      beep_on_refusal();
      complete_mode_ = false;
      page_mode_ = false;
      row_mode_ = 0;
      if (!is_entered(effective_type(field_index))) {
        // A refused field that cannot be typed into: back to one that can.
        key_code = EditorKey::PreviousField;
        status = 0;
        advance_to_next_field();
        status = 1;
      } else if (key_code == EditorKey::FirstField || key_code == EditorKey::PreviousField ||
                 key_code == EditorKey::PreviousPage) {
        advance_to_next_field();
      }
    }
    if (form_mode == FormMode::Search && complete_mode_) field_index = field_count + 1;
  }
  for (int i = 1; i <= field_count; ++i) previous_value(i) = value(i);
  status = 0;
}

void FormProgram::get_field_value() {
  status = 0;
  exit_status = EditorExit::Accepted;
  key_code = EditorKey::None;
  entered_length = 2;
  const FieldType type = effective_type(field_index);
  const CalendarDate today = context_.clock.today();
  const TimeOfDay now = context_.clock.now();
  char text[16];
  switch (type) {
    case FieldType::Text:
    case FieldType::Number:
    case FieldType::Month:
    case FieldType::Day:
    case FieldType::Year:
      input_field_value();
      break;
    case FieldType::DisplayOnly:
      keep_field_value();
      break;
    case FieldType::CurrentMonth:
      std::snprintf(text, sizeof text, "%02d-%02d-%04d", today.month % 100, today.day % 100,
                    today.year % 10000);
      clock_date_ = text;
      entry_value = clock_date_.substr(0, 2);
      break;
    case FieldType::CurrentDay:
      entry_value = clock_date_.substr(3, 2);
      break;
    case FieldType::CurrentYear:
      entry_value = clock_date_.substr(clock_date_.size() - 2);
      break;
    case FieldType::CurrentHour:
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.hours % 100, now.minutes % 100,
                    now.seconds % 100);
      clock_time_ = text;
      entry_value = clock_time_.substr(0, 2);
      break;
    case FieldType::CurrentMinute:
      entry_value = clock_time_.substr(3, 2);
      break;
  }
}

void FormProgram::keep_field_value() {
  entry_value = value(field_index);
  entered_length = field(field_index).length;
  last_key = 0;
}

void FormProgram::input_field_value() {
  if (complete_mode_ || (field_index < field_count && (page_mode_ || row_mode_ != 0))) {
    keep_field_value();
    return;
  }
  page_mode_ = false;
  row_mode_ = 0;
  edit_field();
  if (exit_status == EditorExit::Escape) return;
  if (exit_status == EditorExit::Duplicate) {
    entry_value = previous_value(field_index);
    entered_length = static_cast<int>(entry_value.size());
  }
}

void FormProgram::edit_field() {
  if (!editor_initialised_) {
    editor_initialised_ = true;
    return;
  }
  const FieldDefinition& d = field(field_index);
  const ChainParameters& chain = common.chain_parameters;
  EditorRequest request;
  for (std::size_t position = 174; position <= 177; ++position) {
    request.listed_keys += chain.at(position);
  }
  request.type = d.type;
  request.length = d.length;
  request.row = d.row == 0 ? 25 : d.row;
  request.column = d.column;
  request.upper_case = d.editor_option != 0;
  request.no_echo = effective_type(field_index) == FieldType::Text && d.decimals != 0;
  request.colours = attribute_of(common.data_colours.foreground, common.data_colours.background);
  request.question = question_flag;
  entry_value.resize(static_cast<std::size_t>(d.length), ' ');
  exit_status = EditorExit::Continue;
  while (exit_status == EditorExit::Continue || exit_status == EditorExit::SpecialKey) {
    key_code = EditorKey::None;
    const EditorResult result = edit_field_line(console, request, entry_value);
    exit_status = result.exit;
    key_code = result.key_code;
    entered_length = result.entered_length;
    last_key = result.last_key;
    if (exit_status == EditorExit::SpecialKey) handle_field_key();
  }
  use_normal_colours();
}

void FormProgram::handle_field_key() {
  const ChainParameters& chain = common.chain_parameters;
  if (key_code == chain.code_at(175) || key_code == chain.code_at(176)) {
    // The look-up keys open the same list as the field's help.
    help_field = field_index;
    help_lookup = nullptr;
    before_help();
    if (help_lookup != nullptr) {
      if (std::optional<std::string> chosen =
              show_lookup_list(console, *help_lookup, entry_value)) {
        std::string trimmed = *chosen;
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        entry_value = trimmed;
        entered_length = static_cast<int>(trimmed.size());
        exit_status = EditorExit::Accepted;
        key_code = EditorKey::None;
      }
    } else {
      beep();
    }
    return;
  }
  show_help(key_code == chain.code_at(174) || key_code == chain.code_at(177));
}

HelpText* FormProgram::help_text() {
  if (!help_tried_) {
    help_tried_ = true;
    help_ = HelpText::load(help_path());
  }
  return help_ ? &*help_ : nullptr;
}

std::string FormProgram::help_path() const {
  return context_.help_directory + "/" + common.current_program + ".HLP";
}

void FormProgram::show_help(bool general) {
  const Screen::Image saved = console.screen().save();
  help_field = field_index;
  help_lookup = nullptr;
  before_help();
  const int number = std::clamp(help_field, 0, kHelpFieldLimit);
  HelpText* help = help_text();
  std::vector<std::string> text = missing_help_text(help_path());
  if (help != nullptr) text = general ? help->general() : help->section(number);
  std::optional<std::string> chosen;
  if (general || field_index < 1 || field_index > field_count) {
    chosen = show_help_window(console, common.form_title, text, nullptr, nullptr, "");
  } else {
    const FieldDefinition& d = field(field_index);
    static constexpr const char* kTypeNames[] = {"",      "Text",  "Number",     "Month",
                                                 "Day",   "Year",  "Shown only", "Today",
                                                 "Today", "Today", "Now",        "Now"};
    FieldFacts facts{kTypeNames[static_cast<int>(d.type)],
                     d.length,
                     std::abs(d.decimals),
                     d.required != 0,
                     d.minimum,
                     d.maximum,
                     d.allowed};
    chosen = show_help_window(console, common.form_title, text, &facts, help_lookup, entry_value);
  }
  console.screen().restore(saved);
  if (chosen) {
    std::string trimmed = *chosen;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    entry_value = trimmed;
    entered_length = static_cast<int>(trimmed.size());
    exit_status = EditorExit::Accepted;
    key_code = EditorKey::None;
  }
  // Help from a field shows that field again; it never touches another one.
  if (field_index >= 1 && field_index <= field_count) {
    set_value(field_index, entry_value);
    show_field();
  }
}

void FormProgram::open_field_help(bool /*from_command*/) {
  const int remembered = field_index;
  if (field_index < 1 || field_index > field_count) field_index = field_count >= 1 ? 1 : 0;
  const Screen::Image saved = console.screen().save();
  help_field = field_index;
  help_lookup = nullptr;
  before_help();
  HelpText* help = help_text();
  // From a command bar the help is the program's; no field's value is read or written.
  show_help_window(console, common.form_title,
                   help != nullptr ? help->general() : missing_help_text(help_path()), nullptr,
                   nullptr, "");
  console.screen().restore(saved);
  field_index = remembered;
}

bool FormProgram::is_lookup_key(const std::string& key) const {
  const int scan = keys::scan_code(key);
  return scan > 0 && (scan == common.chain_parameters.code_at(175) ||
                      scan == common.chain_parameters.code_at(176));
}

// A look-up key on a command bar shows the current field's list to read; what is picked there
// goes into no field.
void FormProgram::lookup_from_command_bar() {
  const int remembered = field_index;
  if (field_index < 1 || field_index > field_count) field_index = field_count >= 1 ? 1 : 0;
  help_field = field_index;
  help_lookup = nullptr;
  before_help();
  if (help_lookup == nullptr) {
    beep();
  } else {
    show_lookup_list(console, *help_lookup, "");
  }
  help_lookup = nullptr;
  field_index = remembered;
}

void FormProgram::validate_field() {
  const FieldType type = effective_type(field_index);
  if (!is_entered(type)) {
    status = 0;
    return;
  }
  const FieldDefinition& d = field(field_index);
  const bool blank = entered_length == 0 || all_blank(entry_value);
  if (form_mode != FormMode::Search && d.required != 0 && blank) {
    status = 1;
    blank_required_ = true;
    return;
  }
  if (type == FieldType::Month || type == FieldType::Day || type == FieldType::Year) {
    std::string month;
    std::string year;
    for (int i = 1; i <= field_count; ++i) {
      if (field(i).type == FieldType::Month && month.empty()) month = value(i);
      if (field(i).type == FieldType::Year && year.empty()) year = value(i);
    }
    EntryCheck check{type, std::abs(d.decimals), d.length, d.check_option_1, d.check_option_2};
    status =
        validate_date_field(check, d.minimum, d.maximum, month, year, entry_value, entered_length);
    return;
  }
  validate_text_or_number();
}

int FormProgram::count_free_decimals(int decimals) const {
  const int n = -decimals;
  if (entry_value.find('.') == std::string::npos) return n;
  std::string copy;
  for (const char c : entry_value) {
    if (c != ' ') copy += c;
  }
  if (copy.empty()) return n;
  const int after = static_cast<int>(copy.size() - copy.find('.') - 1);
  if (after >= field(field_index).length - 1 || after < 0) return n;
  return after;
}

void FormProgram::validate_text_or_number() {
  const FieldDefinition& d = field(field_index);
  const FieldType type = effective_type(field_index);
  int decimals = d.decimals;
  if (decimals < 0) decimals = count_free_decimals(decimals);
  if (type == FieldType::Text) decimals = 0;
  if (entered_length == 0 || all_blank(entry_value)) {
    status = 0;
    return;
  }
  EntryCheck check{type, decimals, d.length, d.check_option_1, d.check_option_2};
  if (validate_field_entry(check, entry_value, entered_length) != 0) {
    status = 1;
    return;
  }
  if (!d.allowed.empty()) {
    std::string entry = entry_value;
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    if (entry.size() != 1 || d.allowed.find(entry[0]) == std::string::npos) {
      status = 1;
      return;
    }
  }
  const bool has_maximum =
      !(d.maximum.size() == 1 && static_cast<unsigned char>(d.maximum[0]) == 255);
  if (type == FieldType::Text) {
    std::string entry = entry_value;
    entry.resize(static_cast<std::size_t>(d.length), ' ');
    if ((!d.minimum.empty() && entry < d.minimum) || (has_maximum && entry > d.maximum)) status = 1;
    return;
  }
  if (has_maximum) {
    const double number = numeric_value(entry_value);
    if (number < numeric_value(d.minimum) || number > numeric_value(d.maximum)) {
      status = 1;
      return;
    }
  }
  status = 0;
}

void FormProgram::advance_to_next_field() {
  const int code = key_code;
  int next = field_index + 1;
  if (code == EditorKey::FirstField) {
    next = 1;
  } else if (code == EditorKey::PreviousField) {
    next = field_index;
    for (int i = field_index - 1; i >= 1; --i) {
      if (is_entered(effective_type(i))) {
        next = i;
        break;
      }
    }
  } else if (code == EditorKey::PreviousPage) {
    next = 1;
    for (int i = 1; i <= field_count; ++i) {
      if (field(i).page == field(field_index).page) {
        next = i;
        break;
      }
    }
  }
  field_index = next;
  raise_event(FormEvent::NextField);
}

void FormProgram::beep_on_refusal() {
  if (status == 2) return;
  if (!blank_required_) {
    beep();
    return;
  }
  blank_required_ = false;
  const FieldType type = effective_type(field_index);
  if (type != FieldType::Day && type != FieldType::Year) beep();
}

// --- changing, deleting and browsing -------------------------------------------------------

void FormProgram::remember_record_position() {
  perform_file_operation(FileOperation::GetPosition);
  current_position_ = position_string(record_position, position_key);
}

bool FormProgram::reread_remembered_record() {
  if (current_position_.size() < sizeof(std::int64_t)) {
    file_status = FileStatus::NotFound;
    return false;
  }
  std::memcpy(&record_position, current_position_.data(), sizeof record_position);
  position_key = current_position_.substr(sizeof(std::int64_t));
  file_status = perform_file_operation(FileOperation::GetDirect);
  return file_status == 0;
}

void FormProgram::change_record() {
  remember_record_position();
  change_start_position_ = current_position_;
  perform_file_operation(FileOperation::GetKey);
  change_start_key_ = position_key;
  change_start_image_ = record_image();
  status = 0;
  before_change();
  if (status == 1) return;
  form_mode = FormMode::Change;
  key_line_in_use = entry_key_line;
  while (form_mode == FormMode::Change) {
    enter_form_fields();
    if (status != 0) {
      // Esc while changing returns to the start bar.
      form_mode = FormMode::None;
      break;
    }
    file_status = 0;
    store_changed_record();
  }
  change_start_image_.clear();
  change_start_key_.clear();
}

void FormProgram::store_changed_record() {
  if (direct_mode) {
    rewrite_record_directly();
  } else {
    rewrite_record();
  }
  file_status = 0;
}

void FormProgram::rewrite_record() {
  if (hook_refused(&FormProgram::before_rewrite)) return;
  begin_record_transaction();
  perform_file_operation(FileOperation::GetKey);
  const bool key_changed = position_key != change_start_key_;
  if (key_changed) {
    check_record_unchanged();
    if (file_status != 0) {
      abandon_record_transaction();
      show_conflict_message(FileConflictMessage::RecordGone);
      status = 1;
      form_mode = FormMode::None;
      return;
    }
  }
  retry_file_operation(FileOperation::Update);
  if (file_status == -1) {
    show_page_fields();
    status = 1;
    return;
  }
  if (file_status == FileStatus::Duplicate) {
    abandon_record_transaction();
    clear_message_lines();
    beep();
    print_at(25, 1, kDuplicate);
    wait_key();
    status = 1;
    return;
  }
  if (file_status != 0) {
    abandon_record_transaction();
    status = 1;
    form_mode = FormMode::None;
    return;
  }
  commit_record_transaction();
  form_mode = FormMode::Search;
  if (key_changed) {
    restore_browse_position();
  } else {
    current_position_ = change_start_position_;
    if (!reread_remembered_record()) form_mode = FormMode::None;
  }
  if (form_mode == FormMode::Search) raise_event(FormEvent::RecordStored);
}

void FormProgram::rewrite_record_directly() {
  if (hook_refused(&FormProgram::before_rewrite)) return;
  begin_record_transaction();
  file_status = perform_file_operation(FileOperation::Update);
  if (file_status == FileStatus::ChangedByOtherStation) {
    abandon_record_transaction();
    show_conflict_message(FileConflictMessage::RecordChanged);
    // Read the record again, so that the next F9 can succeed.
    current_position_ = change_start_position_;
    if (reread_remembered_record()) change_start_image_ = record_image();
    show_page_fields();
    status = 1;
    return;
  }
  if (file_status != 0) {
    abandon_record_transaction();
    status = 1;
    form_mode = FormMode::None;
    return;
  }
  commit_record_transaction();
  form_mode = FormMode::None;
}

void FormProgram::check_record_unchanged() {
  const std::string copy = record_image();
  const FileOperation read = browse_direction_ == BrowseDirection::Next
                                 ? FileOperation::GetNext
                                 : FileOperation::GetPrevious;
  if (perform_file_operation(read) == 0) {
    remember_record_position();
    neighbour_position_ = current_position_;
  } else {
    neighbour_position_.clear();
  }
  current_position_ = change_start_position_;
  if (reread_remembered_record() && record_image() != change_start_image_) file_status = 1;
  set_record_image(copy);
}

void FormProgram::restore_browse_position() {
  current_position_ = neighbour_position_;
  if (browse_direction_ == BrowseDirection::Next) {
    reposition_forward();
  } else {
    reposition_backward();
  }
  if (search_result_ != SearchResult::Found || file_status != 0) form_mode = FormMode::None;
}

void FormProgram::reposition_forward() {
  reposition(true);
}
void FormProgram::reposition_backward() {
  reposition(false);
}

// Finds the neighbour again after a key change or a delete: from the record before it (after it,
// going backward), or from the end of the file when there is none.
void FormProgram::reposition(bool forward) {
  const BrowseDirection onward = forward ? BrowseDirection::Next : BrowseDirection::Previous;
  const BrowseDirection from_start = forward ? BrowseDirection::First : BrowseDirection::Last;
  if (neighbour_position_.empty()) {
    browse_direction_ = forward ? BrowseDirection::Last : BrowseDirection::First;
    search_records();
    return;
  }
  if (!reread_remembered_record()) return;
  const FileOperation back = forward ? FileOperation::GetPrevious : FileOperation::GetNext;
  browse_direction_ = perform_file_operation(back) != 0 ? from_start : onward;
  search_records();
  file_status = 0;
}

void FormProgram::retry_file_operation(FileOperation write) {
  file_status = -999;
  while (file_status == -999) {
    file_status = perform_file_operation(write);
    if (file_status == FileStatus::ChangedByOtherStation) resolve_record_conflict();
  }
}

void FormProgram::resolve_record_conflict() {
  const std::string image = record_image();
  const std::string key = position_key;
  current_position_ = change_start_position_;
  if (!reread_remembered_record()) {
    abandon_record_transaction();
    show_conflict_message(FileConflictMessage::RecordGone);
    return;
  }
  if (record_image() != change_start_image_) {
    abandon_record_transaction();
    show_conflict_message(FileConflictMessage::RecordChanged);
    change_start_image_ = record_image();
    file_status = -1;
    return;
  }
  file_status = -999;
  set_record_image(image);
  position_key = key;
}

void FormProgram::confirm_delete() {
  clear_message_lines();
  use_notice_colours();
  // The question stands in the middle of the row, its answer two columns after it.
  console.print_message_row(25, delete_question_);
  const int column = static_cast<int>((80 - delete_question_.size()) / 2) +
                     static_cast<int>(delete_question_.size()) + 2;
  status = 0;
  std::string answer = " ";
  while (answer != "Y" && answer != "N" && status == 0) {
    answer = " ";
    EditorRequest request;
    request.type = FieldType::Text;
    request.length = 1;
    request.row = 25;
    request.column = column;
    request.upper_case = true;
    request.question = true;
    request.colours =
        attribute_of(start.notice_colours.foreground, start.notice_colours.background);
    const EditorResult result = edit_field_line(console, request, answer);
    if (result.exit == EditorExit::Escape) {
      status = 1;
      clear_message_lines();
      return;
    }
    answer = answer.substr(0, 1);
  }
  clear_message_lines();
  if (answer == "N") {
    status = 1;
    return;
  }
  file_status = 0;
  delete_record();
  file_status = 0;
}

void FormProgram::delete_record() {
  if (hook_refused(&FormProgram::before_delete)) return;
  begin_record_transaction();
  remember_record_position();
  change_start_image_ = record_image();
  change_start_position_ = current_position_;
  check_record_unchanged();
  if (file_status != 0) {
    abandon_record_transaction();
    show_conflict_message(FileConflictMessage::RecordGone);
    status = 1;
    form_mode = FormMode::None;
    return;
  }
  retry_file_operation(FileOperation::Delete);
  if (file_status == 0) {
    commit_record_transaction();
    restore_browse_position();
    if (form_mode == FormMode::Search) {
      current_page = 0;
      paint_screen_page();
    }
    return;
  }
  abandon_record_transaction();
  status = 1;
  if (file_status == -1) {
    current_position_ = change_start_position_;
    if (reread_remembered_record()) {
      show_page_fields();
      return;
    }
  }
  form_mode = FormMode::None;
}

void FormProgram::browse_record(BrowseDirection direction, bool all_records) {
  all_records_ = all_records;
  remember_record_position();
  change_start_position_ = current_position_;
  browse_direction_ = direction;
  search_records();
  if (search_result_ == SearchResult::EndOfFile) {
    show_conflict_message(direction == BrowseDirection::Next
                              ? FileConflictMessage::EndOfFileForward
                              : FileConflictMessage::StartOfFileBackward);
    current_position_ = change_start_position_;
    // The record shown before is read again, and the filter sees it again.
    if (!reread_remembered_record()) {
      search_result_ = SearchResult::Stopped;
    } else {
      status = 0;
      filter_found_record();
    }
  }
  if (search_result_ == SearchResult::Stopped) form_mode = FormMode::None;
  current_position_.clear();
}

void FormProgram::show_conflict_message(FileConflictMessage message) {
  show_file_conflict(
      console, message,
      attribute_of(start.message_colours.foreground, start.message_colours.background),
      file_status);
}

}  // namespace tresk
