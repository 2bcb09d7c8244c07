#include "scan/ordering_ring.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/break_flag.h"
#include "scan/file_list.h"

namespace {

// The pass looks at the break this often while it sleeps.
constexpr auto BreakLook = std::chrono::milliseconds(20);
// A wake-up costs the worker a system call, and the pass more: where the
// file is a few of its worker's system calls from done, the pass waits
// for it awake.
constexpr auto SpinTime = std::chrono::microseconds(20);
// A worker short of room sleeps at once: room comes only as the pass
// writes reports larger than most, far more than a wake-up's while.
constexpr auto NoSpin = std::chrono::microseconds(0);

size_t CountedBytes(const HeldFile& held) {
  return held.Text.capacity() > KeptText ? held.Text.capacity() : 0;
}

// A held text much longer than most goes back, so that the places keep no
// more memory than small reports need.
void ClearHeld(HeldFile& held) {
  if (held.Text.capacity() > KeptText) {
    std::string().swap(held.Text);
  } else {
    held.Text.clear();
  }
}

}  // namespace

OrderingRing::OrderingRing(size_t workers)
    : Places(std::make_unique<Place[]>(FilesPerWorker * workers)),
      PlaceCount(FilesPerWorker * workers),
      Workers(workers) {}

void OrderingRing::KeepWorkers(size_t workers) {
  std::lock_guard<std::mutex> lock(Lock);
  Workers = workers;
  PlaceCount = FilesPerWorker * workers;
}

const FileRecord* OrderingRing::HandOut(const FileRecord* next) {
  const size_t turn = Turn.load(std::memory_order_relaxed);
  if (next == nullptr || Handed - turn > PlaceCount / 2) return next;
  size_t wake = 0;
  {
    std::lock_guard<std::mutex> lock(Lock);
    for (; next != nullptr && Handed - turn < PlaceCount; next = next->Next) {
      PlaceOf(Handed++).Record = next;
    }
    // No wake-up for busy workers, nor more than there are files: each
    // wake-up is a system call.
    wake = std::min(Idle, Handed - Claimed);
  }
  if (wake == Workers) {
    WorkReady.notify_all();
  } else {
    for (size_t i = 0; i < wake; ++i) WorkReady.notify_one();
  }
  return next;
}

// The pass sleeps only when the file's worker has not finished it: the
// worker then wakes it (Finish).
const HeldFile* OrderingRing::WaitForTurn() {
  Place& place = PlaceOf(Turn.load(std::memory_order_relaxed));
  TurnDone.Wait(
      &place, [&] { return place.Done.load(); }, SpinTime,
      [] { return BreakState.load() == BreakRequested; }, BreakLook);
  return place.Done.load() && place.Whole ? &place.Held : nullptr;
}

void OrderingRing::EndTurn() {
  const size_t turn = Turn.load(std::memory_order_relaxed);
  Place& place = PlaceOf(turn);
  const size_t counted = CountedBytes(place.Held);
  if (counted > 0) HeldBytes -= counted;
  ClearHeld(place.Held);
  place.Done.store(false, std::memory_order_relaxed);
  Turn.store(turn + 1);
  RoomMade.Tell(&HeldBytes);
}

void OrderingRing::EndAhead() {
  std::unique_lock<std::mutex> lock(Lock);
  Handed = Claimed;
  AbandonedFlag.store(true);
  RoomMade.Tell(&HeldBytes);
  Ending = true;
  AllIdle.wait(lock, [&] { return Busy == 0; });
  Ending = false;
  AbandonedFlag.store(false);
  // The reports of files finished ahead and not written go unread.
  for (size_t i = 0; i < PlaceCount; ++i) {
    ClearHeld(Places[i].Held);
    Places[i].Done.store(false, std::memory_order_relaxed);
  }
  Handed = Claimed = 0;
  Turn.store(0);
  HeldBytes.store(0);
}

void OrderingRing::Stop() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Stopping = true;
  }
  WorkReady.notify_all();
}

size_t OrderingRing::Share() const {
  size_t waiting = Handed - Claimed;
  size_t share = (waiting + Workers - 1) / Workers;
  return std::min(share, MaxTake);
}

// The lock is held from the end of one run to the claim of the next.
bool OrderingRing::ClaimRun(ClaimedRun& run) {
  std::unique_lock<std::mutex> lock(Lock);
  if (run.Open) {
    run.Open = false;
    --Busy;
    if (Busy == 0 && Ending) AllIdle.notify_one();
  }
  ++Idle;
  WorkReady.wait(lock, [&] { return Stopping || Claimed < Handed; });
  --Idle;
  if (Stopping) return false;
  run.First = Claimed;
  run.End = Claimed + Share();
  Claimed = run.End;
  ++Busy;
  run.Open = true;
  return true;
}

bool OrderingRing::HasRoom(size_t n) const {
  return HeldBytes.load() < HeldBudget || Turn.load() == n;
}

bool OrderingRing::WaitForRoom(size_t n) {
  RoomMade.Wait(
      &HeldBytes, [&] { return AbandonedFlag.load() || HasRoom(n); }, NoSpin);
  return !AbandonedFlag.load(std::memory_order_relaxed);
}

const FileRecord& OrderingRing::RecordAt(size_t n) const { return *PlaceOf(n).Record; }

HeldFile& OrderingRing::HeldAt(size_t n) { return PlaceOf(n).Held; }

void OrderingRing::Finish(size_t n, bool whole) {
  Place& place = PlaceOf(n);
  place.Whole = whole;
  const size_t counted = CountedBytes(place.Held);
  if (counted > 0) HeldBytes += counted;
  place.Done.store(true);
  TurnDone.Tell(&place);
}
