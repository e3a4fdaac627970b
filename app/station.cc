/*
 * Starts a station and keeps it moving from program to program. The constructor opens the store,
 * takes the user's sign-on lock and builds the shared variables; after that, run looks up a name
 * in a fixed table, runs that program and takes the next name from the way it ended. Programs
 * leave by exception: ChainTo names a successor, EndRun carries the exit code and reason. An empty
 * name stops the loop. The shared variables and the station state outlive each program, while the
 * program objects do not.
 */
#include "app/station.h"

#include <map>
#include <stdexcept>

#include "companions/chart_listing.h"
#include "companions/code_maintenance.h"
#include "companions/journal_posting.h"
#include "companions/menu.h"
#include "companions/other_module_companions.h"
#include "companions/reindex.h"
#include "companions/report_companions.h"
#include "companions/statements.h"
#include "companions/unposting_list_report.h"
#include "core/product_control.h"
#include "programs/acctchrt/chart_of_accounts.h"
#include "programs/acctmove/activity_transfer.h"
#include "programs/acthstry/account_history.h"
#include "programs/budgets/budget_entry.h"
#include "programs/ctlmaint/control_information.h"
#include "programs/jeentry/journal_entry.h"
#include "programs/ledsetup/ledger_setup.h"
#include "programs/modeswap/mode_change.h"
#include "programs/prdshut/period_close.h"
#include "programs/renumdef/conversion_table.h"
#include "programs/renumrun/conversion_run.h"
#include "programs/spandef/statement_ranges.h"
#include "programs/undopost/unposting.h"
#include "programs/xmodpost/other_module_posting.h"
#include "programs/yearshut/year_end_close.h"

namespace tresk {
namespace {

using Runner = std::function<void(ProgramContext&)>;

// Wraps a program class in a plain function, so that classes of different types fit one table. The
// object is built anew on each run and destroyed when it ends; whatever must last until the next
// program has to go through the context.
template <typename Program>
Runner form_program() {
  return [](ProgramContext& context) {
    Program program(context);
    program.run_form_program();
  };
}

// Differs from form_program only in the entry point called, so a class listed under the wrong
// wrapper fails to compile unless it has both.
template <typename Program>
Runner batch_program() {
  return [](ProgramContext& context) {
    Program program(context);
    program.run_batch_program();
  };
}

// Built on the first call and kept for the life of the process. A program can be chained to only
// if its name stands here, spelled exactly so, as the look-up is case-sensitive.
const std::map<std::string, Runner>& program_table() {
  static const std::map<std::string, Runner> table = {
      {"TRKMENU", batch_program<Menu>()},
      {"KSLROPTS", batch_program<ReportOptions>()},
      {"JECHKRPT", batch_program<ProofList>()},
      {"JECOMRPT", batch_program<PostedEntriesReport>()},
      {"REPSETUP", batch_program<ReportSetUp>()},
      {"BALRPT", batch_program<BalanceSheetReport>()},
      {"PLSTMRPT", batch_program<IncomeStatementReport>()},
      {"JEENTRY", form_program<JournalEntry>()},
      {"ACCTCHRT", form_program<ChartOfAccounts>()},
      {"SITEMNT", form_program<OfficeMaintenance>()},
      {"UNITMNT", form_program<DepartmentMaintenance>()},
      {"CHARTRPT", batch_program<ChartListing>()},
      {"JECOMMIT", batch_program<JournalPosting>()},
      {"XMODPOST", batch_program<OtherModulePosting>()},
      {"XMODGATE", batch_program<OtherModuleGate>()},
      {"XMODRPT", batch_program<OtherModulePostingList>()},
      {"HALFMNTH", batch_program<MidMonthAccruals>()},
      {"CTLMAINT", form_program<ControlInformation>()},
      {"LEDSETUP", form_program<LedgerSetup>()},
      {"MODESWAP", batch_program<ModeChange>()},
      {"SPANDEF", form_program<StatementRanges>()},
      {"PRDSHUT", form_program<PeriodClose>()},
      {"YEARSHUT", batch_program<YearEndClose>()},
      {"UNDOPOST", form_program<Unposting>()},
      {"UNDORPT", batch_program<UnpostingListReport>()},
      {"ACCTMOVE", form_program<ActivityTransfer>()},
      {"RENUMDEF", form_program<ConversionTable>()},
      {"ACTHSTRY", form_program<AccountHistory>()},
      {"BUDGETS", form_program<BudgetEntry>()},
      {"RENUMRUN", batch_program<ConversionRun>()},
      {"KSLREIDX", batch_program<Reindex>()},
  };
  return table;
}

}  // namespace

bool is_known_program(const std::string& name) {
  return program_table().count(name) != 0;
}

std::vector<std::string> known_programs() {
  std::vector<std::string> names;
  // The map is walked in key order, so the names come out sorted, not in the order of the table
  // above.
  for (const auto& [name, runner] : program_table()) names.push_back(name);
  return names;
}

SharedCommon initial_shared_variables(const StationOptions& options) {
  SharedCommon common;
  common.selection_code = "M";
  common.current_program = "TRKMENU";
  common.return_program = "TRKMENU";
  // The separator is added here, so the directory "data" becomes the path "data/".
  common.data_path = options.data_directory + "/";
  common.ledger_installed = 1;
  ChainParameters& chain = common.chain_parameters;
  chain.set_multi_user_code(options.single_user ? '\0' : '\x01');
  chain.set_user_id(options.user_id);
  // Colours: the frame, box, normal, data, message and notice pairs.
  const char colours[] = {15, 1, 15, 1, 1, 7, 0, 15, 1, 14, 4, 11, 0};
  // The length is passed explicitly because the array holds zero bytes: read as a C string, it
  // would end after the first six values.
  chain.set_colour_codes(std::string_view(colours, sizeof colours));
  chain.set_form_option('\0');
  // The keys the field editor hands back: general help (F1, Alt-H) and the two look-up keys.
  const char keys[] = {59, static_cast<char>(133), static_cast<char>(134), 35};
  chain.set_editor_keys(std::string_view(keys, sizeof keys));
  chain.set_setup_level("0");
  common.editor_colours = {15, 1, 0, 7};
  return common;
}

Station::Station(store::FileSystem& file_system, Terminal& terminal, Clock& clock,
                 StationOptions options)
    : options_(std::move(options)), console_(terminal, clock), clock_(clock) {
  store::StoreOptions store_options;
  store_options.single_user = options_.single_user;
  // The store gets this callback before it is opened, so it must use only what the initializer
  // list has already built; the console is, the shared variables are not yet set.
  store_options.on_wait = [this](bool waiting) {
    Screen& screen = console_.screen();
    if (waiting) {
      screen.put(Screen::kMessageRow, 1,
                 " Waiting for another station to finish with the ledger files...        ", 0x4F);
    } else {
      screen.fill(25, 1, 80, ' ', 0x07);
    }
    // Presented at once, since the program that caused the wait is not running to refresh the
    // screen itself.
    console_.present_now();
  };
  try {
    store_ = std::make_unique<store::Store>(file_system, options_.data_directory, store_options);
  } catch (const std::exception& failure) {
    // Whatever standard exception the store raised, the caller sees the one type the constructor
    // promises.
    throw std::runtime_error(failure.what());
  }
  // The lock belongs to the data directory's store, so the store must be open first. Throwing here
  // destroys the store again, as no station comes into being.
  if (!store_->try_named_lock(sign_on_lock_name(options_.user_id))) {
    throw std::runtime_error("user " + options_.user_id +
                             " is signed on already at another station");
  }
  // Reads options_, since the parameter was moved from in the initializer list.
  common_ = initial_shared_variables(options_);
  console_.set_transaction_check([this] { return store_->in_transaction(); });
}

Station::~Station() = default;

// An unknown name and a plain return both give "", which ends the run with the exit code as it
// was.
std::string Station::run_program(const std::string& name) {
  auto found = program_table().find(name);
  if (found == program_table().end()) return "";
  ProgramContext context{common_,          *store_, console_, clock_, options_.help_directory,
                         is_known_program, &state_};
  try {
    found->second(context);
  } catch (const ChainTo& chain) {
    return chain.program;
  } catch (const EndRun& end) {
    exit_code_ = end.exit_code;
    end_reason_ = end.reason;
    return "";
  }
  return "";
}

int Station::run(const std::string& first) {
  std::string next = first;
  while (!next.empty()) next = run_program(next);
  return exit_code_;
}

}  // namespace tresk
