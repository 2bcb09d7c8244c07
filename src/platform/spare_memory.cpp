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
// Set and taken on the run's thread alone; atomic since the new-handler
// of any thread may look.
std::atomic<MemoryHolder*> Holder{nullptr};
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

void HoldMemoryFor(MemoryHolder* holder) { Holder.store(holder); }

bool TakeBackHeldMemory() {
  if (!RunThread) return false;
  MemoryHolder* holder = Holder.exchange(nullptr);
  if (holder == nullptr) return false;
  holder->GiveBackMemory();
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
