/*
 * Reads the current month of the other installed modules from their control files and keeps it in
 * the ledger's control record as YYMM text. refresh_module_months sets the installed flags, reads
 * one month after another and passes it to check_month, which stores it or asks the user first
 * when it lies before the month already held. A module's index ties these together: the same
 * number picks its name, its flag, its file and its slot in module_months. list_module_periods
 * relies on the flags that refresh_module_months sets, so it prints nothing on an object that has
 * not been refreshed.
 */
#include "suite/module_periods.h"

#include <cstdlib>

#include "core/file_blocks.h"
#include "core/file_services.h"
#include "core/period.h"

namespace tresk {
namespace {

// The position is the module number: read_month's cases, the installed flags and
// control.module_months use the same order, so a name cannot move without them.
constexpr const char* kNames[kModules] = {"Production Billing",  "Media Billing",
                                          "Accounts Receivable", "Accounts Payable",
                                          "Checkbook",           "Payroll"};

// Gives an empty string when the file does not open and "skip" when it opens but yields no first
// record; refresh_module_months leaves the slot alone for both.
template <typename Record, typename Build>
std::string first_month(FileBlock<Record> block, Build build) {
  if (block.open() != FileStatus::Success) return "";
  std::string month = "skip";
  if (block.get_first() == FileStatus::Success) month = build(block.record);
  block.close();
  return month;
}

}  // namespace

ModulePeriods::ModulePeriods(DataLayer& layer, Console& console, const StartUpValues& start)
    : layer_(layer), console_(console), start_(start) {}

std::string month_in_words(const std::string& yymm) {
  // Ten characters a month, each name ending in its comma.
  static constexpr std::string_view kMonthNames =
      "January,  February, March,    April,    May,      June,     "
      "July,     Agust,    September,October,  November, December, ";
  const int month = yymm.size() >= 4 ? std::atoi(yymm.substr(2, 2).c_str()) : 0;
  const int year = yymm.size() >= 2 ? std::atoi(yymm.substr(0, 2).c_str()) : 0;
  // A number outside 1 to 12 falls back to January. "9103" gives month 3, so the piece starts at
  // (3 - 1) * 10 = 20, is cut after its comma to "March," and is followed by the century and "91".
  const std::string_view piece = kMonthNames.substr(
      static_cast<std::size_t>(month >= 1 && month <= 12 ? month - 1 : 0) * 10, 10);
  return std::string(piece.substr(0, piece.find(',') + 1)) + " " + century_of(year) +
         yymm.substr(0, 2);
}

void ModulePeriods::set_installed_flags() {
  const SharedCommon& common = layer_.common();
  // Payroll has no flag here and counts as installed unless the check for GLPA.CTL returns 2.
  const bool installed[kModules] = {common.production_installed != 0,
                                    common.media_installed != 0,
                                    common.receivables_installed != 0,
                                    common.payables_installed != 0,
                                    common.chain_parameters.checkbook_installed(),
                                    check_file_exists(layer_, "GLPA.CTL") != 2};
  for (int i = 0; i < kModules; ++i)
    modules_[static_cast<std::size_t>(i)] = {installed[i], kNames[i]};
}

std::string ModulePeriods::read_month(int module) {
  switch (module) {
    // The year is taken from its third character on, so that a year 1991 and month 03 give "9103",
    // the same form as the modules further down.
    case 0:
      return first_month(production_control_file(layer_), [](const ProductionControlRecord& r) {
        return r.year.str().substr(2, 2) + r.month.str();
      });
    case 1:
      return first_month(media_control_file(layer_), [](const MediaControlRecord& r) {
        return r.a.year.str().substr(2, 2) + r.a.month.str();
      });
    case 2:
      return first_month(receivables_control_file(layer_), [](const ReceivablesControlRecord& r) {
        return r.year.str() + r.month.str();
      });
    case 3:
      return first_month(payables_control_file(layer_), [](const PayablesControlRecord& r) {
        return r.a.year.str() + r.a.month.str();
      });
    case 4:
      return first_month(checkbook_posting_file(layer_),
                         [](const ModulePostingRecord& r) { return r.year.str() + r.month.str(); });
    default:
      return "";  // Payroll's month is not read.
  }
}

void ModulePeriods::frame() {
  console_.set_colours(layer_.common().normal_colours.foreground,
                       layer_.common().normal_colours.background);
  console_.clear();
  console_.paint_screen_frame(start_.screen_colours[0], start_.screen_colours[1],
                              start_.screen_colours[2], layer_.common().form_title,
                              layer_.user_id());
}

void ModulePeriods::refresh_module_months(ControlRecord& control) {
  set_installed_flags();
  // The work goes on a copy of the eight slots, so the control record changes in one step after
  // the last question is answered; slots 6 and 7 have no module and go back unchanged.
  Text<4> months[8];
  for (int i = 0; i < 8; ++i) months[i] = control.module_months[i];
  frame();
  console_.set_colours(start_.notice_colours.foreground, start_.notice_colours.background);
  console_.print_at(10, 1, "*** Reading other modules current months ***");
  console_.set_colours(layer_.common().normal_colours.foreground,
                       layer_.common().normal_colours.background);
  console_.present_now();
  for (int i = 0; i < kModules; ++i) {
    if (!modules_[static_cast<std::size_t>(i)].installed) {
      // Blanks sort below the digits, so a month read later for this slot is taken without a
      // question.
      months[i].set("    ");
      continue;
    }
    const std::string month = read_month(i);
    // An unreadable file or an empty one leaves the slot as it was.
    if (month.empty() || month == "skip") continue;
    check_month(i, month, months[i]);
  }
  for (int i = 0; i < 8; ++i) control.module_months[i] = months[i];
}

// Prints the lines one below the other from `row`; a line wider than the screen goes on at the
// start of the next row, and the lines after it follow below.
void ModulePeriods::print_lines(int row, std::initializer_list<std::string> lines) {
  const auto width = static_cast<std::size_t>(Screen::kColumns);
  for (const std::string& line : lines) {
    std::size_t at = 0;
    // The body runs before the test so that an empty line still takes a row of its own.
    do {
      console_.print_at(row++, 1, line.substr(at, width));
      at += width;
    } while (at < line.size());
  }
}

void ModulePeriods::check_month(int module, const std::string& month, Text<4>& slot) {
  const std::string& name = modules_[static_cast<std::size_t>(module)].name;
  auto blank_rows = [&] {
    for (int row = 13; row <= 25; ++row) console_.print_at(row, 1, std::string(80, ' '));
  };
  // A control file that holds no month leaves the slot as it was; after one key the next module
  // follows.
  if (month <= "0000" || is_blank(month)) {
    print_lines(13, {"       The current month in " + name + " cannot be read.",
                     "   General Ledger will use the period last found for this module as the",
                     "   current period."});
    console_.print_at(Screen::kMessageRow, 27, "Press any key to continue...");
    console_.flush_keyboard();
    console_.wait_key();
    blank_rows();
    return;
  }
  // Both are YYMM text and compare as such: a slot of "9105" with "9103" read asks the question,
  // while an equal or later month goes straight to the slot.
  if (slot.str() > month) {
    print_lines(13, {"       The current month in " + name + " is older than",
                     "   the period GL last found for this module.", "",
                     "       " + name + " is currently in " + month_in_words(month) +
                         "   but General Ledger has recognized this module in " +
                         month_in_words(slot.str()) + ".",
                     "   This difference has probably occured because these modules were restored",
                     "   with conflicting backups."});
    console_.print_at(Screen::kMessageRow, 15,
                      "Should I use the new month in this module ?   (Y/N)");
    console_.set_colours(layer_.common().data_colours.foreground + 16,
                         layer_.common().data_colours.background);
    console_.print_at(Screen::kMessageRow, 59, "\xdb");
    console_.set_colours(layer_.common().normal_colours.foreground,
                         layer_.common().normal_colours.background);
    console_.flush_keyboard();
    KeyEvent key;
    // Other keys are ignored; Esc counts as No, and the slot then keeps its later month.
    do {
      key = console_.wait_key();
    } while (key.upper() != 'Y' && key.upper() != 'N' && key != key::kEsc);
    blank_rows();
    if (key.upper() != 'Y') return;
  }
  slot.set(month);
}

void ModulePeriods::list_module_periods(const ControlRecord& control, int start_row) {
  int row = start_row;
  bool first = true;
  for (int i = 0; i < kModules; ++i) {
    const Text<4>& slot = control.module_months[i];
    // A zero or blank slot does not sort above "0000" and is passed over without using a row; the
    // heading waits for the first module that is listed.
    if (!(slot.str() > "0000") || !modules_[static_cast<std::size_t>(i)].installed) continue;
    if (first) console_.print_at(row, 7, "Current periods by module :");
    first = false;
    ++row;
    console_.print_at(row, 16, modules_[static_cast<std::size_t>(i)].name);
    const std::optional<Period> period = Period::from_yymm(slot.str());
    console_.print_at(row, 46, period ? period->screen() : slot.str());
  }
}

}  // namespace tresk
