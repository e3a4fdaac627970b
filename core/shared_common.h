// The shared variables that survive every chain from program to program, and the chain
// parameter string inside them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tresk {

// A colour pair of the screen: foreground and background codes.
struct ColourPair {
  int foreground = 7;
  int background = 0;
};

// The fixed-position parameter string that the menu builds: at least 378 characters. Every
// position has its name here; a position that holds a code is read as the character's code.
class ChainParameters {
 public:
  static constexpr std::size_t kLength = 378;

  ChainParameters() : text_(kLength, ' ') {}
  explicit ChainParameters(std::string text);

  const std::string& text() const { return text_; }

  // Any non-zero multi-user code counts as network.
  bool network() const { return multi_user_code() != 0; }
  int multi_user_code() const { return code_at(kMultiUser); }
  void set_multi_user_code(char code) { set(kMultiUser, code); }
  // The suffix of every per-user file, report file and chain file.
  std::string user_id() const { return field(kUserId, kUserIdWidth); }
  void set_user_id(std::string_view id) { set_field(kUserId, kUserIdWidth, id); }

  // The screen's colour codes, in the order they stand: the frame's first two, the box pair,
  // the frame's third, the normal, data, message and notice pairs.
  void set_colour_codes(std::string_view codes) { set_field(kColours, kColourCount, codes); }
  std::array<int, 3> frame_colours() const {
    return {code_at(kColours), code_at(kColours + 1), code_at(kColours + 4)};
  }
  ColourPair box_colours() const { return pair_at(kColours + 2); }
  ColourPair normal_colours() const { return pair_at(kColours + 5); }
  ColourPair data_colours() const { return pair_at(kColours + 7); }
  ColourPair message_colours() const { return pair_at(kColours + 9); }
  ColourPair notice_colours() const { return pair_at(kColours + 11); }

  int form_option() const { return code_at(kFormOption); }
  void set_form_option(char code) { set(kFormOption, code); }
  std::string report_heading_name() const { return field(kHeadingName, kHeadingNameWidth); }

  // Character 0 no Production Billing detour, 1 one in progress ("1" when the menu's first
  // program of a chain file failed).
  char production_detour_state() const { return at(kDetourState); }
  void set_production_detour_state(char state) { set(kDetourState, state); }
  // "1": the Production Billing control file is read even when that module is not installed.
  bool read_production_control() const { return at(kReadProductionControl) == '1'; }

  // The codes of the keys the field editor hands back to the program: two that show the
  // program's general help and two look-up keys, in the order general, look-up, look-up,
  // general.
  std::string editor_keys() const { return field(kEditorKeys, 4); }
  void set_editor_keys(std::string_view codes) { set_field(kEditorKeys, 4, codes); }
  bool is_general_help_key(int key_code) const {
    return key_code == code_at(kEditorKeys) || key_code == code_at(kEditorKeys + 3);
  }
  std::string general_help_keys() const { return {at(kEditorKeys), at(kEditorKeys + 3)}; }
  bool is_lookup_key(int key_code) const {
    return key_code == code_at(kEditorKeys + 1) || key_code == code_at(kEditorKeys + 2);
  }

  bool idle_hint_disabled() const { return at(kIdleHint) == 'X'; }
  void set_idle_hint_disabled(bool disabled) { set(kIdleHint, disabled ? 'X' : ' '); }

  // "Y" once the set-up checklist ran.
  void mark_checklist_run() { set(kChecklistRun, 'Y'); }
  // The set-up level, a copy of the control record's; -1 when it holds no number (left- or
  // right-justified numbers read alike).
  int setup_level() const;
  std::string setup_level_text() const { return field(kSetupLevel, 2); }
  void set_setup_level(int level);
  void set_setup_level(std::string_view text) { set_field(kSetupLevel, 2, text); }
  // The program-step codes of the step stack without its leading "0", blank-padded.
  std::string step_codes() const { return field(kStepCodes, 5); }
  void set_step_codes(std::string_view codes) { set_field(kStepCodes, 5, codes); }
  // "I" once set-up mode ended.
  char mode_letter() const { return at(kModeLetter); }
  void set_mode_letter(char letter) { set(kModeLetter, letter); }

  // What the report-options program is asked for: its selector and the report kind, as codes.
  int report_selector() const { return code_at(kReportSelector); }
  int report_kind() const { return code_at(kReportSelector + 1); }
  void set_report_request(char selector, char kind) {
    set(kReportSelector, selector);
    set(kReportSelector + 1, kind);
  }

  // A digit, non-zero when Checkbook is installed.
  bool checkbook_installed() const;
  void set_checkbook_installed(bool installed) { set(kCheckbook, installed ? '1' : '0'); }

 private:
  // Positions, counted from 1.
  static constexpr std::size_t kMultiUser = 1;
  static constexpr std::size_t kUserId = 2;
  static constexpr std::size_t kUserIdWidth = 3;
  static constexpr std::size_t kColours = 62;  // to 74
  static constexpr std::size_t kColourCount = 13;
  static constexpr std::size_t kFormOption = 106;
  static constexpr std::size_t kHeadingName = 130;
  static constexpr std::size_t kHeadingNameWidth = 30;
  static constexpr std::size_t kDetourState = 160;
  static constexpr std::size_t kReadProductionControl = 161;
  static constexpr std::size_t kEditorKeys = 174;  // to 177
  static constexpr std::size_t kIdleHint = 180;
  static constexpr std::size_t kChecklistRun = 260;
  static constexpr std::size_t kSetupLevel = 262;  // and 263
  static constexpr std::size_t kStepCodes = 264;   // to 268
  static constexpr std::size_t kModeLetter = 269;
  static constexpr std::size_t kReportSelector = 300;  // and the kind at 301
  static constexpr std::size_t kCheckbook = 378;

  char at(std::size_t position) const { return text_[position - 1]; }
  int code_at(std::size_t position) const { return static_cast<unsigned char>(at(position)); }
  ColourPair pair_at(std::size_t position) const {
    return {code_at(position), code_at(position + 1)};
  }
  void set(std::size_t position, char value) { text_[position - 1] = value; }
  std::string field(std::size_t position, std::size_t width) const {
    return text_.substr(position - 1, width);
  }
  // Left-justified and blank-padded into the positions; the string keeps its length.
  void set_field(std::size_t position, std::size_t width, std::string_view value);

  std::string text_;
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
