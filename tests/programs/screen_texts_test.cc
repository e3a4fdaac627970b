// The system's own texts fit the 80 columns of the screen where they are shown. The sources are
// read as they stand: a text placed at a fixed column, a text that a message routine shows on a
// row of its own, and every named text constant. Texts put together while the program runs are
// checked as the tests show them (the test ledger fails a run whose screen had to cut a text).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tresk {
namespace {

constexpr int kColumns = 80;

// One or more string literals one after the other, as the compiler joins them.
const std::string kLiterals = R"((?:"(?:[^"\\\n]|\\.)*"\s*)+)";

// The glyphs of joined literals: an escape is one glyph. Lines are counted apart; the braces
// that mark a command bar's letters are not shown.
std::vector<int> line_lengths(const std::string& literals) {
  std::vector<int> lengths{0};
  bool inside = false;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    const char c = literals[i];
    if (!inside) {
      inside = c == '"';
      continue;
    }
    if (c == '"') {
      inside = false;
    } else if (c == '\\') {
      const char escaped = literals[++i];
      if (escaped == 'n') {
        lengths.push_back(0);
        continue;
      }
      if (escaped == 'x') {
        while (i + 1 < literals.size() &&
               std::isxdigit(static_cast<unsigned char>(literals[i + 1])))
          ++i;
      }
      ++lengths.back();
    } else if (c != '{' && c != '}') {
      ++lengths.back();
    }
  }
  return lengths;
}

int longest_line(const std::string& literals) {
  int longest = 0;
  for (const int length : line_lengths(literals)) longest = std::max(longest, length);
  return longest;
}

struct Source {
  std::string path;
  std::string text;
};

std::vector<Source> shipped_sources() {
  std::vector<Source> sources;
  for (const char* folder :
       {"app", "companions", "core", "forms", "programs", "suite", "platform/widgets"}) {
    const std::filesystem::path root = std::filesystem::path(TRESK_SOURCE_DIRECTORY) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      // The command line's texts go to a terminal of any width, not to the screen.
      if ((extension != ".cc" && extension != ".h") || entry.path().filename() == "main.cc")
        continue;
      std::ifstream file(entry.path());
      std::stringstream text;
      text << file.rdbuf();
      sources.push_back(
          {entry.path().lexically_relative(TRESK_SOURCE_DIRECTORY).string(), text.str()});
    }
  }
  return sources;
}

int line_of(const std::string& text, std::ptrdiff_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

TEST(ScreenTexts, EveryTextOfTheSourcesFitsWhereItIsShown) {
  const std::regex text_constant(
      R"(constexpr\s+(?:const\s+)?char\s*(?:\*\s*)?(?:const\s+)?(\w+)(?:\[\])?\s*=\s*()" +
      kLiterals + R"()\s*;)");
  const std::regex number_constant(R"(constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;)");
  const std::regex placed(R"(print_at\(\s*\w+\s*,\s*(\w+)\s*,\s*()" + kLiterals + R"(|k\w+)\s*\))");
  const std::regex message(
      R"((?:message_text\s*=|print_message_row\(\s*\w+\s*,|show_message\(\s*\w+\s*,|refuse\(|show_notice\(|show_refusal\(|show_at_message_row\(|abandon_run\()\s*()" +
      kLiterals + R"(|k\w+)\s*[;)])");
  int constants = 0;
  int placements = 0;
  int messages = 0;
  for (const Source& source : shipped_sources()) {
    std::map<std::string, std::string> texts;
    std::map<std::string, int> numbers;
    for (std::sregex_iterator m(source.text.begin(), source.text.end(), text_constant), end;
         m != end; ++m) {
      texts[(*m)[1]] = (*m)[2];
      ++constants;
      EXPECT_LE(longest_line((*m)[2]), kColumns)
          << source.path << ":" << line_of(source.text, m->position()) << " " << (*m)[1];
    }
    for (std::sregex_iterator m(source.text.begin(), source.text.end(), number_constant), end;
         m != end; ++m) {
      numbers[(*m)[1]] = std::stoi((*m)[2]);
    }
    const auto text_of = [&](const std::string& argument) -> std::string {
      if (argument.front() == '"') return argument;
      const auto found = texts.find(argument);
      return found == texts.end() ? "" : found->second;
    };
    for (std::sregex_iterator m(source.text.begin(), source.text.end(), placed), end; m != end;
         ++m) {
      const std::string column_text = (*m)[1];
      const bool digits = column_text.find_first_not_of("0123456789") == std::string::npos;
      const auto named = numbers.find(column_text);
      if (!digits && named == numbers.end()) continue;
      const std::string text = text_of((*m)[2]);
      if (text.empty()) continue;
      const int column = digits ? std::stoi(column_text) : named->second;
      ++placements;
      EXPECT_LE(column + longest_line(text) - 1, kColumns)
          << source.path << ":" << line_of(source.text, m->position()) << " at column " << column;
    }
    for (std::sregex_iterator m(source.text.begin(), source.text.end(), message), end; m != end;
         ++m) {
      const std::string text = text_of((*m)[1]);
      if (text.empty()) continue;
      ++messages;
      EXPECT_LE(longest_line(text), kColumns)
          << source.path << ":" << line_of(source.text, m->position());
    }
  }
  // The walk reads the texts it should: a pattern that no longer matches the sources fails here.
  EXPECT_GT(constants, 50);
  EXPECT_GT(placements, 50);
  EXPECT_GT(messages, 10);
}

// Rows cut out of a text at a moving offset, `print_at(row++, 1, text.substr(at, width))`: each
// cut falls where the width ends, inside a word as often as not.
std::vector<std::string> rows_cut_at_any_character(const std::string& text) {
  static const std::regex row_cut(R"(print_at\([^;]*\.substr\(\s*[A-Za-z_]\w*\s*,[^;]*\);)");
  std::vector<std::string> cuts;
  for (std::sregex_iterator m(text.begin(), text.end(), row_cut), end; m != end; ++m) {
    cuts.push_back(std::to_string(line_of(text, m->position())) + ": " + m->str());
  }
  return cuts;
}

TEST(ScreenTexts, ATextOverSeveralRowsIsBrokenBetweenWords) {
  // The walk knows the cut when it sees one.
  EXPECT_EQ(rows_cut_at_any_character("  print_at(row++, 3, problem.substr(at, 76));\n"
                                      "  print_at(6, 1, name.substr(0, 30));\n")
                .size(),
            1U);
  for (const Source& source : shipped_sources()) {
    for (const std::string& cut : rows_cut_at_any_character(source.text)) {
      ADD_FAILURE() << source.path << ":" << cut
                    << "\n  breaks words; lay the text over its rows with broken_lines";
    }
  }
}

}  // namespace
}  // namespace tresk
