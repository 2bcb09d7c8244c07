#include "platform/spare_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/dos_services.h"

namespace {

// Enough for the exceptions that end the run and for what the memory
// message and the termination handler do; they write into buffers that
// were set aside too.
constexpr size_t SpareSize = 32 * 1024;

std::atomic<void*> Spare{nullptr};
// Set and taken on the run's thread alone.
struct HeldMemory {
  GiveBackMemory GiveBack = nullptr;
  void* Holder = nullptr;
};
// In the order held, the last taken back first.
HeldMemory Held[HeldMemoryHolders];
size_t HeldCount = 0;
// Which thread is the run's: only its exhaustion takes memory back or
// gives the spare up.
thread_local bool RunThread = false;

void OnMemoryExhausted() {
  // Returning has operator new try again.
  if (TakeBackHeldMemory()) return;
  if (RunThread) GiveBackSpareMemory();
  throw std::bad_alloc();
}

}  // namespace

bool SetMemoryAside() {
  RunThread = true;
  if (Spare.load() == nullptr) Spare.store(std::malloc(SpareSize));
  if (Spare.load() == nullptr) return false;
  std::set_new_handler(OnMemoryExhausted);
  return true;
}

void GiveBackSpareMemory() {
  std::set_new_handler(nullptr);
  std::free(Spare.exchange(nullptr));
}

void HoldMemoryFor(GiveBackMemory giveBack, void* holder) {
  ForgetHeldMemory(holder);
  if (giveBack == nullptr || HeldCount == HeldMemoryHolders) return;
  Held[HeldCount++] = HeldMemory{giveBack, holder};
}

void ForgetHeldMemory(void* holder) {
  size_t kept = 0;
  for (size_t i = 0; i < HeldCount; ++i) {
    if (Held[i].Holder != holder) Held[kept++] = Held[i];
  }
  HeldCount = kept;
}

bool TakeBackHeldMemory() {
  if (!RunThread || HeldCount == 0) return false;
  const HeldMemory held = Held[--HeldCount];
  held.GiveBack(held.Holder);
  return true;
}

// When memory runs out here the run is about to end, and ending it needs
// a little: the spare is given back first, as the new-handler gives it
// back when operator new finds none. Memory held for the run goes back
// before that, and the block is asked for again.
void* DosServices::Allocate(size_t size) {
  void* block = AllocateBlock(size);
  if (block == nullptr && TakeBackHeldMemory()) block = AllocateBlock(size);
  if (block == nullptr && RunThread) GiveBackSpareMemory();
  return block;
}
