// The memory set aside for the run's end goes back the moment memory runs
// out, and an allocation through the in-memory services takes the same
// way as the program's, so that an in-process run ends by that way too.

#include "platform/spare_memory.h"

#include <gtest/gtest.h>

#include <new>

#include "support/memory_services.h"

namespace {

// The new-handler is what the spare installs, and it goes with the spare:
// whether it is set tells whether the spare is still held.
bool SpareHeld() { return std::get_new_handler() != nullptr; }

TEST(SpareMemory, AFailedAllocateGivesItBackAndOnlyThat) {
  ASSERT_TRUE(SetMemoryAside());
  MemoryServices memory;
  memory.Faults.FailAllocation = 2;

  void* first = memory.Allocate(16);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(SpareHeld()) << "a block that is had keeps the spare";

  EXPECT_EQ(memory.Allocate(16), nullptr);
  EXPECT_FALSE(SpareHeld());

  // Given back once; the run's own end gives it back again harmlessly.
  GiveBackSpareMemory();
  EXPECT_FALSE(SpareHeld());
  memory.Release(first);
  EXPECT_EQ(memory.LiveBlocks, 0u);
}

}  // namespace
