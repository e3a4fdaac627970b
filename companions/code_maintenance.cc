/*
 * Keeps office or department records, a code with its name, through one form template; CodeForm
 * supplies the file, fields and screen text of each kind. open_files ties the form's fields to the
 * record inside codes_, while accounts_ is read to find an account that carries a code.
 * before_change remembers the code on file for before_rewrite, and that hook and before_delete ask
 * refuse_carried_code. When no account carries the code, the check leaves its transaction open for
 * the write that follows. A refusal goes back to the framework in status.
 */
#include "companions/code_maintenance.h"

namespace tresk {
namespace {

constexpr int kCodeField = 1;
constexpr int kNameField = 2;
constexpr int kMessageRow = Screen::kMessageRow;

// What differs between the two forms. The code fields take their codes as the chart's office
// and department fields do, so that a code typed in either place is the same code.
template <typename Record>
struct CodeForm;

template <>
struct CodeForm<OfficeRecord> {
  static constexpr const char* program = "SITEMNT";
  static constexpr const char* word = "office";
  static FileBlock<OfficeRecord> file(DataLayer& layer) { return office_file(layer); }
  static Text<4>& code(OfficeRecord& r) { return r.office_code; }
  static Text<30>& name(OfficeRecord& r) { return r.office_name; }
  static FormDefinition form() {
    FormDefinition f;
    f.title = "Maintain Office codes";
    // The underscores of both lines begin in column 24, the column given in the field definitions
    // below, and run for the field's length: 4 and 30, as in Text<4> and Text<30>. A change of
    // width has to be made in all three places.
    f.lines = {" ", "   Office Code         ____",
               "   Office Name         " + std::string(30, '_')};
    f.fields = {{0, FieldType::Text, 4, 4, 24, 1, 0, 1, 1, 1, "", "", "", ""},
                {0, FieldType::Text, 30, 5, 24, 1, 0, 0, 0, 0, "", "", "", ""}};
    return f;
  }
  static std::optional<std::string> carried(FileBlock<AccountRecord>& accounts,
                                            const std::string& code) {
    return account_carrying_office(accounts, code);
  }
};

template <>
struct CodeForm<DepartmentRecord> {
  static constexpr const char* program = "UNITMNT";
  static constexpr const char* word = "department";
  static FileBlock<DepartmentRecord> file(DataLayer& layer) { return department_file(layer); }
  static Text<3>& code(DepartmentRecord& r) { return r.department_code; }
  static Text<25>& name(DepartmentRecord& r) { return r.department_name; }
  static FormDefinition form() {
    FormDefinition f;
    f.title = "Maintain Department codes";
    f.lines = {" ", "   Department Code     ___", "   Department Name     " + std::string(25, '_')};
    f.fields = {{0, FieldType::Text, 3, 4, 24, 1, 0, 1, 0, 1, "", "", "", ""},
                {0, FieldType::Text, 25, 5, 24, 1, 0, 0, 0, 0, "", "", "", ""}};
    return f;
  }
  static std::optional<std::string> carried(FileBlock<AccountRecord>& accounts,
                                            const std::string& code) {
    return account_carrying_department(accounts, code);
  }
};

// The member pointer picks the account field to compare, so one walk through the chart serves both
// offices and departments. The first match ends the walk, and its account number is what the
// refusal shows.
template <typename Field>
std::optional<std::string> account_carrying(FileBlock<AccountRecord>& accounts,
                                            const std::string& code, Field AccountRecord::*field) {
  // A blank code, or a chart that is not open, counts as carried by no account, so neither stands
  // in the way of a change or a delete.
  if (!accounts.is_open() || is_blank(code)) return std::nullopt;
  for (int read = accounts.get_first(); read == FileStatus::Success; read = accounts.get_next()) {
    if ((accounts.record.*field) == code) return accounts.record.account.str();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> account_carrying_office(FileBlock<AccountRecord>& accounts,
                                                   const std::string& code) {
  return account_carrying(accounts, code, &AccountRecord::office);
}

std::optional<std::string> account_carrying_department(FileBlock<AccountRecord>& accounts,
                                                       const std::string& code) {
  return account_carrying(accounts, code, &AccountRecord::department);
}

template <typename Record>
CodeMaintenance<Record>::CodeMaintenance(ProgramContext& context)
    : FormProgram(context), codes_(CodeForm<Record>::file(layer)), accounts_(account_file(layer)) {}

template <typename Record>
const FormDefinition& CodeMaintenance<Record>::form_definition() const {
  // Built at the first call, once for each Record type, and kept, so the reference handed out
  // stays valid.
  static const FormDefinition form = CodeForm<Record>::form();
  return form;
}

template <typename Record>
void CodeMaintenance<Record>::set_up() {
  common.current_program = CodeForm<Record>::program;
  common.next_program = common.return_program;
  event_word = FormEvent::None;
  status = HookStatus::Proceed;
}

template <typename Record>
void CodeMaintenance<Record>::open_files() {
  const bool opened = codes_.open() == FileStatus::Success;
  // The fields are bound to the record buffer of codes_ itself, so the form and the file
  // operations work on the same bytes.
  bind_field(kCodeField, CodeForm<Record>::code(codes_.record));
  bind_field(kNameField, CodeForm<Record>::name(codes_.record));
  bind_record_image({codes_.image(), sizeof(Record)});
  if (!opened) {
    clear_message_lines();
    print_at(
        kMessageRow, 1,
        std::string("The ") + CodeForm<Record>::word + " file cannot be opened.  Press any key.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  // Without a chart no account carries a code.
  accounts_.open();
  status = HookStatus::Proceed;
}

template <typename Record>
void CodeMaintenance<Record>::close_files() {
  codes_.close();
  accounts_.close();
  status = HookStatus::Proceed;
}

template <typename Record>
int CodeMaintenance<Record>::perform_file_operation(FileOperation operation) {
  return perform_on(codes_, operation, 0);
}

template <typename Record>
std::optional<std::string> CodeMaintenance<Record>::carrying_account(const std::string& code) {
  return CodeForm<Record>::carried(accounts_, code);
}

template <typename Record>
bool CodeMaintenance<Record>::refuse_carried_code(const std::string& code, const char* action) {
  // This first read comes before the transaction is begun, so a code that is plainly in use is
  // refused without one.
  std::optional<std::string> account = carrying_account(code);
  if (!account) {
    // An account saved with this code between the two reads is found by the second.
    begin_record_transaction();
    account = carrying_account(code);
    // Returning here leaves the transaction open on purpose: the rewrite or delete that was
    // checked has to fall in the same one as the check.
    if (!account) return false;
    // Given up before the message waits for a key; otherwise the transaction would stay open for
    // as long as the user is away.
    abandon_record_transaction();
  }
  clear_message_lines();
  use_normal_colours();
  message_text = "Account " + *account + " carries this " + CodeForm<Record>::word +
                 ": it cannot be " + action + ".  Press any key.";
  show_message(kMessageRow);
  beep();
  wait_key();
  clear_message_lines();
  message_text.clear();
  status = HookStatus::RefusedWithMessage;
  return true;
}

// The framework hands this hook the status of whatever ran before, such as an add left with Esc.
template <typename Record>
void CodeMaintenance<Record>::before_search() {
  status = HookStatus::Proceed;
}

template <typename Record>
void CodeMaintenance<Record>::before_change() {
  // The code field is bound to the record, so a newly typed code replaces the old one there. This
  // copy is what before_rewrite compares with and puts back.
  code_before_change_ = value(kCodeField);
  status = HookStatus::Proceed;
}

template <typename Record>
void CodeMaintenance<Record>::before_rewrite() {
  status = HookStatus::Proceed;
  // A change of the name alone ends here: the chart is not read and this hook begins no
  // transaction.
  if (value(kCodeField) == code_before_change_) return;
  if (refuse_carried_code(code_before_change_, "changed")) {
    // The old code goes back into the field and onto the screen; a new name typed beside it is
    // left as it is.
    set_value(kCodeField, code_before_change_);
    show_field(kCodeField);
  }
}

template <typename Record>
void CodeMaintenance<Record>::before_delete() {
  status = HookStatus::Proceed;
  // The result is not needed, since a refusal has already set status.
  refuse_carried_code(value(kCodeField), "deleted");
}

// The member templates are defined in this source file, so these two lines provide the code that
// other sources link to. Another record type would need its own CodeForm and a line here.
template class CodeMaintenance<OfficeRecord>;
template class CodeMaintenance<DepartmentRecord>;

}  // namespace tresk
