// The run driver every screen program is built on. A program is a class derived from
// FormProgram that overrides the hooks it needs; the driver calls them at fixed points of the
// run: set-up, opening files, the command bars with add, search, change, delete and browse, the
// field-entry loop, help, errors, closing and chaining on.
//
// A hook refuses an action by leaving `status` at HookStatus::Refused (the framework beeps) or
// HookStatus::RefusedWithMessage (the hook showed its own message and beeped). Events are
// delivered to on_event only while event_word holds FormEvent::Idle.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/data_layer.h"
#include "core/program_error.h"
#include "core/record_writes.h"
#include "core/start_up.h"
#include "core/text.h"
#include "forms/form_definition.h"
#include "forms/program_context.h"
#include "platform/widgets/windows.h"

namespace tresk {

enum class FormMode { None = 0, Add = 1, Change = 2, Search = 4 };

// What a hook leaves in `status`. The framework clears it before most hooks; anything but
// Proceed after set_up or open_files ends the run.
enum class HookStatus : std::int16_t {
  Proceed = 0,
  // The action is refused and the framework beeps.
  Refused = 1,
  // Refused like Refused; the hook showed its own message, so a refused field gets no beep.
  RefusedWithMessage = 2,
};

// The event delivered in event_word. None until set_up enables events by storing Idle.
enum class FormEvent : std::int16_t {
  None = 0,
  Idle = -99,
  BeforeField = -98,
  FieldEscape = -97,
  PageKey = -96,
  RecordStored = -94,
  NextField = -61,
  CommandKey = -60,
  BeforePaint = -59,
  AfterPaint = -34,
};

enum class BrowseDirection { First = 1, Next = 2, Previous = 3, Last = 4, FromSearchStart = 5 };
enum class SearchResult { Searching = 0, Found = 1, EndOfFile = 2, Stopped = 3 };

inline constexpr int kHelpFieldLimit = 200;
inline constexpr double kIdleHintSeconds = 7;

class FormProgram {
 public:
  explicit FormProgram(ProgramContext& context);
  virtual ~FormProgram();
  FormProgram(const FormProgram&) = delete;
  FormProgram& operator=(const FormProgram&) = delete;

  // Runs the program to its end: it always leaves by chaining (ChainTo) or ending the run.
  [[noreturn]] void run_form_program();

 protected:
  // --- the hooks ---
  virtual const FormDefinition& form_definition() const = 0;
  virtual void set_up() {}
  virtual void open_files() {}
  virtual void apply_to_exclusive_files(FileOperation /*operation*/) {}
  virtual void close_files() {}
  virtual void on_event() {}
  virtual void after_field_added() {}
  virtual void before_add() {}
  virtual void before_search() {}
  virtual void after_search_start() {}
  virtual void filter_found_record() {}
  virtual void before_change() {}
  virtual void after_field_changed() {}
  virtual void before_rewrite() {}
  virtual void before_delete() {}
  // Writes, inside the storing transaction of a change and after the record set was found as the
  // form loaded it, the records that go with the form's own; the framework then writes the form's
  // record itself. A refusal undoes what it wrote.
  virtual void write_record_set() {}
  virtual void choose_next_program() {}
  // Performs the operation on the form's file and returns its file status.
  virtual int perform_file_operation(FileOperation operation) = 0;
  virtual void on_error(const ProgramError& /*error*/) {}
  virtual void before_help() {}
  virtual void after_field_shown() {}

  // --- the records that go with the form's own ---
  // A form whose record goes with others (an entry's lines, an account's budget months, the
  // statement ranges) returns them here as they are stored now, in one string; nothing, the
  // default, for a form of one record. Called as the form loads them and again inside the
  // storing transaction of a change or a delete, before anything is written.
  virtual std::optional<std::string> stored_record_set() { return std::nullopt; }
  // False for a form that shows nothing of its own record and writes it back as it is stored when
  // the change is made (the ranges, over the control record): a change of that record at another
  // station is then no conflict, and what the form sets in it belongs to its record set. The
  // storing transaction then hands write_record_set the record as it is stored now.
  virtual bool shows_own_record() const { return true; }
  // Another station changed the record set since the form loaded it: the form's own record has
  // been read again into its buffer, and the hook loads the rest as it is stored now (and keeps
  // it with keep_record_set). The framework then shows the form.
  virtual void load_record_set() {}

  // --- operations the programs call ---
  // The exit path: closes the help file and the program's files and chains on.
  [[noreturn]] void close_and_chain();
  void add_records();
  void run_record_mode();
  void paint_screen_page();
  void show_page_fields();
  void show_field();
  void show_field(int number);
  void enter_form_fields();
  void change_record();
  void store_changed_record();
  void remember_record_position();
  bool reread_remembered_record();
  // What the form loaded of the records that go with its own, as stored_record_set gives them: a
  // change or a delete is written only when they are still so.
  void keep_record_set(std::string stored) { kept_record_set_ = std::move(stored); }
  // What became of the last change or delete of the form's record.
  WriteOutcome write_outcome() const { return write_outcome_; }
  // Renames a command of the record bar ("Del" becomes "Clr", say) and gives it the description
  // its prompt shows; false when the bar has no such command.
  bool rename_record_command(std::string_view from, std::string_view to, std::string description);
  // The question the delete command asks before it runs.
  void set_delete_question(std::string question) { delete_question_ = std::move(question); }
  // Edits the entry value of the current field; the result is in exit_status and key_code.
  void edit_field();
  void raise_event(FormEvent code);
  // True while the field loop takes the rest of the form as it stands, after F9.
  bool completing() const { return complete_mode_; }
  // Ends the page and row modes of the field loop, for a hook that moved entry elsewhere.
  void end_page_and_row_modes() {
    page_mode_ = false;
    row_mode_ = 0;
  }

  // A scope for what a hook writes for a record: the framework's own insert, update or delete
  // of the record joins it, and it commits when that succeeds. A hook whose work is complete
  // although it refuses commits it itself.
  void begin_record_transaction();
  void commit_record_transaction();
  void abandon_record_transaction();

  // Runs an operation on the form's file block, handing the position and key variables of the
  // data layer in and out, as every perform_file_operation does.
  template <typename Record>
  int perform_on(FileBlock<Record>& block, FileOperation operation, int key_number = 0) {
    block.record_position = record_position;
    block.position_key = position_key;
    block.search_key = search_key;
    const int result = block.call(operation, key_number);
    record_position = block.record_position;
    position_key = block.position_key;
    return result;
  }

  // --- utility routines ---
  void clear_screen();
  void clear_screen_with_header();
  void clear_message_lines();
  void use_normal_colours();
  void use_data_colours();
  // The data colours, blinking: for a notice that work is under way.
  void use_blinking_data_colours();
  void use_message_colours();
  void use_notice_colours();
  void show_message(int row);
  void print_at(int row, int column, std::string_view glyphs);
  KeyEvent wait_key();
  void flush_keyboard();
  KeyEvent wait_enter_or_esc();
  void beep();
  // A tone: the terminal's bell.
  void tone(int hertz, double ticks);

  // --- the form's fields ---
  FieldDefinition& field(int number) {
    return fields_[static_cast<std::size_t>(number)].definition;
  }
  const FieldDefinition& field(int number) const {
    return fields_[static_cast<std::size_t>(number)].definition;
  }
  std::string value(int number) const;
  void set_value(int number, std::string_view text);
  // Lays form field `number` over a field of a record, so that what is typed is the record;
  // from `offset` on for a form field that is a part of it (the month of a YYMM period). A form
  // field longer than what it lies over stops the program as its form is set up.
  template <std::size_t N>
  void bind_field(int number, Text<N>& field, std::size_t offset = 0) {
    const std::size_t from = std::min(offset, N);
    bind_storage(number, std::span<char>(field.bytes + from, N - from));
  }
  // The same over a buffer of the program's own.
  void bind_storage(int number, std::span<char> storage);
  // The form file's record: what changes compare against.
  void bind_record_image(std::span<char> image) { record_image_ = image; }
  std::string record_image() const { return {record_image_.data(), record_image_.size()}; }
  void set_record_image(const std::string& image);
  // What a search looks for in a field, for an after_search_start that rewrites the value.
  void set_search_value(int number, std::string_view text);
  std::string& previous_value(int number) {
    return fields_[static_cast<std::size_t>(number)].previous;
  }
  // True when `text` passes the checks that field `number` of the form gives what is typed
  // there (type, length, decimals, range, allowed values), whether or not the field may be
  // entered now; the program's own checks are not run.
  bool field_accepts(int number, const std::string& text);

  // --- framework state, shared with the hooks ---
  HookStatus status = HookStatus::Proceed;
  // No events until set_up stores FormEvent::Idle here.
  FormEvent event_word = FormEvent::None;
  // True when on_event is the call add_records makes before each new record, not an event.
  bool before_new_record_call() const {
    return event_word == FormEvent::Idle || event_word == FormEvent::None;
  }
  FormMode form_mode = FormMode::None;
  int field_index = 1;
  int field_count = 0;
  int current_page = 0;
  int page_count = 0;
  bool rerun_set_up = false;
  bool direct_mode = false;
  bool command_loop_active = false;
  int start_field = 0;
  std::string message_text;
  std::string entry_value;
  int entered_length = 0;
  EditorExit exit_status = EditorExit::Accepted;
  int key_code = EditorKey::None;
  // The key that ended the last field edited; Key::None for a field taken as it stands.
  KeyEvent last_key;
  bool question_flag = false;
  std::string key_line_in_use;
  // The key line shown while a record is added or changed; a program may show its own.
  std::string entry_key_line = kKeyLine;
  int file_status = 0;
  // The data layer's position and key variables of the form's file.
  std::int64_t record_position = 0;
  std::string position_key;
  std::string search_key;
  // Help: the field number to help with, and what before_help may hand over.
  int help_field = 0;
  LookupSource* help_lookup = nullptr;

  SharedCommon& common;
  DataLayer layer;
  Console& console;
  StartUpValues start;
  // True while the program leaves after a run-time error: the exit hooks only close files.
  bool leaving_after_error() const { return error_pass_ > 0; }

 private:
  void check_binding(int number, std::span<char> storage) const;
  struct Field {
    FieldDefinition definition;
    char* storage = nullptr;
    std::string own;
    std::string previous;
    std::string search;
  };

  // Runs a record hook; true when it refused (status Refused afterwards).
  bool hook_refused(void (FormProgram::*hook)());
  void init_command_texts();
  void open_program_files();
  void read_form_definition();
  void run_direct_mode();
  void run_command_loop();
  void handle_run_time_error(const ProgramError& error);
  [[noreturn]] void leave();
  [[noreturn]] void finish_chain();

  // command bars, adding and searching
  void show_command_prompt();
  void end_command_prompt();
  KeyEvent read_command_key(bool idle_hint);
  // What a key read on the current bar commands: its own meaning, or the command whose letter
  // it types; Enter runs the highlighted one.
  Command command_of_key(const KeyEvent& key) const;
  // PgUp or PgDn on a bar: the page before or after, round the form.
  void turn_page(Command command);
  void other_bar_key(const KeyEvent& key);
  void store_new_record();
  void enter_search_fields();
  void search_records();
  void read_next_candidate();
  void match_found_record();
  bool match_search_fields();
  void open_field_help(bool from_command);
  bool is_lookup_key(const KeyEvent& key) const;
  void lookup_from_command_bar();

  // field entry
  void get_field_value();
  void input_field_value();
  void keep_field_value();
  void validate_field();
  void validate_text_or_number();
  int count_free_decimals(int decimals) const;
  void advance_to_next_field();
  int choose_first_field() const;
  void show_key_line();
  void beep_on_refusal();
  FieldType effective_type(int number) const;
  void handle_field_key();
  void show_help(bool general);
  void accept_chosen_value(std::string chosen);
  HelpText* help_text();
  std::string help_path() const;

  // changing, deleting and browsing
  void rewrite_record();
  void rewrite_record_directly();
  void keep_typed_record(const std::string& typed);
  void give_up_change();
  void refuse_duplicate_key();
  WriteOutcome check_record_unchanged();
  void restore_browse_position();
  void reposition_forward();
  void reposition_backward();
  void reposition(bool forward);
  WriteOutcome check_record_set();
  bool loaded_version_stands(const std::optional<std::string>& stored) const;
  void commit_stored_record_set();
  void show_other_version();
  WriteOutcome write_form_record(FileOperation write);
  WriteOutcome resolve_record_conflict();
  void confirm_delete();
  void delete_record();
  void refuse_delete();
  bool guards_record_set() { return stored_record_set().has_value(); }
  void browse_record(BrowseDirection direction, bool all_records);
  void show_conflict_message(FileConflictMessage message);

  ProgramContext& context_;
  std::vector<Field> fields_;
  std::map<int, std::span<char>> bound_;
  std::span<char> record_image_;
  std::unique_ptr<Transaction> record_transaction_;

  CommandBar current_bar_ = CommandBar::StartBar;
  int highlight_ = 0;
  std::string command_letters_;
  KeyEvent command_key_;
  bool idle_hint_enabled_ = true;
  bool hint_toggle_ = false;

  BrowseDirection browse_direction_ = BrowseDirection::Next;
  bool all_records_ = false;
  bool match_ = false;
  SearchResult search_result_ = SearchResult::Searching;

  std::string current_position_;
  std::string change_start_position_;
  std::string change_start_key_;
  std::string change_start_image_;
  std::string neighbour_position_;
  std::optional<std::string> kept_record_set_;
  WriteOutcome write_outcome_ = WriteOutcome::Stored;

  bool complete_mode_ = false;
  bool page_mode_ = false;
  int row_mode_ = 0;
  bool blank_required_ = false;
  std::string clock_date_;
  std::string clock_time_;

  bool help_tried_ = false;
  std::optional<HelpText> help_;
  bool editor_initialised_ = false;
  int error_pass_ = 0;

  std::string record_bar_text_;
  std::vector<std::string> record_bar_descriptions_;
  std::string delete_question_;
};

}  // namespace tresk
