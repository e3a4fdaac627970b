// The keys of the first steps of the set-up checklist on the menu of a new ledger, as a new
// user types them.
#pragma once

#include <string>

namespace tresk::testing {

// Step 1: the initial period first (today's month, 12-26, is offered; the fiscal year began in
// 01-26, the one before in 01-25), then the control information with the three required
// accounts (profit/loss 3900, retained earnings 3100, post wash 1900) and a heading of our own.
inline std::string control_information_keys() {
  return "1<Enter><Enter>01<Enter>26<Enter>01<Enter>25<Enter>Y<Enter>"
         "Harbour Books<Enter><Enter>12<Enter>3900<Enter>3100<Enter>1900<Enter>"
         "<Enter><Enter>COMPILED WITHOUT AUDIT<Enter><F9>";
}

// Step 2: the assets to 1999, the liabilities and equity to 3999, the revenue to 4999, and a
// range of expenses added after it with the net income as a report total.
inline std::string account_ranges_keys() {
  return "2<Enter><Enter>1999<Enter><Enter>"
         "<Enter><Enter>3999<Enter><Enter>"
         "<Enter><Enter>4999<Enter><Enter>"
         "<S-F1>EXPENSES<Enter><Enter>9998<Enter>D<Enter>TOTAL EXPENSES<Enter>"
         "NET INCOME<Enter><F9>";
}

// Steps 3 and 4: office 10 and department 1.
inline std::string office_keys() {
  return "3<F1>10<Enter>Main office<Enter><Esc><Esc>";
}
inline std::string department_keys() {
  return "4<F1>1<Enter>Administration<Enter><Esc><Esc>";
}

}  // namespace tresk::testing
