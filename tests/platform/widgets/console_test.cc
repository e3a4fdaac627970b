/*
 * Checks how Console treats keys typed ahead, and that a debug build refuses to wait for a key
 * during a transaction. A scripted Terminal hands out queued keys in order, and a fixed clock
 * keeps time out of the results.
 */
#include "platform/widgets/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace tresk {
namespace {

// Keys that are all waiting already.
class WaitingKeys final : public Terminal {
 public:
  explicit WaitingKeys(std::deque<KeyEvent> keys) : keys_(std::move(keys)) {}
  void present(const Screen&) override {}
  // The timeout is ignored: an empty queue answers at once, so no test can block here.
  std::optional<KeyEvent> read_key(std::optional<std::chrono::milliseconds>) override {
    if (keys_.empty()) return std::nullopt;
    const KeyEvent key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void beep() override {}

 private:
  std::deque<KeyEvent> keys_;
};

TEST(Console, ALookForEscKeepsTheKeysTypedAhead) {
  WaitingKeys terminal({key::function(7), key::kEsc, key::character('x')});
  FixedClock clock{{2026, 12, 29}, {10, 15, 30}};
  Console console(terminal, clock);
  // F7 is in front of the Esc, so both looks fail and must leave it for wait_key().
  EXPECT_FALSE(console.escape_pressed());
  EXPECT_FALSE(console.escape_pressed());
  EXPECT_EQ(console.wait_key(), key::function(7));
  EXPECT_TRUE(console.escape_pressed());
  console.flush_keyboard();
  EXPECT_EQ(console.read_key(std::chrono::milliseconds(0)), std::nullopt);
}

#ifndef NDEBUG
TEST(Console, ADebugBuildRefusesToWaitForAKeyInsideATransaction) {
  // The second Enter is still queued when the wait is refused.
  WaitingKeys terminal({key::kEnter, key::kEnter});
  FixedClock clock{{2026, 12, 29}, {10, 15, 30}};
  Console console(terminal, clock);
  bool open = false;
  console.set_transaction_check([&] { return open; });
  EXPECT_EQ(console.wait_key(), key::kEnter);
  open = true;
  EXPECT_THROW(console.wait_key(), std::logic_error);
}
#endif

}  // namespace
}  // namespace tresk
