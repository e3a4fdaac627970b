// A station: one user at one terminal over one data directory. It owns the sign-on lock, the
// store and the shared variables, and runs programs one after another as they chain.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shared_common.h"
#include "forms/program_context.h"
#include "platform/clock.h"
#include "platform/store/store.h"
#include "platform/terminal/terminal.h"
#include "platform/widgets/console.h"

namespace tresk {

struct StationOptions {
  std::string data_directory = "data";
  std::string user_id = "001";
  bool single_user = false;
  std::string help_directory;
};

// The programs the station can run, by name.
bool is_known_program(const std::string& name);
std::vector<std::string> known_programs();

// Shared variables as the menu builds them for a station that starts.
SharedCommon initial_shared_variables(const StationOptions& options);

class Station {
 public:
  // Throws std::runtime_error with a one-line reason when the station cannot start.
  Station(store::FileSystem& file_system, Terminal& terminal, Clock& clock, StationOptions options);
  ~Station();

  // Runs programs from `first` until the run ends; returns the exit code.
  int run(const std::string& first = "TRKMENU");
  // Runs one program to its end and returns the program it chained to ("" when the run ended).
  std::string run_program(const std::string& name);

  SharedCommon& common() { return common_; }
  store::Store& store() { return *store_; }
  Console& console() { return console_; }
  int exit_code() const { return exit_code_; }
  // Why the run ended when it had to (the user could not be signed on, say); empty otherwise.
  const std::string& end_reason() const { return end_reason_; }

 private:
  StationOptions options_;
  std::unique_ptr<store::Store> store_;
  Console console_;
  Clock& clock_;
  SharedCommon common_;
  StationState state_;
  int exit_code_ = 0;
  std::string end_reason_;
};

}  // namespace tresk
