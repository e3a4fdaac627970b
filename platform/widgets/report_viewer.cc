#include "platform/widgets/report_viewer.h"

#include <algorithm>

#include "platform/report_file.h"

namespace tresk {

void show_report(Console& console, store::FileSystem& file_system, const std::string& path) {
  ReportLines lines(file_system, path);
  // Row 2 may be left out on a 24-row terminal: the text stands on rows 3 to 24.
  constexpr int kFirstRow = 3;
  constexpr int kRows = 22;
  const Attribute text = 0x07;
  const Attribute status = 0x70;
  std::size_t top = 0;
  std::size_t left = 0;
  const std::string name = path.substr(path.rfind('/') + 1);
  while (true) {
    Screen& screen = console.screen();
    screen.clear(text);
    screen.fill(1, 1, 80, ' ', status);
    screen.put(1, 2, "Report " + name, status);
    int row = kFirstRow;
    for (const std::string& line : lines.lines(top, kRows)) {
      const std::string glyphs = cp437_from_utf8(line);
      screen.put(row++, 1, left < glyphs.size() ? glyphs.substr(left, 80) : "", text);
    }
    std::string footer = " " + name + "   line " + std::to_string(std::min(top + 1, lines.size())) +
                         " of " + std::to_string(lines.size());
    const std::string close = "<Esc>=Close report ";
    footer.resize(80 - close.size(), ' ');
    screen.put(Screen::kMessageRow, 1, footer + close, status);
    const KeyEvent key = console.wait_key();
    const std::size_t last_top = lines.size() > kRows ? lines.size() - kRows : 0;
    if (key == key::kEsc) return;
    if (key.is(Key::Down)) top = std::min(top + 1, last_top);
    if (key.is(Key::Up) && top > 0) --top;
    if (key.is(Key::PageDown)) top = std::min(top + kRows, last_top);
    if (key.is(Key::PageUp)) top -= std::min<std::size_t>(top, kRows);
    if (key.is(Key::Home)) top = 0;
    if (key.is(Key::End)) top = last_top;
    if (key.is(Key::Right)) left += 10;
    if (key.is(Key::Left)) left -= std::min<std::size_t>(left, 10);
  }
}

}  // namespace tresk
