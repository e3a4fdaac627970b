// The settings of the long runs, from the environment: TRESK_SOAK_RUNS, TRESK_SOAK_SEED,
// TRESK_SOAK_YEARS and the like. CI sets none of them.
#pragma once

namespace tresk::testing {

// The variable's value when it is a whole number above 0, else `fallback`.
int soak_setting(const char* name, int fallback);

}  // namespace tresk::testing
