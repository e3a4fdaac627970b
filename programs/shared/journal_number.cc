/*
 * Hands out journal serials by stepping the control record's counter past every serial still in
 * use. Each candidate is looked up in the posted headers and in the work area, and the first one
 * found in neither is taken. The new counter is written through apply_to_current, which may repeat
 * the reading and the choice when another station was faster.
 */
#include "programs/shared/journal_number.h"

#include "core/record_writes.h"

#include <cstdlib>
#include <utility>

#include "core/file_blocks.h"
#include "core/start_up.h"

namespace tresk {
namespace {

constexpr long kLastSerial = 999999;

std::string six_digits(long serial) {
  std::string text = number_text(static_cast<double>(serial));
  while (text.size() < 6) text.insert(0, "0");
  return text;
}

// The headers of the posted journal or the work area, to ask which serials they hold.
template <typename Header>
class SerialHolders {
 public:
  explicit SerialHolders(FileBlock<Header> file) : file_(std::move(file)) {
    // A file that does not exist or does not open holds no serials, and is then not closed either.
    open_ =
        file_.layer().runtime().file_exists(file_.name()) && file_.open() == FileStatus::Success;
  }
  ~SerialHolders() {
    if (open_) file_.close();
  }
  // A copy would close the same file a second time in its destructor.
  SerialHolders(const SerialHolders&) = delete;
  SerialHolders& operator=(const SerialHolders&) = delete;

  // True when an entry of the file, under any flag, has the serial.
  bool hold(const std::string& serial) {
    if (!open_) return false;
    file_.record = blank_record<Header>();
    file_.record.serial.set(serial);
    // The search can land on a later serial, so only an exact match counts.
    return file_.get_greater_or_equal() == FileStatus::Success && file_.record.serial == serial;
  }

 private:
  FileBlock<Header> file_;
  bool open_ = false;
};

// The serial after the counter's value and the counter then: 999999 is followed by 1, so that
// the serial after 999999 is 000002.
SerialStep serial_after(long counter) {
  // A counter outside its range counts as the wrap.
  if (counter < 0 || counter >= kLastSerial) counter = 1;
  // Counter 0 gives serial 1 and 41 gives 42. Counter 999998 gives 999999 and is stored as 1.
  const long serial = counter + 1;
  return {serial, serial >= kLastSerial ? 1 : serial};
}

}  // namespace

std::optional<SerialStep> first_free_serial(long counter,
                                            const std::function<bool(const std::string&)>& held) {
  // The bound ends the search when every serial is held; from counter 0 it tries 1 to 999999 once
  // each.
  for (long tried = 0; tried < kLastSerial; ++tried) {
    const SerialStep step = serial_after(counter);
    if (!held(six_digits(step.serial))) return step;
    counter = step.counter;
  }
  return std::nullopt;
}

std::optional<std::string> take_journal_number(FileBlock<ControlRecord>& control) {
  DataLayer& layer = control.layer();
  // Both files stay open for the whole search, and their destructors close them when an error is
  // thrown too.
  SerialHolders<PostedEntryHeader> posted(posted_header_file(layer));
  SerialHolders<WorkEntryHeader> waiting(work_header_file(layer));
  std::optional<std::string> handed_out;
  const int status = apply_to_current(
      control,
      [&control] {
        if (control.get_first() != FileStatus::Success) {
          throw ProgramError(
              ErrorNumber::FileStepFailed,
              {"GLCTL", static_cast<int>(FileOperation::GetFirst), control.status(), 0,
               "The control record could not be read for the next serial number."});
        }
        return control.status();
      },
      [&](ControlRecord& record) {
        const std::optional<SerialStep> step = first_free_serial(
            std::atol(record.last_entry_number.str().c_str()),
            [&](const std::string& serial) { return posted.hold(serial) || waiting.hold(serial); });
        // This step can run more than once, so a serial chosen against an outdated counter is
        // dropped first. Returning false leaves the counter as it was.
        handed_out.reset();
        if (!step) return false;
        handed_out = six_digits(step->serial);
        record.last_entry_number.set_right(number_text(static_cast<double>(step->counter)));
        return true;
      });
  if (status != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {"GLCTL", static_cast<int>(FileOperation::Update), status, 0,
                        "The serial number counter could not be written."});
  }
  return handed_out;
}

std::string next_journal_number(FileBlock<ControlRecord>& control) {
  if (std::optional<std::string> serial = take_journal_number(control)) return *serial;
  throw ProgramError(ErrorNumber::FileStepFailed,
                     {"GLCTL", static_cast<int>(FileOperation::Update), 0, 0,
                      "Every journal serial from 000001 to 999999 is held by a posted entry or "
                      "one in the work area: no entry can be numbered."});
}

}  // namespace tresk
