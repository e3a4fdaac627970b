/*
 * Keeps the accounts file through a form whose fields lie directly in the accounts record buffer,
 * so reading another account also changes what the form holds. The base class calls the hooks for
 * entry, search, change and deletion, and they answer through status. Lookups that borrow a record
 * buffer put it back afterwards. Before an account is stored or deleted, its hook opens a record
 * transaction, repeats the checks that another station could have upset and writes the dependent
 * records. The panel below the form is drawn from range_lines_, or from sub_range_lines_ whenever
 * that is not empty.
 */
#include "programs/acctchrt/chart_of_accounts.h"

#include "core/record_writes.h"

namespace tresk {
namespace {

constexpr int kPanelColumn = 20;
constexpr int kNameColumn = 45;
constexpr int kNameWidth = 30;
constexpr int kMessageRow = Screen::kMessageRow;
// Rows 11 to 22 belong to the panel. The form's ranges heading must stay on row 10, or the
// clearing in print_range_panel wipes it.
constexpr int kPanelTop = 11;     // the first row below the ranges' heading
constexpr int kPanelBottom = 22;  // the last row of the panel

// A write that must not fail: a duplicate is harmless where the caller says so, anything else
// is an error of the program, which undoes the transaction around it.
bool written(int status, bool duplicate_is_harmless, const std::string& file, int operation,
             const char* what) {
  // True means that a new record went in, false that it was there already. generate_sub_accounts
  // counts accounts by this difference.
  if (status == FileStatus::Success) return true;
  if (status == FileStatus::Duplicate && duplicate_is_harmless) return false;
  throw ProgramError(ErrorNumber::FileStepFailed, {file, operation, status, 0, what});
}

}  // namespace

// The base class comes first because the file blocks are built from its layer. The two look-ups
// take offices_ and departments_, so the class must go on declaring those files ahead of them. The
// control record stays blank until open_files has read the real one.
ChartOfAccounts::ChartOfAccounts(ProgramContext& context)
    : FormProgram(context),
      accounts_(account_file(layer)),
      control_(ledger_control_file(layer)),
      ranges_(statement_range_file(layer)),
      activity_(activity_file(layer)),
      work_lines_(work_line_file(layer)),
      budgets_(budget_file(layer)),
      offices_(office_file(layer)),
      departments_(department_file(layer)),
      registry_(layer),
      office_lookup_(
          offices_, [](OfficeRecord& r, const std::string& key) { r.office_code.set(key); },
          [](const OfficeRecord& r) {
            // The code keeps its full stored width because it serves as the key; the name is
            // trimmed for display.
            return std::make_pair(r.office_code.str(), r.office_name.trimmed());
          }),
      department_lookup_(
          departments_,
          [](DepartmentRecord& r, const std::string& key) { r.department_code.set(key); },
          [](const DepartmentRecord& r) {
            return std::make_pair(r.department_code.str(), r.department_name.trimmed());
          }),
      control_record_(blank_record<ControlRecord>()) {}

// --- set-up, files and the panel ---------------------------------------------------------------

void ChartOfAccounts::set_up() {
  common.current_program = "ACCTCHRT";
  common.next_program = common.return_program;
  // The program takes no events: on_event runs only before each new record of the add loop.
  event_word = FormEvent::None;
  range_lines_.clear();
  sub_range_lines_.clear();
  found_line_ = 0;
  status = HookStatus::Proceed;
}

void ChartOfAccounts::open_files() {
  constexpr int kFilesAtOnce = 40;
  handle_limit_.set(kFilesAtOnce);  // a limit that stays as it was does no harm
  const bool opened = accounts_.open() == FileStatus::Success;
  AccountRecord& r = accounts_.record;
  // The fields are bound to the record buffer itself: value() and set_value() work on
  // accounts_.record, and whatever is read into that buffer appears in the form. The binding is
  // done before the test below, so it holds on the refusing path too.
  bind_field(kAccountField, r.account);
  bind_field(kTypeField, r.type);
  bind_field(kDescriptionField, r.description);
  bind_field(kOfficeField, r.office);
  bind_field(kDepartmentField, r.department);
  bind_record_image({accounts_.image(), sizeof(AccountRecord)});
  // The tests run from left to right and stop at the first failure. The control file must be
  // opened before its record is read, and an empty control file refuses the program just as a
  // missing one does.
  if (!opened || control_.open() != FileStatus::Success ||
      control_.get_first() != FileStatus::Success || ranges_.open() != FileStatus::Success ||
      activity_.open() != FileStatus::Success) {
    clear_message_lines();
    print_at(kMessageRow, 1,
             "The ledger's files are not complete: finish its control information first.");
    beep();
    wait_key();
    status = HookStatus::RefusedWithMessage;
    return;
  }
  // A copy is kept because above_balance_sheet needs the control values long after the file's own
  // buffer may have been read into again.
  control_record_ = control_.record;
  load_range_lines();
  // The results of these four opens are not tested, as the program can run without the files. Code
  // that uses them asks is_open() first: without the office file, for example, a typed office code
  // counts as not found.
  work_lines_.open();
  budgets_.open();
  offices_.open();
  departments_.open();
  registry_.register_station();
  status = HookStatus::Proceed;
}

void ChartOfAccounts::apply_to_exclusive_files(FileOperation operation) {
  // Activity and budgets are the two files from which delete_account_records erases. before_delete
  // hands this method to ExclusiveUse, so a further file erased from there belongs here too.
  activity_.call(operation);
  budgets_.call(operation);
}

void ChartOfAccounts::close_files() {
  accounts_.close();
  control_.close();
  ranges_.close();
  activity_.close();
  work_lines_.close();
  budgets_.close();
  offices_.close();
  departments_.close();
  registry_.close_station_file();
  handle_limit_.set(0);
  status = HookStatus::Proceed;
}

void ChartOfAccounts::load_range_lines() {
  constexpr int kStatementOrder = 1;
  std::vector<StatementRangeRecord> ranges;
  // The ranges are read in the order of index 1, not by their number. range_lines_of and
  // find_range_line depend on that order.
  for (int read = ranges_.get_first(kStatementOrder); read == FileStatus::Success;
       read = ranges_.get_next(kStatementOrder)) {
    ranges.push_back(ranges_.record);
  }
  range_lines_ = range_lines_of(ranges);
}

void ChartOfAccounts::load_sub_range_lines() {
  sub_range_lines_.clear();
  // found_line_ counts from 1. It is 0 only when there are no range lines at all, because an
  // account beyond the last maximum is given the last line.
  found_line_ = find_range_line(range_lines_, value(kAccountField));
  if (found_line_ == 0) return;
  const RangeLine& line = range_lines_[found_line_ - 1];
  ranges_.record = blank_record<StatementRangeRecord>();
  ranges_.record.range_number.set(line.range_number);
  // A range that cannot be read stays empty here, and sub_range_lines_of then writes the line
  // saying that there are no subranges.
  std::optional<StatementRangeRecord> range;
  if (ranges_.get_equal() == FileStatus::Success) range = ranges_.record;
  sub_range_lines_ = sub_range_lines_of(line, range);
}

void ChartOfAccounts::empty_sub_range_lines() {
  sub_range_lines_.clear();
  found_line_ = 0;
}

void ChartOfAccounts::print_range_panel() {
  // An empty sub-range list is the sign to show all ranges, so emptying it is enough to switch the
  // panel back.
  const bool ranges_shown = sub_range_lines_.empty();
  std::vector<std::string> lines = sub_range_lines_;
  if (ranges_shown) {
    lines.clear();
    for (const RangeLine& line : range_lines_) lines.push_back(line.text);
  }
  // Eleven range lines start one row higher, below the heading still.
  const int first = ranges_shown && lines.size() == kPanelLines ? kPanelTop : kPanelTop + 1;
  use_normal_colours();
  // All twelve rows are blanked first, because the new list may be shorter than the old one or
  // start a row lower. Eleven range lines fill rows 11 to 21; ten fill rows 12 to 21.
  for (int row = kPanelTop; row <= kPanelBottom; ++row) print_at(row, 1, std::string(80, ' '));
  for (std::size_t i = 0; i < lines.size() && i < kPanelLines; ++i) {
    print_at(first + static_cast<int>(i), kPanelColumn, lines[i]);
  }
}

void ChartOfAccounts::show_type_word() {
  use_normal_colours();
  const FieldDefinition& d = field(kTypeField);
  // The field shows the letter and this adds the rest of the word right after it: "N" is followed
  // by "ormal". The endings are of equal length, so a new one covers the old.
  print_at(d.row, d.column + 1, type_word_ending(static_cast<AccountType>(value(kTypeField)[0])));
}

// A form with no account in it yet: the account and its kind may be typed.
void ChartOfAccounts::start_empty_form() {
  // before_change makes these two fields display-only, and they stay so until they are opened
  // again here. The sub-ranges are emptied before the notes are drawn, so that the panel shows all
  // ranges and not those of the previous account.
  field(kAccountField).type = FieldType::Number;
  field(kTypeField).type = FieldType::Text;
  open_office_and_department();
  empty_sub_range_lines();
  show_record_notes();
}

// What stands beside the fields: the panel of ranges, the word for the account's kind, the
// names of its office and department.
void ChartOfAccounts::show_record_notes() {
  print_range_panel();
  show_type_word();
  show_office_or_department(kOfficeField);
  show_office_or_department(kDepartmentField);
}

bool ChartOfAccounts::show_office_or_department(int field_number) {
  const int row = field(field_number).row;
  use_normal_colours();
  // The name area is cleared before anything is decided, so a code that was blanked leaves no old
  // name behind.
  print_at(row, kNameColumn, std::string(kNameWidth, ' '));
  const std::string code = value(field_number);
  // A blank code is valid and counts as found. typed_codes_on_file relies on this for accounts
  // without an office or department.
  if (is_blank(code)) return true;
  const bool office = field_number == kOfficeField;
  bool found = false;
  std::string name;
  if (office && offices_.is_open()) {
    // The read replaces the whole office record, so the buffer is saved and put back for whoever
    // was using it. The name must be taken out before that.
    const OfficeRecord saved = offices_.record;
    offices_.record.office_code.set(code);
    found = offices_.get_equal() == FileStatus::Success;
    name = offices_.record.office_name.str();
    offices_.record = saved;
  } else if (!office && departments_.is_open()) {
    const DepartmentRecord saved = departments_.record;
    departments_.record.department_code.set(code);
    found = departments_.get_equal() == FileStatus::Success;
    name = departments_.record.department_name.str();
    departments_.record = saved;
  }
  if (!found) name = office ? "* Office cannot be found *" : "* Department cannot be found *";
  print_at(row, kNameColumn, name);
  return found;
}

bool ChartOfAccounts::typed_codes_on_file(const std::string& office_before,
                                          const std::string& department_before) {
  for (const int f : {kOfficeField, kDepartmentField}) {
    // A code equal to the one before is passed over, even if it has since been deleted from its
    // file. before_add passes empty strings, so there the codes that are filled in are looked up.
    if (value(f) == (f == kOfficeField ? office_before : department_before)) continue;
    if (!show_office_or_department(f)) {
      // Entry resumes at the refused code. The loop stops at the first one, so a wrong department
      // is reported only after the office is right.
      start_field = f;
      beep();
      return false;
    }
  }
  return true;
}

bool ChartOfAccounts::above_balance_sheet() const {
  // The comparison is of text, character by character. It is strict: an account equal to the top
  // still belongs to the balance sheet and takes no codes.
  return value(kAccountField) > control_record_.asset_liability_top.view();
}

// Office and department stand only on accounts above the balance sheet. While an account is
// added they are blanked as well when taken away, so that no code typed or refused is stored
// where it cannot be corrected; a stored account keeps the codes it has.
void ChartOfAccounts::close_office_and_department(bool blank) {
  for (const int f : {kOfficeField, kDepartmentField}) {
    field(f).type = FieldType::DisplayOnly;
    if (!blank) continue;
    set_value(f, "");
    show_field(f);
    use_normal_colours();
    print_at(field(f).row, kNameColumn, std::string(kNameWidth, ' '));
  }
}

void ChartOfAccounts::open_office_and_department() {
  field(kOfficeField).type = FieldType::Text;
  field(kDepartmentField).type = FieldType::Text;
}

void ChartOfAccounts::show_notice(const std::string& text) {
  clear_message_lines();
  use_normal_colours();
  // This waits for a key, so it is called with no record transaction open: the callers commit or
  // abandon first. Otherwise other stations could be held up until someone answers.
  message_text = text;
  show_message(kMessageRow);
  tone(1000, 0.7);
  wait_key();
  clear_message_lines();
  message_text.clear();
}

// --- the hooks of entry ------------------------------------------------------------------------

void ChartOfAccounts::on_event() {
  start_empty_form();
  status = HookStatus::Proceed;
}

void ChartOfAccounts::after_field_shown() {
  if (field_index == kAccountField) print_range_panel();
  if (field_index == kTypeField) show_type_word();
  // A form painted again shows the names beside the codes again.
  if (field_index == kOfficeField || field_index == kDepartmentField) {
    show_office_or_department(field_index);
  }
}

void ChartOfAccounts::after_field_added() {
  status = HookStatus::Proceed;
  // check_field may show other fields, such as the account after a group type is typed. The index
  // is put back so that entry goes on from the field just typed.
  const int remembered = field_index;
  check_field(true);
  field_index = remembered;
}

void ChartOfAccounts::after_field_changed() {
  status = HookStatus::Proceed;
  const int remembered = field_index;
  check_field(false);
  field_index = remembered;
}

void ChartOfAccounts::check_field(bool add_mode) {
  switch (field_index) {
    case kAccountField:
      // In a change the account is display-only, so its range and the state of the code fields are
      // already settled.
      if (!add_mode) return;
      load_sub_range_lines();
      print_range_panel();
      if (above_balance_sheet()) {
        open_office_and_department();
      } else {
        close_office_and_department(true);
      }
      return;
    case kTypeField:
      show_type_word();
      if (static_cast<AccountType>(value(kTypeField)[0]) == AccountType::Group) {
        if (add_mode) {
          // A group stands for the whole four-digit number, so 4010.25 typed with type G is shown
          // as 4010.00. before_add then turns it into the stored group key, "4010" and three
          // blanks.
          set_value(kAccountField, value(kAccountField).substr(0, 4) + ".00");
          show_field(kAccountField);
        }
        close_office_and_department(true);
      } else if (above_balance_sheet()) {
        open_office_and_department();
      }
      return;
    case kOfficeField:
    case kDepartmentField:
      // A code passed through untouched is not the bookkeeper's to correct here.
      if (field(field_index).type == FieldType::DisplayOnly) return;
      if (!show_office_or_department(field_index)) status = HookStatus::Refused;
      return;
    default:
      return;
  }
}

void ChartOfAccounts::before_help() {
  // The look-up is offered only while its file is open; help for the other fields gets no list
  // from here.
  if (help_field == kOfficeField && offices_.is_open()) help_lookup = &office_lookup_;
  if (help_field == kDepartmentField && departments_.is_open()) {
    help_lookup = &department_lookup_;
  }
}

int ChartOfAccounts::perform_file_operation(FileOperation operation) {
  return perform_on(accounts_, operation, 0);
}

// --- searching and changing --------------------------------------------------------------------

void ChartOfAccounts::before_search() {
  start_empty_form();
  status = HookStatus::Proceed;
}

void ChartOfAccounts::after_search_start() {
  if (!is_blank(value(kAccountField)) && value(kTypeField) == "G") {
    // A group is stored under its group key.
    const std::string key = group_key(value(kAccountField));
    // The form's normal account would miss the stored key: for 4010.00 the group lies under "4010"
    // and three blanks. The search is begun again with that key, narrowed to its first four
    // characters, and the new result replaces the file status of the first start.
    set_value(kAccountField, key);
    set_search_value(kAccountField, key);
    search_key = key.substr(0, 4);
    file_status = perform_file_operation(FileOperation::BeginSearch);
  }
  status = HookStatus::Proceed;
}

void ChartOfAccounts::filter_found_record() {
  // A pending account belongs to the chart conversion's table, which adds and deletes it
  // with its pair.
  if (accounts_.record.account.view() >= kProfitLossContra || is_pending(accounts_.record)) {
    status = HookStatus::Refused;
    return;
  }
  // The found account can be taken from the form because the fields lie in the record just read.
  // The sub-ranges must be loaded before the notes are drawn, since the panel prints them.
  load_sub_range_lines();
  show_record_notes();
  status = HookStatus::Proceed;
}

void ChartOfAccounts::before_change() {
  field(kAccountField).type = FieldType::DisplayOnly;
  field(kTypeField).type = FieldType::DisplayOnly;
  // Groups and balance sheet accounts take no codes. They are closed without blanking, so that
  // opening an account for change does not alter it.
  if (above_balance_sheet() && value(kTypeField) != "G") {
    open_office_and_department();
  } else {
    close_office_and_department(false);
  }
  // The codes are noted before anything can be typed; before_rewrite compares with them to find
  // which codes are new.
  office_before_change_ = value(kOfficeField);
  department_before_change_ = value(kDepartmentField);
  status = HookStatus::Proceed;
}

// A code the change brought in may have been deleted at another station since it was typed:
// it is read again where no station can delete it before the account is written.
void ChartOfAccounts::before_rewrite() {
  begin_record_transaction();
  status = typed_codes_on_file(office_before_change_, department_before_change_)
               ? HookStatus::Proceed
               : HookStatus::Refused;
}

// --- adding ------------------------------------------------------------------------------------

bool ChartOfAccounts::account_on_file(const std::string& account) {
  // The read would overwrite the account being typed, since the form's fields lie in this buffer.
  // The whole record is therefore saved and put back.
  const AccountRecord saved = accounts_.record;
  accounts_.record.account.set(account);
  const bool found = accounts_.get_equal() == FileStatus::Success;
  accounts_.record = saved;
  return found;
}

void ChartOfAccounts::insert_activity_record(const std::string& account) {
  // An empty activity record: every amount zero. One that is there already stays.
  activity_.record = zero_record<ActivityRecord>();
  activity_.record.account.set(account);
  activity_.record.sub_key.set("0");
  // A duplicate is harmless here: the existing record may hold amounts and must not be replaced by
  // zeros.
  written(activity_.insert(), true, activity_.name(), 2,
          "The activity record of a new account could not be written.");
}

void ChartOfAccounts::raise_setup_level() {
  ChainParameters& chain = common.chain_parameters;
  // Only level 2 is raised, so once the level is 3 later additions leave the control file alone.
  if (chain.setup_level() != 2) return;
  bool raised = false;
  const int result = apply_to_current(
      control_,
      [this] {
        if (control_.get_first() != FileStatus::Success) {
          throw ProgramError(ErrorNumber::RereadFailed,
                             {control_.name(), static_cast<int>(FileOperation::GetFirst),
                              control_.status(), 0, "The control record could not be read again."});
        }
        return control_.status();
      },
      [&](ControlRecord& c) {
        // The level on file decides, not the one this station remembers. If another station has
        // already raised it to 3, this station takes over the 3 and changes nothing in the record.
        chain.set_setup_level(c.setup_level.str());
        raised = chain.setup_level() == 2;
        if (raised) c.setup_level.set("3");
        return raised;
      });
  written(result, false, control_.name(), 3, "The control record could not be written.");
  if (!raised) return;
  // The station's own level and its control copy follow only after the write has succeeded.
  chain.set_setup_level("3");
  control_record_ = control_.record;
}

std::vector<std::string> ChartOfAccounts::codes_on_file(bool offices) {
  // The place in this list is the number used in a pattern: the first code on file is 1, the
  // second 2. The codes must therefore keep the file's key order. A closed file gives an empty
  // list.
  std::vector<std::string> codes;
  if (offices && offices_.is_open()) {
    const OfficeRecord saved = offices_.record;
    for (int read = offices_.get_first(); read == FileStatus::Success; read = offices_.get_next())
      codes.push_back(offices_.record.office_code.str());
    offices_.record = saved;
  } else if (!offices && departments_.is_open()) {
    const DepartmentRecord saved = departments_.record;
    for (int read = departments_.get_first(); read == FileStatus::Success;
         read = departments_.get_next())
      codes.push_back(departments_.record.department_code.str());
    departments_.record = saved;
  }
  return codes;
}

void ChartOfAccounts::before_add() {
  begin_record_transaction();
  // A description such as "*12*03" is an order to generate accounts. The entry is saved around the
  // work because generation uses the same record buffer, and it is refused afterwards so that it
  // is not stored as an account.
  if (const auto pattern = parse_sub_account_pattern(value(kDescriptionField))) {
    // The typed entry only asks for the generation; it is not stored itself.
    const AccountRecord typed = accounts_.record;
    generate_sub_accounts(*pattern);
    accounts_.record = typed;
    show_page_fields();
    status = HookStatus::Refused;
    return;
  }
  const bool group = value(kTypeField) == "G";
  // The key must have its stored form before the duplicate test, or an existing group would not be
  // found.
  if (group) set_value(kAccountField, group_key(value(kAccountField)));
  const std::string account = value(kAccountField);
  // An account on file already gets the framework's duplicate refusal, and nothing else.
  if (account_on_file(account)) {
    status = HookStatus::Proceed;
    return;
  }
  // A code typed may have been deleted at another station since: it is read again here.
  if (!typed_codes_on_file("", "")) {
    status = HookStatus::Refused;
    return;
  }
  raise_setup_level();
  // A group gets no activity record; the other types start with an empty one.
  if (!group) insert_activity_record(account);
  status = HookStatus::Proceed;
}

void ChartOfAccounts::generate_sub_accounts(const SubAccountPattern& pattern) {
  const AccountRecord typed = accounts_.record;
  const auto refuse = [this](const char* text) {
    // The transaction is ended before the notice waits for its key.
    abandon_record_transaction();
    show_notice(text);
  };
  accounts_.record = blank_record<AccountRecord>();
  // Only the account number is carried over, so that base holds what is on file and not what was
  // typed over it.
  accounts_.record.account = typed.account;
  if (accounts_.get_equal() != FileStatus::Success) {
    refuse("Sub-accounts are generated from an account on file.  Press any key to continue.");
    return;
  }
  const AccountRecord base = accounts_.record;
  if (!base.office.is_blank() || !base.department.is_blank()) {
    refuse("The base account has an office or department.  Press any key to continue.");
    return;
  }
  // A first number of 0 leaves that dimension out, whatever its last number is, so only the first
  // numbers are tested.
  const bool wants_codes = pattern.first_office > 0 || pattern.first_department > 0;
  if (wants_codes && base.account.view() <= control_record_.asset_liability_top.view()) {
    refuse("Balance sheet accounts have no offices or departments.  Press any key.");
    return;
  }
  // A group type typed for the entry would make every sub-account a group: they keep the
  // base account's type then.
  const CodeLetter<AccountType> type = typed.type == AccountType::Group ? base.type : typed.type;
  int generated = 0;
  accounts_.record = blank_record<AccountRecord>();
  accounts_.record.account.set(group_key(base.account.view()));
  accounts_.record.type.set(AccountType::Group);
  accounts_.record.description = base.description;
  // A group that exists already is kept and not counted. With "*12*11", two offices and one
  // department on file and no accounts there yet, the notice reports 3: the group and two
  // accounts.
  if (written(accounts_.insert(), true, accounts_.name(), 2, "An account could not be written."))
    ++generated;
  for (const PlannedAccount& planned :
       plan_sub_accounts(base.account.view(), pattern, codes_on_file(true), codes_on_file(false))) {
    accounts_.record = blank_record<AccountRecord>();
    accounts_.record.account.set(planned.account);
    accounts_.record.type = type;
    accounts_.record.description = base.description;
    accounts_.record.office.set(planned.office);
    accounts_.record.department.set(planned.department);
    if (written(accounts_.insert(), true, accounts_.name(), 2, "An account could not be written."))
      ++generated;
    // This also runs for an account that was there already, which fills in a missing activity
    // record and leaves an existing one as it is.
    insert_activity_record(planned.account);
  }
  if (generated > 0) raise_setup_level();
  commit_record_transaction();
  show_notice(std::to_string(generated) + (generated == 1 ? " account was" : " accounts were") +
              " added.  Press any key to continue.");
}

// --- deleting ----------------------------------------------------------------------------------

ControlRecord ChartOfAccounts::read_control_record() {
  // If the record cannot be read, the last good copy is used.
  if (control_.get_first() == FileStatus::Success) control_record_ = control_.record;
  return control_record_;
}

void ChartOfAccounts::before_delete() {
  // The number is copied out first, because the checks and the deletion work on several record
  // buffers.
  const std::string account = accounts_.record.account.str();
  const auto apply = [this](FileOperation operation) { apply_to_exclusive_files(operation); };
  // This first check spares the other stations: an account that must stay is refused without
  // asking for exclusive use of the files.
  DeletionRefusal refusal = check_deletion(read_control_record(), account, activity_, work_lines_);
  if (refusal == DeletionRefusal::None) {
    // The checks are made again where nothing can change under them: the account's records go
    // in the same transaction as the account itself.
    begin_record_transaction();
    ExclusiveUse exclusive(registry_, apply);
    // The control record is read again as well, since the required accounts may have been changed
    // in the meantime.
    refusal = check_deletion(read_control_record(), account, activity_, work_lines_);
    if (refusal == DeletionRefusal::None) delete_account_records(account);
    exclusive.end();
    if (refusal != DeletionRefusal::None) abandon_record_transaction();
  }
  if (refusal != DeletionRefusal::None) {
    show_notice(refusal_message(refusal));
    status = HookStatus::Refused;
    return;
  }
  status = HookStatus::Proceed;
}

void ChartOfAccounts::delete_account_records(const std::string& account) {
  while (true) {
    // The search starts afresh after each deletion, with the lowest key the account can have. The
    // loop ends when the next record belongs to another account or none is left, so an account
    // without activity is no error.
    activity_.record = zero_record<ActivityRecord>();
    activity_.record.account.set(account);
    if (activity_.get_greater_or_equal() != FileStatus::Success ||
        activity_.record.account != account) {
      break;
    }
    written(activity_.erase(), false, activity_.name(), 4,
            "An activity record of the account could not be deleted.");
  }
  // A closed budget file skips this loop altogether.
  while (budgets_.is_open()) {
    budgets_.record = blank_record<BudgetRecord>();
    budgets_.record.account.set(account);
    if (budgets_.get_greater_or_equal() != FileStatus::Success ||
        budgets_.record.account != account) {
      break;
    }
    written(budgets_.erase(), false, budgets_.name(), 4,
            "A budget of the account could not be deleted.");
  }
}

}  // namespace tresk
