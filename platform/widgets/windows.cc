#include "platform/widgets/windows.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/widgets/key_table.h"

namespace tresk {
namespace {

std::vector<std::string> wrap(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string fit(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

constexpr int kTop = 4;
constexpr int kLeft = 6;
constexpr int kWidth = 70;
constexpr int kHeight = 18;

void frame(Console& console, const std::string& title, Attribute colours) {
  const int fg = colours & 0x0F;
  const int bg = (colours >> 4) & 0x07;
  console.draw_box(fg, bg, kTop, kLeft, kWidth, kHeight);
  if (!title.empty()) {
    console.screen().put(kTop, kLeft + 2, " " + title.substr(0, kWidth - 6) + " ", colours);
  }
}

}  // namespace

std::string show_command_bar(Console& console, const std::string& bar_text, int highlight,
                             const CommandBarColours& colours) {
  std::string letters;
  int column = 1;
  int command = 0;
  bool inside = false;
  Screen& screen = console.screen();
  screen.fill(24, 1, Screen::kColumns, ' ', colours.text);
  for (const char c : bar_text) {
    if (c == '{') {
      inside = true;
      ++command;
      continue;
    }
    if (c == '}') {
      inside = false;
      continue;
    }
    if (inside && letters.size() < static_cast<std::size_t>(command)) {
      letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const Attribute attribute =
        inside ? (command == highlight ? colours.highlight : colours.command) : colours.text;
    screen.put(24, column++, std::string(1, c), attribute);
  }
  return letters;
}

bool move_command_highlight(const KeyEvent& key, int& highlight, int command_count) {
  if (command_count <= 0) return false;
  const int step = highlight_step(key);
  if (step == 0) return false;
  if (highlight < 1 || highlight > command_count) {
    highlight = step > 0 ? 1 : command_count;
  } else {
    highlight = (highlight - 1 + step + command_count) % command_count + 1;
  }
  return true;
}

std::optional<HelpText> HelpText::load(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  HelpText help;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line[0] == '@' &&
        std::isdigit(static_cast<unsigned char>(line[1])) != 0) {
      help.sections_.push_back({std::atoi(line.c_str() + 1), {}});
      continue;
    }
    if (help.sections_.empty()) help.sections_.push_back({0, {}});
    help.sections_.back().second.push_back(line);
  }
  return help;
}

std::vector<std::string> HelpText::section(int field) const {
  for (const auto& [number, lines] : sections_) {
    if (number == field) return lines;
  }
  if (field != 0) return section(0);
  return {};
}

namespace {

bool shown_key_begins(const std::string& key, const std::string& typed) {
  const std::size_t start = key.find_first_not_of(' ');
  return start != std::string::npos && key.compare(start, typed.size(), typed) == 0;
}

}  // namespace

// Up to `count` lines from the first whose key, as the list shows it without its leading blanks,
// begins with `typed`; none when no key does. Keys in order begin alike, unless some codes are
// right-justified: then the list is gone through from its start.
std::vector<std::pair<std::string, std::string>> lines_matching(LookupSource& source,
                                                                const std::string& typed,
                                                                std::size_t count) {
  auto lines = source.lines_from(typed, false, count);
  if (!lines.empty() && shown_key_begins(lines.front().first, typed)) return lines;
  lines = source.lines_from("", false, count);
  if (lines.empty() || lines.front().first.empty() || lines.front().first[0] != ' ') return {};
  while (!lines.empty()) {
    for (const auto& line : lines) {
      if (shown_key_begins(line.first, typed)) return source.lines_from(line.first, false, count);
    }
    lines = source.lines_from(lines.back().first, true, count);
  }
  return {};
}

std::optional<std::string> show_lookup_list(Console& console, LookupSource& source,
                                            const std::string& start_value) {
  const Screen::Image saved = console.screen().save();
  const Attribute normal = 0x1F;
  const Attribute chosen = 0x70;
  constexpr std::size_t kVisible = kHeight - 4;
  std::vector<std::pair<std::string, std::string>> page =
      source.lines_from(start_value, false, kVisible);
  if (page.empty()) page = source.lines_before(std::string(1, '\x7f'), kVisible);
  std::size_t at = 0;
  std::string typed;
  std::optional<std::string> result;
  while (true) {
    frame(console, "Choose with <Enter>", normal);
    for (std::size_t i = 0; i < kVisible; ++i) {
      const std::string line = i < page.size() ? page[i].first + "  " + page[i].second : "";
      console.screen().put(kTop + 1 + static_cast<int>(i), kLeft + 2, fit(line, kWidth - 4),
                           i == at ? chosen : normal);
    }
    console.screen().put(kTop + kHeight - 2, kLeft + 2,
                         fit("Type to jump " + typed + "   <Esc>=Close", kWidth - 4), normal);
    const KeyEvent key = console.wait_key();
    if (key == key::kEsc) break;
    if (key == key::kEnter) {
      if (at < page.size()) result = page[at].first;
      break;
    }
    if (page.empty()) continue;
    if (key.is(Key::Down)) {
      if (at + 1 < page.size()) {
        ++at;
      } else {
        auto more = source.lines_from(page.back().first, true, 1);
        if (!more.empty()) {
          page.erase(page.begin());
          page.push_back(more.front());
        }
      }
    } else if (key.is(Key::Up)) {
      if (at > 0) {
        --at;
      } else {
        auto more = source.lines_before(page.front().first, 1);
        if (!more.empty()) {
          page.pop_back();
          page.insert(page.begin(), more.back());
        }
      }
    } else if (key.is(Key::PageDown)) {
      auto more = source.lines_from(page.back().first, true, kVisible);
      if (!more.empty()) {
        page = more;
        at = std::min(at, page.size() - 1);
      }
    } else if (key.is(Key::PageUp)) {
      auto more = source.lines_before(page.front().first, kVisible);
      if (!more.empty()) {
        auto rest = source.lines_from(more.front().first, false, kVisible);
        page = rest.empty() ? more : rest;
        at = 0;
      }
    } else if (key == key::kBackspace) {
      if (!typed.empty()) typed.pop_back();
    } else if (const std::optional<char> c = key.printable()) {
      typed += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      auto jump = lines_matching(source, typed, kVisible);
      if (!jump.empty()) {
        page = jump;
        at = 0;
      }
    } else {
      console.beep();
    }
  }
  console.screen().restore(saved);
  return result;
}

std::vector<std::string> missing_help_text(const std::string& path) {
  return {"The help file " + path + " cannot be read.", "",
          "The help files are installed with tresk-gl, in share/tresk-gl/help beside its bin "
          "directory."};
}

std::optional<std::string> show_help_window(Console& console, const std::string& title,
                                            const std::vector<std::string>& text,
                                            const FieldFacts* facts, LookupSource* lookup,
                                            const std::string& start_value) {
  const Screen::Image saved = console.screen().save();
  const Attribute colours = 0x1F;
  std::vector<std::string> lines;
  for (const std::string& paragraph : text) {
    if (paragraph.empty()) {
      lines.emplace_back();
      continue;
    }
    for (const std::string& line : wrap(paragraph, kWidth - 4)) lines.push_back(line);
  }
  if (text.empty()) lines.push_back("No help has been written for this program.");
  if (facts != nullptr) {
    lines.emplace_back();
    std::string about = facts->type + ", " + std::to_string(facts->length) + " characters";
    if (facts->decimals > 0) about += ", " + std::to_string(facts->decimals) + " decimals";
    if (facts->required) about += ", required";
    lines.push_back(about);
    if (!facts->minimum.empty()) lines.push_back("Lowest value: " + facts->minimum);
    if (!facts->maximum.empty() && static_cast<unsigned char>(facts->maximum[0]) != 255) {
      lines.push_back("Highest value: " + facts->maximum);
    }
    if (!facts->allowed.empty()) lines.push_back("Allowed: " + facts->allowed);
  }
  constexpr std::size_t kVisible = kHeight - 4;
  std::size_t top = 0;
  std::optional<std::string> result;
  while (true) {
    frame(console, title, colours);
    for (std::size_t i = 0; i < kVisible; ++i) {
      const std::string line = top + i < lines.size() ? lines[top + i] : "";
      console.screen().put(kTop + 1 + static_cast<int>(i), kLeft + 2, fit(line, kWidth - 4),
                           colours);
    }
    std::string keys_line = "<Esc>=Close   <PgUp>/<PgDn>";
    if (lookup != nullptr) keys_line += "   <Enter>=List of values";
    console.screen().put(kTop + kHeight - 2, kLeft + 2, fit(keys_line, kWidth - 4), colours);
    const KeyEvent key = console.wait_key();
    if (key == key::kEsc) break;
    if (key == key::kEnter && lookup != nullptr) {
      result = show_lookup_list(console, *lookup, start_value);
      if (result) break;
      continue;
    }
    if ((key.is(Key::PageDown) || key.is(Key::Down)) && top + kVisible < lines.size()) {
      top += key.is(Key::Down) ? 1 : kVisible;
    } else if ((key.is(Key::PageUp) || key.is(Key::Up)) && top > 0) {
      top -= std::min(top, key.is(Key::Up) ? std::size_t{1} : kVisible);
    }
  }
  console.screen().restore(saved);
  return result;
}

void show_file_conflict(Console& console, FileConflictMessage message, Attribute colours,
                        int status) {
  std::string text;
  switch (message) {
    case FileConflictMessage::RecordChanged:
      text = "Another station changed this record meanwhile.  Press any key to see it.";
      break;
    case FileConflictMessage::RecordGone:
      text = "Another station deleted or changed this record.  Press any key to continue.";
      break;
    case FileConflictMessage::EndOfFileForward:
      text = "There is no further record.  Press any key to continue.";
      break;
    case FileConflictMessage::StartOfFileBackward:
      text = "There is no record before this one.  Press any key to continue.";
      break;
  }
  (void)status;
  console.screen().fill(Screen::kMessageRow, 1, Screen::kColumns, ' ', colours);
  console.screen().put(Screen::kMessageRow,
                       std::max(1, static_cast<int>((80 - text.size()) / 2) + 1), text, colours);
  console.beep();
  console.flush_keyboard();
  console.wait_key();
  console.screen().fill(Screen::kMessageRow, 1, Screen::kColumns, ' ', 0x07);
}

void report_error(Console& console, const ErrorReport& report) {
  const Attribute colours = 0x4F;
  console.draw_box(15, 4, 6, 6, 70, 14);
  auto line = [&](int row, const std::string& text) {
    console.screen().put(row, 8, fit(text, 66), colours);
  };
  line(7, "Run-time error " + std::to_string(report.number) + " in " + report.program);
  if (!report.file_name.empty()) {
    line(8,
         "File " + report.file_name + ", operation " + std::to_string(report.operation) +
             ", status " + std::to_string(report.status) +
             (report.second_status != 0 ? " (" + std::to_string(report.second_status) + ")" : ""));
  }
  line(9, "User " + report.user_id);
  int row = 11;
  for (const std::string& text : wrap(report.explanation, 66)) {
    if (row > 16) break;
    line(row++, text);
  }
  line(18, report.closing);
  console.beep();
  console.flush_keyboard();
  console.wait_key();
}

KeyEvent wait_error_key(Console& console) {
  const Attribute colours = 0x4F;
  const std::string text =
      "Another error while leaving.  <Esc> ends Tresk, any other key tries again.";
  console.screen().fill(Screen::kMessageRow, 1, Screen::kColumns, ' ', colours);
  console.screen().put(Screen::kMessageRow, 3, text, colours);
  console.beep();
  return console.wait_key();
}

}  // namespace tresk
