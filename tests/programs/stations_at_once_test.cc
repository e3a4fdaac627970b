// Four stations as processes of their own on one ledger directory: two type journal entries (one
// of them posting now and then), one posts the work area and the other modules, one closes
// months and posts between. Afterwards no serial was given
// twice, every amount a station stored is in the books once, and the books balance.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/money.h"
#include "core/station_registry.h"
#include "programs/prdshut/close_rules.h"
#include "programs/xmodpost/module_posting.h"
#include "tests/support/cut_work.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/test_ledger.h"

namespace tresk {
namespace {

using testing::TestLedger;

template <typename Record>
std::vector<Record> all_records(FileBlock<Record> block) {
  std::vector<Record> found;
  if (block.open() != 0) return found;
  for (int read = block.get_first(); read == 0; read = block.get_next())
    found.push_back(block.record);
  block.close();
  return found;
}

std::int64_t cents_of(const std::string& text) {
  const auto money = Money::from_text(text);
  return money ? money->cents() : 0;
}

std::int64_t cents_of(const StoredMoney& value) {
  return value.get().cents();
}

std::string amount_text(std::int64_t cents) {
  return Money::from_cents(cents).plain_text();
}

// What a station says it did, one line an event, so that what it did before it died is kept.
class Diary {
 public:
  explicit Diary(const std::string& path) : file_(path, std::ios::app) {}
  void note(const std::string& line) { file_ << line << '\n' << std::flush; }

 private:
  std::ofstream file_;
};

// Where an entry a station stored is now: in the work area or posted.
bool entry_on_file(TestLedger& ledger, const std::string& description) {
  for (const WorkEntryHeader& header : all_records(work_header_file(ledger.layer()))) {
    if (header.description_1.trimmed() == description) return true;
  }
  // Looked for after the work area: posting moves an entry in one transaction.
  for (const PostedEntryHeader& header : all_records(posted_header_file(ledger.layer()))) {
    if (header.description_1.trimmed() == description) return true;
  }
  return false;
}

// Types `entries` two-line entries of 12-26, each debiting one account and crediting another;
// with `post_every`, posts the work area after so many.
void type_entries(TestLedger& ledger, Diary& diary, const std::string& user, int entries,
                  int post_every = 0) {
  std::mt19937 random(static_cast<std::uint32_t>(std::stoi(user)));
  std::uniform_int_distribution<std::int64_t> cents(1, 999'999);
  const char* debits[] = {"1000", "5000"};
  const char* credits[] = {"2000", "4000"};
  for (int entry = 0; entry < entries; ++entry) {
    const std::int64_t amount = cents(random);
    const std::string debit = debits[random() % 2];
    const std::string credit = credits[random() % 2];
    const std::string description = "Station " + user + " entry " + std::to_string(entry);
    diary.note("typing " + description);
    ledger.run("JEENTRY", "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter>12<Enter>26<Enter><Enter>" +
                              debit + "<Enter>" + amount_text(amount) + "<Enter><Enter>" + credit +
                              "<Enter><Enter>" + amount_text(amount) + "<Enter>" + "<Enter>" +
                              description + "<Enter><Enter><Esc><Esc>");
    if (entry_on_file(ledger, description)) {
      diary.note("stored|" + description + "|" + debit + ".00|" + credit + ".00|" +
                 std::to_string(amount));
    } else {
      std::string screen = ledger.screen_text();
      for (char& c : screen) c = c == '\n' || c == '|' ? '/' : c;
      diary.note("refused|" + description + "|" + screen);
    }
    if (post_every > 0 && entry % post_every == post_every - 1) {
      diary.note("posting the work area");
      ledger.run("JECOMMIT", "<Enter><Enter><Esc>");
    }
  }
}

void install_receivables(TestLedger& ledger) {
  ledger.station().common().receivables_installed = 1;
  ledger.layer().common().receivables_installed = 1;
}

// Leaves a posting pair in Receivables' interface file, adding to what waits there.
void leave_receivables_posting(TestLedger& ledger, std::int64_t cents) {
  auto postings = receivables_posting_file(ledger.layer());
  postings.open();
  Transaction transaction(ledger.layer());
  for (const auto& [account, debit] : {std::pair{"1200.00", true}, std::pair{"4000.00", false}}) {
    postings.record = blank_record<ModulePostingRecord>();
    postings.record.account.set(account);
    postings.record.year.set("26");
    postings.record.month.set("12");
    const bool found = postings.get_equal() == 0;
    if (!found) {
      postings.record = blank_record<ModulePostingRecord>();
      postings.record.account.set(account);
      postings.record.year.set("26");
      postings.record.month.set("12");
    }
    const std::int64_t before =
        cents_of((debit ? postings.record.debit : postings.record.credit).str());
    postings.record.debit.set_right(amount_text(debit ? before + cents : 0));
    postings.record.credit.set_right(amount_text(debit ? 0 : before + cents));
    if ((found ? postings.update() : postings.insert()) != 0) throw std::runtime_error("AR2GL");
  }
  transaction.commit();
  postings.close();
}

// Leaves a posting in Receivables' interface file, then posts the work area and the other
// modules.
// `through` is the period the work area is posted through, that posting opens; the offered one
// when empty.
void post_round(TestLedger& ledger, Diary& diary, std::int64_t cents,
                const std::string& through = "") {
  diary.note("leaving|" + std::to_string(cents));
  leave_receivables_posting(ledger, cents);
  diary.note("module|" + std::to_string(cents));
  diary.note("posting the work area");
  ledger.run("JECOMMIT", through.empty() ? "<Enter><Enter><Esc>"
                                         : through.substr(2, 2) + "<Enter>" + through.substr(0, 2) +
                                               "<Enter>Y<Esc>");
  diary.note("posting the other modules");
  ledger.run("XMODPOST", "12<Enter>26<Enter><Esc><Enter>");
}

void post_rounds(TestLedger& ledger, Diary& diary, int rounds) {
  install_receivables(ledger);
  for (int round = 1; round <= rounds; ++round) {
    // From half-way on the posting opens January, until it did: a close at another station
    // meanwhile refuses it.
    const bool open_january =
        round > rounds / 2 && ledger.control().last_open_period.str() != "2701";
    post_round(ledger, diary, 1000 + round * 37, open_january ? "2701" : "");
    ::usleep(15'000);  // the typists go on meanwhile
  }
}

// Closes 09-26, 10-26 and 11-26 one after another, posting between.
void close_months(TestLedger& ledger, Diary& diary) {
  install_receivables(ledger);
  std::int64_t cents = 5000;
  for (const char* through : {"2609", "2610", "2611"}) {
    diary.note(std::string("closing through ") + through);
    {
      // As the period close stores the close-through period the user confirmed.
      Transaction transaction(ledger.layer());
      auto control = ledger_control_file(ledger.layer());
      control.open();
      control.get_first();
      control.record.through_period.set(through);
      if (control.update() != 0) throw std::runtime_error("GLCTL");
      control.close();
      transaction.commit();
    }
    const auto first = Period::from_yymm(ledger.control().first_open_period.str());
    const RollOutcome outcome =
        roll_balances(ledger.layer(), {*first, *Period::from_yymm(through)}, false);
    diary.note(std::string("rolled|") + through + "|" + outcome.refusal.value_or(""));
    post_round(ledger, diary, cents += 11);
    ::usleep(20'000);
  }
}

pid_t spawn(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "station: %s\n", error.what());
      code = 3;
    }
    std::_Exit(code);
  }
  return pid;
}

std::vector<std::vector<std::string>> diary_lines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields;
    std::stringstream parts(line);
    for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// Runs the four stations; with `kill_after`, the one that posts is killed so long after it
// began its first posting, and posts again once the others are done.
void run_four_stations(std::optional<std::chrono::milliseconds> kill_after) {
  testing::TemporaryDirectory directory;
  const std::string ledger_path = directory.path() + "/ledger";
  ::mkdir(ledger_path.c_str(), 0755);
  {
    auto ledger = TestLedger::on_directory(ledger_path, "001");
    testing::fill_test_ledger(ledger->layer(), "2609", "2612");
    auto dictionary = file_dictionary(ledger->layer());
    dictionary.open();
    prepare_file(ledger->layer(), dictionary, "AR2GL");
    dictionary.close();
  }
  // Soaking, each station does four times the work.
  const int size = testing::soak_runs() > 0 ? 4 : 1;
  const auto diary_of = [&](const std::string& user) {
    return directory.path() + "/station-" + user + ".txt";
  };
  const auto station = [&](const std::string& user,
                           const std::function<void(TestLedger&, Diary&)>& work) {
    return spawn([=] {
      Diary diary(diary_of(user));
      auto ledger = TestLedger::on_directory(ledger_path, user);
      work(*ledger, diary);
      diary.note("done");
    });
  };
  std::map<pid_t, std::string> running;
  running[station("001", [&](TestLedger& l, Diary& d) { type_entries(l, d, "001", 25 * size); })] =
      "001";
  running[station(
      "002", [&](TestLedger& l, Diary& d) { type_entries(l, d, "002", 25 * size, 5); })] = "002";
  running[station("003", [&](TestLedger& l, Diary& d) { post_rounds(l, d, 8 * size); })] = "003";
  running[station("004", [&](TestLedger& l, Diary& d) { close_months(l, d); })] = "004";

  // Nobody waits for ever: when no station has noted anything for the bound, those still at work
  // are named with what they did last. A slow disk slows them all; waiting for each other stops
  // them all.
  const auto bound = std::chrono::seconds(30);
  auto last_progress = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> posting_began;
  std::uintmax_t noted = 0;
  bool killed = false;
  while (!running.empty() && std::chrono::steady_clock::now() - last_progress < bound) {
    std::uintmax_t now_noted = 0;
    for (const char* user : {"001", "002", "003", "004"}) {
      std::error_code missing;
      const std::uintmax_t length = std::filesystem::file_size(diary_of(user), missing);
      if (missing) continue;
      now_noted += length;
      if (std::string(user) == "003" && length > 0 && !posting_began) {
        posting_began = std::chrono::steady_clock::now();
      }
    }
    if (now_noted != noted) {
      noted = now_noted;
      last_progress = std::chrono::steady_clock::now();
    }
    if (kill_after && !killed && posting_began &&
        std::chrono::steady_clock::now() >= *posting_began + *kill_after) {
      for (const auto& [pid, user] : running) {
        if (user == "003") ::kill(pid, SIGKILL);
      }
      killed = true;
    }
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended <= 0) {
      ::usleep(5'000);
      continue;
    }
    const std::string user = running[ended];
    running.erase(ended);
    const bool died = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && user == "003";
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) || died)
        << "station " << user << " failed";
  }
  for (const auto& [pid, user] : running) {
    const auto lines = diary_lines(diary_of(user));
    ADD_FAILURE() << "station " << user << " still waits after " << bound.count()
                  << " seconds without a step anywhere, last at: "
                  << (lines.empty() ? "its start" : lines.back()[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  if (!running.empty()) return;
  const auto poster = diary_lines(diary_of("003"));
  const bool poster_died = poster.empty() || poster.back()[0] != "done";
  if (poster_died) {
    // The station that died starts again and posts what it left.
    auto again = TestLedger::on_directory(ledger_path, "003");
    install_receivables(*again);
    if (temporary_journal_waiting(again->layer())) again->run("XMODPOST", "<Esc>");
    again->run("JECOMMIT", "<Enter><Enter><Esc>");
    again->run("XMODPOST", "12<Enter>26<Enter><Esc><Enter>");
  }

  auto ledger = TestLedger::on_directory(ledger_path, "005");
  install_receivables(*ledger);
  // Whatever was stored can be posted: nothing is stranded in the work area.
  ledger->run("JECOMMIT", "<Enter><Enter><Esc>");
  EXPECT_TRUE(ledger->work_headers().empty()) << ledger->screen_text();
  const auto work_headers = all_records(work_header_file(ledger->layer()));
  const auto posted_headers = all_records(posted_header_file(ledger->layer()));
  const auto work_lines = all_records(work_line_file(ledger->layer()));
  const auto posted_lines = all_records(posted_line_file(ledger->layer()));

  // Every entry has a serial of its own, in the work area and posted.
  std::map<std::string, int> serials;
  std::map<std::string, std::string> serial_of;
  for (const auto& h : work_headers) {
    ++serials[h.serial.str()];
    serial_of[h.description_1.trimmed()] += h.serial.str();
  }
  for (const auto& h : posted_headers) {
    ++serials[h.serial.str()];
    serial_of[h.description_1.trimmed()] += h.serial.str();
  }
  for (const auto& [serial, count] : serials) EXPECT_EQ(count, 1) << "serial " << serial;

  // Every entry balances; each account's lines by serial.
  std::map<std::string, std::map<std::string, std::int64_t>> by_serial;
  std::map<std::string, std::int64_t> posted_by_account;
  std::map<std::string, std::int64_t> on_file_by_account;
  const auto count_lines = [&](const std::vector<JournalLine>& lines, bool posted) {
    std::map<std::string, std::int64_t> balance;
    for (const JournalLine& line : lines) {
      const std::int64_t net = cents_of(line.debit.str()) - cents_of(line.credit.str());
      balance[line.serial.str()] += net;
      by_serial[line.serial.str()][line.account.str()] += net;
      on_file_by_account[line.account.str()] += net;
      if (posted) posted_by_account[line.account.str()] += net;
    }
    for (const auto& [serial, net] : balance) EXPECT_EQ(net, 0) << "entry " << serial;
  };
  count_lines(work_lines, false);
  count_lines(posted_lines, true);

  // What each station stored is on file once, with its amounts; what was refused is not.
  std::map<std::string, std::int64_t> expected;
  // The posting a station was leaving when it died, whole on file or not at all.
  std::int64_t leaving_at_death = 0;
  int stored = 0;
  for (const char* user : {"001", "002", "003", "004"}) {
    const auto lines = diary_lines(diary_of(user));
    std::int64_t leaving = 0;
    if (std::string(user) != "003" || !poster_died) {
      ASSERT_FALSE(lines.empty()) << user;
      EXPECT_EQ(lines.back()[0], "done") << user;
    }
    for (const auto& fields : lines) {
      if (fields.size() < 2) continue;
      if (fields[0] == "stored") {
        ++stored;
        const std::string serial = serial_of[fields[1]];
        ASSERT_EQ(serial.size(), 6U)
            << fields[1] << " is on file " << serial.size() / 6 << " times";
        const std::int64_t cents = std::stoll(fields[4]);
        EXPECT_EQ(by_serial[serial][fields[2]], cents) << fields[1];
        EXPECT_EQ(by_serial[serial][fields[3]], -cents) << fields[1];
        expected[fields[2]] += cents;
        expected[fields[3]] -= cents;
      } else if (fields[0] == "refused") {
        EXPECT_EQ(serial_of.count(fields[1]), 0U) << fields[1] << " was refused but stored";
      } else if (fields[0] == "leaving") {
        leaving = std::stoll(fields[1]);
      } else if (fields[0] == "module") {
        leaving = 0;
        expected["1200.00"] += std::stoll(fields[1]);
        expected["4000.00"] -= std::stoll(fields[1]);
      } else if (fields[0] == "rolled") {
        EXPECT_EQ(fields.size(), 2U)
            << "the roll through " << fields[1] << " was refused: " << fields.back();
      }
    }
    leaving_at_death += leaving;
  }
  EXPECT_GT(stored, 25 * size) << "most entries were stored";
  for (const auto& posting : all_records(receivables_posting_file(ledger->layer()))) {
    on_file_by_account[posting.account.str()] +=
        cents_of(posting.debit.str()) - cents_of(posting.credit.str());
  }
  if (leaving_at_death != 0 &&
      on_file_by_account["1200.00"] == expected["1200.00"] + leaving_at_death) {
    expected["1200.00"] += leaving_at_death;
    expected["4000.00"] -= leaving_at_death;
  }
  for (const auto& [account, cents] : expected) {
    EXPECT_EQ(on_file_by_account[account], cents) << "account " << account;
  }
  if (poster_died) {
    EXPECT_TRUE(all_records(receivables_posting_file(ledger->layer())).empty())
        << "posting again posts what waited";
  }

  // The activity holds what was posted, and the classes add up.
  const ControlRecord control = ledger->control();
  EXPECT_EQ(control.first_open_period.str(), "2612");
  if (!poster_died) {
    EXPECT_EQ(control.last_open_period.str(), "2701");
  }
  const Period first = *Period::from_yymm(control.first_open_period.str());
  const Period last = *Period::from_yymm(control.last_open_period.str());
  std::int64_t balance_sheet = 0;
  std::int64_t income = 0;
  for (const ActivityRecord& record : all_records(activity_file(ledger->layer()))) {
    if (record.sub_key.str() != "0" || record.account == "7000.00") continue;
    std::int64_t total = cents_of(record.balance_forward);
    for (int slot = 1; slot <= first.slot(last); ++slot) {
      total += cents_of(record.monthly_amounts[slot - 1]);
    }
    EXPECT_EQ(total, posted_by_account[record.account.str()]) << record.account.str();
    (record.account.str() <= control.asset_liability_top.str() ? balance_sheet : income) += total;
  }
  EXPECT_EQ(balance_sheet, 0);
  EXPECT_EQ(income, 0);
  std::printf("%d entries stored by keys, %zu entries posted%s\n", stored, posted_headers.size(),
              poster_died ? ", the poster killed and run again" : "");
}

// Stations started together on a ledger that has no registry yet: each is given a record of its
// own, and each can then take exclusive use to delete an account.
TEST(StationsAtOnce, FourStationsSigningOnWithoutARegistryAreAllRegistered) {
  const char* users[] = {"001", "002", "003", "004"};
  const char* accounts[] = {"6100", "6200", "6300", "6400"};
  // A lost registration shows only when the stations meet at the creation of the registry:
  // several rounds make that meeting all but certain.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::TemporaryDirectory directory;
    const std::string ledger_path = directory.path() + "/ledger";
    ::mkdir(ledger_path.c_str(), 0755);
    {
      auto ledger = TestLedger::on_directory(ledger_path, "001");
      testing::fill_test_ledger(ledger->layer(), "2612", "2612");
      for (const char* account : accounts) {
        ledger->add_accounts({{(std::string(account) + ".00").c_str(), "Station account"}});
      }
    }
    ASSERT_FALSE(std::filesystem::exists(ledger_path + "/" + kStationFile));
    // Each station says when its ledger is open; all go on at once when the last has.
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> stations;
    for (int station = 0; station < 4; ++station) {
      stations.push_back(spawn([&, station] {
        ::close(go[1]);
        auto ledger = TestLedger::on_directory(ledger_path, users[station]);
        char byte = 'x';
        const bool said = ::write(ready[1], &byte, 1) == 1;
        ::close(ready[1]);
        if (!said || ::read(go[0], &byte, 1) != 0) {
          throw std::runtime_error("the start was not given");
        }
        ledger->run("ACCTCHRT", std::string("<F4>") + accounts[station] + "<Enter><F9><F3>Y");
        if (ledger->screen_text().find("Run-time error") != std::string::npos) {
          throw std::runtime_error(ledger->screen_text());
        }
      }));
    }
    // Each station closes its end once it is ready: one that fails before does not leave this
    // wait without an end.
    ::close(ready[1]);
    std::size_t started = 0;
    for (char byte = 0; started < stations.size() && ::read(ready[0], &byte, 1) == 1;) ++started;
    ::close(go[1]);
    for (const pid_t pid : stations) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station failed";
    }
    ::close(go[0]);
    ::close(ready[0]);
    ASSERT_EQ(started, stations.size());

    auto ledger = TestLedger::on_directory(ledger_path, "005");
    auto chart = account_file(ledger->layer());
    chart.open();
    for (const char* account : accounts) {
      chart.record = blank_record<AccountRecord>();
      chart.record.account.set(std::string(account) + ".00");
      EXPECT_NE(chart.get_equal(), FileStatus::Success) << account << " was not deleted";
    }
    chart.close();
    auto registry =
        ledger->layer().store().open_record_file(kStationFile, kStationRecordLength, false);
    ASSERT_TRUE(registry);
    std::map<std::string, std::string> user_of_station;
    StationRecord record{};
    for (std::uint64_t number = 1; registry->read(number, {record_bytes(record), sizeof record});
         ++number) {
      const char* bytes = record_bytes(record);
      if (std::all_of(bytes, bytes + sizeof record, [](char c) { return c == '\0'; })) continue;
      EXPECT_TRUE(record.lock_list.is_blank()) << "station " << record.station_number.str();
      user_of_station[record.station_number.str()] += record.user_id.str();
    }
    std::set<std::string> registered;
    for (const auto& [station, user] : user_of_station) registered.insert(user);
    EXPECT_EQ(user_of_station.size(), 4U) << "one record for each station";
    EXPECT_EQ(registered, (std::set<std::string>{"001", "002", "003", "004"}));
  }
}

// Two stations as two processes on one ledger: 001 corrects the lines of its entry while 002 has
// it on its screen. 002's F9 from its older screen stores nothing of its own, shows 001's lines,
// and its next F9 stores them as they now stand.
TEST(StationsAtOnce, AnEntryWhoseLinesAnotherProcessCorrectedIsNotStoredOver) {
  testing::TemporaryDirectory directory;
  const std::string ledger_path = directory.path() + "/ledger";
  ::mkdir(ledger_path.c_str(), 0755);
  {
    auto owner = TestLedger::on_directory(ledger_path, "001");
    testing::fill_test_ledger(owner->layer(), "2612", "2612");
    owner->run("JEENTRY",
               "<F1>JR01<Enter>12<Enter>29<Enter>26<Enter>12<Enter>26<Enter><Enter>1000<Enter>100"
               "<Enter><Enter>4000<Enter><Enter>100<Enter><Enter>Rent<Enter><Enter><Esc><Esc>");
    ASSERT_EQ(owner->work_lines().size(), 2U) << owner->screen_text();
  }
  auto stale = TestLedger::on_directory(ledger_path, "002");
  int exit_status = -1;
  stale->terminal().on("other", [&] {
    const pid_t owner = spawn([&] {
      auto ledger = TestLedger::on_directory(ledger_path, "001");
      ledger->run("JEENTRY",
                  "<F4>000001<F9><F2><Enter><Enter><Enter><Enter><Enter><Enter>"
                  "<Enter>150<Enter><Enter><Enter><Enter>150<F9><Esc><Esc>");
    });
    ::waitpid(owner, &exit_status, 0);
  });
  std::string told;
  stale->terminal().on("told", [&] { told = stale->row(25); });
  stale->run("JEENTRY", "<F4>000001<F9><Run:other><F2><F9><Run:told><Enter><F9><Esc><Esc>");
  ASSERT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0) << "001 failed";
  EXPECT_NE(told.find("Another station changed this record"), std::string::npos) << told;
  const auto lines = stale->work_lines();
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(Money::from_text(lines[0].debit.str())->cents(), 15000);
  EXPECT_EQ(Money::from_text(lines[1].credit.str())->cents(), 15000);
}

TEST(StationsAtOnce, FourProcessesEnterPostAndCloseAndTheBooksHold) {
  run_four_stations(std::nullopt);
}

TEST(StationsAtOnce, ThePosterKilledAtRandomPostsAgainAndTheBooksHold) {
  // The stations work about a second, four when soaking; soaking kills as often as it runs.
  const int runs = std::clamp(testing::soak_runs(), 3, 200);
  std::mt19937 random(8);
  std::uniform_int_distribution<int> after(5, testing::soak_runs() > 0 ? 1000 : 250);
  for (int run = 0; run < runs; ++run) {
    const std::chrono::milliseconds kill_after(after(random));
    SCOPED_TRACE("killed " + std::to_string(kill_after.count()) + " ms into its posting");
    run_four_stations(kill_after);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace tresk
