// The window of 13 rows over the station's line file GLTAM + user id: while an entry is edited
// all its lines live in the line file, and the window shows, loads and saves 13 of them.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/dictionary.h"
#include "core/entry_lines.h"
#include "platform/plain_text.h"
#include "programs/jeentry/entry_store.h"
#include "programs/jeentry/journal_entry.h"

namespace tresk {
namespace {

std::string left_justified(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  std::string kept = start == std::string::npos ? "" : text.substr(start);
  while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  return kept;
}

// An amount as the line file holds it: right-justified with two decimals. A text that is no
// amount (a value its field refused) is kept as it was typed, so that it comes back as it went
// and is refused again.
std::string amount_text(const std::string& field_value) {
  const std::optional<Money> amount = Money::from_text(field_value);
  if (amount && amount->text(kAmountWidth)) return *amount->text(kAmountWidth);
  std::string kept = left_justified(field_value);
  kept.resize(kAmountWidth, ' ');
  return kept;
}

// An amount of the line file as its field shows it: blank, with two decimals, or as typed.
std::string shown_amount(const std::string& stored) {
  if (is_blank(stored)) return "";
  const std::optional<Money> amount = Money::from_text(stored);
  if (amount && amount->text(kAmountWidth)) return *amount->text(kAmountWidth);
  return left_justified(stored);
}

// What an amount adds to the totals: nothing when its field refuses it (a negative amount, or
// a text that is no amount).
Money counted_amount(const std::string& text) {
  const Money amount = typed_amount(text);
  return amount.is_negative() ? Money() : amount;
}

// An amount as an accepted field holds it: right-justified with two decimals. What a field
// refused stays in it as typed until it is corrected, and counts in no total.
Money accepted_amount(const std::string& text) {
  if (text.size() < 4 || text.back() == ' ' || text[text.size() - 3] != '.') return Money();
  return counted_amount(text);
}

}  // namespace

void JournalEntry::clear_window() {
  for (int f = kFirstWindowField; f <= kLastWindowField; ++f) {
    set_value(f, "");
    field(f).type = FieldType::DisplayOnly;
    previous_value(f) = std::string(static_cast<std::size_t>(field(f).length), ' ');
  }
  field(kFirstWindowField).type = FieldType::Number;
  for (std::string& description : descriptions_) description.clear();
  memo_rows_.fill(false);
  shown_lines_ = 0;
  show_descriptions();
}

void JournalEntry::reset_entry_totals() {
  off_window_ = {};
  top_line_ = 1;
  stored_lines_ = 0;
  shown_lines_ = 0;
  no_scroll_ = false;
}

void JournalEntry::recreate_line_file() {
  if (line_file_open_) line_file_.close();
  build_index_key_block(dictionary_, "GLTMPAMT", common);
  if (line_file_.call(FileOperation::Create) != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {line_file_.name(), 14, line_file_.status(), 0,
                        "The line file of this station could not be created."});
  }
  line_file_open_ = true;
  stored_lines_ = 0;
}

TempEntryLine JournalEntry::window_line(int row) const {
  TempEntryLine line = blank_record<TempEntryLine>();
  const int f = account_field(row);
  line.serial.set("000000");
  line.unposted_flag.set("0");
  line.line_number.set(three_digits(top_line_ + row - 1));
  line.account.set(value(f));
  line.period.set(header_.record.period.str());
  line.debit.set(amount_text(value(f + 1)));
  line.credit.set(amount_text(value(f + 2)));
  return line;
}

void JournalEntry::set_window_row(int row, const TempEntryLine& line) {
  const int f = account_field(row);
  set_value(f, line.account.view());
  set_value(f + 1, shown_amount(line.debit.str()));
  set_value(f + 2, shown_amount(line.credit.str()));
}

void JournalEntry::read_line(int number) {
  line_file_.record.line_number.set(three_digits(number));
  if (line_file_.get_equal(1) != FileStatus::Success) {
    throw ProgramError(ErrorNumber::FileStepFailed,
                       {line_file_.name(), 5, line_file_.status(), 0,
                        "A line of the entry is missing from the line file."});
  }
}

void JournalEntry::save_window_lines() {
  if (!line_file_open_) return;
  for (int row = 1; row <= shown_lines_; ++row) {
    const int number = top_line_ + row - 1;
    const TempEntryLine line = window_line(row);
    if (number <= stored_lines_) {
      read_line(number);
      line_file_.record = line;
      if (line_file_.update(1) != FileStatus::Success) {
        throw ProgramError(ErrorNumber::PositionFailed,
                           {line_file_.name(), 3, line_file_.status(), 0,
                            "A line of the entry could not be written to the line file."});
      }
    } else {
      line_file_.record = line;
      if (line_file_.insert() != FileStatus::Success) {
        throw ProgramError(ErrorNumber::PositionFailed,
                           {line_file_.name(), 2, line_file_.status(), 0,
                            "A line of the entry could not be written to the line file."});
      }
      stored_lines_ = number;
    }
  }
}

void JournalEntry::fill_window() {
  for (int row = 1; row <= kWindowRows; ++row) {
    const int f = account_field(row);
    const int number = top_line_ + row - 1;
    TempEntryLine line = blank_record<TempEntryLine>();
    if (number <= stored_lines_) {
      read_line(number);
      line = line_file_.record;
    }
    set_window_row(row, line);
    descriptions_[static_cast<std::size_t>(row)].clear();
    memo_rows_[static_cast<std::size_t>(row)] = false;
    field(f).type = FieldType::DisplayOnly;
    field(f + 1).type = FieldType::DisplayOnly;
    field(f + 2).type = FieldType::DisplayOnly;
  }
  shown_lines_ = 0;
  field(kFirstWindowField).type = FieldType::Number;
  for (int row = 1; row <= kWindowRows; ++row) {
    if (is_blank(value(account_field(row)))) break;
    check_account(row, false);
  }
  count_shown_lines();
}

void JournalEntry::count_shown_lines() {
  shown_lines_ = 0;
  for (int row = 1; row <= kWindowRows; ++row) {
    if (is_blank(value(account_field(row)))) break;
    shown_lines_ = row;
  }
}

int JournalEntry::scroll_amount(int key) const {
  if (key == EditorKey::NextPage) {
    if (shown_lines_ < kWindowRows) return 0;
    return top_line_ + kWindowRows > stored_lines_ ? kWindowRows - 1 : kWindowRows;
  }
  if (key == EditorKey::PreviousPage) return -std::min(kWindowRows, top_line_ - 1);
  if (key == -1000) return 1;  // Enter on the last window field
  if (key == EditorKey::PreviousField) return top_line_ > 1 ? -1 : 0;
  return 0;
}

void JournalEntry::scroll_window(int key) {
  const int amount = scroll_amount(key);
  if (amount == 0 || no_scroll_ || !line_file_open_) {
    if (amount == 0) tone(1000, 0.7);
    return;
  }
  show_field_message("Paging...");
  console.present_now();
  // Only rows that hold a line are saved; then the window is read again at its new place.
  save_window_lines();
  top_line_ = std::max(1, top_line_ + amount);
  refill_window();
  clear_field_message();
  // The cursor stands no later than the first blank account.
  const int first_blank =
      shown_lines_ < kWindowRows ? account_field(shown_lines_ + 1) : kLastWindowField;
  if (is_window_field(field_index) && field_index > first_blank) field_index = first_blank;
  if (is_window_field(field_index)) old_account_ = value(account_field(row_of(field_index)));
  status = HookStatus::Proceed;
}

void JournalEntry::refill_window() {
  fill_window();
  recompute_totals();
  for (int f = kFirstWindowField; f <= kLastWindowField; ++f) show_field(f);
  show_descriptions();
}

// Brings a line of the line file into the window: to the top, unless it is shown already.
void JournalEntry::show_line(int number) {
  if (number >= top_line_ && number < top_line_ + kWindowRows) return;
  save_window_lines();
  top_line_ = std::max(1, number);
  refill_window();
}

void JournalEntry::show_descriptions() {
  for (int row = 1; row <= kWindowRows; ++row) show_description(row);
}

void JournalEntry::show_description(int row) {
  std::string text = descriptions_[static_cast<std::size_t>(row)].substr(0, 30);
  text.resize(30, ' ');
  use_normal_colours();
  print_at(row + 5, kDescriptionColumn, text);
}
// The totals, as posting counts them, are of the lines on normal accounts (of all lines in a
// memo entry, whose totals are not shown).
JournalEntry::Totals JournalEntry::window_totals() const {
  Totals totals;
  for (int row = 1; row <= kWindowRows; ++row) {
    const int f = account_field(row);
    if (is_blank(value(f))) continue;
    if (!counts_in_entry_totals(entry_type(), memo_rows_[static_cast<std::size_t>(row)])) continue;
    totals.debit += accepted_amount(value(f + 1));
    totals.credit += accepted_amount(value(f + 2));
  }
  return totals;
}

JournalEntry::Totals JournalEntry::line_file_totals(bool outside_window_only) {
  Totals totals;
  if (!line_file_open_) return totals;
  for (int status_of = line_file_.get_first(0); status_of == FileStatus::Success;
       status_of = line_file_.get_next(0)) {
    const int number = std::atoi(line_file_.record.line_number.str().c_str());
    if (outside_window_only && number >= top_line_ && number < top_line_ + kWindowRows) continue;
    const bool memo_line = posting_account(accounts_, line_file_.record.account.view(),
                                           control_.record.post_wash_account.view())
                               .memo;
    if (!counts_in_entry_totals(entry_type(), memo_line)) continue;
    totals.debit += counted_amount(line_file_.record.debit.str());
    totals.credit += counted_amount(line_file_.record.credit.str());
  }
  return totals;
}

void JournalEntry::recompute_totals() {
  off_window_ = line_file_totals(true);
  show_totals();
}

void JournalEntry::show_totals() {
  if (entry_type() == EntryType::Memo) return;
  const Totals window = window_totals();
  const Money debit = window.debit + off_window_.debit;
  const Money credit = window.credit + off_window_.credit;
  const Money difference = debit - credit;
  const std::string text =
      "Difference  " +
      Money::from_cents(std::llabs(difference.cents())).text(12).value_or("OVERFLOW    ") +
      (difference.is_negative() ? "CR" : "  ") + "    Entry totals " +
      debit.text(12).value_or("OVERFLOW    ") + "   " + credit.text(12).value_or("OVERFLOW    ");
  use_normal_colours();
  print_at(kTotalsRow, 6, text);
}

void JournalEntry::load_entry() {
  show_field_message("Retrieving entry...");
  console.present();
  recreate_line_file();
  reset_entry_totals();
  clear_window();
  std::string images;
  for_each_line_of(work_lines_, header_.record, [this, &images](const WorkEntryLine& stored) {
    images.append(record_bytes(stored), sizeof stored);
    ++stored_lines_;
    use_normal_colours();
    print_at(kMessageRow, 68, three_digits(stored_lines_));
    TempEntryLine line = temp_line_of(stored);
    line.line_number.set(three_digits(stored_lines_));
    line_file_.record = line;
    if (line_file_.insert() != FileStatus::Success) {
      throw ProgramError(ErrorNumber::PositionFailed,
                         {line_file_.name(), 2, line_file_.status(), 0,
                          "A line of the entry could not be written to the line file."});
    }
  });
  keep_record_set(std::move(images));
  fill_window();
  // An entry whose account has since become unfit is found all the same, shown at the line
  // that no longer passes, with its message, to be corrected or deleted.
  const std::optional<UnfitLine> unfit = first_unfit_line();
  if (unfit) show_line(unfit->number);
  recompute_totals();
  show_descriptions();
  clear_field_message();
  if (unfit) show_field_message(unfit->message);
  status = HookStatus::Proceed;
}

std::vector<TempEntryLine> JournalEntry::line_file_lines() {
  std::vector<TempEntryLine> lines;
  if (!line_file_open_) return lines;
  for (int read = line_file_.get_first(0); read == FileStatus::Success;
       read = line_file_.get_next(0)) {
    lines.push_back(line_file_.record);
  }
  return lines;
}

bool JournalEntry::erase_window_line(int row) {
  const int f = account_field(row);
  const int line_number = top_line_ + row - 1;
  const bool zero = typed_amount(value(f + 1)).is_zero() && typed_amount(value(f + 2)).is_zero();
  if (row == 1) {
    show_field_message("*Cannot erase first window field*");
    return false;
  }
  const bool last_row_ok = row == kWindowRows && line_number >= stored_lines_;
  const bool next_blank = row < kWindowRows && is_blank(value(f + 3));
  if (!zero || !(last_row_ok || next_blank)) {
    show_field_message("* Account must remain in field *");
    return false;
  }
  if (line_number == stored_lines_) {
    line_file_.record.line_number.set(three_digits(line_number));
    if (line_file_.get_equal(1) != FileStatus::Success ||
        line_file_.erase() != FileStatus::Success) {
      throw ProgramError(ErrorNumber::FileStepFailed,
                         {line_file_.name(), 4, line_file_.status(), 0,
                          "A line of the entry is missing from the line file."});
    }
    --stored_lines_;
  }
  set_value(f, "");
  set_value(f + 1, "");
  set_value(f + 2, "");
  show_field(f);
  show_field(f + 1);
  show_field(f + 2);
  descriptions_[static_cast<std::size_t>(row)].clear();
  use_normal_colours();
  print_at(row + 5, kDescriptionColumn, std::string(30, ' '));
  shown_lines_ = row - 1;
  make_rest_of_window_display_only(f + 1);
  recompute_totals();
  // Back to the credit of the row above.
  field_index = f - 2;
  return true;
}

void JournalEntry::make_rest_of_window_display_only(int from_field) {
  for (int g = from_field; g <= kLastWindowField; ++g) field(g).type = FieldType::DisplayOnly;
}
}  // namespace tresk
