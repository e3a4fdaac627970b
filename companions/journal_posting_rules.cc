/*
 * Decides, without screen or files, which months may be opened, how stored amounts and year flags
 * move when they are, and what becomes of an entry. open_window is the base: check_opening
 * measures the asked period against it. The two move functions take the number of months and shift
 * towards the older slots, both leaving their data alone when it is zero or less.
 */
#include "companions/journal_posting_rules.h"

namespace tresk {

std::optional<OpenWindow> open_window(const ControlRecord& control) {
  const auto first = Period::from_yymm(control.first_open_period.str());
  const auto last = Period::from_yymm(control.last_open_period.str());
  // One open month, first equal to last, is a valid window; unreadable or reversed periods are
  // not.
  if (!first || !last || *first > *last) return std::nullopt;
  return OpenWindow{*first, *last};
}

std::optional<std::string> check_opening(const ControlRecord& control, Period through,
                                         bool setup_mode) {
  const auto window = open_window(control);
  if (!window) return "* The ledger has no open periods yet *";
  // Tested before the months are counted, so set-up mode refuses even a period that is already
  // open.
  if (setup_mode) return "* Accounting periods cannot be opened in set-up mode *";
  const int months = through.months_since(window->last_open);
  if (months <= 0) return std::nullopt;
  // Opening pushes every month towards slot 24. A first open period in slot 23 can move one month,
  // to 24, but not two.
  if (window->first_open.slot(window->last_open) + months > kActivitySlots) {
    return "* The first open period " + window->first_open.screen() +
           " would leave the 24 months kept *";
  }
  const std::string flags = control.fiscal_year_flags.str();
  const std::size_t newest = flags.find('1');
  // The flag at index 11 stands for slot 12, so 12 more months just fit and 13 do not. Without a
  // "1" there is no year to keep.
  if (newest != std::string::npos && static_cast<int>(newest) + 1 + months > kActivitySlots) {
    const auto start = Period::of_slot(window->last_open, static_cast<int>(newest) + 1);
    return "* The fiscal year beginning " + (start ? start->screen() : std::string("?")) +
           " would leave the 24 months kept *";
  }
  return std::nullopt;
}

void move_activity_slots(ActivityRecord& record, int months) {
  if (months <= 0) return;
  Money leaving;
  // Summed before the shift overwrites these slots. For 3 months they are 22, 23 and 24; beyond 24
  // months the start falls below 1, the test skips those numbers and all slots go to history.
  for (int slot = kActivitySlots - months + 1; slot <= kActivitySlots; ++slot) {
    if (slot >= 1) leaving += record.monthly_amounts[slot - 1].get();
  }
  record.history_balance.add(leaving);
  // Runs from the oldest slot down so that each amount is read before it is replaced. For 3 months
  // slot 24 takes slot 21, and slots 1 to 3 become zero.
  for (int slot = kActivitySlots; slot >= 1; --slot) {
    const int from = slot - months;
    record.monthly_amounts[slot - 1].set(from >= 1 ? record.monthly_amounts[from - 1].get()
                                                   : Money());
  }
}

std::string move_fiscal_year_flags(const std::string& flags, int months) {
  if (months <= 0) return flags;
  const auto width = static_cast<std::size_t>(kActivitySlots);
  const auto moved = static_cast<std::size_t>(std::min(months, kActivitySlots));
  std::string result(moved, '0');
  // Two months turn "1000..." into "001000...", with the last two flags dropped; the resize fills
  // up flags that came in short.
  result += flags.substr(0, width - moved);
  result.resize(width, '0');
  return result;
}

std::string verdict_text(EntryVerdict verdict) {
  switch (verdict) {
    case EntryVerdict::Post:
      return "posted";
    case EntryVerdict::AfterThrough:
      return "its period is after the periods posted";
    case EntryVerdict::ClosedPeriod:
      return "its period is closed";
    case EntryVerdict::PostedAlready:
      return "an entry with its serial number is posted already";
    case EntryVerdict::OutOfBalance:
      return "it does not balance";
    case EntryVerdict::UnreadableAmount:
      return "an amount cannot be read or does not fit";
    case EntryVerdict::NoPeriod:
      return "its period is not a month";
    case EntryVerdict::TotalsTooLarge:
      return "its totals do not fit 12 characters";
    case EntryVerdict::AutomaticEntryTooLarge:
      return "its period's automatic entry would not fit 12 characters";
  }
  return "";
}

// The first test that fails names the verdict, so a closed entry that is also out of balance is
// called closed. The period must be tested before it is dereferenced, and the amounts must be
// readable before their totals mean anything. Both ends of the range, first_open and through,
// post.
EntryVerdict judge_entry(const EntryFacts& entry, Period first_open, Period through) {
  if (!entry.period) return EntryVerdict::NoPeriod;
  if (*entry.period < first_open) return EntryVerdict::ClosedPeriod;
  if (*entry.period > through) return EntryVerdict::AfterThrough;
  if (entry.posted_already) return EntryVerdict::PostedAlready;
  if (!entry.balance.readable) return EntryVerdict::UnreadableAmount;
  if (!entry.balance.fits()) return EntryVerdict::TotalsTooLarge;
  if (!meets_balance_rule(entry.type, entry.balance)) return EntryVerdict::OutOfBalance;
  if (!entry.period_totals_fit) return EntryVerdict::AutomaticEntryTooLarge;
  return EntryVerdict::Post;
}

}  // namespace tresk
