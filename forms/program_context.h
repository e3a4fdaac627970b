// What a program is started with, and how it ends: by chaining to the next program, or by
// ending the whole run.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/shared_common.h"
#include "platform/clock.h"
#include "platform/store/store.h"
#include "platform/widgets/console.h"

namespace tresk {

// What the station keeps across the programs it runs.
struct StationState {
  bool signed_on = false;
  // The program a chain file named to come back to, while the menu runs the one it named first.
  std::string chain_caller;
  // True while a chart conversion run by this station holds the system-wide lock; it keeps
  // everyone else from signing on, and ends with the run or when the menu is next shown.
  bool holds_conversion_lock = false;
  // True from a period close's confirmation to its end; the menu ends it when shown again.
  bool holds_close_mark = false;
};

struct ProgramContext {
  SharedCommon& common;
  store::Store& store;
  Console& console;
  Clock& clock;
  // Where the programs' .HLP files are.
  std::string help_directory;
  // True when the named program can be chained to.
  std::function<bool(const std::string&)> program_exists;
  StationState* station = nullptr;
};

// Thrown to chain: unwinds to the loop that builds the next program.
struct ChainTo {
  std::string program;
};

// Thrown to end the run and return to the shell.
struct EndRun {
  explicit EndRun(int code = 0, std::string why = "") : exit_code(code), reason(std::move(why)) {}
  int exit_code = 0;
  // Why the run ended, when it did not end by the user's choice: said again once the screen is
  // given back to the shell.
  std::string reason;
};

}  // namespace tresk
