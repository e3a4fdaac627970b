/*
 * Runs the main line of a program without a form and turns its end, good or bad, into an exception
 * that leaves run_batch_program: ChainTo for the next program, EndRun to stop. Errors pass through
 * one handler that reports them, then through a recovery loop of limited length. The screen
 * helpers draw with colours from common and from start, which is filled in just before run.
 */
#include "forms/batch_program.h"

#include "platform/widgets/windows.h"

namespace tresk {

// The members are built from context, not context_, which is declared last and is not yet set
// here.
BatchProgram::BatchProgram(ProgramContext& context)
    : common(context.common),
      layer(context.store, context.common, context.clock),
      console(context.console),
      context_(context) {}

BatchProgram::~BatchProgram() = default;

void BatchProgram::run_batch_program() {
  try {
    // The inner try turns other exceptions into ProgramError, so that the outer handler meets one
    // type.
    try {
      start = run_start_up(common, context_.clock);
      run();
      chain_to(common.next_program.empty() ? common.return_program : common.next_program);
    } catch (const ProgramError&) {
      throw;
    } catch (const std::exception& failure) {
      // A failure of the store or the system is a run-time error like any other.
      raise_store_failure(failure);
    }
  } catch (const ProgramError& error) {
    // Comes before the report is built, so what the hook changes in common still shows in it. An
    // exception thrown by the hook skips both the report and the recovery.
    on_error(error);
    ErrorReport report{error.number(),
                       common.current_program,
                       error.context().file_name,
                       error.context().operation,
                       error.context().status,
                       error.context().second_status,
                       common.chain_parameters.user_id(),
                       error.context().explanation.empty() ? describe_error(error.number())
                                                           : error.context().explanation,
                       error_closing_line()};
    report_error(console, report);
    if (error.number() == ErrorNumber::NotChained) throw EndRun{1};
  }
  // If the return program does not exist, chain_to throws error 53 in passes 1 and 2, which is
  // swallowed; pass 3 prints the notice and ends with code 1. ChainTo and EndRun must not derive
  // from std::exception, or the catch below would hold them here.
  while (true) {
    ++pass;
    try {
      if (pass >= 3) {
        use_normal_colours();
        print_at(24, 1, kCannotRecover);
        console.present_now();
        throw EndRun{1};
      }
      recover_from_error(pass);
      chain_to(common.return_program);
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the next pass goes on
    }
  }
}

void BatchProgram::recover_from_error(int /*pass*/) {
  // The loop chains to return_program, not next_program, so an override that wants another target
  // must change that or chain itself.
  common.next_program = common.return_program;
}

const char* BatchProgram::error_closing_line() const {
  return kErrorGoesOn;
}

void BatchProgram::chain_to(const std::string& program) {
  // Checked before next_program is set, so a refused chain leaves it as it was.
  if (!context_.program_exists || !context_.program_exists(program)) {
    throw ProgramError(
        53, {program, 0, 0, 0, "The program " + program + " is not part of this ledger."});
  }
  common.next_program = program;
  throw ChainTo{program};
}

void BatchProgram::start_listing(const std::string& name, const std::string& title,
                                 std::string_view doing) {
  // Name and title go first: the header draws the title, and an error report names
  // current_program.
  common.current_program = name;
  common.form_title = title;
  clear_screen_with_header();
  print_at(10, 1, doing);
  console.present_now();
}

void BatchProgram::clear_screen_with_header() {
  use_normal_colours();
  console.clear();
  console.paint_screen_frame(start.screen_colours[0], start.screen_colours[1],
                             start.screen_colours[2], common.form_title,
                             common.chain_parameters.user_id());
  use_normal_colours();
}

void BatchProgram::use_normal_colours() {
  console.set_colours(common.normal_colours.foreground, common.normal_colours.background);
}
void BatchProgram::use_notice_colours() {
  console.set_colours(start.notice_colours.foreground, start.notice_colours.background);
}
void BatchProgram::use_message_colours() {
  console.set_colours(start.message_colours.foreground, start.message_colours.background);
}
void BatchProgram::clear_message_lines() {
  use_normal_colours();
  print_at(24, 1, std::string(79, ' '));
  print_at(Screen::kMessageRow, 1, std::string(79, ' '));
  console.move_cursor(Screen::kMessageRow, 1);
  // Set last, so that the blanks are in normal colours and the next text in message colours.
  use_message_colours();
}
void BatchProgram::show_message(int row, std::string_view text) {
  console.print_message_row(row, text);
}
void BatchProgram::print_at(int row, int column, std::string_view glyphs) {
  console.print_at(row, column, glyphs);
}
const std::string& BatchProgram::help_directory() const {
  return context_.help_directory;
}

KeyEvent BatchProgram::wait_key() {
  return console.wait_key();
}

}  // namespace tresk
