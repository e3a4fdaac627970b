// RENUMRUN: the chart conversion. With nobody else signed on, and after two confirmations, it
// replaces every old account of the conversion table by its new account in every listed file of
// the ledger and the other modules, makes the new accounts real in the chart and empties the
// table, all in one transaction; then it has KSLREIDX rebuild the indexed files' indexes in
// batches, coming back here between them. From its check of the other users to its end it holds
// the system-wide lock, so that nobody signs on meanwhile.
#pragma once

#include <vector>

#include "forms/batch_program.h"
#include "programs/renumrun/conversion_rules.h"

namespace tresk {

class ConversionRun final : public BatchProgram {
 public:
  explicit ConversionRun(ProgramContext& context);

 protected:
  void run() override;
  void recover_from_error(int error_pass) override;

 private:
  // False when another user is signed on; the user has been told.
  bool check_other_users();
  // False when the user stopped at one of the two confirmations.
  bool confirm_start();
  void convert_files(const std::vector<ListedFile>& list, std::size_t pairs);
  [[noreturn]] void run_reindex_batch(const std::vector<ListedFile>& list, int first_entry);
  void show_box(const std::vector<const char*>& lines, int column, const char* prompt,
                int prompt_column);
  void release_conversion_lock();
  [[noreturn]] void finish();

  ProgramContext& context_;
  bool holds_lock_ = false;
};

}  // namespace tresk
