// The shared variables that survive every chain from program to program, and the chain
// parameter string inside them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tresk {

// The fixed-position parameter string that the menu builds: at least 378 characters, positions
// counted from 1. A position that holds a code is read as the character's code.
class ChainParameters {
 public:
  static constexpr std::size_t kLength = 378;

  ChainParameters() : text_(kLength, ' ') {}
  explicit ChainParameters(std::string text);

  const std::string& text() const { return text_; }
  char at(std::size_t position) const { return text_[position - 1]; }
  int code_at(std::size_t position) const { return static_cast<unsigned char>(at(position)); }
  void set(std::size_t position, char value) { text_[position - 1] = value; }
  std::string field(std::size_t position, std::size_t width) const {
    return text_.substr(position - 1, width);
  }
  // Left-justified and blank-padded into the positions; the string keeps its length.
  void set_field(std::size_t position, std::size_t width, std::string_view value);

  // Any non-zero code of position 1 counts as network.
  bool network() const { return code_at(1) != 0; }
  int multi_user_code() const { return code_at(1); }
  std::string user_id() const { return field(2, 3); }
  std::string report_heading_name() const { return field(130, 30); }
  // Position 160: character 0 no Production Billing detour, 1 one in progress ("1" when the
  // menu's first program of a chain file failed).
  char production_detour_state() const { return at(kDetourState); }
  void set_production_detour_state(char state) { set(kDetourState, state); }
  // The two keys (positions 174 and 177) that show the program's general help.
  bool is_general_help_key(int key_code) const {
    return key_code == code_at(kHelpKeys[0]) || key_code == code_at(kHelpKeys[1]);
  }
  std::string general_help_keys() const { return {at(kHelpKeys[0]), at(kHelpKeys[1])}; }
  bool read_production_control() const { return at(161) == '1'; }
  bool idle_hint_disabled() const { return at(180) == 'X'; }
  // Positions 262-263, left- or right-justified; -1 when it holds no number.
  int setup_level() const;
  void set_setup_level(int level);
  std::string step_codes() const { return field(264, 5); }
  void set_step_codes(std::string_view codes) { set_field(264, 5, codes); }
  bool checkbook_installed() const;

 private:
  static constexpr std::size_t kDetourState = 160;
  static constexpr std::size_t kHelpKeys[2] = {174, 177};
  std::string text_;
};

// A colour pair of the screen: foreground and background codes.
struct ColourPair {
  int foreground = 7;
  int background = 0;
};

inline constexpr std::size_t kFileNumbers = 256;

struct SharedCommon {
  std::string selection_code;  // empty: not chained to; character 230: restart the step queue
  std::string form_title;
  std::string current_program;
  std::string next_program;  // empty: stay in the program
  std::string report_parameters;
  std::string report_extra_text;
  std::string reindex_marker;
  std::string data_path;  // directory prefix of the plain files, with its trailing separator
  int production_installed = 0;
  int ledger_installed = 0;
  int receivables_installed = 0;
  int media_installed = 0;
  int payables_installed = 0;
  std::array<int, 4> editor_colours{};
  std::string list_stamp;
  std::string reindex_list_name;
  ChainParameters chain_parameters;
  std::string return_program;
  std::string step_stack = "0";  // "0" and up to five step codes
  // While a period close runs: the first open period and the close-through period (YYMM) the
  // user confirmed. Its steps go on only while the control record still holds them.
  std::string close_first_period;
  std::string close_through_period;
  ColourPair box_colours;
  ColourPair normal_colours;
  ColourPair data_colours;
  std::array<int, kFileNumbers> file_numbers{};
  std::array<char, 256> file_creation_block{};
};

}  // namespace tresk
