// The other modules' current months, as the ledger last found them in their control files.
#pragma once

#include <array>
#include <initializer_list>
#include <string>

#include "core/data_layer.h"
#include "core/records/ledger.h"
#include "core/start_up.h"
#include "platform/widgets/console.h"

namespace tresk {

inline constexpr int kModules = 6;

struct ModuleState {
  bool installed = false;
  std::string name;
};

class ModulePeriods {
 public:
  ModulePeriods(DataLayer& layer, Console& console, const StartUpValues& start);

  // Reads each installed module's month again into control.module_months (the caller writes the
  // record back), asking the user when a module's month has gone backwards.
  void refresh_module_months(ControlRecord& control);
  // The list of the modules' months, from `start_row`.
  void list_module_periods(const ControlRecord& control, int start_row);
  const std::array<ModuleState, kModules>& modules() const { return modules_; }

 private:
  void set_installed_flags();
  std::string read_month(int module);
  void check_month(int module, const std::string& month, Text<4>& slot);
  void frame();
  void print_lines(int row, std::initializer_list<std::string> lines);

  DataLayer& layer_;
  Console& console_;
  const StartUpValues& start_;
  std::array<ModuleState, kModules> modules_;
};

// A month in words: "March, 1991".
std::string month_in_words(const std::string& yymm);

}  // namespace tresk
