#include "scan/ordering_ring.h"

#include <algorithm>
#include <chrono>
#include <new>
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
      Directories(std::make_unique<const FileDirectory*[]>(FilesPerWorker * workers)),
      PlaceCount(FilesPerWorker * workers),
      Workers(workers),
      Spares(std::make_unique<std::string[]>(workers)) {}

void OrderingRing::KeepWorkers(size_t workers) {
  std::lock_guard<std::mutex> lock(Lock);
  Workers = workers;
  PlaceCount = FilesPerWorker * workers;
}

const FileRecord* OrderingRing::HandOut(const FileRecord* next,
                                        const FileDirectory* directory) {
  const size_t turn = Turn.load(std::memory_order_relaxed);
  if (next == nullptr || Handed - turn > PlaceCount / 2) return next;
  size_t wake = 0;
  {
    std::lock_guard<std::mutex> lock(Lock);
    for (; next != nullptr && Handed - turn < PlaceCount; next = next->Next) {
      Directories[Handed % PlaceCount] = directory;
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
HeldFile* OrderingRing::WaitForTurn() {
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
  if (counted == 0 || !KeepSpare(place.Held.Text)) ClearHeld(place.Held);
  const bool givenUp = !place.Whole;
  place.Started.store(false, std::memory_order_relaxed);
  place.Done.store(false, std::memory_order_relaxed);
  Turn.store(turn + 1);
  // Where the file of the next turn was given up too, no worker may start
  // a file before that turn ends either: none is woken for nothing.
  bool stillPaused = false;
  if (givenUp) {
    stillPaused = NoteGivenUpAfter(turn + 1) == turn + 1;
    Paused.store(false);
  }
  if (stillPaused) return;
  RoomMade.Tell(&HeldBytes);
  if (RoomWaiters.load() > 0) {
    // Taken and given back, so that the worker is either not yet looking
    // at the room or asleep already. A pause that ends lets every one go.
    { std::lock_guard<std::mutex> lock(Lock); }
    if (givenUp) {
      WorkReady.notify_all();
    } else {
      WorkReady.notify_one();
    }
  }
}

bool OrderingRing::TakeNext() {
  const size_t next = Turn.load(std::memory_order_relaxed) + 1;
  {
    std::lock_guard<std::mutex> lock(Lock);
    if (Claimed != next || next >= Handed) return false;
    Claimed = next + 1;
  }
  Place& place = PlaceOf(next);
  place.Whole = false;
  place.Started.store(true, std::memory_order_relaxed);
  place.Done.store(true);
  CostlyFile.store(true, std::memory_order_relaxed);
  return true;
}

// Set before the pass looks at the places, and the workers' Started
// before they look at it, so that a worker that starts a file is either
// seen in it or sees the pause.
void OrderingRing::Pause() {
  const size_t turn = Turn.load(std::memory_order_relaxed);
  GivenUp.store(turn);
  Paused.store(true);
  for (size_t n = turn + 1; n < Handed; ++n) {
    Place& place = PlaceOf(n);
    TurnDone.Wait(
        &place, [&] { return !place.Started.load() || place.Done.load(); },
        SpinTime, [] { return BreakState.load() == BreakRequested; }, BreakLook);
  }
  // The pass's file meets memory with no more taken ahead than the
  // reports held.
  FreeSpares();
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
  Paused.store(false);
  GivenUp.store(NoneGivenUp);
  // The reports of files finished ahead and not written go unread.
  for (size_t i = 0; i < PlaceCount; ++i) {
    ClearHeld(Places[i].Held);
    Places[i].Started.store(false, std::memory_order_relaxed);
    Places[i].Done.store(false, std::memory_order_relaxed);
  }
  FreeSpares();
  Handed = Claimed = 0;
  Take = 1;
  CostlyFile.store(false, std::memory_order_relaxed);
  Turn.store(0);
  HeldBytes.store(0);
}

void OrderingRing::GiveBackRoom() {
  for (size_t i = 0; i < PlaceCount; ++i) std::string().swap(Places[i].Held.Text);
  Directories.reset();
  FreeSpares();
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
  return std::min(share, Take);
}

// The lock is held from the end of one run to the claim of the next.
bool OrderingRing::ClaimRun(ClaimedRun& run) {
  std::unique_lock<std::mutex> lock(Lock);
  if (run.Open) {
    run.Open = false;
    Take = CostlyFile.exchange(false) ? 1 : std::min(2 * Take, MaxTake);
    --Busy;
    if (Busy == 0 && Ending) AllIdle.notify_one();
  }
  ++Idle;
  for (;;) {
    WorkReady.wait(lock, [&] { return Stopping || Claimed < Handed; });
    if (Stopping || MayClaim()) break;
    // Told by EndTurn, one at a time as room is made, rather than all of
    // them woken at every turn to find the room gone.
    ++RoomWaiters;
    WorkReady.wait(lock, [&] { return Stopping || Claimed == Handed || MayClaim(); });
    --RoomWaiters;
  }
  --Idle;
  if (Stopping) return false;
  run.First = Claimed;
  run.End = Claimed + Share();
  Claimed = run.End;
  ++Busy;
  run.Open = true;
  return true;
}

// A file ahead waits unclaimed while the reports held are over their
// budget, so that the workers wait for room before they claim a file:
// apart, each to be told in its turn. None is claimed while the pass
// reports a file itself, nor after one given up, so that the pass may
// take the next file itself (TakeNext).
bool OrderingRing::MayClaim() const {
  if (Paused.load()) return false;
  const size_t turn = Turn.load();
  const size_t givenUp = GivenUp.load();
  if (givenUp >= turn && givenUp < Claimed) return false;
  return Claimed == turn || HeldBytes.load() < HeldBudget;
}

bool OrderingRing::MayStart(size_t n) const {
  if (Paused.load()) return false;
  const size_t turn = Turn.load();
  const size_t givenUp = GivenUp.load();
  if (givenUp >= turn && givenUp < n) return false;
  return turn == n || HeldBytes.load() < HeldBudget;
}

bool OrderingRing::WaitForRoom(size_t n) {
  Place& place = PlaceOf(n);
  for (;;) {
    RoomMade.Wait(
        &HeldBytes, [&] { return AbandonedFlag.load() || MayStart(n); }, NoSpin);
    if (AbandonedFlag.load()) return false;
    place.Started.store(true);
    if (!Paused.load()) return true;
    // The pass paused the workers as this one started: it may wait for
    // the file.
    place.Started.store(false);
    TurnDone.Tell(&place);
  }
}

// Lowers the hint to n, or sets it where what it holds is stale: a file
// whose turn has ended.
void OrderingRing::NoteGivenUp(size_t n) {
  size_t seen = GivenUp.load();
  while (n >= Turn.load() && (seen > n || seen < Turn.load()) &&
         !GivenUp.compare_exchange_weak(seen, n)) {
  }
}

// The turn has passed a file given up: the hint is stale, and the next
// file given up that the workers told while the pass reported is found
// among the places from n on. A worker that gives one up later tells it
// itself, as it sets Done before it looks at the turn. Returns the file
// found, NoneGivenUp where there is none.
size_t OrderingRing::NoteGivenUpAfter(size_t n) {
  for (; n < Handed; ++n) {
    const Place& place = PlaceOf(n);
    if (place.Done.load() && !place.Whole) {
      NoteGivenUp(n);
      return n;
    }
  }
  return NoneGivenUp;
}

// The room waits for a worker while there is a slot for it, and the room
// waiting stays within the budget: it is memory ahead as the reports held
// are, but costs the files no room to start, as the next worker that
// hands a long report over takes it.
bool OrderingRing::KeepSpare(std::string& text) {
  const size_t room = text.capacity();
  std::lock_guard<std::mutex> lock(SpareLock);
  if (SpareCount == Workers || SpareBytes + room > HeldBudget) return false;
  text.clear();
  Spares[SpareCount++].swap(text);
  SpareBytes += room;
  return true;
}

void OrderingRing::TradeRoom(size_t n, std::string& room) {
  std::string& text = PlaceOf(n).Held.Text;
  if (text.size() <= KeptText) {
    if (text.capacity() > KeptText) {
      room.swap(text);
      // Without memory for the copy the place keeps the long room.
      try {
        text.assign(room);
      } catch (const std::bad_alloc&) {
        room.swap(text);
      }
    }
  } else {
    std::lock_guard<std::mutex> lock(SpareLock);
    if (SpareCount > 0) {
      room = std::move(Spares[--SpareCount]);
      SpareBytes -= room.capacity();
    }
  }
  room.clear();
}

void OrderingRing::FreeSpares() {
  std::lock_guard<std::mutex> lock(SpareLock);
  for (; SpareCount > 0; --SpareCount) std::string().swap(Spares[SpareCount - 1]);
  SpareBytes = 0;
}

const FileRecord& OrderingRing::RecordAt(size_t n) const { return *PlaceOf(n).Record; }

const FileDirectory& OrderingRing::DirectoryAt(size_t n) const {
  return *Directories[n % PlaceCount];
}

HeldFile& OrderingRing::HeldAt(size_t n) { return PlaceOf(n).Held; }

void OrderingRing::Finish(size_t n, bool whole) {
  Place& place = PlaceOf(n);
  place.Whole = whole;
  const size_t counted = CountedBytes(place.Held);
  if (counted > 0) HeldBytes += counted;
  if (counted > 0 || !whole) CostlyFile.store(true, std::memory_order_relaxed);
  place.Done.store(true);
  if (!whole) NoteGivenUp(n);
  TurnDone.Tell(&place);
}
