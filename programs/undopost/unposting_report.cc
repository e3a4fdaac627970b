/*
 * Lays out an unposting twice: as pages for the printed list and as a fixed block of lines for the
 * screen. For the list, the posted entry goes through make_pass_entry three times, and each result
 * is printed line by line through one counter that breaks pages. That counter and the collected
 * lines start afresh with each unposting, while the page number carries on. The preview takes a
 * single pass and shares the headings, entry line and totals with the list, but places its amounts
 * by column.
 */
#include "programs/undopost/unposting_report.h"

#include <cstdio>

#include "core/entry_lines.h"
#include "core/period.h"
#include "platform/plain_text.h"

namespace tresk {
namespace {

// In these formats a field's width includes both of its backslashes, so the first one here is 8
// wide, just right for "29DEC26 ", and the second is 5 wide for "10:15".
constexpr const char* kHeading1 =
    "  \\      \\  \\   \\        Unpost Journal Entry Activity                Page ##";
constexpr const char* kHeading2 = "  GL                     \\                            \\";
constexpr const char* kHeading4 = "JE #  Serial#  Date           Acctng";
constexpr const char* kHeading5 =
    "      Account  Description    Period   Status          Debit          Credit";
constexpr const char* kHeading6 =
    "----  -------  -----------    ------  --------  ------------    ------------";
// The last field is 8 wide, exactly the length of ORIGINAL and REVERSAL; a longer word would be
// cut.
constexpr const char* kEntryLine = "\\  \\  \\    \\   \\      \\       \\   \\   \\      \\";
// Debits end in column 60 and credits in column 76. The memo line, the total line and the rule
// above the totals end in the same columns, so a change to one of them has to be made in all.
constexpr const char* kAmountLine =
    "      \\     \\  \\                            \\   \\          \\    \\          \\";
constexpr const char* kMemoAmountLine =
    "      \\     \\  \\                            \\      #########       #########";
constexpr const char* kTotalLine =
    "\\                                   \\          ##########.##   ##########.##";
// A pass needs this many lines left on its page, or starts a new one.
constexpr int kPassLines = 9;
constexpr std::size_t kPreviewWidth = 80;
// The columns in which the list's formats end their amounts, so that the screen lines up under the
// same headings.
constexpr std::size_t kPreviewDebitEnd = 60;
constexpr std::size_t kPreviewCreditEnd = 76;
constexpr std::size_t kPreviewAmountLines = 4;

std::string total_rule() {
  return std::string(48, ' ') + "------------    ------------";
}

std::string separator() {
  return std::string(80, '-');
}

std::string trim_right(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A period that does not parse is shown as it is stored.
std::string period_text(const Text<4>& period) {
  const auto parsed = Period::from_yymm(period.view());
  return parsed ? parsed->screen() : period.str();
}

const char* pass_word(UnpostingPass pass) {
  switch (pass) {
    case UnpostingPass::Reversal:
      return "REVERSAL";
    case UnpostingPass::Copy:
      return "COPY";
    case UnpostingPass::Listing:
    case UnpostingPass::Preview:
      break;
  }
  return "ORIGINAL";
}

// A memo amount as a whole number, half a unit away from zero.
std::string whole_number(const Text<12>& text, const Text<6>& serial) {
  // Integer division drops the fraction towards zero, so the half is added with the sign of the
  // amount: 1250 cents give 1300 / 100 = 13, -1250 give -13 and 1249 give 12. A blank amount gives
  // 0.
  const std::int64_t cents = line_amount(text, serial).cents();
  const std::int64_t units = cents >= 0 ? (cents + 50) / 100 : (cents - 50) / 100;
  return std::to_string(units);
}

std::string total_line(const PassEntry& made) {
  return fill_format(kTotalLine, {entry_type_text(made.header), made.debit.plain_text(),
                                  made.credit.plain_text()});
}

std::string entry_line(const WorkEntryHeader& h, const std::string& word) {
  return fill_format(kEntryLine, {h.journal_number.str(), h.serial.str(),
                                  entry_date_text(h.entry_date), period_text(h.period), word});
}

std::string centred_company(const std::string& name) {
  const std::size_t last = name.find_last_not_of(' ');
  // The length without trailing blanks, and 1 for a blank name. A name of 20 characters gets (31 -
  // 20) / 2 = 5 blanks in front.
  const int p = last == std::string::npos ? 1 : static_cast<int>(last) + 1;
  return std::string(static_cast<std::size_t>((31 - p) / 2), ' ') + name;
}

// Places `text` so that it ends in column `end`; a text that would start before the line's end
// so far goes on after it.
void put_ending_at(std::string& line, std::size_t end, const std::string& text) {
  // With end 60, a text of 6 characters starts at offset 54: the line is padded to 54 characters
  // and the text fills columns 55 to 60.
  const std::size_t start = end >= text.size() ? end - text.size() : 0;
  if (line.size() < start) line.resize(start, ' ');
  line = line.substr(0, start) + text;
}

}  // namespace

std::string fill_format(const std::string& format, const std::vector<std::string>& values) {
  std::string out;
  std::size_t next_value = 0;
  // Fields beyond the last value are filled as if with an empty text, and surplus values are
  // ignored.
  const auto take = [&] { return next_value < values.size() ? values[next_value++] : ""; };
  // Each branch moves i on by what it has consumed, so the loop header has no step.
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\\') {
      const std::size_t close = format.find('\\', i + 1);
      const std::size_t width = close == std::string::npos ? 1 : close - i + 1;
      std::string text = take();
      // Pads a short text and cuts a long one, which keeps the columns after it in place.
      text.resize(width, ' ');
      out += text;
      i += width;
    } else if (c == '#') {
      std::size_t end = i;
      while (end < format.size() && (format[end] == '#' || format[end] == '.')) ++end;
      const std::size_t width = end - i;
      const std::string text = take();
      // Only padding is added here. A number wider than its field pushes the rest of the line to
      // the right.
      if (text.size() < width) out += std::string(width - text.size(), ' ');
      out += text;
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string list_date(CalendarDate date) {
  return two_digits(date.day) + month_abbreviation(date.month) + two_digits(date.year) + " ";
}

std::string list_time(TimeOfDay time) {
  return two_digits(time.hours) + ":" + two_digits(time.minutes);
}

std::string entry_type_text(const WorkEntryHeader& header) {
  std::string text;
  switch (header.entry_type.code()) {
    case EntryType::YearToDate:
      text = "YEAR TO DATE ENTRY BY ";
      break;
    case EntryType::Extraordinary:
      text = "EXTRAORDINARY ENTRY BY ";
      break;
    case EntryType::Memo:
      text = "MEMO ENTRY BY ";
      break;
    // A type code without a case of its own is named as a normal entry.
    default:
      text = "NORMAL ENTRY BY ";
      break;
  }
  text += header.user_id.str();
  if (header.unposted_flag == "1") text = "UNPOSTED " + text;
  return text;
}

UnpostingReport::UnpostingReport(std::string date, std::string time, std::string company_name)
    : date_(std::move(date)), time_(std::move(time)), company_(std::move(company_name)) {}

std::vector<std::string> UnpostingReport::unposting_pages(const PostedEntry& entry,
                                                          const std::string& new_serial) {
  // The lines were moved out to the caller last time, which leaves the vector in an unspecified
  // state until it is cleared. page_ is left alone on purpose, as it numbers the pages of the
  // whole run.
  lines_.clear();
  print_page_heading();
  for (const UnpostingPass pass :
       {UnpostingPass::Listing, UnpostingPass::Reversal, UnpostingPass::Copy}) {
    print_pass(make_pass_entry(entry, pass, new_serial), pass);
  }
  return std::move(lines_);
}

void UnpostingReport::print_page_heading() {
  ++page_;
  lines_.push_back(fill_format(kHeading1, {date_, time_, std::to_string(page_)}));
  lines_.push_back(trim_right(fill_format(kHeading2, {centred_company(company_)})));
  lines_.emplace_back();
  lines_.emplace_back(kHeading4);
  lines_.emplace_back(kHeading5);
  lines_.emplace_back(kHeading6);
  line_count_ = 7;
}

void UnpostingReport::count_report_line(const std::string& line) {
  // Tested before the line is added: with 61 counted, a new heading comes first and the line
  // becomes number 8 of the next page.
  if (line_count_ >= kPageLines) print_page_heading();
  lines_.push_back(trim_right(line));
  ++line_count_;
}

void UnpostingReport::print_pass(const PassEntry& made, UnpostingPass pass) {
  // A count of 52 leaves 9 lines and the pass stays; 53 leaves 8 and it moves to a new page. Nine
  // lines hold a whole pass with two entry lines, as the rest of it takes seven. Longer passes are
  // broken by count_report_line.
  if (kPageLines - line_count_ < kPassLines) print_page_heading();
  const WorkEntryHeader& h = made.header;
  const bool memo = h.entry_type == EntryType::Memo;
  count_report_line(entry_line(h, pass_word(pass)));
  count_report_line(" ");
  for (const EntryLine& line : made.lines) {
    const std::string account = line.line.account.str();
    if (memo) {
      count_report_line(fill_format(kMemoAmountLine, {account, line.account_description,
                                                      whole_number(line.line.debit, h.serial),
                                                      whole_number(line.line.credit, h.serial)}));
    } else {
      count_report_line(fill_format(kAmountLine, {account, line.account_description,
                                                  line.line.debit.str(), line.line.credit.str()}));
    }
  }
  // Memo entries have no totals, since make_pass_entry does not add them up; the type text stands
  // alone instead.
  if (memo) {
    count_report_line(" ");
    count_report_line(entry_type_text(h));
  } else {
    count_report_line(total_rule());
    count_report_line(total_line(made));
  }
  count_report_line(h.description_1.str());
  count_report_line(h.description_2.str());
  count_report_line(separator());
}

std::vector<std::string> preview_lines(const PostedEntry& entry) {
  // The preview pass changes nothing in the header, so no new serial is needed.
  const PassEntry made = make_pass_entry(entry, UnpostingPass::Preview, "");
  const WorkEntryHeader& h = made.header;
  const bool memo = h.entry_type == EntryType::Memo;
  std::vector<std::string> lines = {kHeading4, kHeading5, kHeading6, ""};
  lines.push_back(trim_right(entry_line(h, "")));
  lines.emplace_back();
  const auto amount_text = [memo](const Text<12>& amount) {
    std::string text = trim_right(amount.str());
    // Cuts off the point and the two decimals: "125.00" becomes "125". A text shorter than three
    // characters, such as a blank amount, becomes empty.
    if (memo) text = text.substr(0, text.size() >= 3 ? text.size() - 3 : 0);
    return text;
  };
  for (std::size_t k = 0; k < made.lines.size(); ++k) {
    // The fifth entry line is replaced by the dots and ends the loop. At the most this gives 6
    // lines above, 4 entry lines, the dots, 2 closing lines and 2 descriptions, which is exactly
    // 15.
    if (k == kPreviewAmountLines) {
      lines.emplace_back("      . . .");
      break;
    }
    const EntryLine& line = made.lines[k];
    std::string text =
        "      " + line.line.account.str() + "  " + line.account_description.substr(0, 30);
    put_ending_at(text, kPreviewDebitEnd, amount_text(line.line.debit));
    put_ending_at(text, kPreviewCreditEnd, amount_text(line.line.credit));
    lines.push_back(text);
  }
  if (memo) {
    lines.emplace_back();
    lines.push_back(entry_type_text(h));
  } else {
    lines.push_back(total_rule());
    lines.push_back(total_line(made));
  }
  lines.push_back(h.description_1.str());
  lines.push_back(h.description_2.str());
  // Shorter entries are filled up with blank lines, and every line is padded to the full width, so
  // a new preview overwrites all of the one before it.
  lines.resize(kPreviewLines);
  for (std::string& line : lines) line.resize(kPreviewWidth, ' ');
  return lines;
}

}  // namespace tresk
