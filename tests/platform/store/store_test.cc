#include "platform/store/store.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file_system.h"

namespace tresk::store {
namespace {

TEST(Store, Placeholder) { SUCCEED(); }

}  // namespace
}  // namespace tresk::store
