#include "companions/chart_listing.h"

#include "companions/report_companions.h"
#include "core/file_blocks.h"
#include "platform/plain_text.h"
#include "platform/widgets/report_viewer.h"

namespace tresk {
namespace {

std::string type_name(const AccountRecord& account) {
  if (is_pending(account)) return "Pending";
  switch (account.type.code()) {
    case AccountType::Normal:
      return "Normal";
    case AccountType::Memo:
      return "Memo";
    case AccountType::Group:
      return "Group";
  }
  return "";
}

}  // namespace

void list_chart(DataLayer& layer, const LineSink& line) {
  auto accounts = account_file(layer);
  auto control = ledger_control_file(layer);
  std::string company;
  if (control.open() == FileStatus::Success && control.get_first() == FileStatus::Success) {
    company = control.record.company_name.trimmed();
  }
  control.close();
  for (const std::string& heading : report_heading(layer, company, "Chart of Accounts Listing")) {
    line(heading);
  }
  line("");
  line("Account  Description                      Type     Office Dept");
  line("");
  int count = 0;
  if (accounts.open() == FileStatus::Success) {
    for (int read = accounts.get_first(); read == FileStatus::Success; read = accounts.get_next()) {
      const AccountRecord& r = accounts.record;
      const bool group = r.type == AccountType::Group;
      std::string text = pad(r.account.str(), 9) +
                         pad((group ? "" : "  ") + r.description.trimmed(), 33) +
                         pad(type_name(r), 9) + pad(r.office.str(), 7) + r.department.str();
      text.erase(text.find_last_not_of(' ') + 1);
      line(text);
      ++count;
    }
  }
  accounts.close();
  line("");
  line(std::to_string(count) + (count == 1 ? " account" : " accounts"));
}

void ChartListing::run() {
  start_listing("CHARTRPT", "Chart of Accounts Listing", "Listing the chart of accounts...");
  ReportOutput report(layer, "CHARTRPT");
  list_chart(layer, report.sink());
  const std::string path = report.finish();
  show_report(console, layer.store().file_system(), path);
  chain_to(common.return_program);
}

}  // namespace tresk
