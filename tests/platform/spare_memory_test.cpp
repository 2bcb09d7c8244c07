// The memory set aside for the run's end goes back the moment memory runs
// out, and an allocation through the in-memory services takes the same
// way as the program's, so that an in-process run ends by that way too.

#include "platform/spare_memory.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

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

namespace {

void CountGivenBack(void* count) { ++*static_cast<int*>(count); }

// Memory held for the run goes back before the spare does, and only at
// the run's own thread's call: a worker that finds no memory ends its own
// work, and the run still has the spare and the workers' memory to take.
TEST(SpareMemory, TheRunsThreadTakesBackWhatIsHeldBeforeTheSpare) {
  ASSERT_TRUE(SetMemoryAside());
  int givenBack = 0;
  {
    HoldMemoryFor(CountGivenBack, &givenBack);
    MemoryServices memory;
    memory.Faults.FailAllocation = 1;
    bool workerGot = true;
    std::thread worker([&] { workerGot = memory.Allocate(16) != nullptr; });
    worker.join();
    EXPECT_FALSE(workerGot);
    EXPECT_EQ(givenBack, 0);
    EXPECT_TRUE(SpareHeld());

    // The next one, once: tried again, it is had.
    memory.Faults.FailAllocation = static_cast<int64_t>(memory.Allocations) + 1;
    void* block = memory.Allocate(16);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(givenBack, 1);
    EXPECT_TRUE(SpareHeld());
    memory.Release(block);

    // Given back once, the holder is forgotten: the next refusal is the
    // run's, and gives the spare back.
    memory.Faults.FailAllocation = static_cast<int64_t>(memory.Allocations) + 1;
    EXPECT_EQ(memory.Allocate(16), nullptr);
    EXPECT_EQ(givenBack, 1);
    EXPECT_FALSE(SpareHeld());
  }
  ForgetHeldMemory(&givenBack);
  GiveBackSpareMemory();
}

// Two holders at once, the workers and the frame checks: the one held last
// goes back first, each once, and one that stopped holding is never
// asked; held again, a holder keeps one entry.
TEST(SpareMemory, HoldersGoBackLastFirstEachOnce) {
  ASSERT_TRUE(SetMemoryAside());
  int first = 0;
  int second = 0;
  HoldMemoryFor(CountGivenBack, &first);
  HoldMemoryFor(CountGivenBack, &second);
  HoldMemoryFor(CountGivenBack, &second);
  EXPECT_TRUE(TakeBackHeldMemory());
  EXPECT_EQ(second, 1);
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(TakeBackHeldMemory());
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(TakeBackHeldMemory());

  HoldMemoryFor(CountGivenBack, &first);
  HoldMemoryFor(CountGivenBack, &second);
  ForgetHeldMemory(&second);
  EXPECT_TRUE(TakeBackHeldMemory());
  EXPECT_FALSE(TakeBackHeldMemory());
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(SpareHeld());
  GiveBackSpareMemory();
}

}  // namespace
