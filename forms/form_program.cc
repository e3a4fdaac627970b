/*
 * Takes a form program from start-up to the hand-over to the next one, and supplies the field
 * storage, painting and record transactions used on the way. run_form_program prepares the files
 * and the fields, runs the direct mode or the command loop, and then calls leave, which ends by
 * throwing ChainTo or EndRun and not by returning. Hooks answer through status, and a start-up
 * step runs only while it is Proceed. Fields are numbered from 1, and a value lives either in the
 * field's own buffer or in storage the program has bound to it.
 */
#include "forms/form_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/file_services.h"
#include "forms/form_internal.h"
#include "platform/terminal/key_event.h"

namespace tresk {

using namespace form_internal;  // NOLINT(google-build-using-namespace)

// The record bar's text and descriptions are copied into the object, so renaming a command changes
// them for this program only.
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
  // The number of opening braces before the match is the command's index: one stands before
  // "{Del}", so its description is entry 1. Only the first match is renamed, so "{prv}" means the
  // one of the search pair.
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
    // Start-up comes first because the colours and today's date used by the later steps are taken
    // from start.
    start = run_start_up(common, context_.clock);
    init_command_texts();
    status = HookStatus::Proceed;
    set_up();
    if (status == HookStatus::Proceed) open_program_files();
    if (status == HookStatus::Proceed) read_form_definition();
    current_page = 0;
    // A program can ask for a second set_up, which then finds the files open and the fields built.
    if (rerun_set_up && status == HookStatus::Proceed) set_up();
    command_loop_active = status == HookStatus::Proceed;
    if (status == HookStatus::Proceed) {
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
      // Turns the failure into a ProgramError, so that it is reported in the same way.
      raise_store_failure(failure);
    } catch (const ProgramError& error) {
      handle_run_time_error(error);
    }
  }
  leave();
}

void FormProgram::handle_run_time_error(const ProgramError& error) {
  // The open transaction is dropped before on_error runs, so the hook does not work inside a
  // half-written record.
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
  // An explanation carried by the error itself takes the place of the general text for its number.
  report.explanation = error.context().explanation.empty() ? describe_error(error.number())
                                                           : error.context().explanation;
  report_error(console, report);
  ++error_pass_;
}

// Runs the exit path; a further error offers to end the run or to try again.
void FormProgram::leave() {
  // The loop is left only by a throw: ChainTo from finish_chain, or EndRun. Neither may derive
  // from std::exception, or the last handler would catch it and the exit would start over.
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
      if (wait_error_key(console) == key::kEsc) throw EndRun{1};
    } catch (const std::exception&) {
      ++error_pass_;
      if (wait_error_key(console) == key::kEsc) throw EndRun{1};
    }
  }
}

void FormProgram::open_program_files() {
  // Set before the screen is cleared, because the header shows this title.
  common.form_title = form_definition().title;
  clear_screen_with_header();
  use_notice_colours();
  print_at(10, 1, "*** Opening files ***");
  use_normal_colours();
  status = HookStatus::Proceed;
  open_files();
}

void FormProgram::close_and_chain() {
  // Writes not yet committed are dropped before the files they belong to are closed.
  record_transaction_.reset();
  file_status = 0;
  clear_screen_with_header();
  help_.reset();
  help_tried_ = false;
  status = HookStatus::Proceed;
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
  // When no program_exists function is supplied, no program counts as present.
  if (!context_.program_exists || !context_.program_exists(common.next_program)) {
    const std::string missing = common.next_program;
    // The return program becomes the next one before the error is thrown. If the missing program
    // is itself the return program, or there is none, nowhere is left to go and the run ends.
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
  // Puts the notice on the screen before the throw, so that it can be seen while the next program
  // loads.
  console.present_now();
  throw ChainTo{common.next_program};
}

void FormProgram::read_form_definition() {
  const FormDefinition& form = form_definition();
  // Each end mark counts as one page. A form without marks has page_count 0, and its fields are
  // then shown together whatever their page number.
  page_count = static_cast<int>(std::count(form.lines.begin(), form.lines.end(), kEndOfPage));
  field_count = static_cast<int>(form.fields.size());
  // Entry 0 stays unused so that field numbers can serve as indexes.
  fields_.assign(static_cast<std::size_t>(field_count) + 1, Field{});
  for (int i = 1; i <= field_count; ++i) {
    Field& f = fields_[static_cast<std::size_t>(i)];
    f.definition = form.fields[static_cast<std::size_t>(i - 1)];
    FieldDefinition& d = f.definition;
    // Stands for no upper limit. validate_text_or_number recognises this single byte and skips the
    // comparison.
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
    if (bound != bound_.end()) check_binding(i, bound->second);
    // Without a binding the pointer leads into the field's own string, so fields_ must not be
    // resized or copied once this loop has run.
    f.storage = bound != bound_.end() ? bound->second.data() : f.own.data();
    f.previous = blanks(d.length);
  }
}

// Works on the file's first record and goes straight to changing it. When that read fails, a blank
// record is inserted and read back, and if this fails too the mode ends with file_status set.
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
  // A copy of the full width, trailing blanks included, so the result is not empty for a blank
  // field.
  return {f.storage, static_cast<std::size_t>(f.definition.length)};
}

void FormProgram::set_value(int number, std::string_view text) {
  Field& f = fields_[static_cast<std::size_t>(number)];
  const auto length = static_cast<std::size_t>(f.definition.length);
  // The text is fitted to the field: at length 5, "AB" is stored as "AB" and three blanks, and
  // "ABCDEFG" as "ABCDE". Exactly that many bytes are written, without a closing zero.
  std::string padded(text.substr(0, length));
  padded.resize(length, ' ');
  std::memcpy(f.storage, padded.data(), length);
}

void FormProgram::set_search_value(int number, std::string_view text) {
  // Kept in upper case and apart from the field's value, which does not change.
  fields_[static_cast<std::size_t>(number)].search = upper(std::string(text));
}

void FormProgram::bind_storage(int number, std::span<char> storage) {
  // May be called before the form is read: the binding is remembered, and read_form_definition
  // applies it. Later calls take effect at once. Only the pointer is kept, so the storage must
  // outlive its use, and the value held before is not copied over.
  bound_[number] = storage;
  if (number >= 1 && static_cast<std::size_t>(number) < fields_.size()) {
    check_binding(number, storage);
    fields_[static_cast<std::size_t>(number)].storage = storage.data();
  }
}

void FormProgram::check_binding(int number, std::span<char> storage) const {
  const int length = field(number).length;
  // value and set_value touch the full field length through a bare pointer, so a binding shorter
  // than the field must stop here. A field of 10 over 8 characters throws.
  if (length < 0 || static_cast<std::size_t>(length) > storage.size()) {
    throw std::logic_error("form field " + std::to_string(number) + " of " +
                           common.current_program + " holds " + std::to_string(length) +
                           " characters and lies over " + std::to_string(storage.size()));
  }
}

void FormProgram::set_record_image(const std::string& image) {
  // A longer image is cut to the record's size, and a shorter one leaves the end of the record as
  // it was.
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
  // Added to the foreground colour to make it blink: 7 becomes 23.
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
  print_at(Screen::kMessageRow, 1, blanks(79));
  // Leaves the cursor at the start of the message row with the message colours on, ready for the
  // text that follows.
  console.move_cursor(Screen::kMessageRow, 1);
  use_message_colours();
}

void FormProgram::show_message(int row) {
  console.print_message_row(row, message_text);
}
void FormProgram::print_at(int row, int column, std::string_view glyphs) {
  console.print_at(row, column, glyphs);
}
KeyEvent FormProgram::wait_key() {
  return console.wait_key();
}
void FormProgram::flush_keyboard() {
  console.flush_keyboard();
}
void FormProgram::beep() {
  console.beep();
}
void FormProgram::tone(int /*hertz*/, double /*ticks*/) {
  // Pitch and duration are ignored, so each tone is the console's plain beep.
  console.beep();
}

KeyEvent FormProgram::wait_enter_or_esc() {
  while (true) {
    const KeyEvent key = wait_key();
    if (key == key::kEnter || key == key::kEsc) return key;
    beep();
  }
}

void FormProgram::raise_event(FormEvent code) {
  // An event raised while another is being handled is dropped, not queued. This keeps a handler
  // that paints or moves fields from calling itself.
  if (event_word != FormEvent::Idle) return;
  event_word = code;
  on_event();
  event_word = FormEvent::Idle;
}

void FormProgram::begin_record_transaction() {
  // Calling this again while a transaction is open changes nothing, so several writes for one
  // record share the same transaction.
  if (!record_transaction_) record_transaction_ = std::make_unique<Transaction>(layer);
}

void FormProgram::commit_record_transaction() {
  if (record_transaction_) {
    // If the commit throws, the transaction is still held, and handle_run_time_error drops it.
    record_transaction_->commit();
    record_transaction_.reset();
  }
}

void FormProgram::abandon_record_transaction() {
  record_transaction_.reset();
}

bool FormProgram::hook_refused(void (FormProgram::*hook)()) {
  status = HookStatus::Proceed;
  (this->*hook)();
  if (status == HookStatus::Proceed) return false;
  // What the hook wrote before it refused is undone with it.
  abandon_record_transaction();
  // RefusedWithMessage is reduced to Refused here, so a caller has one refusal value to test.
  status = HookStatus::Refused;
  return true;
}

// --- painting ------------------------------------------------------------------------------------

void FormProgram::paint_screen_page() {
  raise_event(FormEvent::BeforePaint);
  clear_screen_with_header();
  const FormDefinition& form = form_definition();
  int page = 0;
  // Pages count from 0, so the lines before the first end mark are page 0. Each page starts again
  // at row 3, and lines beyond row 24 are printed over one another on row 24.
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
      // after_field_shown has no argument and finds its field through field_index, so the index
      // moves along and is put back afterwards.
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
  // A hidden text field is painted as blanks over its full width, which also wipes what stood
  // there.
  const bool hidden = d.type == FieldType::Text && d.decimals != 0;
  print_at(d.row, d.column, hidden ? blanks(d.length) : value(number));
  use_normal_colours();
}

}  // namespace tresk
