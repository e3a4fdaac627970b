#include "programs/renumrun/conversion_files.h"

#include "core/program_error.h"

namespace tresk {

std::span<const ListEntry> conversion_file_list() {
  static const std::vector<ListEntry> list = {
      // The control record: the profit/loss, post wash and retained earnings accounts. The top
      // of the balance-sheet accounts is a boundary, not an account, and keeps its value.
      {".GLCTL", {40, 160, 174}},
      {"GLACTVTY", {1}},
      {"GLBUDGET", {10}},
      {"GLPSTAMT", {20}},
      // The work area too: entries waiting to be posted would otherwise name accounts that are
      // gone, and a waiting reversal, which nobody can edit, would post to the post wash account.
      {"GLWRKAMT", {20}},
      {"AP2GL", {1}},
      {".APACCTCN", {6, 13, 20, 27, 34, 41, 48, 55, 62}},
      {".APCKREG", {37}},
      {"APJRNL", {1}},
      {".APMANUAL", {54, 71, 99, 127, 155, 183, 211, 239, 267, 295, 323, 351, 379, 407, 435, 453}},
      {".APMASTER", {184}},
      {".APPAYMT", {230}},
      {".APRECUR", {44, 51}},
      {".APVENDOR", {164, 171}},
      {"AR2GL", {1}},
      {".ARAUDIT", {26, 33}},
      {".ARCTLGL", {10, 17, 24, 31, 38, 45, 52, 59, 66, 73}},
      {".ARCTL", {10, 17, 24, 31, 38, 45, 52, 59, 66, 73}},
      {".ARTRANS", {32, 39}},
      {".ARTRSHST", {32, 39}},
      {".BILLCAT", {38, 50, 86, 95, 105, 112}},
      {"MB2GL", {1}},
      {".MBCTL", {11, 26, 36, 46, 56, 63}},
      {".MBLOG?", {308, 328, 348, 438}},
      {".MBMASTER", {308, 328, 348, 438}},
      {".MBTYPE", {125, 140, 150, 160}},
      {"PB2GL", {1}},
      // Production Billing's own layout of its control record, with every position it names.
      {".PBCONTRL", {26, 66, 106, 146, 186, 226, 249, 256, 263, 266, 306, 468, 475}},
      {"PBGLJRL", {1}},
      {".PBLOG?", {107, 110, 212, 123}},
      {".PBMASTER", {106, 109, 120, 122, 148}},
      {".PBTAX", {27}},
      {".PBTIMADJ", {121}},
  };
  return list;
}

std::vector<ListedFile> read_file_list(std::span<const ListEntry> entries) {
  std::vector<ListedFile> files;
  for (const ListEntry& entry : entries) {
    std::string name = entry.name;
    if (files.size() == kMostListedFiles) {
      throw ProgramError(
          ErrorNumber::ConversionListTooLong,
          {name, 0, 0, 0, "The list of files to convert holds more than 100 files."});
    }
    if (entry.positions.empty()) {
      throw ProgramError(ErrorNumber::ConversionListEmpty,
                         {name, 0, 0, 0, "A file of the conversion list names no position."});
    }
    ListedFile file;
    file.indexed = name.front() != '.';
    if (!file.indexed) name.erase(0, 1);
    if (const std::size_t star = name.find('*'); star != std::string::npos) {
      file.record_length = std::stoi(name.substr(star + 1));
      name.erase(star);
    }
    file.name = name;
    file.protected_lines = name == "GLPSTAMT" || name == "GLWRKAMT";
    file.positions = entry.positions;
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace tresk
