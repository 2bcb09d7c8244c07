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

// Taken by exchange: the workers that report files ahead may run out of
// memory at the same moment as the run's own thread.
std::atomic<void*> Spare{nullptr};

[[noreturn]] void OnMemoryExhausted() {
  GiveBackSpareMemory();
  throw std::bad_alloc();
}

}  // namespace

bool SetMemoryAside() {
  if (Spare.load() == nullptr) Spare.store(std::malloc(SpareSize));
  if (Spare.load() == nullptr) return false;
  std::set_new_handler(OnMemoryExhausted);
  return true;
}

void GiveBackSpareMemory() {
  std::set_new_handler(nullptr);
  std::free(Spare.exchange(nullptr));
}

// When memory runs out here the run is about to end, and ending it needs
// a little: the spare is given back first, as the new-handler gives it
// back when operator new finds none.
void* DosServices::Allocate(size_t size) {
  void* block = AllocateBlock(size);
  if (block == nullptr) GiveBackSpareMemory();
  return block;
}
