// SITEMNT and UNITMNT: the suite's offices and departments, each a plain form of a code and a
// name. A code that an account of the chart carries is neither deleted nor changed, so that no
// account is left with a code that is not on file.
#pragma once

#include <optional>
#include <string>

#include "core/file_blocks.h"
#include "forms/form_program.h"

namespace tresk {

// The account that carries an office (or department) code, if any: read through the chart.
std::optional<std::string> account_carrying_office(FileBlock<AccountRecord>& accounts,
                                                   const std::string& code);
std::optional<std::string> account_carrying_department(FileBlock<AccountRecord>& accounts,
                                                       const std::string& code);

template <typename Record>
class CodeMaintenance final : public FormProgram {
 public:
  explicit CodeMaintenance(ProgramContext& context);

 protected:
  const FormDefinition& form_definition() const override;
  void set_up() override;
  void open_files() override;
  void close_files() override;
  void before_search() override;
  void before_change() override;
  void before_rewrite() override;
  void before_delete() override;
  int perform_file_operation(FileOperation operation) override;

 private:
  std::optional<std::string> carrying_account(const std::string& code);
  // True when an account carries the code, also when read again inside the record's
  // transaction; the refusal is shown after the transaction has been given up.
  bool refuse_carried_code(const std::string& code, const char* action);

  FileBlock<Record> codes_;
  FileBlock<AccountRecord> accounts_;
  std::string code_before_change_;
};

using OfficeMaintenance = CodeMaintenance<OfficeRecord>;
using DepartmentMaintenance = CodeMaintenance<DepartmentRecord>;

}  // namespace tresk
