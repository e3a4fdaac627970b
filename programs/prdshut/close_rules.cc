/*
 * Decides which months may be closed and carries their amounts into the balances forward. The
 * periods travel as a ConfirmedClose, taken from the control record and compared with it again
 * before anything is rolled. The dump account test and the roll add up the same slots through
 * closed_slots and closed_amount, so they agree on what a closed month holds. Broken rules come
 * back as a text or a status, while failed file steps in the roll raise. store_close_through works
 * inside the caller's transaction; roll_balances and store_report_options open their own.
 */
#include "programs/prdshut/close_rules.h"

#include "core/record_writes.h"

#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "core/fiscal_year.h"
#include "core/money.h"
#include "core/station_registry.h"
#include "programs/shared/report_options.h"

namespace tresk {
namespace {

// The slots of the months to close: the close-through month and the first open month.
struct ClosedSlots {
  // Slots count back from the last open period, so the later month has the lower slot: closing
  // March through April puts April in `from` and March in `to`, one higher.
  int from = 0;
  int to = 0;
};

ClosedSlots closed_slots(Period last_open, const ConfirmedClose& confirmed) {
  return {confirmed.through.slot(last_open), confirmed.first_open.slot(last_open)};
}

// Slots outside 1 to kActivitySlots add nothing, and slot 1 is array element 0.
Money closed_amount(const ActivityRecord& record, ClosedSlots slots) {
  Money total;
  for (int slot = slots.from; slot <= slots.to && slot <= kActivitySlots; ++slot) {
    if (slot < 1) continue;
    total += record.monthly_amounts[static_cast<std::size_t>(slot - 1)].get();
  }
  return total;
}

}  // namespace

// The rules run in order and the first one broken gives the message. Nothing is written, so the
// form can ask again after each entry.
std::optional<std::string> close_period_refusal(const ControlRecord& control, Period through) {
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  if (!first_open || !last_open || through < *first_open || through > *last_open) {
    return "* The period you've requested is not an open period *";
  }
  const std::optional<int> end_month = fiscal_year_end_month(control);
  // Without a usable year-end month there is no start, and both fiscal-year rules below are
  // skipped.
  const auto start = end_month ? fiscal_year_start(*last_open, *end_month) : std::nullopt;
  // When the first open month is also the start of the last open month's fiscal year, the flag at
  // its slot must be "1". The flags count from position 1, so slot 6 reads character index 5.
  if (start && *start == *first_open) {
    const int position = start->slot(*last_open);
    if (position < 1 || position > kActivitySlots ||
        control.fiscal_year_flags.str()[static_cast<std::size_t>(position - 1)] != '1') {
      return "* You must close last year before you may close any more periods *";
    }
  }
  // Here the open months span two fiscal years, and the close must stay in the earlier one. With
  // 9411 first open and a year starting at 9501, closing through 9412 passes this rule and 9501 is
  // refused.
  if (start && *start > *first_open && !(through < *start)) {
    return "* You cannot close periods in separate fiscal years *";
  }
  if (through == *last_open) {
    return "* You cannot close all open periods.  At least 1 period must remain open. *";
  }
  // A module's month must lie after the close-through month: closing through 9404 needs 9405 or
  // later. Blanks sort below "0000", so an empty slot and a slot of "0000" are both passed over.
  for (const auto& slot : control.module_months) {
    const std::string month = slot.str();
    if (month > "0000" && !(through.yymm() < month)) {
      return "* You cannot close a period that has not been closed in all other modules *";
    }
  }
  return std::nullopt;
}

// Only the record passed in is changed, not the file. The blank slot then drops out of the module
// rule in close_period_refusal.
void blank_idle_checkbook_month(DataLayer& layer, ControlRecord& control) {
  if (!layer.common().chain_parameters.checkbook_installed()) return;
  auto checkbook = checkbook_posting_file(layer);
  const bool waiting =
      checkbook.open() == FileStatus::Success && checkbook.get_first() == FileStatus::Success;
  if (checkbook.is_open()) checkbook.close();
  if (!waiting) control.module_months[static_cast<int>(ModuleSlot::Checkbook)].set("    ");
}

std::optional<ConfirmedClose> periods_to_close(const ControlRecord& control) {
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto through = Period::from_yymm(control.through_period.str());
  if (!first_open || !through) return std::nullopt;
  return ConfirmedClose{*first_open, *through};
}

bool control_agrees(const ControlRecord& control, const ConfirmedClose& confirmed) {
  const auto first_open = Period::from_yymm(control.first_open_period.str());
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  const auto through = Period::from_yymm(control.through_period.str());
  // Besides matching the confirmed periods, the record must still hold them in order, with the
  // close-through month before the last open one, so that a month is left to become the first open
  // period.
  return first_open && last_open && through && *first_open == confirmed.first_open &&
         *through == confirmed.through && *first_open <= *through && *through < *last_open;
}

// `shown` must be a copy, not control.record itself: the read refills that buffer, and the
// comparison below would then match the record with itself.
int store_close_through(FileBlock<ControlRecord>& control, const ControlRecord& shown,
                        Period through) {
  if (const int read = control.get_first(); read != FileStatus::Success) return read;
  const ControlRecord& stored = control.record;
  if (stored.first_open_period != shown.first_open_period ||
      stored.last_open_period != shown.last_open_period ||
      stored.fiscal_year_end_month != shown.fiscal_year_end_month ||
      stored.fiscal_year_flags != shown.fiscal_year_flags) {
    return FileStatus::ChangedByOtherStation;
  }
  // Only the modules' months and the close-through period go onto the fresh record; its other
  // fields stay as just read.
  std::copy(std::begin(shown.module_months), std::end(shown.module_months),
            std::begin(control.record.module_months));
  control.record.through_period.set(through.yymm());
  return control.update();
}

bool dump_account_clear(FileBlock<ActivityRecord>& activity, const ControlRecord& control,
                        const ConfirmedClose& confirmed) {
  const auto last_open = Period::from_yymm(control.last_open_period.str());
  if (!last_open) return false;
  const ClosedSlots slots = closed_slots(*last_open, confirmed);
  const std::string account = control.post_wash_account.str();
  Money total;
  // The lowest key of the account is the starting point, so the search lands on its first record.
  // If the account has none, the loop does not run and the account counts as clear.
  activity.record = zero_record<ActivityRecord>();
  activity.record.account.set(account);
  activity.record.sub_key.set("0");
  // The account's records are added up in key order; it must come to nothing after each one.
  for (int read = activity.get_greater_or_equal();
       read == FileStatus::Success && activity.record.account.str() == account;
       read = activity.get_next()) {
    total += activity.record.balance_forward.get() + closed_amount(activity.record, slots);
    // Records that cancel each other still fail: 50.00 followed by -50.00 stops at the first,
    // where the sum is 50.00.
    if (!total.is_zero()) return false;
  }
  return true;
}

RollOutcome roll_balances(DataLayer& layer, const ConfirmedClose& confirmed, bool year_end,
                          const RollProgress& progress) {
  RollOutcome outcome;
  auto control = ledger_control_file(layer);
  auto activity = activity_file(layer);
  if (const int opened = control.open(); opened != FileStatus::Success) {
    raise_file_failure(control.name(), FileOperation::Open, opened,
                       "The close cannot roll the balances.");
  }
  if (const int opened = activity.open(); opened != FileStatus::Success) {
    raise_file_failure(activity.name(), FileOperation::Open, opened,
                       "The close cannot roll the balances.");
  }
  // Taken between the open and the first read, where the position gives the file's number of
  // records for the progress display.
  const std::int64_t total = activity.record_position;
  StationRegistry registry(layer);
  const auto apply_to_exclusive_files = [&](FileOperation operation) {
    control.call(operation);
    activity.call(operation);
  };
  registry.register_station();
  {
    // Declared before the transaction and therefore destroyed after it: when an update raises, the
    // transaction ends while exclusive use is still in force.
    ExclusiveUse exclusive(registry, apply_to_exclusive_files);
    Transaction transaction(layer);
    // The periods are compared again under exclusive use, because another station could have
    // changed them since the user's confirmation.
    if (control.get_first() != FileStatus::Success || !control_agrees(control.record, confirmed)) {
      outcome.refusal = kCloseChangedElsewhere;
    } else {
      const Period last_open = *Period::from_yymm(control.record.last_open_period.str());
      const std::string top = control.record.asset_liability_top.str();
      const ClosedSlots slots = closed_slots(last_open, confirmed);
      for (int read = activity.get_first(); read == FileStatus::Success;
           read = activity.get_next()) {
        ActivityRecord& record = activity.record;
        if (progress) progress(record.account.str(), outcome.records + 1, total);
        // A forward of 100.00 with closed months of 20.00 and 5.00 becomes 125.00. In a year-end
        // close an account above the top starts again at zero instead. The monthly amounts
        // themselves stay in the record.
        const Money forward = year_end && record.account.str() > top
                                  ? Money()
                                  : record.balance_forward.get() + closed_amount(record, slots);
        record.balance_forward.set(forward);
        record.closing_amount.set(Money());
        // Exclusive use keeps other stations out, so a changed record is a fault here.
        const int status = activity.update();
        if (status != FileStatus::Success) {
          raise_file_failure(
              activity.name(), FileOperation::Update, status,
              "The balance forward of account " + record.account.str() + " could not be written.");
        }
        ++outcome.records;
      }
      control.get_first();
      // Moved in the same transaction as the balances, this keeps a second run from adding the
      // same months again, since control_agrees no longer finds the confirmed first period.
      // Closing through 9404 leaves 9405. The next month exists because control_agrees found a
      // later last open period.
      control.record.first_open_period.set(confirmed.through.next()->yymm());
      const int status = control.update();
      if (status != FileStatus::Success) {
        raise_file_failure(control.name(), FileOperation::Update, status,
                           "The first open period could not be moved past the closed periods.");
      }
    }
    transaction.commit();
    exclusive.end();
  }
  registry.close_station_file();
  return outcome;
}

}  // namespace tresk

namespace tresk {

// Leaves the file open, so the caller closes it. After an insert the record is read back, which
// returns what the file holds whichever session created it.
ReportOptionsRecord read_report_options(FileBlock<ReportOptionsRecord>& options) {
  if (!options.is_open()) open_or_create(options, kReportOptionsDefinition);
  if (options.get_first() == FileStatus::Success) return options.record;
  options.record = first_report_options();
  const int inserted = options.insert();
  // Another session of the same user created it meanwhile: that one serves.
  if (inserted != FileStatus::Success && inserted != FileStatus::Duplicate) {
    raise_file_failure(options.name(), FileOperation::Insert, inserted,
                       "The report options could not be written.");
  }
  if (options.get_first() != FileStatus::Success) {
    raise_file_failure(options.name(), FileOperation::GetFirst, options.status(),
                       "The report options could not be read.");
  }
  return options.record;
}

void store_report_options(DataLayer& layer, Period period, const std::string& options_text) {
  Transaction transaction(layer);
  auto options = report_options_file(layer);
  const int status = apply_to_current(
      options,
      [&options] {
        read_report_options(options);
        // Success is the only answer needed here, because read_report_options raises when it
        // cannot supply a record.
        return static_cast<int>(FileStatus::Success);
      },
      [&](ReportOptionsRecord& record) {
        // A period of "9404" is stored as year "94" and month "04". An empty options text leaves
        // the stored options alone.
        record.report_year.set(period.yymm().substr(0, 2));
        record.report_month.set(period.yymm().substr(2, 2));
        if (!options_text.empty()) record.options_text.set(options_text);
      });
  if (status != FileStatus::Success) {
    raise_file_failure(options.name(), FileOperation::Update, status,
                       "The report period could not be stored.");
  }
  options.close();
  transaction.commit();
}

}  // namespace tresk
