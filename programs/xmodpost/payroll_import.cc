#include "programs/xmodpost/payroll_import.h"

#include "core/record_writes.h"

#include <algorithm>
#include <cstdio>

#include "core/dictionary.h"
#include "core/file_blocks.h"
#include "core/period.h"
#include "platform/plain_text.h"
#include "platform/store/file_system.h"

namespace tresk {
namespace {

constexpr const char* kTransferPrefix = "TRESKP";
constexpr const char* kTransferSuffix = ".DAT";

// The whole text of a file; nothing when it is not there. One that is there and cannot be read
// (a link, a fifo, a file kept from this user) raises the system's error, which names it.
std::optional<std::string> read_text_or_raise(store::FileSystem& file_system,
                                              const std::string& path) {
  auto file = file_system.open(path, store::OpenMode::ReadOnly);
  if (!file) return std::nullopt;
  std::string text(file->size(), '\0');
  const std::size_t read = file->read_at(0, {text.data(), text.size()});
  text.resize(read);
  return text;
}

// The whole text of a file, or nothing when it cannot be read.
std::optional<std::string> read_text(store::FileSystem& file_system, const std::string& path) {
  try {
    return read_text_or_raise(file_system, path);
  } catch (const store::SystemError&) {
    return std::nullopt;
  }
}

constexpr const char* kControlFile = "GLPA.CTL";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Adds one amount into PA2GL: the record of its account and period holds the sums, its amounts
// left-justified.
void add_payroll_amount(FileBlock<PayrollPostingRecord>& payroll, const TransferLine& line) {
  bool insert = false;
  const int status = apply_to_current(
      payroll,
      [&] {
        payroll.record = blank_record<PayrollPostingRecord>();
        payroll.record.account.set(line.account);
        payroll.record.period.set(line.period);
        const int found = payroll.get_equal();
        insert = found != FileStatus::Success;
        if (insert) {
          // A failed read leaves the buffer alone: the new record starts from its key.
          payroll.record = blank_record<PayrollPostingRecord>();
          payroll.record.account.set(line.account);
          payroll.record.period.set(line.period);
        }
        return found;
      },
      [&](PayrollPostingRecord& record) {
        const auto debit = Money::from_text(record.debit.str());
        const auto credit = Money::from_text(record.credit.str());
        if (!debit || !credit) {
          raise_file_failure(payroll.name(), FileOperation::GetEqual, 0,
                             "The payroll amounts of account " + line.account + " for " +
                                 line.period + " are not amounts.");
        }
        const std::string new_debit = (*debit + line.debit).plain_text();
        const std::string new_credit = (*credit + line.credit).plain_text();
        if (new_debit.size() > 12 || new_credit.size() > 12) {
          raise_file_failure(payroll.name(), FileOperation::Update, 0,
                             "The payroll amounts of account " + line.account + " for " +
                                 line.period + " do not fit their fields of 12 characters.");
        }
        record.debit.set(new_debit);
        record.credit.set(new_credit);
      },
      WhenMissing::Insert);
  if (status != FileStatus::Success) {
    raise_file_failure(payroll.name(), insert ? FileOperation::Insert : FileOperation::Update,
                       status,
                       "The payroll amounts of account " + line.account + " could not be written.");
  }
}

class PayrollImport {
 public:
  explicit PayrollImport(DataLayer& layer)
      : layer_(layer), file_system_(layer.store().file_system()) {}

  std::vector<std::string> run() {
    // A control file that cannot be read stops the posting before this
    // (unreadable_payroll_control).
    const auto text = read_text(file_system_, layer_.path(kControlFile));
    if (!text) return notes_;
    const auto control = payroll_control_of(payroll_control_items(*text));
    if (!control) {
      notes_.push_back("GLPA.CTL names no payroll directory; nothing was imported.");
      return notes_;
    }
    directory_ = control->directory;
    finish_claims();
    std::vector<std::string> seen;
    for (const std::string& code : control->codes) {
      if (std::find(seen.begin(), seen.end(), code) != seen.end()) continue;  // named twice
      seen.push_back(code);
      if (code.find_first_of("/\\") != std::string::npos) {
        notes_.push_back("Payroll transfer code \"" + code +
                         "\" holds a directory separator; it was not imported.");
        continue;
      }
      import_file(std::string(kTransferPrefix) + code + kTransferSuffix);
    }
    return notes_;
  }

 private:
  std::string claim_mark() const {
    return std::string(kTransferSuffix) + "." + layer_.user_id() + "-";
  }

  // Claims of this station that an earlier run left: imported ones are deleted, the others
  // imported now.
  void finish_claims() {
    std::vector<std::string> names;
    try {
      names = file_system_.list_directory(without_separator(directory_));
    } catch (const store::SystemError&) {
      return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::size_t mark = name.find(claim_mark());
      if (name.rfind(kTransferPrefix, 0) != 0 || mark == std::string::npos) continue;
      if (noted(name)) {
        remove_claimed(name);
      } else {
        import_claimed(name, name.substr(0, mark + 4));
      }
    }
  }

  static std::string without_separator(const std::string& directory) {
    if (directory.size() > 1 && directory.back() == '/')
      return directory.substr(0, directory.size() - 1);
    return directory;
  }

  bool noted(const std::string& claimed) {
    auto imports = payroll_import_file(layer_);
    if (!layer_.runtime().file_exists(imports.name())) return false;
    if (imports.open() != FileStatus::Success) return false;
    imports.record = blank_record<PayrollImportRecord>();
    imports.record.claimed_name.set(claimed);
    const bool found = imports.get_equal() == FileStatus::Success;
    imports.close();
    return found;
  }

  void import_file(const std::string& name) {
    const std::string path = directory_ + name;
    if (!file_system_.exists(path)) return;  // nothing to import
    const TimeOfDay now = layer_.clock().now();
    const CalendarDate today = layer_.clock().today();
    const std::string stamp = two_digits(today.year) + two_digits(today.month) +
                              two_digits(today.day) + two_digits(now.hours) +
                              two_digits(now.minutes) + two_digits(now.seconds);
    // The claimed name is the file's own with the mark after it: TRESKP01.DAT.001-261229101530.
    // A name noted by an earlier import is never used again, even when the clock shows the
    // same second: that import's note would pass this file for imported.
    const std::string stem = name.substr(0, name.size() - std::string(kTransferSuffix).size());
    std::string claimed = stem + claim_mark() + stamp;
    for (int copy = 1; file_system_.exists(directory_ + claimed) || noted(claimed); ++copy) {
      claimed = stem + claim_mark() + stamp + "-" + std::to_string(copy);
    }
    if (claimed.size() > 64) {
      notes_.push_back(path + " has too long a name; it was not imported.");
      return;
    }
    try {
      file_system_.rename(path, directory_ + claimed);
      file_system_.sync_directory(without_separator(directory_));
    } catch (const store::SystemError&) {
      notes_.push_back(path + " could not be claimed for the import; it was not imported.");
      return;
    }
    import_claimed(claimed, name);
  }

  // Reads a claimed file and adds its amounts, noting it in the same transaction; a file that
  // cannot be read whole goes back under its own name.
  void import_claimed(const std::string& claimed, const std::string& name) {
    const std::string path = directory_ + name;
    const auto text = read_text(file_system_, directory_ + claimed);
    std::vector<TransferLine> amounts;
    std::optional<std::string> refusal;
    if (!text) {
      refusal = path + " could not be read; it was not imported.";
    } else {
      int number = 0;
      for (const std::string& line : lines_of(*text)) {
        ++number;
        TransferLine read = read_transfer_line(line);
        if (read.kind == TransferLine::Kind::Malformed) {
          refusal = path + " line " + std::to_string(number) +
                    ": its period or amount is not one; the file was not imported.";
          break;
        }
        if (read.kind == TransferLine::Kind::Amount) amounts.push_back(std::move(read));
      }
    }
    if (refusal) {
      notes_.push_back(*refusal);
      put_back(claimed, path);
      return;
    }
    try {
      add_amounts(claimed, amounts);
    } catch (const ProgramError& error) {
      notes_.push_back(path + " could not be imported: " + error.what());
      settle_failed_import(claimed, path);
      return;
    } catch (const store::SystemError& error) {
      notes_.push_back(path + " could not be imported: " + error.what());
      settle_failed_import(claimed, path);
      return;
    }
    remove_claimed(claimed);
  }

  // After a failed import the note tells whether its transaction went through after all; when
  // even that cannot be read, the file stays claimed and the next run settles it.
  void settle_failed_import(const std::string& claimed, const std::string& path) {
    try {
      if (noted(claimed)) {
        remove_claimed(claimed);
      } else {
        put_back(claimed, path);
      }
    } catch (const ProgramError&) {
    } catch (const store::SystemError&) {
    }
  }

  void put_back(const std::string& claimed, const std::string& path) {
    try {
      if (!file_system_.exists(path)) file_system_.rename(directory_ + claimed, path);
    } catch (const store::SystemError&) {
      // It stays claimed; the next run imports it.
    }
  }

  void add_amounts(const std::string& claimed, const std::vector<TransferLine>& amounts) {
    auto payroll = payroll_posting_file(layer_);
    auto imports = payroll_import_file(layer_);
    open_or_create(payroll, "PA2GL");
    open_or_create(imports, "GLPAIMP");
    {
      Transaction transaction(layer_);
      for (const TransferLine& line : amounts) add_payroll_amount(payroll, line);
      imports.record = blank_record<PayrollImportRecord>();
      imports.record.claimed_name.set(claimed);
      const CalendarDate today = layer_.clock().today();
      imports.record.import_date.set(two_digits(today.year) + two_digits(today.month) +
                                     two_digits(today.day));
      if (const int status = imports.insert(); status != FileStatus::Success) {
        raise_file_failure(imports.name(), FileOperation::Insert, status,
                           "The import of " + claimed + " could not be noted.");
      }
      transaction.commit();
    }
    payroll.close();
    imports.close();
  }

  // Deletes an imported file; one that cannot be deleted stays, noted as imported.
  void remove_claimed(const std::string& claimed) {
    try {
      file_system_.remove(directory_ + claimed);
      file_system_.sync_directory(without_separator(directory_));
    } catch (const store::SystemError&) {
      notes_.push_back(directory_ + claimed + " was imported but could not be deleted.");
    }
  }

  DataLayer& layer_;
  store::FileSystem& file_system_;
  std::string directory_;
  std::vector<std::string> notes_;
};

}  // namespace

std::vector<std::string> payroll_control_items(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  bool started = false;
  bool closed = false;  // after a closing quote, blanks up to the comma are no part of it
  for (char c : text) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
        closed = true;
      } else {
        item += c;
      }
    } else if (c == ',' || c == '\n' || c == '\r') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      started = false;
      closed = false;
    } else if (c == '"' && !started) {
      quoted = true;
      started = true;
    } else if (c == ' ' && (!started || closed)) {
      // leading blanks are skipped
    } else {
      item += c;
      started = true;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

std::optional<PayrollControl> payroll_control_of(const std::vector<std::string>& items) {
  if (items.size() < 2) return std::nullopt;
  PayrollControl control;
  control.directory = items[0] + items[1] + "\\";
  std::replace(control.directory.begin(), control.directory.end(), '\\', '/');
  // A doubled separator ("C:\" + "\PAY") names the same directory.
  std::string tidy;
  for (char c : control.directory) {
    if (c == '/' && !tidy.empty() && tidy.back() == '/') continue;
    tidy += c;
  }
  control.directory = tidy;
  control.codes.assign(items.begin() + 2, items.end());
  return control;
}

TransferLine read_transfer_line(const std::string& line) {
  TransferLine read;
  if (line.size() < 32) return read;
  read.account = line.substr(0, 7);
  const std::string month = line.substr(9, 2);
  const std::string year = line.substr(13, 2);
  const std::string amount = line.substr(15, 17);
  read.kind = TransferLine::Kind::Malformed;
  if (!Period::from_yymm(year + month)) return read;
  read.period = year + month;
  // A minus in front makes the amount a credit: the value is the text that follows it, blanks
  // and all ("- 150.00"). A minus anywhere else, or a sign after it, makes it no number at all.
  const std::size_t minus = amount.find('-');
  const bool credit = minus != std::string::npos;
  if (credit && amount.find_first_not_of(' ') != minus) return read;
  const std::string value_text = credit ? amount.substr(minus + 1) : amount;
  const std::size_t first = value_text.find_first_not_of(' ');
  if (credit && (first == std::string::npos || value_text[first] == '+')) return read;
  const auto value = Money::from_text(value_text);
  if (!value || value->is_negative()) return read;
  (credit ? read.credit : read.debit) = *value;
  read.kind = TransferLine::Kind::Amount;
  return read;
}

std::optional<std::string> unreadable_payroll_control(DataLayer& layer) {
  try {
    read_text_or_raise(layer.store().file_system(), layer.path(kControlFile));
  } catch (const store::SystemError& error) {
    return std::string(kControlFile) + " cannot be read: " + error.what() + ".";
  }
  return std::nullopt;
}

std::vector<std::string> run_payroll_import(DataLayer& layer) {
  return PayrollImport(layer).run();
}

}  // namespace tresk
