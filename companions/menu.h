// TRKMENU, the suite's menu as far as the ledger needs it: signs the user on and off, makes
// sure every file of the ledger is there, builds the shared variables afresh and offers the
// set-up checklist or the operating menu.
#pragma once

#include <string>
#include <vector>

#include "forms/batch_program.h"

namespace tresk {

struct MenuSelection {
  char key;
  std::string title;
  std::string program;
  std::string selection_code;
};

class Menu final : public BatchProgram {
 public:
  explicit Menu(ProgramContext& context);

  static const std::vector<MenuSelection>& operating_selections();
  static const std::vector<MenuSelection>& setup_selections();

 protected:
  void run() override;

 private:
  void sign_on();
  void sign_off();
  void follow_chain_file(bool signed_on_now);
  std::vector<std::string> prepare_files();
  void build_shared_variables();
  void show(const std::vector<MenuSelection>& selections, const std::vector<std::string>& notes);
  std::string product_lock_name() const;

  ProgramContext& context_;
  std::string company_;
  std::string open_periods_;
  std::string year_end_due_;  // the note that a year's months are closed and its close is not
  int setup_level_ = 0;
};

}  // namespace tresk
