/*
 * Holds the rules of the set-up checklist and of the first periods, free of screen and file work.
 * find_setup_step turns a selection into a step, judge_step weighs it against the set-up level,
 * and refusal_lines and step_advice supply the text for a refusal. The period rules work on YYMM
 * texts; initial_fiscal_year_flags combines them, and its result is what set_first_values expects.
 */
#include "programs/ledsetup/setup_rules.h"

#include <algorithm>
#include <array>

#include "core/period.h"

namespace tresk {
namespace {

const std::vector<SetupStep>& step_table() {
  static const std::vector<SetupStep> steps = {
      {"1", 1, " Maintain Control Information", "CTLMAINT", 0, 0, ""},
      {"2", 2, "     Select Account Ranges", "SPANDEF", 0, 0, ""},
      {"3", 3, "     Maintain Office codes", "SITEMNT", 0, 0, ""},
      {"4", 4, "   Maintain Department codes", "UNITMNT", 0, 0, ""},
      {"5", 5, "Enter/Change Chart of Accounts", "ACCTCHRT", 0, 0, ""},
      {"6", 6, "   Chart of Accounts Listing", "CHARTRPT", 1, 1, ""},
      {"7", 7, " Enter Beginning Balances", "JEENTRY", 0, 0, ""},
      {"8", 8, "   Journal Entry Proof List", "JECHKRPT", 1, 1, ""},
      {"9", 9, "     Post Journal Entries", "JECOMMIT", 1, 5, ""},
      {"A", 10, " General Ledger Posting Report", "JECOMRPT", 1, 1, ""},
      {"B", 11, "         Balance Sheet", "REPSETUP", 0, 0, "1"},
      {"C", 12, "        Income Statement", "REPSETUP", 0, 0, "2"},
      {"D", 13, "      Close Initial Period", "MODESWAP", 0, 0, ""},
  };
  return steps;
}

constexpr std::array<const char*, 6> kAdvice = {
    " Enter the required account numbers for General Ledger through",
    " Enter your Account Ranges through (Select Account Ranges).",
    " Enter your accounts through (Enter/Change Chart of Accounts).",
    " Enter your beginning balances through (Enter Beginning Balances).",
    " Select (Post Journal Entries) to post your beginning balances.",
    " Select (Complete Initialization) to complete the initialization.",
};
constexpr const char* kAdviceSecondLine = "       (Maintain Control Information).";

constexpr int kFlagPositions = 24;

}  // namespace

// Digits stand for themselves and letters go on from 10: "9" gives 9, "A" 10 and "C" 12. An empty
// code, or a character that sorts before "0", gives 0.
int step_number(const std::string& selection_code) {
  if (selection_code.empty()) return 0;
  const int c = static_cast<unsigned char>(selection_code[0]);
  int number = c - '0';
  if (number > 9) number = c - 'A' + 10;
  return number < 0 ? 0 : number;
}

SetupStep find_setup_step(const std::string& selection_code) {
  for (const SetupStep& step : step_table()) {
    if (step.selection == selection_code) return step;
  }
  // An unknown selection keeps its code and number but has no program, which the caller takes as a
  // return to the calling program.
  SetupStep other;
  other.selection = selection_code;
  other.number = step_number(selection_code);
  return other;
}

StepVerdict judge_step(int step, int level) {
  // A ledger whose control record holds no level yet is a new one.
  level = std::max(level, 0);
  // Levels from 10 up belong to converted ledgers. Beginning balances and the steps up to 12 are
  // closed to them; at level 10 only step 1 is open, and from 11 the remaining steps are too.
  if (level >= 10) {
    if (step >= 7 && step <= 12) return StepVerdict::ConvertedNotAllowed;
    if (step <= 1) return StepVerdict::Allowed;
    return level < 11 ? StepVerdict::ConvertedNeedsAccounts : StepVerdict::Allowed;
  }
  // Holds for step 13 and for any number outside the table. Level 3, for example, allows steps 7
  // and 8 but refuses 9, which needs 4.
  int needed = 5;
  if (step == 1) {
    needed = 0;
  } else if (step >= 2 && step <= 4) {
    needed = 1;
  } else if (step >= 5 && step <= 6) {
    needed = 2;
  } else if (step >= 7 && step <= 8) {
    needed = 3;
  } else if (step >= 9 && step <= 12) {
    needed = 4;
  }
  return level < needed ? StepVerdict::OutOfSequence : StepVerdict::Allowed;
}

std::vector<std::string> step_advice(int step, int level, StepVerdict verdict) {
  level = std::max(level, 0);
  // Both level ranges count into the same advice list: level 3 gives advice 4, and level 10 starts
  // again at advice 1.
  int advice = level <= 9 ? level + 1 : level - 9;
  // A converted ledger needs no beginning balances, so from level 12 its refused steps point
  // straight to completing the initialization.
  if (verdict == StepVerdict::ConvertedNotAllowed && step >= 7 && step <= 12 && level >= 12) {
    advice = 6;
  }
  // No advice fits level 6, for instance, which would give 7; the caller then prints nothing.
  if (advice < 1 || advice > 6) return {};
  std::vector<std::string> lines = {kAdvice[static_cast<std::size_t>(advice - 1)]};
  if (advice == 1) lines.emplace_back(kAdviceSecondLine);
  return lines;
}

// Offsets count from the top edge of the box. They end at 6, which keeps them clear of the title
// at offset 1 and the advice from offset 8.
std::vector<BoxLine> refusal_lines(StepVerdict verdict) {
  switch (verdict) {
    case StepVerdict::OutOfSequence:
      return {{2, 22, "INITIALIZATION STEP IS OUT OF SEQUENCE"},
              {4, 10, "Before you make this selection, you must complete the previous"},
              {5, 10, "steps of Initialization.  Your next step would be:"}};
    case StepVerdict::ConvertedNotAllowed:
      return {{2, 25, "CURRENT SELECTION IS NOT ALLOWED"},
              {4, 10, "You have already converted your data from old TRESK II files"},
              {5, 10, "so you do not need to initialize your beginning balances."},
              {6, 10, "Your next step would be:"}};
    case StepVerdict::ConvertedNeedsAccounts:
      return {{2, 22, "INITIALIZATION STEP IS OUT OF SEQUENCE"},
              {4, 8, "Although you've converted your old TRESK II data to this system,"},
              {5, 8, "required account numbers must still be entered before you continue."}};
    case StepVerdict::Allowed:
      break;
  }
  return {};
}

std::optional<std::string> conversion_obstacle(char conversion_status) {
  switch (conversion_status) {
    case '1':
    case '2':
      return "   Nothing but your control information was converted from TRESK II.";
    case '3':
      return "   Posted information was supposed to be converted from TRESK II is missing.";
    case '5':
      return "   An exceptions report for converted TRESK II data was never printed.";
    default:
      return std::nullopt;
  }
}

bool conflicts_with_module_months(const ControlRecord& control, const std::string& initial_yymm) {
  for (const Text<4>& slot : control.module_months) {
    const std::string month = slot.str();
    // Texts of equal length compare as YYMM. A blank slot sorts below "0000", so it is skipped
    // like a zero one. With "9603" as the initial period, "9602" conflicts and "9603" does not.
    if (month > "0000" && month < initial_yymm) return true;
  }
  return false;
}

bool current_year_complies(const std::string& initial_yymm, const std::string& current_yymm) {
  const auto initial = Period::from_yymm(initial_yymm);
  const auto current = Period::from_yymm(current_yymm);
  // A period that cannot be read is not refused here; initial_fiscal_year_flags turns it down
  // before anything is stored.
  if (!initial || !current) return true;
  // The year may start in the initial month or up to 23 months before it. For "9603" the earliest
  // start is "9404"; "9403" is 24 months back and has no flag position.
  return *current <= *initial && initial->months_since(*current) < kFlagPositions;
}

bool previous_year_complies(const std::string& initial_yymm, const std::string& current_yymm,
                            const std::string& previous_yymm) {
  const auto initial = Period::from_yymm(initial_yymm);
  const auto current = Period::from_yymm(current_yymm);
  const auto previous = Period::from_yymm(previous_yymm);
  if (!previous) return true;
  // The previous year must start strictly before the current one, which also keeps the two flags
  // from falling on the same position.
  if (current && *previous >= *current) return false;
  return !initial || initial->months_since(*previous) < kFlagPositions;
}

std::optional<std::string> initial_fiscal_year_flags(const std::string& initial_yymm,
                                                     const std::string& current_yymm,
                                                     const std::string& previous_yymm) {
  const auto initial = Period::from_yymm(initial_yymm);
  const auto current = Period::from_yymm(current_yymm);
  const auto previous = Period::from_yymm(previous_yymm);
  if (!initial || !current || !previous || !current_year_complies(initial_yymm, current_yymm) ||
      !previous_year_complies(initial_yymm, current_yymm, previous_yymm)) {
    return std::nullopt;
  }
  std::string flags(kFlagPositions, '0');
  // The index is the number of months before the initial period, and the checks above keep it
  // within 0 to 23. With "9603", "9601" and "9501" the ones stand at 2 and 14.
  flags[static_cast<std::size_t>(initial->months_since(*current))] = '1';
  flags[static_cast<std::size_t>(initial->months_since(*previous))] = '1';
  return flags;
}

void set_first_values(ControlRecord& control, const std::string& flags) {
  // The initial period is both first and last, so the ledger starts with exactly one open month.
  control.first_open_period = control.initial_period;
  control.last_open_period = control.initial_period;
  control.fiscal_year_flags.set(flags);
  control.record_flag.set("0");
  control.months_to_keep_entries.set("12");
  // The account numbers start blank; the first advice of step_advice asks the user to enter them.
  control.profit_loss_account.set("");
  control.post_wash_account.set("");
  control.retained_earnings_account.set("");
  control.report_text_1.set("SEE ACCOMPANYING ACCOUNTANT'S COMPILATION REPORT");
  control.report_text_2.set("FINAL REPORT");
  control.report_text_3.set("STATEMENT OF INCOME");
  control.report_text_4.set(
      "                                CURRENT PERIOD     %      YEAR-TO-DATE     %");
  // Second line of the column heading, spaced so that each SALES stands under a percent sign of
  // the line before.
  control.report_text_5.set(
      "                                                 SALES                   SALES");
  control.balance_indicator.set("N");
}

}  // namespace tresk
