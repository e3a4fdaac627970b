// The base of the programs without a form: they run their own main line and use only the
// framework's error handling, keyboard, colour and message routines.
#pragma once

#include <string>

#include "core/data_layer.h"
#include "core/program_error.h"
#include "core/start_up.h"
#include "forms/program_context.h"

namespace tresk {

class BatchProgram {
 public:
  explicit BatchProgram(ProgramContext& context);
  virtual ~BatchProgram();
  BatchProgram(const BatchProgram&) = delete;
  BatchProgram& operator=(const BatchProgram&) = delete;

  // Runs the main line; a run-time error goes to on_error, the report and recover_from_error,
  // which is entered again for every further error and counts its passes.
  [[noreturn]] void run_batch_program();

  // Chains to a program now.
  [[noreturn]] void chain_to(const std::string& program);

 protected:
  virtual void run() = 0;
  virtual void on_error(const ProgramError& /*error*/) {}
  // The exit after an error. The base: pass 1 and 2 chain to the return program, pass 3 ends.
  virtual void recover_from_error(int pass);
  // The last line of the error report: what happens after its key.
  virtual const char* error_closing_line() const;

  void clear_screen_with_header();
  // Runs as the program `name` under `title` and says at once what it is doing, on a screen of
  // its own, while it reads the files.
  void start_listing(const std::string& name, const std::string& title, std::string_view doing);
  void use_normal_colours();
  void use_notice_colours();
  void use_message_colours();
  // Blanks rows 24 and 25 and leaves the cursor at row 25 in the message colours.
  void clear_message_lines();
  // The text centred on the row, in the colours in use.
  void show_message(int row, std::string_view text);
  void print_at(int row, int column, std::string_view glyphs);
  KeyEvent wait_key();
  // Where the programs' .HLP files are.
  const std::string& help_directory() const;

  SharedCommon& common;
  DataLayer layer;
  Console& console;
  StartUpValues start;
  int pass = 0;

 private:
  ProgramContext& context_;
};

inline constexpr const char* kCannotRecover =
    "*** CANNOT RECOVER FROM ERRORS.  RETURNING TO DOS. ***";

}  // namespace tresk
