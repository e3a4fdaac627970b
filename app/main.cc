// tresk-gl: the ledger at a terminal.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/station.h"
#include "platform/report_file.h"
#include "platform/terminal/posix_terminal.h"

namespace {

constexpr const char* kUsage =
    "usage: tresk-gl [--data DIR] [--user ID] [--single-user] | --help | --version\n"
    "  --data DIR      the ledger's data directory (default ./data, created on first use)\n"
    "  --user ID       three letters or digits (default 001)\n"
    "  --single-user   keep the directory to this station alone\n";

// Prints one line under the program's name and returns 2, so a caller can end with return
// fail(...). A bad option, an unusable directory and a caught exception all leave with that code.
int fail(const std::string& message) {
  std::fprintf(stderr, "tresk-gl: %s\n", message.c_str());
  return 2;
}

bool valid_user(const std::string& id) {
  if (id.size() != 3) return false;
  for (const char c : id) {
    // The cast keeps isalnum defined for bytes above 127, which are negative where char is signed.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

std::string help_directory() {
  // Beside the executable in the build folder; under share/ once installed.
  const std::string here = tresk::executable_directory();
  // Only the first place is tested; the second is returned as it stands, even when no such
  // directory exists.
  if (tresk::usable_directory(here + "/help")) return here + "/help";
  return here + "/../share/tresk-gl/help";
}

}  // namespace

int main(int argc, char** argv) {
  tresk::StationOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::puts("tresk-gl 1.0.0");
      return 0;
    }
    if (argument == "--single-user") {
      options.single_user = true;
    } else if (argument == "--data" || argument == "--user") {
      // The value is the next argument, so an option standing last is refused before ++i could
      // step on to the null at argv[argc].
      if (i + 1 == argc) {
        return fail(argument + (argument == "--data" ? " needs a directory" : " needs a user id") +
                    " (see --help)");
      }
      (argument == "--data" ? options.data_directory : options.user_id) = argv[++i];
    } else {
      return fail("unknown option " + argument + " (see --help)");
    }
  }
  // This check and the directory's come before the terminal is opened, so their messages reach an
  // untouched shell.
  if (!valid_user(options.user_id)) return fail("the user id must be three letters or digits");
  // Upper case before the station sees the id: ab1 and AB1 become one user for the sign-on lock.
  for (char& c : options.user_id)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!tresk::make_directory(options.data_directory) ||
      !tresk::usable_directory(options.data_directory)) {
    return fail("cannot use the data directory " + options.data_directory);
  }
  options.help_directory = help_directory();
  std::unique_ptr<tresk::PosixTerminal> terminal = tresk::PosixTerminal::open_standard();
  if (!terminal) return fail("no terminal: run tresk-gl in a terminal");
  try {
    tresk::Station station(tresk::store::system_file_system(), *terminal, tresk::system_clock(),
                           options);
    const int exit_code = station.run();
    // The screen that said why is gone with the terminal: say it once more in the shell.
    if (!station.end_reason().empty()) {
      terminal.reset();
      std::fprintf(stderr, "tresk-gl: %s\n", station.end_reason().c_str());
    }
    return exit_code;
  } catch (const std::exception& failure) {
    // Unwinding has already destroyed the station. The terminal goes next, ahead of the message,
    // so that the text is printed after the screen is given up.
    terminal.reset();
    return fail(failure.what());
  }
}
