// The files of the suite's other modules that the ledger reads: their interface files, into
// which they hand postings over, and their control files, which hold their current months.
// Fields the ledger does not read are carried untouched.
#pragma once

#include "core/text.h"

namespace tresk {

// AR2GL, AP2GL, PB2GL, CB2GL; the debit before the credit. Key 0: account + period.
struct ModulePostingRecord {
  Text<7> account;
  Text<2> year;
  Text<2> month;
  Text<12> debit;
  Text<12> credit;
};
static_assert(sizeof(ModulePostingRecord) == 35);

// PA2GL, written by the ledger's own payroll import.
struct PayrollPostingRecord {
  Text<7> account;
  Text<4> period;
  Text<12> debit;
  Text<12> credit;
};
static_assert(sizeof(PayrollPostingRecord) == 35);

// MB2GL.
struct MediaPostingRecord {
  Text<7> account;
  Text<4> period;
  Text<11> debit;
  Text<11> credit;
};
static_assert(sizeof(MediaPostingRecord) == 33);

// ARCTL: the current month is year (2-3) and month (4-5).
struct ReceivablesControlRecord {
  Text<1> field_1;
  Text<2> year;
  Text<2> month;
  Text<2> field_6;
  Text<2> field_8;
  Text<7> accounts[10];  // 10-79
  Text<1436> rest;
};
static_assert(sizeof(ReceivablesControlRecord) == 1515);

// APACCTCN, two layouts over one buffer. The current month: year at 82-83, month at 4-5.
struct PayablesControlRecord {
  struct ViewA {
    Text<1> field_1;
    Text<2> field_2;
    Text<2> month;
    Text<7> accounts[9];  // 6-68
    Text<1> field_69;
    Text<2> fields_70[6];
    Text<2> year;  // 82
  };
  struct ViewB {
    Text<1> field_1;
    Text<1> field_2;
    Text<5> fields_3[6];
    Text<1> field_33;
    Text<50> beyond_view;
  };
  union {
    ViewA a;
    ViewB b;
  };
};
static_assert(sizeof(PayablesControlRecord::ViewA) == 83 && sizeof(PayablesControlRecord) == 83);

// PBCONTRL: the current month is month (222-223) of the four-digit year (224-227).
struct ProductionControlRecord {
  Text<1> field_1;
  Text<3> fields_2[11];
  Text<45> field_35;
  Text<50> field_80;
  Text<67> field_130;
  Text<25> field_197;
  Text<2> month;  // 222
  Text<4> year;   // 224
  Text<4> field_228;
  Text<5> field_232;
  Text<8> field_237;
  Text<4> field_245;
  Text<7> accounts_249[3];
  Text<50> field_270;
  Text<45> field_320;
  Text<1> field_365;
  Text<2> field_366;
  Text<20> fields_368[5];
  Text<7> accounts_468[2];
  Text<3> fields_482[3];
  Text<2> fields_491[3];
};
static_assert(sizeof(ProductionControlRecord) == 496);

// MBCTL, two layouts over one buffer. The current month: month (70-71) of the year (72-75).
struct MediaControlRecord {
  struct ViewA {
    Text<1> flags[5];
    Text<5> field_6;
    Text<7> account_11;
    Text<3> field_18;
    Text<5> field_21;
    Text<7> account_26;
    Text<3> field_33;
    Text<7> account_36;
    Text<3> field_43;
    Text<7> account_46;
    Text<3> field_53;
    Text<7> account_56;
    Text<7> account_63;
    Text<2> month;  // 70
    Text<4> year;   // 72
  };
  struct ViewB {
    Text<1> field_1;
    Text<2> fields_2[6];
    Text<50> fields_14[5];
    Text<30> fields_264[3];
    Text<79> fields_354[2];
    Text<50> field_512;
    Text<70> field_562;
    Text<50> field_632;
    Text<50> field_682;
  };
  union {
    ViewA a;
    ViewB b;
  };
};
static_assert(sizeof(MediaControlRecord::ViewA) == 75 && sizeof(MediaControlRecord) == 731);

}  // namespace tresk
