// The layout of the unposting list and of the same content's look on the screen before the user
// confirms. Pages hold at most 61 lines, the heading counting as 7; every unposting starts a new
// page, a pass starts one when fewer than 9 lines are left, and any line that would pass line 61
// starts one first.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "programs/undopost/unposting_rules.h"

namespace tresk {

inline constexpr int kPageLines = 61;
inline constexpr int kPreviewLines = 15;

// Fills a format the way the list's formats are written: a field from one backslash to the next
// takes a text, left-aligned in that width; a run of "#" (with its decimal point) takes a number
// text, right-aligned. Values go to the fields in order; a number wider than its field is printed
// whole, never cut.
std::string fill_format(const std::string& format, const std::vector<std::string>& values);

// "29DEC26 " and "10:15": the list's date and time.
std::string list_date(CalendarDate date);
std::string list_time(TimeOfDay time);

// "NORMAL ENTRY BY 001", "UNPOSTED MEMO ENTRY BY 001" and so on.
std::string entry_type_text(const WorkEntryHeader& header);

class UnpostingReport {
 public:
  UnpostingReport(std::string date, std::string time, std::string company_name);

  // The pages of one unposting: the entry as posted, its offsetting entry and its copy, from a
  // new page on. Page numbers go on from the unposting before.
  std::vector<std::string> unposting_pages(const PostedEntry& entry, const std::string& new_serial);

 private:
  void print_page_heading();
  void count_report_line(const std::string& line);
  void print_pass(const PassEntry& made, UnpostingPass pass);

  std::string date_;
  std::string time_;
  std::string company_;
  int page_ = 0;
  int line_count_ = 0;
  std::vector<std::string> lines_;
};

// The 15 lines of 80 characters shown before the confirmation: the column headings, the entry,
// at most four of its lines, its totals and its descriptions.
std::vector<std::string> preview_lines(const PostedEntry& entry);

}  // namespace tresk
