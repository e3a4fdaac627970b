// TRKMENU, the suite's menu as far as the ledger needs it: signs the user on and off, makes
// sure every file of the ledger is there, builds the shared variables afresh and offers the
// set-up checklist or the operating menu.
#pragma once

#include <string>
#include <vector>

#include "core/file_blocks.h"
#include "forms/batch_program.h"

namespace tresk {

struct MenuSelection {
  char key;
  std::string title;
  std::string program;
  std::string selection_code;
};

// A file the menu could not prepare (lost, damaged, a link or a device at its name), by the
// name the programs know it by, with the note the menu shows for it.
struct FileTrouble {
  std::string file;
  std::string note;
};

class Menu final : public BatchProgram {
 public:
  explicit Menu(ProgramContext& context);

  static const std::vector<MenuSelection>& operating_selections();
  static const std::vector<MenuSelection>& setup_selections();

 protected:
  void run() override;
  // A station that cannot sign its user on ends after the report: shown again, the menu would
  // only fail again.
  void recover_from_error(int pass) override;
  const char* error_closing_line() const override;
  void on_error(const ProgramError& error) override;

 private:
  void sign_on();
  void sign_off();
  void follow_chain_file(bool signed_on_now);
  void prepare_files();
  void prepare_ledger_files(FileBlock<FileDefinitionRecord>& dictionary);
  void rebuild_described_files(FileBlock<FileDefinitionRecord>& dictionary);
  void build_shared_variables();
  // Runs one step of preparing the directory; what fails is noted against `file`.
  template <typename Work>
  void guarded(const std::string& file, Work&& work);
  void note_trouble(const std::string& file, std::string note);
  bool troubled(const std::string& file) const;
  // The first file that the selection's program needs and the menu could not prepare.
  const FileTrouble* trouble_for(const MenuSelection& selection) const;
  void show(const std::vector<MenuSelection>& selections);
  std::string product_lock_name() const;

  ProgramContext& context_;
  std::vector<FileTrouble> troubles_;
  bool books_hold_postings_ = false;
  bool signing_on_ = false;
  std::string sign_on_failure_;
  std::string company_;
  std::string open_periods_;
  std::string year_end_due_;  // the note that a year's months are closed and its close is not
  int setup_level_ = 0;
};

}  // namespace tresk
