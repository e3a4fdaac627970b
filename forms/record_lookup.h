// The look-up list over a data file: lines of a key and a description, read through the file's
// block in key order.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/data_layer.h"
#include "core/records/ledger.h"
#include "platform/widgets/windows.h"

namespace tresk {

template <typename Record>
class RecordLookup final : public LookupSource {
 public:
  using Line = std::pair<std::string, std::string>;
  // `set_key` puts a key into the record for a search; `line` makes a list line of a record.
  RecordLookup(FileBlock<Record>& block, std::function<void(Record&, const std::string&)> set_key,
               std::function<Line(const Record&)> line)
      : block_(block), set_key_(std::move(set_key)), line_(std::move(line)) {}

  std::vector<Line> lines_from(const std::string& from, bool after, std::size_t count) override {
    std::vector<Line> lines;
    const Record saved = block_.record;
    set_key_(block_.record, from);
    int status = block_.get_greater_or_equal();
    if (status == FileStatus::Success && after && line_(block_.record).first == from) {
      status = block_.get_next();
    }
    while (status == FileStatus::Success && lines.size() < count) {
      lines.push_back(line_(block_.record));
      status = block_.get_next();
    }
    block_.record = saved;
    return lines;
  }

  std::vector<Line> lines_before(const std::string& key, std::size_t count) override {
    std::vector<Line> lines;
    const Record saved = block_.record;
    set_key_(block_.record, key);
    int status = block_.get_greater_or_equal();
    status = status == FileStatus::Success ? block_.get_previous() : block_.get_last();
    while (status == FileStatus::Success && lines.size() < count) {
      lines.insert(lines.begin(), line_(block_.record));
      status = block_.get_previous();
    }
    block_.record = saved;
    return lines;
  }

 private:
  FileBlock<Record>& block_;
  std::function<void(Record&, const std::string&)> set_key_;
  std::function<Line(const Record&)> line_;
};

// The look-up list of the chart of accounts: account numbers with their descriptions.
inline RecordLookup<AccountRecord> account_lookup(FileBlock<AccountRecord>& accounts) {
  return RecordLookup<AccountRecord>(
      accounts, [](AccountRecord& r, const std::string& key) { r.account.set(key); },
      [](const AccountRecord& r) {
        return std::make_pair(r.account.str(), r.description.trimmed());
      });
}

}  // namespace tresk
