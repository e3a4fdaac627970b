/*
 * Holds the rules of the chart of accounts apart from the screen: how keys, panel lines and
 * generated accounts are formed, and when an account must stay. The panel functions work as a
 * chain: the stored ranges become lines, an account is matched to one of them, and that line heads
 * the list of its sub-ranges. For generation, a description is parsed into four numbers, which are
 * then combined with the codes on file. The deletion checks read through file blocks handed in by
 * the caller and leave those blocks' records changed.
 */
#include "programs/acctchrt/chart_rules.h"

#include "core/money.h"

namespace tresk {

// The endings are all five characters long, so each one covers whatever ending stood on the screen
// before.
const char* type_word_ending(AccountType type) {
  switch (type) {
    case AccountType::Normal:
      return "ormal";
    case AccountType::Memo:
      return "emo  ";
    case AccountType::Group:
      return "roup ";
    default:
      return "     ";
  }
}

// The first four characters, filled up with blanks to the account's width of 7: "4010.25" gives
// "4010   ". A blank sorts before the point, so the group comes ahead of its accounts.
std::string group_key(std::string_view account) {
  std::string key(account.substr(0, 4));
  key.resize(7, ' ');
  return key;
}

// --- the statement-range panel -------------------------------------------------------------

std::vector<RangeLine> range_lines_of(const std::vector<StatementRangeRecord>& ranges_in_order) {
  std::vector<RangeLine> lines;
  auto range = ranges_in_order.begin();
  while (range != ranges_in_order.end() && range->range_title.is_blank()) ++range;
  // Ranges with a blank title are passed over at the start, but after the first titled one a blank
  // title ends the list.
  for (; range != ranges_in_order.end() && !range->range_title.is_blank(); ++range) {
    if (lines.size() < kPanelLines) {
      std::string text(kPanelLineWidth, ' ');
      // The title takes the first 30 places, one blank follows, and the two prefixes stand from
      // place 31 on.
      text.replace(0, 30, range->range_title.view());
      text.replace(31, 11, range->minimum_prefix.str() + " - " + range->maximum_prefix.str());
      lines.push_back({text, range->range_number.str()});
    }
    // A blank line separates range 2 from those after it. Its range number is empty, which is how
    // find_range_line knows to skip it.
    if (std::atoi(range->range_number.str().c_str()) == 2 && lines.size() < kPanelLines) {
      lines.push_back({std::string(kPanelLineWidth, ' '), ""});
    }
  }
  return lines;
}

std::size_t find_range_line(const std::vector<RangeLine>& lines, std::string_view account) {
  const std::string_view digits = account.substr(0, 4);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line whose maximum reaches the account's four digits wins, so the lines must be in
    // ascending order. With maxima 1999 and 2999, account 2500.00 gives 2. Account 9500.00 is
    // beyond both and also gives 2, the last line.
    if (!lines[i].range_number.empty() && lines[i].maximum() >= digits) return i + 1;
  }
  return lines.size();
}

std::vector<std::string> sub_range_lines_of(const RangeLine& line,
                                            const std::optional<StatementRangeRecord>& range) {
  std::vector<std::string> lines = {line.text, std::string(kPanelLineWidth, ' ')};
  if (!range || range->subrange_titles[0].is_blank()) {
    std::string none = "There are no subranges for this range";
    none.resize(kPanelLineWidth, ' ');
    lines.push_back(none);
    return lines;
  }
  for (int s = 0; s < kSubranges; ++s) {
    // The first blank title ends the list; titles after a gap are not shown.
    if (range->subrange_titles[s].is_blank()) break;
    std::string text(kPanelLineWidth, ' ');
    text.replace(0, 30, range->subrange_titles[s].view());
    text.replace(31, 11,
                 range->subrange_minimums[s].str() + " - " + range->subrange_maximums[s].str());
    lines.push_back(text);
  }
  return lines;
}

// --- generated sub-accounts ------------------------------------------------------------------

std::optional<SubAccountPattern> parse_sub_account_pattern(std::string_view description) {
  // The stars must stand at places 0 and 3, with two characters after each. "*12*03" asks for
  // offices 1 to 2 and, its first department being 0, for no departments. Text after the sixth
  // character is ignored.
  if (description.size() < 6 || description[0] != '*' || description[3] != '*') {
    return std::nullopt;
  }
  int numbers[4] = {};
  const std::size_t places[4] = {1, 2, 4, 5};
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = description[places[i]];
    // Anything up to "9" passes; only a digit counts for its value, a blank stands for none.
    if (static_cast<unsigned char>(c) > '9') return std::nullopt;
    numbers[i] = c >= '0' && c <= '9' ? c - '0' : 0;
  }
  return SubAccountPattern{numbers[0], numbers[1], numbers[2], numbers[3]};
}

namespace {

// The numbers and codes of one dimension: [none] for 0, else first to last as far as on file.
std::vector<std::pair<int, std::string>> pick(int first, int last,
                                              const std::vector<std::string>& codes,
                                              std::size_t width) {
  // One entry with number 0 and a blank code, not an empty list: otherwise the loops in
  // plan_sub_accounts would yield nothing when only offices or only departments are wanted.
  if (first == 0) return {{0, std::string(width, ' ')}};
  std::vector<std::pair<int, std::string>> picked;
  // Numbers count from 1 and stop at the codes on file: 1 to 5 with three codes gives 1, 2 and 3.
  // A last number below the first gives nothing.
  for (int n = first; n <= last && n <= static_cast<int>(codes.size()); ++n) {
    picked.emplace_back(n, codes[static_cast<std::size_t>(n - 1)]);
  }
  return picked;
}

}  // namespace

std::vector<PlannedAccount> plan_sub_accounts(std::string_view base_account,
                                              const SubAccountPattern& pattern,
                                              const std::vector<std::string>& offices,
                                              const std::vector<std::string>& departments) {
  std::vector<PlannedAccount> planned;
  // The prefix includes the point, and the office and department numbers become the two decimals.
  // From 4010.00, "*12*34" plans 4010.13, 4010.14, 4010.23 and 4010.24 if two offices and four
  // departments are on file. The parsed numbers are single digits, which keeps the account at 7
  // characters.
  const std::string prefix(base_account.substr(0, 5));
  for (const auto& [office, office_code] :
       pick(pattern.first_office, pattern.last_office, offices, 4)) {
    for (const auto& [department, department_code] :
         pick(pattern.first_department, pattern.last_department, departments, 3)) {
      planned.push_back({prefix + std::to_string(office) + std::to_string(department), office_code,
                         department_code});
    }
  }
  return planned;
}

// --- deletion --------------------------------------------------------------------------------

const char* refusal_message(DeletionRefusal refusal) {
  switch (refusal) {
    case DeletionRefusal::RequiredAccount:
      return "This is a required account and cannot be deleted.  Press any key to continue.";
    case DeletionRefusal::Activity:
      return "This account has activity and cannot be deleted.  Press any key to continue.";
    case DeletionRefusal::WorkEntry:
      return "A Journal Entry is currently using this account.  Press any key to continue.";
    case DeletionRefusal::None:
      break;
  }
  return "";
}

bool is_required_account(const ControlRecord& control, std::string_view account) {
  // The retained earnings account counts only when it is filled in, so a blank entry in the
  // control record protects no account.
  return control.profit_loss_account == account || control.post_wash_account == account ||
         (!control.retained_earnings_account.is_blank() &&
          control.retained_earnings_account == account) ||
         account == kProfitLossContra;
}

namespace {

bool holds_cents(const StoredMoney& amount) {
  return !amount.get().is_zero();
}

}  // namespace

bool has_activity(FileBlock<ActivityRecord>& activity, const std::string& account) {
  activity.record = zero_record<ActivityRecord>();
  activity.record.account.set(account);
  // Sub-key NUL sorts before every sub-key of the account.
  for (int read = activity.get_greater_or_equal();
       read == FileStatus::Success && activity.record.account == account;
       read = activity.get_next()) {
    const ActivityRecord& r = activity.record;
    // Each amount is tested by itself, not their sum: 50.00 in one month and -50.00 in the next
    // still count as activity.
    if (holds_cents(r.balance_forward)) return true;
    for (const StoredMoney& month : r.monthly_amounts) {
      if (holds_cents(month)) return true;
    }
  }
  return false;
}

bool has_work_entry(FileBlock<WorkEntryLine>& work_lines, const std::string& account) {
  constexpr int kAccountIndex = 2;
  if (!work_lines.is_open()) return false;
  // One read is enough: in the order of the account index, the first line at or after the account
  // either belongs to it or shows that there is none. A closed file counts as no entry.
  work_lines.record = zero_record<WorkEntryLine>();
  work_lines.record.account.set(account);
  return work_lines.get_greater_or_equal(kAccountIndex) == FileStatus::Success &&
         work_lines.record.account == account;
}

DeletionRefusal check_deletion(const ControlRecord& control, const std::string& account,
                               FileBlock<ActivityRecord>& activity,
                               FileBlock<WorkEntryLine>& work_lines) {
  // The first reason found is the one reported. The required accounts come first because that test
  // needs no file to be read.
  if (is_required_account(control, account)) return DeletionRefusal::RequiredAccount;
  if (has_activity(activity, account)) return DeletionRefusal::Activity;
  if (has_work_entry(work_lines, account)) return DeletionRefusal::WorkEntry;
  return DeletionRefusal::None;
}

}  // namespace tresk
