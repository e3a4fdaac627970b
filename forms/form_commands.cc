#include "forms/form_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/file_services.h"
#include "forms/form_internal.h"

namespace tresk {

using namespace form_internal;  // NOLINT(google-build-using-namespace)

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
  print_at(Screen::kMessageRow, 1, prompt);
  use_normal_colours();
}

void FormProgram::end_command_prompt() {
  use_normal_colours();
  print_at(24, 1, blanks(79));
  print_at(Screen::kMessageRow, 1, blanks(79));
  idle_hint_enabled_ = false;
}

KeyEvent FormProgram::read_command_key(bool idle_hint) {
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
    const std::optional<KeyEvent> key = console.read_key(wait);
    if (!key) {
      // The hint stands only on the start bar, and only while the menu has not turned it off.
      if (idle_hint && idle_hint_enabled_ &&
          console.terminal().now() - noted > std::chrono::seconds(7)) {
        hint_toggle_ = !hint_toggle_;
        if (hint_toggle_) {
          console.set_colours(30, 0);
          print_at(Screen::kMessageRow, 1, "\xc4\xc4\xc4\xc4\x10");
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
    if (event_word == FormEvent::Idle) {
      command_key_ = *key;
      raise_event(FormEvent::CommandKey);
    }
    const int count = static_cast<int>(command_letters_.size());
    if (move_command_highlight(*key, highlight_, count)) {
      show_command_bar(console,
                       current_bar_ == CommandBar::StartBar ? kStartBarText : record_bar_text_,
                       highlight_, {});
      show_command_prompt();
      continue;
    }
    show_command_prompt();
    return *key;
  }
}

namespace {

// The commands of the two bars in the order of their braced words.
constexpr Command kStartBarCommands[] = {Command::Add,  Command::Search,   Command::Exit,
                                         Command::Help, Command::NextPage, Command::PreviousPage};
constexpr Command kRecordBarCommands[] = {
    Command::Change,     Command::Delete,         Command::NextMatch, Command::PreviousMatch,
    Command::NextRecord, Command::PreviousRecord, Command::Exit,      Command::Help};

}  // namespace

Command FormProgram::command_of_key(const KeyEvent& key) const {
  const bool start_bar = current_bar_ == CommandBar::StartBar;
  const std::size_t count =
      start_bar ? std::size(kStartBarCommands) : std::size(kRecordBarCommands);
  const Command* commands = start_bar ? kStartBarCommands : kRecordBarCommands;
  const Command command = bar_command(current_bar_, key);
  // Enter runs the highlighted command by its place on the bar.
  if (command == Command::RunHighlighted) {
    const int at = std::clamp(highlight_, 1, static_cast<int>(count));
    return commands[at - 1];
  }
  if (command != Command::None) return command;
  // A command's first letter, in either case. Where two commands share it (the two "prv" of
  // the record bar) it acts only with the highlight on one of them.
  const std::optional<char> typed = key.printable();
  if (!typed || *typed == ' ') return Command::None;
  const char letter = upper(std::string(1, *typed))[0];
  std::size_t found = count;
  int matches = 0;
  for (std::size_t i = 0; i < count && i < command_letters_.size(); ++i) {
    if (command_letters_[i] != letter) continue;
    ++matches;
    if (found == count || static_cast<int>(i) + 1 == highlight_) found = i;
  }
  if (matches == 0) return Command::None;
  if (matches > 1 && static_cast<int>(found) + 1 != highlight_) return Command::None;
  return commands[found];
}

void FormProgram::turn_page(Command command) {
  if (command == Command::PreviousPage) {
    current_page = current_page == 0 ? page_count : current_page - 1;
  } else {
    current_page = current_page == page_count ? 0 : current_page + 1;
  }
}

// A look-up key shows the current field's list; any other key that commands nothing beeps and
// empties the keyboard.
void FormProgram::other_bar_key(const KeyEvent& key) {
  if (is_lookup_key(key)) {
    lookup_from_command_bar();
  } else {
    beep();
    flush_keyboard();
  }
}

void FormProgram::run_command_loop() {
  while (command_loop_active) {
    paint_screen_page();
    clear_message_lines();
    current_bar_ = CommandBar::StartBar;
    command_letters_ = show_command_bar(console, kStartBarText, highlight_, {});
    show_command_prompt();
    const KeyEvent key = read_command_key(true);
    const Command command = is_lookup_key(key) ? Command::None : command_of_key(key);
    end_command_prompt();
    switch (command) {
      case Command::Add:
        add_records();
        current_page = 0;
        break;
      case Command::Search: {
        const int remembered = highlight_;
        run_record_mode();
        current_page = 0;
        highlight_ = remembered;
        break;
      }
      case Command::SearchAll:
        run_record_mode();
        current_page = 0;
        break;
      case Command::Help:
        open_field_help(true);
        current_page = 0;
        break;
      case Command::Exit:
        command_loop_active = false;
        break;
      case Command::PreviousPage:
      case Command::NextPage:
        turn_page(command);
        break;
      default:
        other_bar_key(key);
        break;
    }
  }
}

void FormProgram::add_records() {
  form_mode = FormMode::Add;
  while (form_mode == FormMode::Add) {
    std::fill(record_image_.begin(), record_image_.end(), ' ');
    status = HookStatus::Proceed;
    on_event();
    if (status == HookStatus::Refused) return;
    for (int i = 1; i <= field_count; ++i) {
      if (!all_blank(field(i).default_value)) set_value(i, field(i).default_value);
    }
    show_page_fields();
    key_line_in_use = entry_key_line;
    while (true) {
      enter_form_fields();
      if (status == HookStatus::Refused) {
        form_mode = FormMode::None;
        break;
      }
      file_status = 0;
      store_new_record();
      file_status = 0;
      if (status == HookStatus::Proceed) break;
    }
  }
}

void FormProgram::store_new_record() {
  // On a full disk the form keeps what was typed, so that F9 can be pressed again.
  const std::string typed = record_image();
  try {
    if (hook_refused(&FormProgram::before_add)) return;
    begin_record_transaction();
    file_status = perform_file_operation(FileOperation::Insert);
    if (file_status != 0) {
      refuse_duplicate_key();
      return;
    }
    commit_record_transaction();
  } catch (const ProgramError& error) {
    if (error.number() != RuntimeError::DiskFull) throw;
    keep_typed_record(typed);
    return;
  }
  raise_event(FormEvent::RecordStored);
}

void FormProgram::run_record_mode() {
  form_mode = FormMode::Search;
  enter_search_fields();
  if (status == HookStatus::Refused) return;
  browse_direction_ = BrowseDirection::FromSearchStart;
  all_records_ = false;
  search_records();
  if (search_result_ != SearchResult::Found) {
    if (search_result_ == SearchResult::Stopped) return;
    clear_message_lines();
    print_at(Screen::kMessageRow, 1, kNotFound);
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
    const KeyEvent key = read_command_key(false);
    const Command command = is_lookup_key(key) ? Command::None : command_of_key(key);
    end_command_prompt();
    switch (command) {
      case Command::Change:
        change_record();
        if (current_page != 0) {
          current_page = 0;
          paint_screen_page();
        }
        break;
      case Command::Delete:
        confirm_delete();
        break;
      case Command::NextMatch:
        browse_record(BrowseDirection::Next, false);
        break;
      case Command::PreviousMatch:
        browse_record(BrowseDirection::Previous, false);
        break;
      case Command::NextRecord:
        browse_record(BrowseDirection::Next, true);
        break;
      case Command::PreviousRecord:
        browse_record(BrowseDirection::Previous, true);
        break;
      case Command::Help:
        open_field_help(true);
        paint_screen_page();
        break;
      case Command::Exit:
        form_mode = FormMode::None;
        break;
      case Command::NextPage:
      case Command::PreviousPage:
        if (event_word == FormEvent::Idle) {
          key_code = command == Command::NextPage ? EditorKey::NextPage : EditorKey::PreviousPage;
          raise_event(FormEvent::PageKey);
        } else {
          turn_page(command);
          paint_screen_page();
        }
        break;
      default:
        other_bar_key(key);
        break;
    }
  }
}

void FormProgram::enter_search_fields() {
  for (int i = 1; i <= field_count; ++i) set_value(i, "");
  key_line_in_use = kSearchKeyLine;
  before_search();
  if (status == HookStatus::Refused) return;
  enter_form_fields();
  if (status == HookStatus::Refused) return;
  search_key.clear();
  // The search key is the form's first field.
  for (int i = 1; i <= field_count; ++i) {
    fields_[static_cast<std::size_t>(i)].search = upper(value(i));
  }
  std::string first = value(1);
  while (!first.empty() && first.back() == ' ') first.pop_back();
  search_key = first;
  file_status = perform_file_operation(FileOperation::BeginSearch);
  status = HookStatus::Proceed;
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
  if (console.escape_pressed()) {
    search_result_ = SearchResult::Stopped;
    return;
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
    status = HookStatus::Proceed;
    filter_found_record();
    if (status == HookStatus::Refused) match_ = false;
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
  status = HookStatus::Proceed;
  before_change();
  if (status == HookStatus::Refused) return;
  form_mode = FormMode::Change;
  key_line_in_use = entry_key_line;
  while (form_mode == FormMode::Change) {
    enter_form_fields();
    if (status != HookStatus::Proceed) {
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
  // On a full disk the form keeps what was typed, so that F9 can be pressed again.
  const std::string typed = record_image();
  try {
    if (direct_mode) {
      rewrite_record_directly();
    } else {
      rewrite_record();
    }
  } catch (const ProgramError& error) {
    if (error.number() != RuntimeError::DiskFull) throw;
    // The undone update leaves the file's current record as it was written: read the record
    // again, so that the next F9 is compared with what is stored. Should another station have
    // changed it meanwhile, its version is shown, as for any change made elsewhere.
    abandon_record_transaction();
    current_position_ = change_start_position_;
    if (!reread_remembered_record()) {
      give_up_change();
      show_conflict_message(FileConflictMessage::RecordGone);
    } else if (!loaded_version_stands(stored_record_set())) {
      show_other_version();
    } else {
      keep_typed_record(typed);
    }
  }
  file_status = 0;
}

// The disk filled while the record was stored: nothing was, and the form shows what was typed.
void FormProgram::keep_typed_record(const std::string& typed) {
  abandon_record_transaction();
  set_record_image(typed);
  show_page_fields();
  status = HookStatus::Refused;
  beep();
  clear_message_lines();
  print_at(Screen::kMessageRow, 1, kDiskFullKept);
}

// Inside the storing transaction, before anything is written: whether the form's record and the
// records that go with it are as the form loaded them. Changed leaves the stored version of the
// form's record in its buffer; otherwise the buffer holds what was typed, or the record as stored
// for a form that shows none of it.
WriteOutcome FormProgram::check_record_set() {
  const std::optional<std::string> stored = stored_record_set();
  if (!stored) return WriteOutcome::Stored;
  const std::string typed = record_image();
  const std::string key = position_key;
  current_position_ = change_start_position_;
  if (!reread_remembered_record()) return WriteOutcome::Gone;
  if (!loaded_version_stands(stored)) return WriteOutcome::Changed;
  if (shows_own_record()) {
    set_record_image(typed);
    position_key = key;
  }
  return WriteOutcome::Stored;
}

// With the form's record read again into its buffer: whether it and the records that go with it
// are as the form loaded them.
bool FormProgram::loaded_version_stands(const std::optional<std::string>& stored) const {
  return (!shows_own_record() || record_image() == change_start_image_) &&
         stored == kept_record_set_;
}

// Commits the storing transaction; what this station stored of the record set, read inside it, is
// what its form shows from now on.
void FormProgram::commit_stored_record_set() {
  std::optional<std::string> stored = stored_record_set();
  commit_record_transaction();
  if (stored) kept_record_set_ = std::move(stored);
}

// Another station changed the record or what goes with it: nothing is written, the user is told,
// and the form shows the other station's whole version, to be changed again from there. The
// form's record is in its buffer as stored.
void FormProgram::show_other_version() {
  abandon_record_transaction();
  show_conflict_message(FileConflictMessage::RecordChanged);
  change_start_image_ = record_image();
  load_record_set();
  show_page_fields();
  status = HookStatus::Refused;
}

// Writes the form's record over the one the change or delete began with. Status 80 is met by
// reading the record again: when it is still as the change began, it is written once more;
// otherwise the other station's version stands, in the buffer.
WriteOutcome FormProgram::write_form_record(FileOperation write) {
  const auto attempt = [this, write] {
    return outcome_of_write(perform_file_operation(write), form_definition().title, write);
  };
  const WriteOutcome outcome = attempt();
  if (outcome != WriteOutcome::Changed) return outcome;
  const WriteOutcome reread = resolve_record_conflict();
  return reread == WriteOutcome::Stored ? attempt() : reread;
}

void FormProgram::rewrite_record() {
  if (hook_refused(&FormProgram::before_rewrite)) return;
  begin_record_transaction();
  write_outcome_ = check_record_set();
  if (write_outcome_ == WriteOutcome::Gone) {
    give_up_change();
    show_conflict_message(FileConflictMessage::RecordGone);
    return;
  }
  if (write_outcome_ == WriteOutcome::Changed) {
    show_other_version();
    return;
  }
  if (hook_refused(&FormProgram::write_record_set)) return;
  begin_record_transaction();
  perform_file_operation(FileOperation::GetKey);
  const bool key_changed = position_key != change_start_key_;
  if (key_changed && check_record_unchanged() != WriteOutcome::Stored) {
    give_up_change();
    show_conflict_message(FileConflictMessage::RecordGone);
    return;
  }
  write_outcome_ = write_form_record(FileOperation::Update);
  switch (write_outcome_) {
    case WriteOutcome::Changed:
      show_other_version();
      return;
    case WriteOutcome::Duplicate:
      refuse_duplicate_key();
      return;
    case WriteOutcome::Gone:
      give_up_change();
      show_conflict_message(FileConflictMessage::RecordGone);
      return;
    case WriteOutcome::Stored:
      break;
  }
  commit_stored_record_set();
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
  write_outcome_ = check_record_set();
  if (write_outcome_ == WriteOutcome::Stored) {
    if (hook_refused(&FormProgram::write_record_set)) return;
    begin_record_transaction();
    // Once, without a second try: the one change is all of the program's work.
    write_outcome_ = outcome_of_write(perform_file_operation(FileOperation::Update),
                                      form_definition().title, FileOperation::Update);
  }
  switch (write_outcome_) {
    case WriteOutcome::Stored:
      commit_stored_record_set();
      form_mode = FormMode::None;
      return;
    case WriteOutcome::Changed:
      // Read the record again, so that the next F9 can succeed.
      abandon_record_transaction();
      current_position_ = change_start_position_;
      if (!reread_remembered_record()) {
        give_up_change();
        show_conflict_message(FileConflictMessage::RecordGone);
        return;
      }
      show_other_version();
      return;
    case WriteOutcome::Duplicate:
    case WriteOutcome::Gone:
      give_up_change();
      return;
  }
}

// A change that cannot be stored: what it wrote is undone, the hook's caller sees a refusal and
// the form leaves its mode.
void FormProgram::give_up_change() {
  abandon_record_transaction();
  status = HookStatus::Refused;
  form_mode = FormMode::None;
}

// An add or a change that another record's unique key stands in the way of: undone, and said.
void FormProgram::refuse_duplicate_key() {
  abandon_record_transaction();
  status = HookStatus::Refused;
  beep();
  clear_message_lines();
  print_at(Screen::kMessageRow, 1, kDuplicate);
  wait_key();
}

// Before a change of key or a delete: finds the neighbour in the browse direction, then whether
// the record is as the change began. The buffer keeps what was typed.
WriteOutcome FormProgram::check_record_unchanged() {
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
  WriteOutcome outcome = WriteOutcome::Stored;
  if (!reread_remembered_record()) {
    outcome = WriteOutcome::Gone;
  } else if (record_image() != change_start_image_) {
    outcome = WriteOutcome::Changed;
  }
  set_record_image(copy);
  return outcome;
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

// Status 80 on a write: the record is read again. Stored when it is still as the change began
// (what was typed is back in the buffer, to be written again), Changed with the other station's
// version in the buffer, or Gone.
WriteOutcome FormProgram::resolve_record_conflict() {
  const std::string image = record_image();
  const std::string key = position_key;
  current_position_ = change_start_position_;
  if (!reread_remembered_record()) return WriteOutcome::Gone;
  if (record_image() != change_start_image_) return WriteOutcome::Changed;
  set_record_image(image);
  position_key = key;
  return WriteOutcome::Stored;
}

void FormProgram::confirm_delete() {
  clear_message_lines();
  use_notice_colours();
  // The question stands in the middle of the row, its answer two columns after it.
  console.print_message_row(Screen::kMessageRow, delete_question_);
  const int column = static_cast<int>((80 - delete_question_.size()) / 2) +
                     static_cast<int>(delete_question_.size()) + 2;
  status = HookStatus::Proceed;
  std::string answer = " ";
  while (answer != "Y" && answer != "N" && status == HookStatus::Proceed) {
    answer = " ";
    EditorRequest request;
    request.type = FieldType::Text;
    request.length = 1;
    request.row = Screen::kMessageRow;
    request.column = column;
    request.upper_case = true;
    request.question = true;
    request.colours =
        attribute_of(start.notice_colours.foreground, start.notice_colours.background);
    const EditorResult result = edit_field_line(console, request, answer);
    // Esc, F10 or any other key that leaves the editor without an answer cancels.
    if (result.exit != EditorExit::Accepted) {
      status = HookStatus::Refused;
      clear_message_lines();
      return;
    }
    answer = answer.substr(0, 1);
  }
  clear_message_lines();
  if (answer == "N") {
    status = HookStatus::Refused;
    return;
  }
  file_status = 0;
  delete_record();
  file_status = 0;
}

void FormProgram::delete_record() {
  if (guards_record_set()) {
    // The records that go with the form's are deleted by before_delete: they are checked first.
    begin_record_transaction();
    remember_record_position();
    change_start_image_ = record_image();
    change_start_position_ = current_position_;
    write_outcome_ = check_record_set();
    if (write_outcome_ != WriteOutcome::Stored) {
      refuse_delete();
      return;
    }
  }
  if (hook_refused(&FormProgram::before_delete)) return;
  begin_record_transaction();
  remember_record_position();
  change_start_image_ = record_image();
  change_start_position_ = current_position_;
  write_outcome_ = check_record_unchanged();
  if (write_outcome_ != WriteOutcome::Stored) {
    write_outcome_ = WriteOutcome::Gone;
    refuse_delete();
    return;
  }
  write_outcome_ = write_form_record(FileOperation::Delete);
  if (write_outcome_ != WriteOutcome::Stored) {
    refuse_delete();
    return;
  }
  commit_record_transaction();
  restore_browse_position();
  if (form_mode == FormMode::Search) {
    current_page = 0;
    paint_screen_page();
  }
}

// A delete that found the record changed or gone: nothing is deleted. Changed shows the other
// station's version on the record bar; Gone ends record mode.
void FormProgram::refuse_delete() {
  abandon_record_transaction();
  status = HookStatus::Refused;
  if (write_outcome_ == WriteOutcome::Changed) {
    show_conflict_message(FileConflictMessage::RecordChanged);
    current_position_ = change_start_position_;
    if (reread_remembered_record()) {
      change_start_image_ = record_image();
      load_record_set();
      show_page_fields();
      return;
    }
  } else {
    show_conflict_message(FileConflictMessage::RecordGone);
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
      status = HookStatus::Proceed;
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
