/*
 * Builds the chart of accounts as lines of text and shows it as a saved report.
 * chart_listing_lines takes the company name from the control file, then walks the account file
 * and ends with a count; run() saves the lines, shows the saved file and chains to the return
 * program. A file that does not open raises no error here: the name stays empty or the count is 0.
 */
#include "companions/chart_listing.h"

#include "companions/report_companions.h"
#include "core/file_blocks.h"
#include "platform/plain_text.h"
#include "platform/widgets/report_viewer.h"

namespace tresk {
namespace {

std::string type_name(const AccountRecord& account) {
  // Pending is tested first, so it hides the account's actual type.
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

std::vector<std::string> chart_listing_lines(DataLayer& layer) {
  auto accounts = account_file(layer);
  auto control = ledger_control_file(layer);
  std::string company;
  if (control.open() == FileStatus::Success && control.get_first() == FileStatus::Success) {
    company = control.record.company_name.trimmed();
  }
  control.close();
  std::vector<std::string> lines = report_heading(layer, company, "Chart of Accounts Listing");
  lines.insert(lines.end(),
               {"", "Account  Description                      Type     Office Dept", ""});
  int count = 0;
  if (accounts.open() == FileStatus::Success) {
    // Any status but Success ends the loop, not just the end of the file.
    for (int read = accounts.get_first(); read == FileStatus::Success; read = accounts.get_next()) {
      const AccountRecord& r = accounts.record;
      const bool group = r.type == AccountType::Group;
      // Accounts other than groups are indented by two spaces, inside the same 33-character
      // column.
      std::string line = pad(r.account.str(), 9) +
                         pad((group ? "" : "  ") + r.description.trimmed(), 33) +
                         pad(type_name(r), 9) + pad(r.office.str(), 7) + r.department.str();
      // Drops trailing blanks, as when the department is empty. For an all-blank line npos + 1
      // wraps to 0 and the line becomes empty.
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
      ++count;
    }
  }
  accounts.close();
  lines.emplace_back();
  lines.push_back(std::to_string(count) + (count == 1 ? " account" : " accounts"));
  return lines;
}

void ChartListing::run() {
  start_listing("CHARTRPT", "Chart of Accounts Listing", "Listing the chart of accounts...");
  const std::vector<std::string> report = chart_listing_lines(layer);
  // Through the store's file system, as every other report is written.
  const std::string path = save_report(layer, "CHARTRPT", report);
  show_report(console, layer.store().file_system(), path);
  chain_to(common.return_program);
}

}  // namespace tresk
