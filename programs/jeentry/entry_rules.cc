/*
 * Decides which periods, dates and accounts a journal entry may take, and lays out the set of
 * entries it becomes. The period checks work on an OpenPeriods value that open_periods_of builds
 * from the control record, so callers must build it again after that record changes. The checks
 * return a message or nothing and change no state; plan_entry_set writes nothing either, and
 * leaves serials and storing to its caller.
 */
#include "programs/jeentry/entry_rules.h"

#include <algorithm>
#include <cstdlib>

#include "core/fiscal_year.h"
#include "platform/plain_text.h"

namespace tresk {

// The first letter is left out because the type field beside it shows it: N and "ormal" read as
// Normal. For reversing and recurring entries the form prints "Re" before the letter. The words
// are padded to 14 characters so that a shorter one wipes a longer one.
const char* entry_type_word(EntryType type) {
  switch (type) {
    case EntryType::Normal:
      return "ormal         ";
    case EntryType::Reversing:
      return "ersing        ";
    case EntryType::Recurring:
      return "urring To Prd.";
    case EntryType::YearToDate:
      return "ear To Date   ";
    case EntryType::Extraordinary:
      return "xtraordinary  ";
    case EntryType::Memo:
      return "emo           ";
  }
  return "              ";
}

namespace {

std::string year_end_first(const std::string& year) {
  return "* Close fiscal year " + year + " first *";
}

}  // namespace

Period OpenPeriods::future_limit() const {
  // With 2403 as the last open period the limit is 2503; with 9906 there is no period twelve
  // months on, so 9912 is used.
  const std::optional<Period> limit = last_open.plus(12);
  return limit ? *limit : *Period::from_yymm("9912");
}

std::optional<OpenPeriods> open_periods_of(const ControlRecord& control, bool setup_mode) {
  const auto first = Period::from_yymm(control.first_open_period.str());
  const auto last = Period::from_yymm(control.last_open_period.str());
  if (!first || !last) return std::nullopt;
  OpenPeriods open{*first, *last, std::nullopt};
  // In set-up mode the year-end rule is left out, so year_end_due stays empty and year-to-date
  // entries are not held back by it.
  if (const auto year = find_fiscal_year(control);
      !setup_mode && year && year_state(control, *year) == YearState::PeriodsClosed) {
    open.year_end_due = year->name;
  }
  return open;
}

std::optional<std::string> check_period(Period period, EntryType type, const OpenPeriods& open) {
  if (period < open.first_open) return "* Accounting period is closed *";
  // With 2401 to 2403 open, a normal entry may take 2401 up to 2503, but a year-to-date entry is
  // held to 2401.
  if (period != open.first_open && type == EntryType::YearToDate)
    return "* Y type wants oldest open prd. *";
  if (type == EntryType::YearToDate && open.year_end_due) {
    return year_end_first(*open.year_end_due);
  }
  if (period > open.future_limit()) return "* This is too far in the future *";
  return std::nullopt;
}

std::optional<std::string> check_recur_to(Period recur_to, Period period, const OpenPeriods& open) {
  if (recur_to <= period) return "* Not a future period for entry *";
  if (recur_to > open.future_limit()) return "* This is too far in the future *";
  return std::nullopt;
}

std::optional<std::string> check_type_period(EntryType type, Period period,
                                             const OpenPeriods& open) {
  if (type == EntryType::YearToDate && period != open.first_open)
    return "* Y not allowed in this period *";
  if (type == EntryType::YearToDate && open.year_end_due) {
    return year_end_first(*open.year_end_due);
  }
  return std::nullopt;
}

std::optional<std::string> check_entry_date(const std::string& date) {
  const std::optional<Period> month = Period::from_yymm(date.substr(0, 4));
  // A date that is not six characters long gets day 0 and is refused below; 230229 is refused too,
  // while 240229 passes.
  const int day = date.size() == 6 ? std::atoi(date.substr(4, 2).c_str()) : 0;
  if (!month || day < 1 || day > month->days()) return "* That month has no such day *";
  return std::nullopt;
}

std::optional<std::string> check_account(ChartStanding standing, EntryType type, bool setup_mode) {
  const bool found = standing != ChartStanding::Missing;
  if (!found && (setup_mode || type == EntryType::Memo)) return "* Invalid account number *";
  if (type == EntryType::Memo && standing != ChartStanding::Memo) {
    return "* This is not a MEMO account *";
  }
  // A missing account gets past this test on purpose: outside set-up, a non-memo entry may use it.
  if (type != EntryType::Memo && found && standing != ChartStanding::Normal) {
    return "* This is not a NORMAL account *";
  }
  return std::nullopt;
}

std::string months_after(const std::string& date, int months) {
  const std::optional<Period> month = Period::from_yymm(date.substr(0, 4));
  const std::optional<Period> later = month ? month->plus(months) : std::nullopt;
  // An unreadable date, or one that would pass the last period, comes back unchanged. Otherwise
  // 240131 and one month give 240228.
  if (!later) return date;
  // A follow-on date keeps its day, lowered to the month's length; February has 28 days here.
  const int day = std::min(std::atoi(date.substr(4, 2).c_str()), later->days_in_common_year());
  return later->yymm() + two_digits(day);
}

std::vector<SetMember> plan_entry_set(EntryType type, Period period, const std::string& date,
                                      std::optional<Period> recur_to,
                                      const std::string& description_2,
                                      const std::string& first_serial) {
  std::vector<SetMember> set;
  int count = 1;
  std::string first_description = description_2;
  if (type == EntryType::Reversing) {
    count = 2;
    first_description = "Entry reverses in next period";
  } else if (type == EntryType::Recurring && recur_to) {
    // Both ends count: from 2401 to 2404 is 3 months apart, so the set has 4 entries.
    count = recur_to->months_since(period) + 1;
    first_description = "Entry recurs to period " + recur_to->screen();
  }
  for (int k = 0; k < count; ++k) {
    SetMember member;
    const std::optional<Period> member_period = period.plus(k);
    if (!member_period) return {};  // nothing lies past 12-99
    member.period = *member_period;
    // Dates are counted from the first date and not from the one before, so 240131 is followed by
    // 240228 and then 240331; the day lost in February comes back.
    member.date = k == 0 ? date : months_after(date, k);
    member.description_2 = k == 0                         ? first_description
                           : type == EntryType::Reversing ? "Reverses entry " + first_serial
                                                          : "Recurring entry from " + first_serial;
    member.swap_amounts = type == EntryType::Reversing && k == 1;
    set.push_back(member);
  }
  return set;
}

}  // namespace tresk
