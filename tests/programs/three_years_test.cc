// Three years of a ledger kept by keys from an empty directory: set-up, entries of every type,
// all six modules posted, unpostings, transfers, a conversion, history edits and budgets, every
// month closed and every year ended. After each step every account's activity equals that of a
// plain model of the books kept beside it, which knows the bookkeeping and none of the code.
//
// One seed of three years runs by default. TRESK_SOAK_RUNS sets how many seeds run (from
// TRESK_SOAK_SEED on) and TRESK_SOAK_YEARS how many years each keeps, up to 10-99; make soak
// passes them. TRESK_SOAK_REPLAY names a step (as the failures do) whose keys are then replayed
// one at a time, with the screen each leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/money.h"
#include "core/period.h"
#include "tests/support/module_postings.h"
#include "tests/support/soak_setting.h"
#include "tests/support/test_ledger.h"
#include "tests/support/walkthrough.h"

namespace tresk {
namespace {

using testing::all_records;
using testing::Booking;
using testing::TestLedger;

constexpr const char* kTop = "3999.99";  // the last balance-sheet account
constexpr const char* kContra = "9999.00";
const Period kLastMonth = *Period::from_yymm("9912");  // beyond which nothing lies

std::string two(int value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// The books as a bookkeeper keeps them on paper: each account's (and year-end record's)
// balance forward, history balance and amount for each month.
class Books {
 public:
  struct Amounts {
    std::int64_t forward = 0;
    std::int64_t history = 0;
    std::map<Period, std::int64_t> months;
  };
  struct Line {
    std::string account;
    std::int64_t debit = 0;
    std::int64_t credit = 0;
  };
  struct Entry {
    std::string tag;  // its first description
    Period period = *Period::from_yymm("2612");
    char type = 'N';
    std::vector<Line> lines;
    std::string serial;
    char flag = '0';
  };

  explicit Books(Period initial) : first(initial), last(initial) {}

  // A line goes to its own account when the chart has it as a normal or memo account, else to
  // the post wash account. Year-to-date lines go to the balance forward. Every period's
  // balance-sheet lines are answered on the profit/loss account and its income and expense
  // lines on 9999.00, memo lines excepted.
  void post(const Entry& entry) {
    std::map<std::pair<Period, bool>, std::pair<std::int64_t, std::int64_t>> automatic;
    const bool year_to_date = entry.type == 'Y';
    for (const Line& line : entry.lines) {
      const auto found = chart.find(line.account);
      const bool known = found != chart.end() && (found->second == 'N' || found->second == 'M');
      const std::string account = known ? line.account : post_wash;
      add(account + "0", year_to_date, entry.period, line.debit - line.credit);
      if (entry.type == 'M' || (known && found->second == 'M')) continue;
      auto& sums = automatic[{entry.period, year_to_date}];
      (account <= kTop ? sums.first : sums.second) += line.debit - line.credit;
    }
    for (const auto& [key, sums] : automatic) {
      const Period period = key.first;
      add(profit_loss + "0", key.second, period, -sums.first);
      add(std::string(kContra) + "0", key.second, period, -sums.second);
    }
  }

  // Posting through a period opens it and posts every waiting entry up to it. A month that
  // leaves the window of 24 is carried on in the history balance.
  std::vector<Entry> post_through(Period through) {
    for (; last < through; last = *last.next()) {
      const Period leaving = *last.plus(-23);
      for (auto& [key, amounts] : accounts) amounts.history += amount(amounts, leaving);
    }
    std::vector<Entry> posted_now;
    std::vector<Entry> waiting;
    for (const Entry& entry : work) {
      if (entry.period <= through) {
        post(entry);
        posted.push_back(entry);
        posted_now.push_back(entry);
      } else {
        waiting.push_back(entry);
      }
    }
    work = waiting;
    return posted_now;
  }

  // The close rolls the months up to the close-through period into the balance forward; at a
  // year's end income and expense start again from 0.
  void close_through(Period through, bool year_end) {
    for (auto& [key, amounts] : accounts) {
      if (year_end && key.substr(0, 7) > kTop) {
        amounts.forward = 0;
        continue;
      }
      for (Period month = first; month <= through; month = *month.next()) {
        amounts.forward += amount(amounts, month);
      }
    }
    first = *through.next();
  }

  // The year's end: every record from the top account's year-end record on starts at 0, and
  // the year's result goes from the profit/loss account to retained earnings, in the balance
  // forward and in the year's last month.
  void end_year(Period last_month) {
    for (auto& [key, amounts] : accounts) {
      if (key >= std::string(kTop) + "1") amounts.forward = 0;
    }
    if (first.months_since(last_month) != 1) return;
    const std::int64_t result =
        accounts[profit_loss + "0"].forward + accounts[profit_loss + "1"].forward;
    if (result == 0) return;
    Amounts& retained = accounts[retained_earnings + "1"];
    retained.forward += result;
    retained.months[last_month] += result;
    Amounts& current_year = accounts[profit_loss + "1"];
    current_year.forward -= result;
    current_year.months[last_month] -= result;
  }

  // Every amount of one account and its year-end record is moved to another account, and its
  // posted lines with them; the year-end record goes.
  void transfer(const std::string& from, const std::string& to) {
    Amounts& target = accounts[to + "0"];
    for (const char* sub : {"0", "1"}) {
      const auto found = accounts.find(from + sub);
      if (found == accounts.end()) continue;
      target.forward += found->second.forward;
      target.history += found->second.history;
      for (const auto& [month, cents] : found->second.months) target.months[month] += cents;
    }
    accounts.erase(from + "1");
    accounts[from + "0"] = Amounts{};
    for (Entry& entry : posted) {
      for (Line& line : entry.lines) {
        if (line.account == from) line.account = to;
      }
    }
  }

  // A conversion renumbers the account everywhere: its activity, its lines posted and waiting,
  // the chart and the control information.
  void renumber(const std::string& old_account, const std::string& new_account) {
    for (const char* sub : {"0", "1"}) {
      const auto found = accounts.find(old_account + sub);
      if (found == accounts.end()) continue;
      accounts[new_account + sub] = found->second;
      accounts.erase(found);
    }
    for (auto* entries : {&posted, &work}) {
      for (Entry& entry : *entries) {
        for (Line& line : entry.lines) {
          if (line.account == old_account) line.account = new_account;
        }
      }
    }
    chart[new_account] = chart[old_account];
    chart.erase(old_account);
    for (std::string* account : {&profit_loss, &retained_earnings, &post_wash}) {
      if (*account == old_account) *account = new_account;
    }
  }

  static std::int64_t amount(const Amounts& amounts, Period month) {
    const auto found = amounts.months.find(month);
    return found == amounts.months.end() ? 0 : found->second;
  }

  std::map<std::string, Amounts> accounts;  // by account and sub-key
  std::map<std::string, char> chart;
  // The accounts of the control information.
  std::string profit_loss = "3900.00";
  std::string retained_earnings = "3100.00";
  std::string post_wash = "1900.00";
  std::vector<Entry> work;
  std::vector<Entry> posted;
  Period first;
  Period last;

 private:
  void add(const std::string& key, bool forward, Period month, std::int64_t cents) {
    Amounts& amounts = accounts[key];
    if (forward) {
      amounts.forward += cents;
    } else {
      amounts.months[month] += cents;
    }
  }
};

class ThreeYears : public ::testing::Test {
 protected:
  // To find out where a failing step's keys went astray: with TRESK_SOAK_REPLAY naming the
  // step, each beginning of its keys runs on a copy of the ledger and its screen is printed.
  void replay(const std::string& keys) {
    const std::shared_ptr<testing::MemoryFileSystem> before = ledger->disk().copy();
    std::string prefix;
    for (std::size_t at = 0; at < keys.size();) {
      const std::size_t end = keys[at] == '<' ? keys.find('>', at) + 1 : at + 1;
      prefix += keys.substr(at, end - at);
      at = end;
      TestLedger copy("2612", "2612", before->copy());
      testing::install_modules(copy);
      copy.run("TRKMENU", prefix);
      std::printf("==== %s (%s)\n%s", prefix.c_str(), copy.program().c_str(),
                  copy.screen_text().c_str());
    }
  }

  // Runs the keys from the menu and expects to be back on it.
  void from_menu(const std::string& keys) {
    const char* replayed = std::getenv("TRESK_SOAK_REPLAY");
    if (replayed != nullptr && step == replayed) replay(keys);
    ledger->run("TRKMENU", keys);
    ASSERT_EQ(ledger->program(), "TRKMENU") << step << "\n"
                                            << keys << "\n"
                                            << ledger->screen_text();
  }

  static std::string cents_text(std::int64_t cents) {
    return Money::from_cents(cents).plain_text();
  }

  // The keys of an entry's header, lines and description, ending with F9 in the journal
  // entry form.
  static std::string entry_keys(const Books::Entry& entry, std::optional<Period> recur_to,
                                bool setup) {
    std::string keys = entry.tag.substr(0, 4) + "<Enter>" + two(entry.period.month()) +
                       "<Enter>15<Enter>" + two(entry.period.year()) + "<Enter>";
    keys += two(entry.period.month()) + "<Enter>" + two(entry.period.year()) + "<Enter>";
    if (!setup) keys += std::string(1, entry.type) + "<Enter>";
    if (recur_to) keys += two(recur_to->month()) + "<Enter>" + two(recur_to->year()) + "<Enter>";
    for (const Books::Line& line : entry.lines) {
      keys += line.account.substr(0, 4) + "<Enter>";
      keys += (line.debit != 0 ? cents_text(line.debit) : "") + "<Enter>";
      keys += (line.credit != 0 ? cents_text(line.credit) : "") + "<Enter>";
    }
    return keys + "<Enter>" + entry.tag + "<Enter><F9>";
  }

  std::int64_t random_cents() {
    return std::uniform_int_distribution<std::int64_t>(1, 250000)(random);
  }
  bool chance(int percent) { return std::uniform_int_distribution<int>(1, 100)(random) <= percent; }
  template <typename T>
  const T& pick(const std::vector<T>& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
  }

  // A balanced entry of two to four lines on the normal accounts.
  Books::Entry random_entry(Period period, char type) {
    static const std::vector<std::string> kAccounts = {"1000.00", "1100.00", "1200.00", "2000.00",
                                                       "3000.00", "3100.00", "3900.00", "4000.00",
                                                       "4100.00", "5000.00", "5100.00", "5200.00"};
    Books::Entry entry;
    entry.tag = "E" + std::to_string(++run.entries_made);
    entry.period = period;
    entry.type = type;
    if (type == 'M') {
      entry.lines.push_back({"7000.00", random_cents(), 0});
      return entry;
    }
    const int debits = std::uniform_int_distribution<int>(1, 3)(random);
    std::int64_t total = 0;
    for (int k = 0; k < debits; ++k) {
      const std::int64_t cents = random_cents();
      total += cents;
      entry.lines.push_back({pick(kAccounts), cents, 0});
    }
    entry.lines.push_back({pick(kAccounts), 0, total});
    for (Books::Line& line : entry.lines) {
      const auto found = run.renumbered.find(line.account);
      if (found != run.renumbered.end()) line.account = found->second;
    }
    return entry;
  }

  // Each waiting entry of the model that has no serial yet takes the serial of the work-area
  // entry of its description and period.
  void learn_serials() {
    std::set<std::string> taken;
    for (const Books::Entry& entry : books->work) taken.insert(entry.serial + entry.flag);
    for (Books::Entry& entry : books->work) {
      if (!entry.serial.empty()) continue;
      for (const WorkEntryHeader& header : ledger->work_headers()) {
        const std::string key = header.serial.str() + header.unposted_flag.str();
        if (header.description_1.trimmed() == entry.tag &&
            header.period.str() == entry.period.yymm() && taken.insert(key).second) {
          entry.serial = header.serial.str();
          entry.flag = header.unposted_flag.str()[0];
          break;
        }
      }
      ASSERT_FALSE(entry.serial.empty()) << step << ": " << entry.tag << " is not in the work area";
    }
  }

  // Stores the entries by keys, each a set of entries when it reverses or recurs.
  void store(const std::vector<std::pair<Books::Entry, std::optional<Period>>>& entries,
             bool setup = false) {
    std::string keys = "7<F1>";
    for (const auto& [entry, recur_to] : entries) {
      keys += entry_keys(entry, recur_to, setup);
      if (entry.type == 'V') {
        books->work.push_back(entry);
        Books::Entry reversal = entry;
        reversal.period = *entry.period.next();
        for (Books::Line& line : reversal.lines) std::swap(line.debit, line.credit);
        books->work.push_back(reversal);
      } else if (entry.type == 'C') {
        for (Period month = entry.period; month <= *recur_to; month = *month.next()) {
          Books::Entry member = entry;
          member.period = month;
          books->work.push_back(member);
        }
      } else {
        books->work.push_back(entry);
      }
    }
    step = "storing " + std::to_string(entries.size()) + " entries";
    from_menu(keys + "<Esc><Esc>");
    learn_serials();
    expect_books();
  }

  void post_through(Period through) {
    step = "posting through " + through.screen();
    from_menu("9" + two(through.month()) + "<Enter>" + two(through.year()) + "<Enter>Y<Esc>");
    books->post_through(through);
    EXPECT_EQ(ledger->control().last_open_period.str(), books->last.yymm()) << step;
    expect_books();
  }

  // Every activity record holds what the model says: balance forward, history balance and each
  // month of the window.
  void expect_books() {
    ++run.checks;
    const ControlRecord control = ledger->control();
    ASSERT_EQ(control.first_open_period.str(), books->first.yymm()) << step << "\n"
                                                                    << ledger->screen_text();
    ASSERT_EQ(control.last_open_period.str(), books->last.yymm()) << step;
    std::map<std::string, Books::Amounts> found;
    for (const ActivityRecord& record : all_records(activity_file(ledger->layer()))) {
      Books::Amounts& amounts = found[record.account.str() + record.sub_key.str()];
      amounts.forward = record.balance_forward.get().cents();
      amounts.history = record.history_balance.get().cents();
      for (int slot = 1; slot <= kActivitySlots; ++slot) {
        const std::int64_t cents = record.monthly_amounts[slot - 1].get().cents();
        if (cents != 0) {
          amounts.months[*Period::of_slot(books->last, slot)] = cents;
        }
      }
    }
    // And the work area holds the entries that wait.
    std::multiset<std::string> waiting;
    for (const Books::Entry& entry : books->work) waiting.insert(entry.serial + entry.flag);
    std::multiset<std::string> stored;
    for (const WorkEntryHeader& header : ledger->work_headers()) {
      stored.insert(header.serial.str() + header.unposted_flag.str());
    }
    EXPECT_EQ(stored, waiting) << step << ": the work area";
    std::set<std::string> keys;
    for (const auto& [key, amounts] : found) keys.insert(key);
    for (const auto& [key, amounts] : books->accounts) keys.insert(key);
    for (const std::string& key : keys) {
      const Books::Amounts expected = books->accounts[key];
      const Books::Amounts actual = found[key];
      const std::string where = step + ": account " + key.substr(0, 7) + "/" + key.substr(7);
      EXPECT_EQ(actual.forward, expected.forward) << where << ", balance forward";
      EXPECT_EQ(actual.history, expected.history) << where << ", history balance";
      for (int slot = 1; slot <= kActivitySlots; ++slot) {
        const Period month = *Period::of_slot(books->last, slot);
        EXPECT_EQ(Books::amount(actual, month), Books::amount(expected, month))
            << where << ", " << month.screen();
      }
    }
  }

  // The balance sheet that the close printed last shows the bank, petty cash, receivables and
  // payables as the model has them at the month closed, and it balances.
  void expect_balance_sheet(const std::string& trace) {
    std::string last;
    for (const std::string& name : ledger->disk().list_directory("/ledger/reports")) {
      if (name.rfind("BALRPT-", 0) == 0 && name > last) last = name;
    }
    ASSERT_FALSE(last.empty()) << trace;
    const std::string report = ledger->disk().contents("/ledger/reports/" + last);
    // The figure at the end of the line that begins with the caption, in cents; 0 when the
    // line is left out. A trailing minus marks a negative figure.
    const auto figure = [&](const std::string& caption) -> std::int64_t {
      std::istringstream lines(report);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind(caption, 0) != 0) continue;
        std::string text;
        for (const char c : line.substr(caption.size())) {
          if (c != ',' && c != ' ') text += c;
        }
        const bool negative = !text.empty() && text.back() == '-';
        if (negative) text.pop_back();
        const std::optional<Money> amount = Money::from_text(text);
        EXPECT_TRUE(amount.has_value()) << trace << ": " << line;
        return amount ? (negative ? -amount->cents() : amount->cents()) : 0;
      }
      return 0;
    };
    const auto balance = [&](const std::string& account) {
      return books->accounts[account + "0"].forward + books->accounts[account + "1"].forward;
    };
    EXPECT_EQ(figure("  Cash at bank"), balance("1000.00")) << trace << "\n" << report;
    EXPECT_EQ(figure("  Petty cash"), balance("1100.00")) << trace << "\n" << report;
    EXPECT_EQ(figure("  Receivables"), balance("1200.00")) << trace << "\n" << report;
    EXPECT_EQ(figure("  Payables"), -balance("2000.00")) << trace << "\n" << report;
    EXPECT_EQ(figure("TOTAL ASSETS"), figure("TOTAL LIABILITIES")) << trace << "\n" << report;
    ++run.balance_sheets;
  }

  // Set-up by keys: the control information (the initial period 12-26; the fiscal year began
  // in 01-26, the one before in 01-25), the ranges, an office and a department, the chart, the
  // beginning balances as year-to-date entries, their posting, the statements and the end of
  // set-up.
  void set_up() {
    // The first steps as the walk through the set-up takes them: the initial period 12-26 (the
    // fiscal year began in 01-26, the one before in 01-25), the control information with the
    // profit/loss account 3900, retained earnings 3100 and post wash 1900, the ranges, an
    // office and a department.
    testing::Walkthrough walk;
    for (const char* block : {"control-information", "account-ranges", "offices", "departments"}) {
      from_menu(walk.keys(block));
    }
    std::string keys = "5<F1>";
    for (const char* account :
         {"1000<Enter><Enter>Cash at bank<Enter>", "1100<Enter><Enter>Petty cash<Enter>",
          "1200<Enter><Enter>Receivables<Enter>", "2000<Enter><Enter>Payables<Enter>",
          "3000<Enter><Enter>Owners capital<Enter>",
          "4000<Enter><Enter>Fees earned<Enter><Enter><Enter>",
          "4100<Enter><Enter>Other income<Enter><Enter><Enter>",
          "5000<Enter><Enter>Office rent<Enter>10<Enter>1<Enter>",
          "5100<Enter><Enter>Salaries<Enter><Enter><Enter>",
          "5200<Enter><Enter>Travel<Enter><Enter><Enter>",
          "7000<Enter>M<Enter>Hours billed<Enter><Enter><Enter>"}) {
      keys += account;
    }
    from_menu(keys + "<Esc><Esc>");
    for (const char* account :
         {"1000.00", "1100.00", "1200.00", "1900.00", "2000.00", "3000.00", "3100.00", "3900.00",
          "4000.00", "4100.00", "5000.00", "5100.00", "5200.00"}) {
      books->chart[account] = 'N';
    }
    books->chart["7000.00"] = 'M';
    books->chart[kContra] = 'N';
    from_menu("6<Esc>");
    step = "set-up";
    ASSERT_EQ(ledger->control().asset_liability_top.str(), kTop);
    // Two entries of beginning balances: in set-up every entry is one of the year to date.
    store({{random_entry(books->first, 'Y'), std::nullopt},
           {random_entry(books->first, 'Y'), std::nullopt}},
          true);
    from_menu("8<Esc>");
    from_menu("9<Enter><Enter><Esc>");
    books->post_through(books->first);
    expect_books();
    from_menu("A<Esc>");
    from_menu("B<Enter><Enter><Esc>");
    from_menu("C<Enter><Enter><Esc>");
    from_menu("D");
    ASSERT_EQ(ledger->control().setup_level.str(), "99");
  }

  // The other modules post their month, which is still the ledger's only open one.
  void post_modules(Period month, int round) {
    step = "posting the modules in " + month.screen();
    testing::move_modules_to(*ledger, month);
    // Receivables' entry is kept apart, to be unposted as any other; now and then it holds a
    // memo account's line, which takes no part in its balance.
    Books::Entry receivables;
    receivables.tag = "From Accounts Receivable";
    receivables.period = month;
    Books::Entry others;
    others.period = month;
    for (const Booking& booking : testing::leave_postings(*ledger, month, round)) {
      (booking.module == 3 ? receivables : others)
          .lines.push_back({booking.account, std::max<std::int64_t>(booking.cents, 0),
                            std::max<std::int64_t>(-booking.cents, 0)});
    }
    if (chance(50)) {
      const std::int64_t hours = random_cents();
      testing::add_posting(receivables_posting_file(ledger->layer()), month, "7000.00",
                           cents_text(hours).c_str(), "0.00");
      receivables.lines.push_back({"7000.00", hours, 0});
      ++run.memo_module_lines;
    }
    from_menu("D" + two(month.month()) + "<Enter>" + two(month.year()) + "<Enter><Esc><Enter>");
    books->post(receivables);
    books->post(others);
    for (const PostedEntryHeader& header : all_records(posted_header_file(ledger->layer()))) {
      if (header.description_1.trimmed() == receivables.tag && header.period == month.yymm()) {
        receivables.serial = header.serial.str();
      }
    }
    ASSERT_FALSE(receivables.serial.empty()) << step << ": Receivables' entry is not posted";
    books->posted.push_back(receivables);
    for (const Books::Entry& waiting : modules_waiting) books->post(waiting);
    modules_waiting.clear();
    expect_books();
  }

  // The month's own entries, then those that need the next month open: the reversing entries.
  void enter_month(Period month) {
    std::vector<std::pair<Books::Entry, std::optional<Period>>> entries;
    const int count = std::uniform_int_distribution<int>(1, 4)(random);
    for (int k = 0; k < count; ++k) {
      const char type = pick(std::vector<char>{'N', 'N', 'N', 'E', 'M', 'Y', 'C'});
      std::optional<Period> recur_to;
      if (type == 'C') {
        recur_to = std::min(
            month.plus(std::uniform_int_distribution<int>(1, 4)(random)).value_or(kLastMonth),
            kLastMonth);
      }
      entries.emplace_back(random_entry(month, type), recur_to);
    }
    store(entries);
  }

  void keep_month(Period month, int round) {
    const Period next = *month.next();
    post_modules(month, round);
    enter_month(month);
    // Now and then two months are opened at once.
    post_through(chance(15) ? *next.next() : next);
    std::vector<std::pair<Books::Entry, std::optional<Period>>> later;
    later.emplace_back(random_entry(month, 'V'), std::nullopt);
    if (chance(50)) later.emplace_back(random_entry(next, 'N'), std::nullopt);
    store(later);
    post_through(chance(50) ? month : next);
    correct(month);
    post_through(next);
    close_month(month);
  }

  // Unposts one of the entries posted in the open months; its copy is deleted or posted again.
  void unpost() {
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < books->posted.size(); ++k) {
      const Books::Entry& entry = books->posted[k];
      if (!entry.tag.empty() && entry.flag == '0' && books->first <= entry.period &&
          run.unposted.count(entry.serial) == 0) {
        candidates.push_back(k);
      }
    }
    if (candidates.empty()) return;
    const Books::Entry entry = books->posted[pick(candidates)];
    run.unposted.insert(entry.serial);
    if (entry.tag == "From Accounts Receivable") ++run.module_unpostings;
    step = "unposting " + entry.serial;
    // Leaving prints the list of unposted entries; Esc closes it.
    from_menu("E" + entry.serial + "<Enter>Y<Enter><Esc><Esc>");
    Books::Entry reversal = entry;
    reversal.flag = '1';
    for (Books::Line& line : reversal.lines) std::swap(line.debit, line.credit);
    books->work.push_back(reversal);
    Books::Entry copy = entry;
    for (const WorkEntryHeader& header : ledger->work_headers()) {
      if (header.description_2.trimmed() == "Unposted entry from #" + entry.serial) {
        copy.serial = header.serial.str();
      }
    }
    ASSERT_NE(copy.serial, entry.serial) << step << ": no copy in the work area";
    if (chance(50)) {
      step = "deleting the copy " + copy.serial;
      from_menu("7<F4>" + copy.serial + "<F9><F3>Y<Esc><Esc>");
      for (const WorkEntryHeader& header : ledger->work_headers()) {
        ASSERT_NE(header.serial.str(), copy.serial) << step;
      }
      ++run.copies_deleted;
    } else {
      books->work.push_back(copy);
    }
    expect_books();
    ++run.unpostings;
  }

  // Moves all of petty cash into the bank, the other income into the fees, or the retained
  // earnings, with the year-end record of each year's result, into the owners' capital.
  void transfer() {
    static const std::vector<std::pair<std::string, std::string>> kPairs = {
        {"1100.00", "1000.00"}, {"4100.00", "4000.00"}, {books->retained_earnings, "3000.00"}};
    const auto& [from, to] = pick(kPairs);
    step = "moving " + from + " to " + to;
    from_menu("H" + from.substr(0, 4) + "<Enter>" + to.substr(0, 4) + "<Enter>Y<Enter><Esc>");
    books->transfer(from, to);
    expect_books();
    ++run.transfers;
  }

  // Corrects the history of one of the twelve accounts of the grid's first page: its history
  // balance and the oldest month of the window. The grid shows an account's year-end record
  // added in; what is typed is the sum of both.
  void edit_history() {
    std::vector<std::string> rows;
    for (const ActivityRecord& record : all_records(activity_file(ledger->layer()))) {
      if (rows.empty() || rows.back() != record.account.str()) rows.push_back(record.account.str());
    }
    rows.resize(std::min<std::size_t>(rows.size(), 12));
    const std::size_t row = std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(random);
    const std::int64_t history = random_cents() - 125000;
    const std::int64_t oldest = random_cents() - 125000;
    step = "editing the history of " + rows[row];
    std::string keys = "F<Enter>";
    for (std::size_t k = 0; k < row; ++k) keys += "<Enter>";
    from_menu(keys + cents_text(history) + "<Tab>" + cents_text(oldest) + "<F9><Esc>");
    const Period month = *books->last.plus(-23);
    Books::Amounts& year_end = books->accounts[rows[row] + "1"];
    Books::Amounts& posted = books->accounts[rows[row] + "0"];
    posted.history = history - year_end.history;
    posted.months[month] = oldest - Books::amount(year_end, month);
    expect_books();
    ++run.history_edits;
  }

  // A budget for the year, spread evenly or last year's actuals and a percentage: the budget
  // shares the activity record and leaves its amounts alone.
  void budget() {
    const std::string account = pick(std::vector<std::string>{"4000", "5000", "5100"});
    const std::string way = chance(50) ? "E<Enter>" + cents_text(random_cents()) : "I<Enter>7";
    step = "budgeting " + account;
    // The year of the first open month, which a budget stored in an earlier year does not
    // offer once its year has left the table.
    const std::string year = two(books->first.year());
    from_menu("G<F4>" + account + "<F9><F2>" + year + "<Enter>" + way + "<Enter><F9><Esc><Esc>");
    for (const ActivityRecord& record : all_records(activity_file(ledger->layer()))) {
      if (record.account.str() == account + ".00" && record.sub_key == "0") {
        EXPECT_EQ(record.budget_year.str() + record.distribution.str(), year + way.substr(0, 1))
            << step << "\n"
            << ledger->screen_text();
      }
    }
    expect_books();
    ++run.budgets;
  }

  // Renumbers travel, 5200.00, as 5300.00: the pair is defined and the conversion run at once.
  void convert() {
    const std::vector<std::pair<std::string, std::string>> pairs = {{"5200.00", "5300.00"},
                                                                    {"3100.00", "3150.00"},
                                                                    {"3900.00", "3950.00"},
                                                                    {"1900.00", "1950.00"}};
    step = "converting the chart";
    std::string keys = "K<F1>";
    for (const auto& [old_account, new_account] : pairs) {
      keys += old_account.substr(0, 4) + "<Enter>" + new_account.substr(0, 4) + "<Enter>";
    }
    // Leaving the table offers the run; it warns of the backup, starts, and tells it is done.
    from_menu(keys + "<Esc><Esc><F9><Enter><Enter><Enter>");
    for (const auto& [old_account, new_account] : pairs) {
      books->renumber(old_account, new_account);
      run.renumbered[old_account] = new_account;
    }
    expect_books();
    std::map<std::string, std::string> chart;
    for (const AccountRecord& account : all_records(account_file(ledger->layer()))) {
      chart[account.account.str()] = account.type.str();
    }
    std::map<std::string, std::string> expected;
    for (const auto& [account, type] : books->chart) expected[account] = std::string(1, type);
    EXPECT_EQ(chart, expected) << step;
    const ControlRecord control = ledger->control();
    EXPECT_EQ(control.profit_loss_account.str(), books->profit_loss) << step;
    EXPECT_EQ(control.retained_earnings_account.str(), books->retained_earnings) << step;
    EXPECT_EQ(control.post_wash_account.str(), books->post_wash) << step;
  }

  void correct(Period month) {
    if (month.month() == 6 && run.renumbered.empty()) convert();
    if (chance(15)) budget();
    if (chance(25)) edit_history();
    if (chance(60)) unpost();
    if (chance(15)) transfer();
  }

  // Closes the month; December ends the year too: in even years the year-end close hands over
  // to the period close, in odd ones the month is closed first and then the year.
  void close_month(Period month) {
    // Now and then two months at once: the reports of each are printed and confirmed in turn.
    const bool two_months = month.month() < 11 && chance(15);
    const Period through = two_months ? *month.next() : month;
    if (two_months) post_through(*through.next());
    testing::move_modules_to(*ledger, *through.next());
    if (chance(40)) {
      // A late posting from Receivables, which the close posts before it rolls the month.
      const std::int64_t cents = random_cents();
      const std::string text = cents_text(cents);
      testing::add_posting(receivables_posting_file(ledger->layer()), month, "1200.00",
                           text.c_str(), "0.00");
      testing::add_posting(receivables_posting_file(ledger->layer()), month, "4000.00", "0.00",
                           text.c_str());
      Books::Entry late;
      late.period = month;
      late.lines = {{"1200.00", cents, 0}, {"4000.00", 0, cents}};
      books->post(late);
      ++run.late_postings;
    }
    if (chance(30)) {
      // Checkbook is in the next month already: the close leaves its posting for the next
      // collection.
      const Period after = *through.next();
      const std::int64_t cents = random_cents();
      const std::string text = cents_text(cents);
      testing::add_posting(checkbook_posting_file(ledger->layer()), after, "2000.00", text.c_str(),
                           "0.00");
      testing::add_posting(checkbook_posting_file(ledger->layer()), after, "1000.00", "0.00",
                           text.c_str());
      Books::Entry waiting;
      waiting.period = after;
      waiting.lines = {{"2000.00", cents, 0}, {"1000.00", 0, cents}};
      modules_waiting.push_back(waiting);
      ++run.checkbook_waiting;
    }
    if (month.month() == 12 && month.year() % 2 == 0) {
      ++run.handed_over;
      step = "ending the year with " + month.screen() + " open";
      from_menu("JY<Esc><Esc><Esc><Esc>YYY");
      books->close_through(month, true);
      expect_balance_sheet(step);
      books->end_year(month);
      expect_books();
      return;
    }
    step = "closing " + month.screen() + " thru " + through.screen();
    from_menu("I" + two(through.month()) + "<Enter>" + two(through.year()) + "<Enter>Y<F9>" +
              (two_months ? "<Esc><Esc><Esc><Esc>Y<Esc><Esc>YY" : "<Esc><Esc><Esc><Esc>YY"));
    books->close_through(through, false);
    expect_books();
    expect_balance_sheet(step);
    if (two_months) ++run.double_closes;
    if (month.month() == 12) {
      // January's year-to-date entries wait for the year-end close.
      const Period january = books->first;
      step = "a year-to-date entry before the year-end close";
      ledger->run("TRKMENU", "7<F1>YTD<Enter>" + two(january.month()) + "<Enter>15<Enter>" +
                                 two(january.year()) + "<Enter><Enter><Enter>Y<Enter>");
      EXPECT_NE(ledger->row(22).find("* Close fiscal year " + two(month.year()) + " first *"),
                std::string::npos)
          << step << "\n"
          << ledger->screen_text();
      expect_books();
      ++run.ended_after_close;
      step = "ending the year after closing " + month.screen();
      from_menu("JYY");
      books->end_year(month);
      expect_books();
    }
  }

  std::unique_ptr<TestLedger> ledger = TestLedger::empty();
  std::optional<Books> books;
  // Postings that another module left for a month that is not open yet.
  std::vector<Books::Entry> modules_waiting;
  std::mt19937 random;
  std::string step;
  // What one seed's run did, and what it changed that the next run must not inherit.
  struct Run {
    int entries_made = 0;
    int checks = 0;
    std::map<std::string, std::string> renumbered;
    std::set<std::string> unposted;
    int unpostings = 0;
    int transfers = 0;
    int budgets = 0;
    int late_postings = 0;
    int handed_over = 0;
    int ended_after_close = 0;
    int history_edits = 0;
    int copies_deleted = 0;
    int double_closes = 0;
    int balance_sheets = 0;
    int checkbook_waiting = 0;
    int memo_module_lines = 0;
    int module_unpostings = 0;
  } run;
};

TEST_F(ThreeYears, EveryStepByKeysKeepsTheBooksOfAPlainModel) {
  const int runs = testing::soak_setting("TRESK_SOAK_RUNS", 1);
  const int years = testing::soak_setting("TRESK_SOAK_YEARS", 3);
  const int first_seed = testing::soak_setting("TRESK_SOAK_SEED", 1);
  for (int seed = first_seed; seed < first_seed + runs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ledger = TestLedger::empty();
    run = Run{};
    modules_waiting.clear();
    books.emplace(*Period::from_yymm("2612"));
    random.seed(static_cast<unsigned>(seed));
    set_up();
    if (HasFatalFailure()) return;
    testing::install_modules(*ledger);
    Period month = books->first;
    // A month is kept with the two after it open, so the books can go on until 10-99.
    const Period end = std::min(month.plus(12 * years).value_or(kLastMonth), *kLastMonth.plus(-2));
    const int months = end.months_since(month) + 1;
    for (int round = 1; month <= end; ++round) {
      keep_month(month, round);
      if (HasFatalFailure() || HasFailure()) return;
      month = books->first;
    }
    std::printf(
        "seed %d: %d months, %d entries, %d module entries with a memo line, "
        "%d unposted (%d of Receivables, %d copies deleted), %d transfers, "
        "%d history edits, %d budgets, %d late postings in a close, %d left for the next month, "
        "%d closes of two months, "
        "%d years ended through "
        "the period close and %d after it, %d checks of every account, %d balance sheets\n",
        seed, months, run.entries_made, run.memo_module_lines, run.unpostings,
        run.module_unpostings, run.copies_deleted, run.transfers, run.history_edits, run.budgets,
        run.late_postings, run.checkbook_waiting, run.double_closes, run.handed_over,
        run.ended_after_close, run.checks, run.balance_sheets);
  }
}

}  // namespace
}  // namespace tresk
