// Payroll's transfer files: GLPA.CTL in the data directory names Payroll's directory and its
// transfer files; each is imported into PA2GL exactly once, adding its amounts per account and
// period, and then deleted. A file is claimed by renaming it before it is read, and its claimed
// name is noted in GLPAIMP in the transaction that adds its amounts, so that a file named twice,
// one that cannot be deleted and an import cut short are never counted twice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/data_layer.h"
#include "core/money.h"

namespace tresk {

struct PayrollControl {
  std::string directory;  // with its trailing separator; "\" is written as "/"
  std::vector<std::string> codes;
};

// The items of GLPA.CTL's text: an item ends at a comma or a line's end, leading blanks are
// skipped, an item in double quotes may hold commas, empty items are dropped.
std::vector<std::string> payroll_control_items(const std::string& text);
// The directory and codes of the items; empty when there are fewer than two items.
std::optional<PayrollControl> payroll_control_of(const std::vector<std::string>& items);

// One line of a transfer file, read: a line shorter than 32 characters is skipped, one whose
// period or amount is not one is malformed.
struct TransferLine {
  enum class Kind { Skipped, Amount, Malformed } kind = Kind::Skipped;
  std::string account;
  std::string period;  // YYMM
  Money debit;
  Money credit;
};
TransferLine read_transfer_line(const std::string& line);

// Why GLPA.CTL, which tells that Payroll is installed, cannot be read (a link, a fifo, a file
// kept from this user), naming it; nothing when it can be read or is not there.
std::optional<std::string> unreadable_payroll_control(DataLayer& layer);

// Imports every transfer file that GLPA.CTL names, and finishes imports that were cut short.
// Returns the messages for the user: the files left unimported, and why.
std::vector<std::string> run_payroll_import(DataLayer& layer);

}  // namespace tresk
