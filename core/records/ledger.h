// The ledger's own records: control, chart, activity, posted journal and the per-user
// temporary journal of other-module posting. Positions in comments count from 1.
#pragma once

#include "core/money.h"
#include "core/text.h"

namespace tresk {

// The kinds of account of the chart, by the letter stored for them.
enum class AccountType : char { Normal = 'N', Memo = 'M', Group = 'G' };

// The types of journal entry, by the letter stored for them.
enum class EntryType : char {
  Normal = 'N',
  Reversing = 'V',
  Recurring = 'C',
  YearToDate = 'Y',
  Extraordinary = 'E',
  Memo = 'M',
};

// A one-letter field that holds one of the letters of the enumeration `Code`. It is still the
// text it stands for on file; a blank or damaged letter equals no enumerator.
template <typename Code>
struct CodeLetter : Text<1> {
  Code code() const { return static_cast<Code>(bytes[0]); }
  void set(Code code) { bytes[0] = static_cast<char>(code); }
  using Text<1>::set;
  bool operator==(Code code) const { return bytes[0] == static_cast<char>(code); }
  using Text<1>::operator==;
};

// The other modules' slots in ControlRecord::module_months.
enum class ModuleSlot {
  Production = 0,
  Media = 1,
  Receivables = 2,
  Payables = 3,
  Checkbook = 4,
  Payroll = 5
};

// GLCTL: the ledger's settings and running state, one record.
struct ControlRecord {
  Text<1> record_flag;  // "0"
  Text<30> company_name;
  Text<2> fiscal_year_end_month;   // "01" to "12"
  Text<2> months_to_keep_entries;  // "01" to "24"
  Text<4> reserved_36;
  Text<7> profit_loss_account;  // 40
  Text<4> first_open_period;    // 47, YYMM
  Text<4> last_open_period;     // 51
  Text<6> last_entry_number;    // 55
  Text<4> reserved_61;
  Text<4> reserved_65;
  Text<4> module_months[8];  // 69, YYMM per ModuleSlot; blank when no month is known
  Text<16> reserved_101;
  Text<24> fiscal_year_flags;  // 117; flag k is the month k - 1 months before the last open one
  Text<2> reserved_141;
  Text<2> reserved_143;
  Text<2> setup_level;  // 145
  Text<1> reserved_147;
  Text<1> conversion_status;  // 148
  Text<4> initial_period;     // 149
  Text<1> budget_digit;       // 153
  Text<4> through_period;     // 154: the close-through period, and the period posting posts through
  Text<1> reserved_158;
  Text<1> reserved_159;
  Text<7> post_wash_account;          // 160
  Text<7> asset_liability_top;        // 167
  Text<7> retained_earnings_account;  // 174
  Text<78> report_text_1;             // 181
  Text<78> report_text_2;
  Text<40> report_text_3;
  Text<78> report_text_4;
  Text<78> report_text_5;
  Text<1> balance_indicator;  // 533: "B" parentheses, "N" trailing minus
};
static_assert(sizeof(ControlRecord) == 533);

// GLACCTNN: an account of the chart. Key 0: account.
struct AccountRecord {
  Text<7> account;  // NNNN.NN; a group is NNNN and three blanks, so that it sorts first
  Text<30> description;
  CodeLetter<AccountType> type;  // lower case while pending in a conversion
  Text<4> office;
  Text<3> department;
};
static_assert(sizeof(AccountRecord) == 45);

// A new account of a chart conversion, waiting for the run: its type letter is in lower case,
// which sorts after every upper-case letter.
inline bool is_pending(const AccountRecord& account) {
  return account.type.bytes[0] > 'Z';
}

inline constexpr int kActivitySlots = 24;

// GLACTVTY: an account's activity, amounts signed debit minus credit. Key 0: account + sub-key.
struct ActivityRecord {
  Text<7> account;
  Text<1> sub_key;  // "0" posted activity, "1" the year-end profit-or-loss transfer
  StoredMoney balance_forward;
  StoredMoney history_balance;
  StoredMoney monthly_amounts[kActivitySlots];  // slot k at index k - 1
  StoredMoney closing_amount;                   // 217
  Text<2> budget_year;                          // 225
  Text<1> distribution;
  Text<3> percent;
  Text<12> annual_amount;
  Text<8> reserved_243;
};
static_assert(sizeof(ActivityRecord) == 250);

// GLPSTJE: the header of a posted journal entry. Key 0: entry number + flag.
struct PostedEntryHeader {
  Text<6> serial;
  Text<1> unposted_flag;  // "0"; "1" marks an entry that unposting reversed
  Text<4> journal_number;
  Text<4> period;
  Text<6> entry_date;  // YYMMDD
  CodeLetter<EntryType> entry_type;
  Text<30> description_1;
  Text<30> description_2;
  Text<3> user_id;
  Text<15> reserved_86;
};
static_assert(sizeof(PostedEntryHeader) == 100);

// A journal line as the posted file GLPSTAMT and the work area GLWRKAMT store it. Positions 1-9
// and 31-90 are stored protected (the amount-record protection); 10-30 are the plain key fields.
struct JournalLine {
  Text<1> key_byte;
  StoredDouble checksum;
  Text<6> serial;  // 10
  Text<1> unposted_flag;
  Text<3> line_number;  // "001" upwards
  Text<7> account;      // 20
  Text<4> period;       // 27
  Text<12> credit;      // 31: the credit stands before the debit
  Text<12> debit;       // 43
  Text<36> reserved_55;
};
static_assert(sizeof(JournalLine) == 90);
using PostedEntryLine = JournalLine;

// GLTJE + user id: a collected entry of other-module posting. Key 0: entry number + flag.
struct TempEntryHeader {
  Text<6> serial;
  Text<1> unposted_flag;
  Text<4> journal_number;
  Text<4> period;
  Text<6> entry_date;
  CodeLetter<EntryType> entry_type;
  Text<30> description_1;
  Text<30> description_2;
  Text<12> balance;  // 83: running difference of the entry's lines
  Text<3> line_count;
  Text<3> reserved_98;
};
static_assert(sizeof(TempEntryHeader) == 100);

// GLTAM + user id: a journal line without its protection bytes. Key 0: entry number, flag and
// line number; key 1: line number.
struct TempEntryLine {
  Text<6> serial;
  Text<1> unposted_flag;
  Text<3> line_number;
  Text<7> account;
  Text<4> period;
  Text<12> credit;
  Text<12> debit;
  Text<45> reserved_46;
};
static_assert(sizeof(TempEntryLine) == 90);

// Copies the fields that every journal line has, from one layout of a line to another.
template <typename From, typename To>
void copy_line_fields(const From& from, To& to) {
  to.serial = from.serial;
  to.unposted_flag = from.unposted_flag;
  to.line_number = from.line_number;
  to.account = from.account;
  to.period = from.period;
  to.credit = from.credit;
  to.debit = from.debit;
}

// A line of a line file or of the temporary journal as a journal line, and back, field by
// field. A journal line made so has blank protection bytes, which its file block fills.
inline JournalLine journal_line_of(const TempEntryLine& line) {
  JournalLine made = blank_record<JournalLine>();
  copy_line_fields(line, made);
  made.reserved_55.set(line.reserved_46.view().substr(0, made.reserved_55.size()));
  return made;
}
inline TempEntryLine temp_line_of(const JournalLine& line) {
  TempEntryLine made = blank_record<TempEntryLine>();
  copy_line_fields(line, made);
  made.reserved_46.set(line.reserved_55.view());
  return made;
}

// GLTOP + user id: one posting record of another module in the common form; the debit first.
struct TempPostingRecord {
  Text<7> account;
  Text<4> period;
  Text<12> debit;
  Text<12> credit;
};
static_assert(sizeof(TempPostingRecord) == 35);

}  // namespace tresk
