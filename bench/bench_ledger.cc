/*
 * Fills an empty data directory with a small, predictable ledger for the benchmarks to work on.
 * The dictionary and the named files come first, as the records need files to go into; the control
 * record, the accounts and their activity records then follow under one transaction. Values depend
 * only on the index, so two runs of the same size hold the same figures.
 */
#include "bench/bench_ledger.h"

#include "core/dictionary.h"
#include "core/file_blocks.h"

namespace tresk::bench {

// Index 1 gives "1001.00" and index 4999 gives "5999.00"; from index 9000 on, the number grows to
// five digits.
std::string account_number(int index) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d.00", 1000 + index);
  return text;
}

void fill_chart(DataLayer& layer, std::initializer_list<const char*> files, int accounts,
                long last_entry) {
  create_dictionary(layer);
  auto dictionary = file_dictionary(layer);
  dictionary.open();
  for (const char* name : files) prepare_file(layer, dictionary, name);
  dictionary.close();
  Transaction transaction(layer);
  auto control = ledger_control_file(layer);
  control.open();
  // A reference to the file block's own record: what is set through c is what insert_or_fail
  // writes.
  ControlRecord& c = control.record;
  c = blank_record<ControlRecord>();
  c.record_flag.set("0");
  c.company_name.set("Bench Advertising");
  c.fiscal_year_end_month.set("12");
  c.months_to_keep_entries.set("12");
  c.profit_loss_account.set("3900.00");
  c.first_open_period.set("2701");
  c.last_open_period.set("2706");
  c.last_entry_number.set_right(std::to_string(last_entry));
  c.fiscal_year_flags.set("000001000000000001000000");
  c.setup_level.set("99");
  c.post_wash_account.set("9000.00");
  c.asset_liability_top.set("3999.00");
  c.retained_earnings_account.set("3800.00");
  c.balance_indicator.set("B");
  insert_or_fail(control);
  control.close();
  auto chart = account_file(layer);
  auto activity = activity_file(layer);
  chart.open();
  activity.open();
  for (int i = 0; i < accounts; ++i) {
    chart.record = blank_record<AccountRecord>();
    chart.record.account.set(account_number(i));
    chart.record.description.set("Account " + std::to_string(i));
    chart.record.type.set(AccountType::Normal);
    insert_or_fail(chart);
    activity.record = zero_record<ActivityRecord>();
    activity.record.account.set(account_number(i));
    activity.record.sub_key.set("0");
    // Signs alternate and sizes repeat every 97 accounts: index 0 gives 10.00, index 1 gives
    // -11.00, index 96 gives 106.00 and index 97 gives -10.00.
    const Money amount = Money::from_cents((i % 2 == 0 ? 1 : -1) * (1000 + 100 * (i % 97)));
    activity.record.balance_forward.set(amount);
    activity.record.monthly_amounts[5].set(Money::from_cents(amount.cents() / 2));
    insert_or_fail(activity);
  }
  chart.close();
  activity.close();
  transaction.commit();
}

}  // namespace tresk::bench
