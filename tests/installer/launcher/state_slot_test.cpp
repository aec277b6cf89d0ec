/*
 * Checks that a slot lends its value to one borrower at a time and has it back, changes included,
 * once the borrower's scope ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "launcher/state_slot.h"

namespace launcher {
namespace {

TEST(StateSlot, LendsItsValueToOneBorrowerAtATime) {
  StateSlot<std::string> slot;
  EXPECT_FALSE(slot.borrow());  // empty
  EXPECT_EQ(slot.take(), std::nullopt);

  slot.put("state");
  {
    auto outer = slot.borrow();
    ASSERT_TRUE(outer);
    outer->append(" changed");
    // A nested message while the state is lent out gets nothing.
    EXPECT_FALSE(slot.borrow());
    EXPECT_EQ(slot.take(), std::nullopt);
  }
  {
    auto again = slot.borrow();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "state changed");
    // The loan passes to the new borrower, so the slot stays lent out until the block ends.
    auto moved = std::move(again);
    EXPECT_FALSE(slot.borrow());
  }
  EXPECT_EQ(slot.take(), "state changed");
  EXPECT_FALSE(slot.borrow());
  EXPECT_EQ(slot.take(), std::nullopt);
}

}  // namespace
}  // namespace launcher
