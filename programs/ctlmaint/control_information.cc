#include "programs/ctlmaint/control_information.h"

#include <algorithm>
#include <cstdlib>

#include "core/period.h"
#include "platform/terminal/key_event.h"
#include "programs/ctlmaint/control_rules.h"
#include "programs/shared/period_ruler.h"

namespace tresk {
namespace {

constexpr int kRulerTopRow = 10;
constexpr int kWarningColumn = 56;
constexpr const char* kDoneQuestion = " Are you done with this record? ";

std::string month_name_text(const std::string& value) {
  const int month = std::atoi(value.c_str());
  if (month < 1 || month > 12) return std::string(15, ' ');
  return std::string(month_name(month)) + std::string(6, ' ');
}

// The number a level field holds, left- or right-justified; -1 when it holds none.
int level_number(const std::string& text) {
  int value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    digits = true;
  }
  return digits ? value : -1;
}

}  // namespace

ControlInformation::ControlInformation(ProgramContext& context)
    : FormProgram(context),
      control_(ledger_control_file(layer)),
      accounts_(account_file(layer)),
      activity_(activity_file(layer)),
      account_lookup_(account_lookup(accounts_)) {}

// --- the hooks ---------------------------------------------------------------------------------

void ControlInformation::set_up() {
  common.current_program = "CTLMAINT";
  common.next_program = common.return_program;
  direct_mode = true;
  open_count_ = 1;
  stored_ = false;
  status = HookStatus::Proceed;
}

void ControlInformation::open_files() {
  control_.open();
  ControlRecord& c = control_.record;
  bind_field(kCompanyField, c.company_name);
  bind_field(kMonthsToKeepField, c.months_to_keep_entries);
  bind_field(kFiscalEndField, c.fiscal_year_end_month);
  bind_field(kProfitLossField, c.profit_loss_account);
  bind_field(kRetainedEarningsField, c.retained_earnings_account);
  bind_field(kPostWashField, c.post_wash_account);
  bind_field(kBalanceIndicatorField, c.balance_indicator);
  bind_field(kFirstHeadingField, c.report_text_1);
  bind_field(kFirstHeadingField + 1, c.report_text_2);
  bind_field(kFirstHeadingField + 2, c.report_text_3);
  bind_field(kFirstHeadingField + 3, c.report_text_4);
  bind_field(kLastHeadingField, c.report_text_5);
  bind_record_image({control_.image(), sizeof(ControlRecord)});
  accounts_.open();
  activity_.open();
  control_.get_first();
  profit_loss_free_ = account_is_free(c.profit_loss_account.str());
  post_wash_free_ = account_is_free(c.post_wash_account.str());
  status = HookStatus::Proceed;
}

void ControlInformation::close_files() {
  if (stored_ && !leaving_after_error()) {
    create_required_accounts();
    // The level travels on only once the record that holds it is stored.
    common.chain_parameters.set_setup_level(control_.record.setup_level.str());
  }
  control_.close();
  accounts_.close();
  activity_.close();
  status = HookStatus::Proceed;
}

int ControlInformation::perform_file_operation(FileOperation operation) {
  const int result = perform_on(control_, operation);
  if (operation == FileOperation::Update && result == FileStatus::Success) stored_ = true;
  return result;
}

void ControlInformation::before_change() {
  if (!profit_loss_free_) field(kProfitLossField).type = FieldType::DisplayOnly;
  if (!post_wash_free_) field(kPostWashField).type = FieldType::DisplayOnly;
  draw_period_ruler();
  use_normal_colours();
  print_at(5, kWarningColumn, month_name_text(value(kFiscalEndField)));
  print_at(16, field(kBalanceIndicatorField).column + 3,
           balance_sample(value(kBalanceIndicatorField)));
  status = HookStatus::Proceed;
}

void ControlInformation::after_field_changed() {
  status = HookStatus::Proceed;
  check_field();
}

void ControlInformation::after_field_shown() {
  // The warnings of the settings and the accounts appear with the form.
  if (field_index >= kMonthsToKeepField && field_index <= kBalanceIndicatorField) check_field();
}

void ControlInformation::before_help() {
  if (help_field >= kProfitLossField && help_field <= kPostWashField) {
    help_lookup = &account_lookup_;
  }
}

// --- the period ruler --------------------------------------------------------------------------

void ControlInformation::draw_period_ruler() {
  const ControlRecord& c = control_.record;
  const auto last = Period::from_yymm(c.last_open_period.str());
  const auto first = Period::from_yymm(c.first_open_period.str());
  RulerLayout layout;
  if (last) {
    layout =
        layout_from_flags(*last, first && *first <= *last ? *first : *last,
                          c.fiscal_year_flags.str(), std::atoi(value(kFiscalEndField).c_str()));
    open_count_ = std::max(layout.open_count, 1);
  }
  const RulerColours colours{common.normal_colours, common.data_colours, start.message_colours,
                             start.notice_colours};
  tresk::draw_period_ruler(console, colours, layout, RulerStyle::Maintenance, kRulerTopRow);
}

// --- the field check ---------------------------------------------------------------------------

void ControlInformation::show_warning(int row, int column, const std::string& text) {
  use_normal_colours();
  print_at(row, column, text);
}

void ControlInformation::check_field() {
  status = HookStatus::Proceed;
  const int f = field_index;
  if (f == kMonthsToKeepField) {
    const FieldWarning warning = check_months_to_keep(std::atoi(value(f).c_str()), open_count_);
    show_warning(4, 51, warning.text);
    if (warning.refused) status = HookStatus::Refused;
  } else if (f == kFiscalEndField) {
    show_warning(5, kWarningColumn, month_name_text(value(f)));
  } else if (f >= kProfitLossField && f <= kPostWashField) {
    const FieldWarning warning =
        check_account_in_range(value(f), control_.record.asset_liability_top.str());
    show_warning(field(f).row, kWarningColumn, warning.text);
    if (warning.refused) status = HookStatus::Refused;
  } else if (f == kBalanceIndicatorField) {
    show_warning(16, field(f).column + 3, balance_sample(value(f)));
  }
}

// --- storing -----------------------------------------------------------------------------------

void ControlInformation::before_rewrite() {
  status = HookStatus::Proceed;
  const std::string profit_loss = value(kProfitLossField);
  const std::string retained = value(kRetainedEarningsField);
  const std::string post_wash = value(kPostWashField);
  if (const auto refusal = check_required_accounts(profit_loss, retained, post_wash)) {
    refuse_until_f9(*refusal);
    status = HookStatus::Refused;
    return;
  }
  // Completed with F9 the form is stored at once; otherwise the user is asked first.
  if (!completing() && !confirm_done()) {
    status = HookStatus::Refused;
    return;
  }
  ControlRecord& c = control_.record;
  c.asset_liability_top.set(
      asset_liability_top(c.asset_liability_top.str(), profit_loss, retained, post_wash));
  int level = level_number(c.setup_level.str());
  if (level < 0) level = common.chain_parameters.setup_level();
  const int next_level = level_after_storing(level, c.conversion_status[0]);
  if (next_level != level) c.setup_level.set(std::to_string(next_level));
}

void ControlInformation::refuse_until_f9(const std::string& message) {
  clear_message_lines();
  use_normal_colours();
  message_text = message;
  show_message(Screen::kMessageRow);
  beep();
  while (!wait_key().is_function(9)) {
  }
  clear_message_lines();
  use_normal_colours();
}

bool ControlInformation::confirm_done() {
  use_normal_colours();
  print_at(24, 1, std::string(79, ' '));
  clear_message_lines();
  message_text = kDoneQuestion;
  show_message(Screen::kMessageRow);
  const int length = static_cast<int>(message_text.size());
  EditorRequest request;
  request.type = FieldType::Text;
  request.length = 1;
  request.row = Screen::kMessageRow;
  request.column = std::min((80 - length) / 2 + length + 1, 80);
  request.upper_case = true;
  request.colours = attribute_of(common.data_colours.foreground, common.data_colours.background);
  std::string answer = "Y";
  while (true) {
    const EditorResult result = edit_field_line(console, request, answer);
    if (result.exit != EditorExit::Accepted) {
      flush_keyboard();
      answer = "Y";
      continue;
    }
    if (answer[0] == 'Y' || answer[0] == 'N') break;
    beep();
    answer = "Y";
  }
  clear_message_lines();
  use_normal_colours();
  return answer[0] == 'Y';
}

// Every account the control record names is in the chart, with its activity record.
void ControlInformation::create_required_accounts() {
  Transaction transaction(layer);
  if (control_.get_first() != FileStatus::Success) return;
  auto check = [](auto& block, int result) {
    if (result == FileStatus::Success || result == FileStatus::Duplicate) return;
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {block.name(), 2, result, 0, "A required account could not be written."});
  };
  for (const RequiredAccount& required : required_accounts(control_.record)) {
    accounts_.record = blank_record<AccountRecord>();
    accounts_.record.account.set(required.account);
    if (accounts_.get_equal() == FileStatus::Success) continue;
    accounts_.record = blank_record<AccountRecord>();
    accounts_.record.account.set(required.account);
    accounts_.record.type.set(AccountType::Normal);
    accounts_.record.description.set(required.description);
    check(accounts_, accounts_.insert());
    activity_.record = zero_record<ActivityRecord>();
    activity_.record.account.set(required.account);
    activity_.record.sub_key.set("0");
    check(activity_, activity_.insert());
  }
  transaction.commit();
}

bool ControlInformation::account_is_free(const std::string& account) {
  activity_.record = zero_record<ActivityRecord>();
  activity_.record.account.set(account);
  activity_.record.sub_key.set("0");
  if (activity_.get_equal() != FileStatus::Success) return true;
  return activity_is_free(activity_.record);
}

}  // namespace tresk
