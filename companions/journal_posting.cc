/*
 * Runs one posting of the work area, from the question or the close's period to the printed list.
 * run first reports a list left unwritten by an earlier run, then checks the control record,
 * settles the period to post through and hands post_work_area a request with three hooks: the note
 * before the commit, the progress line and the list lines. The note is written inside the
 * posting's transaction and removed after the list is finished, so it outlives a run cut off
 * between the two. The code relies on finish_report and chain_to not returning, since what follows
 * them uses values they were called for lacking.
 */
#include "companions/journal_posting.h"

#include <cstdint>

#include "companions/report_companions.h"
#include "companions/work_area_posting.h"
#include "core/file_blocks.h"
#include "core/record_file.h"
#include "core/start_up.h"
#include "forms/period_prompt.h"
#include "platform/widgets/console.h"
#include "platform/widgets/report_viewer.h"
#include "suite/program_steps.h"

namespace tresk {
namespace {

constexpr int kQuestionRow = 10;
constexpr int kOpenRow = 12;
constexpr int kMessageRow = 22;
constexpr const char* kThroughQuestion = "Post journal entries for periods up to and including ";

// The note that a posting was committed and its list is not written yet. It is stored in the
// posting's own transaction and removed once the list is on disk, so that the next run can say
// so when the station was cut off in between.
constexpr std::uint32_t kNoteLength = 80;

// The user id is part of the name, so each user has a note of their own: user JB1 has
// GLLSTJB1.DAT.
std::string unwritten_list_note_name(DataLayer& layer) {
  return "GLLST" + layer.user_id();
}

PlainFileDescription unwritten_list_note(DataLayer& layer) {
  return {unwritten_list_note_name(layer) + ".DAT", kNoteLength};
}

void write_unwritten_list_note(DataLayer& layer, const std::string& text) {
  const PlainFileDescription note = unwritten_list_note(layer);
  PlainFileState state;
  std::string record(note.record_length, ' ');
  // Writes over the leading blanks and cuts a longer text, so the record stays exactly 80
  // characters long, the length the file is described with.
  record.replace(0, std::min(text.size(), record.size()), text.substr(0, record.size()));
  call_record_file(layer, note, state, FileOperation::Create, record);
  call_record_file(layer, note, state, FileOperation::Insert, record);
  call_record_file(layer, note, state, FileOperation::Close, record);
}

std::optional<std::string> read_unwritten_list_note(DataLayer& layer) {
  const PlainFileDescription note = unwritten_list_note(layer);
  // The store is asked for the bare name, while the file description carries the name with .DAT.
  if (!layer.store().data_exists(unwritten_list_note_name(layer))) return std::nullopt;
  PlainFileState state;
  std::string record(note.record_length, ' ');
  call_record_file(layer, note, state, FileOperation::Open, record);
  const int read = call_record_file(layer, note, state, FileOperation::GetFirst, record);
  call_record_file(layer, note, state, FileOperation::Close, record);
  // A note file whose record cannot be read counts as no note.
  if (read != PlainStatus::Success) return std::nullopt;
  while (!record.empty() && record.back() == ' ') record.pop_back();
  return record;
}

// Removing the note is tidying: when it fails, the next run says once too often that the list
// may be missing.
void remove_unwritten_list_note(DataLayer& layer) {
  try {
    Transaction transaction(layer);
    layer.store().remove_file(unwritten_list_note(layer).name);
    transaction.commit();
  } catch (const std::exception&) {
  }
}

}  // namespace

// Each text is broken to 76 characters from column 3 and followed by an empty row, so the hint
// about menu selection A lands below however many rows the reasons took.
void JournalPosting::tell_list_not_written(const std::vector<std::string>& why) {
  clear_screen_with_header();
  int row = 8;
  use_message_colours();
  for (const std::string& text : why) {
    for (const std::string& line : broken_lines(text, 76)) print_at(row++, 3, line);
    ++row;
  }
  use_normal_colours();
  print_at(row, 3, "The General Ledger Posting Report (menu selection A) lists what was posted.");
  console.beep();
  print_at(kMessageRow + 2, 1, "Press any key to continue.");
  wait_key();
}

// Does not wait for a key. The period question shows a refusal and asks again at once; callers
// that end the run print the key line and wait themselves.
void JournalPosting::show_refusal(const std::string& message) {
  use_message_colours();
  console.print_message_row(kMessageRow, message);
  use_normal_colours();
  console.beep();
}

void JournalPosting::run() {
  common.current_program = "JECOMMIT";
  common.form_title = "Post Journal Entries";
  ProgramSteps steps;
  steps.current_step = ProgramStep::PostJournal;
  steps.pop_program_step(common);
  // A step left on the stack means the period close started this run; None means it came from the
  // menu and has to ask for its period.
  const bool as_step = steps.current_step != ProgramStep::None;
  clear_screen_with_header();
  if (const auto note = read_unwritten_list_note(layer)) {
    // Shown before any check that could end the run, and the note is removed only after a key is
    // pressed. A station cut off while the message stands will show it again.
    tell_list_not_written({"The list of the last posting (" + *note +
                           ") may be missing: that run stopped after the entries were posted."});
    remove_unwritten_list_note(layer);
    clear_screen_with_header();
  }

  const ControlRecord control = read_control_record(layer);
  const auto window = open_window(control);
  // Levels below 99 are set-up, and atoi makes a blank level 0, which is set-up as well.
  const bool setup_mode = std::atoi(control.setup_level.str().c_str()) < 99;
  std::optional<std::string> blocked;
  // The missing window is tested first because the rest of the run reads through window without
  // asking again.
  if (!window) {
    blocked = "* The ledger has no open periods yet (Maintain Control Information) *";
  } else if (control.profit_loss_account.is_blank() || control.post_wash_account.is_blank() ||
             control.asset_liability_top.is_blank()) {
    blocked = "* The required accounts are not set yet (Maintain Control Information) *";
  }
  if (blocked) {
    show_refusal(*blocked);
    print_at(kMessageRow + 2, 1, "Press any key to continue.");
    wait_key();
    finish_report(*this, common, ProgramStep::PostJournal);
  }

  // The first and the close-through period must both still be those the close began with. Without
  // a close-through period in the shared variables there is nothing to compare, and the step goes
  // on.
  if (as_step && !common.close_through_period.empty() &&
      (control.first_open_period.str() != common.close_first_period ||
       control.through_period.str() != common.close_through_period)) {
    // The period close this run serves was changed at another station meanwhile.
    show_refusal("* The periods to close were changed at another station; nothing was posted *");
    print_at(kMessageRow + 2, 1, "Press any key to continue.");
    wait_key();
    // Drops the remaining steps and forgets the close's periods, so the close does not carry on
    // with periods that no longer hold.
    reset_step_stack(common);
    common.close_first_period.clear();
    common.close_through_period.clear();
    chain_to(common.return_program);
  }
  // The last open period is both the prompt's first suggestion and the fallback of a step whose
  // close-through period cannot be read.
  Period through = window->last_open;
  if (as_step) {
    // The close posts through its close-through period, which is an open one.
    if (const auto close_through = Period::from_yymm(control.through_period.str())) {
      // Taking the earlier of the two keeps a step from opening months: with 2403 to close through
      // and 2402 the last open, it posts through 2402.
      through = std::min(*close_through, window->last_open);
    }
  } else {
    print_at(kQuestionRow, 10, kThroughQuestion);
    print_at(kMessageRow + 2, 1, "<Esc>=Return to the menu");
    // The entry begins right after the question: its 53 characters from column 10 put it in column
    // 63, and it moves along when the wording changes.
    const int column = 10 + static_cast<int>(std::string(kThroughQuestion).size());
    while (true) {
      const auto chosen = ask_period(console, common, {kQuestionRow, column, through, {}});
      if (!chosen) chain_to(common.return_program);
      console.screen().fill(kMessageRow, 1, 80, ' ', console.colours());
      console.screen().fill(kOpenRow, 1, 80, ' ', console.colours());
      // Kept before it is tested, so after a refusal the prompt offers the period just entered.
      through = *chosen;
      if (through < window->first_open) {
        show_refusal("* " + through.screen() + " is before the first open period " +
                     window->first_open.screen() + " *");
        continue;
      }
      // A period inside the window needs no confirmation. A later one must pass check_opening and
      // then be confirmed; N asks for the period again and Esc leaves. Y opens nothing yet, it
      // only lets the period go into the request.
      if (through <= window->last_open) break;
      if (const auto refusal = check_opening(control, through, setup_mode)) {
        show_refusal(*refusal);
        continue;
      }
      const std::string question =
          "Open accounting periods through " + through.screen() + " ? (Y/N) ";
      print_at(kOpenRow, 10, question);
      const auto answer =
          ask_yes_no(console, common, kOpenRow, 10 + static_cast<int>(question.size()));
      if (!answer) chain_to(common.return_program);
      if (*answer) break;
      console.screen().fill(kOpenRow, 1, 80, ' ', console.colours());
    }
  }

  use_notice_colours();
  print_at(kOpenRow + 2, 10, "Posting journal entries . . .");
  use_normal_colours();
  // Puts the message on the screen now, before the posting keeps the program busy.
  console.present_now();
  PostingRequest request{through, *window, common.chain_parameters.user_id(),
                         today_yymmdd(layer.clock())};
  const TimeOfDay now = layer.clock().now();
  const std::string posted_at =
      printed_date(layer.clock().today()) + " " + printed_time(now).substr(0, 5);
  // The hooks hold references to locals of run such as posted_at and report, which all live until
  // post_work_area has returned.
  request.before_commit = [&](const PostingOutcome& posting) {
    write_unwritten_list_note(layer, std::to_string(posting.posted) +
                                         (posting.posted == 1 ? " entry" : " entries") +
                                         " posted " + posted_at);
  };
  request.progress = [&](std::size_t done, std::size_t entries) {
    use_notice_colours();
    print_at(kOpenRow + 2, 10,
             "Posting journal entries . . .  " + std::to_string(done) + " of " +
                 std::to_string(entries) + " ");
    use_normal_colours();
    console.present_now();
  };
  // The list is written as the posting goes, and appears under its number only once it is
  // whole, after the posting committed. A list that cannot be written stops no posting.
  std::optional<ReportOutput> report;
  std::optional<std::string> list_failure;
  // The first failure drops the report and keeps its reason, and every later step is skipped, so
  // no step touches a report that is gone or was never made. Errors other than ReportNotWritten
  // pass through.
  const auto list_step = [&](const std::function<void()>& step) {
    if (list_failure) return;
    try {
      step();
    } catch (const ReportNotWritten& error) {
      report.reset();
      list_failure = error.context().explanation;
    }
  };
  list_step([&] {
    report.emplace(layer, "JECOMMIT");
    for (const std::string& line :
         report_heading(layer, control.company_name.trimmed(), "Journal Entries Posted")) {
      report->push_back(line);
    }
    report->push_back("Periods " + window->first_open.screen() + " thru " + through.screen());
  });
  request.list = [&](const std::string& line) { list_step([&] { report->push_back(line); }); };
  const PostingOutcome outcome = post_work_area(layer, request);
  if (outcome.refusal) {
    // Dropped without finish, so a refused posting leaves no list under a report number.
    report.reset();
    show_refusal(*outcome.refusal);
    print_at(kMessageRow + 2, 1, "Press any key to continue.");
    wait_key();
    finish_report(*this, common, ProgramStep::PostJournal);
  }
  if (outcome.level_raised) common.chain_parameters.set_setup_level("5");

  std::string path;
  list_step([&] { path = report->finish(); });
  if (list_failure) {
    // The entries are posted: only the list is missing, and the run goes on as posted.
    if (outcome.posted > 0) {
      tell_list_not_written({std::to_string(outcome.posted) +
                                 (outcome.posted == 1 ? " entry is posted; only its list"
                                                      : " entries are posted; only their list") +
                                 " could not be written.",
                             *list_failure});
    } else {
      tell_list_not_written({"The list could not be written.", *list_failure});
    }
    finish_report(*this, common, ProgramStep::PostJournal);
  }
  // Only after finish has given a path: removed any earlier, a cut in between would leave neither
  // the list nor a word about it.
  remove_unwritten_list_note(layer);
  show_report(console, layer.store().file_system(), path);
  finish_report(*this, common, ProgramStep::PostJournal);
}

}  // namespace tresk
