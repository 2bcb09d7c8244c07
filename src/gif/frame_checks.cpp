#include "gif/frame_checks.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "job_pool/job_pool.h"
#include "platform/spare_memory.h"
#include "threads/thread_group.h"

namespace {

// One image's chain and what its check needs, and its result: the walk's
// to write until it is handed, the thread's until it has run.
struct FrameSlot {
  uint8_t* Bytes = nullptr;
  size_t Size = 0;
  uint64_t Base = 0;
  GifFacts Facts;  // the image's; its Check is the result
  ImagePlaces At;
  bool Terminated = false;
  uint64_t FileSize = 0;
  LzwCheck* Check = nullptr;
  bool Busy = false;  // handed, and its result not yet taken
  // Its thread found no memory for the findings: the walk's thread checks
  // the copy again at the image's turn, as it would have checked it alone.
  bool Refused = false;
};

}  // namespace

// A fact held for the report, in the walk's order.
struct HeldFact {
  enum class Kind { ImageStart, Image, Extension, BadCode };
  Kind What = Kind::BadCode;
  GifFacts Facts;
  ExtensionFacts Ext;
  uint64_t Offset = 0;
  bool Pending = false;  // an image whose check a thread makes, in Slot
  size_t Slot = 0;
};

constexpr size_t NoSlot = SIZE_MAX;

struct FrameChecks {
  explicit FrameChecks(RunIo& io) : Io(io) {}

  RunIo& Io;
  FrameTuning Tuning;
  size_t SlotBytes = 0;
  std::vector<FrameSlot> Slots;
  size_t NextSlot = 0;  // the ring's order is the pool's
  // A ring of FrameHeldFacts, a block of the services of its own.
  HeldFact* Held = nullptr;
  size_t First = 0;
  size_t Count = 0;
  // The run's thread took the threads and the window back: the walk checks
  // every image from here on itself, as without them.
  bool GivenBack = false;
  size_t Copying = NoSlot;  // the slot the walk copies a chain into
  std::unique_ptr<JobPool> Pool;  // last: its threads go first
};

namespace {

void CheckCopy(FrameSlot& slot, LzwCheck& check) {
  ImageCheck& image = slot.Facts.Check;
  StartImageCheck(image, check, slot.Facts, slot.At);
  FeedCopiedChain(slot.Bytes, slot.Size, slot.Base, check);
  EndImageCheck(image, check, slot.Terminated, slot.FileSize);
}

// A finding's memory that a thread cannot have ends nothing there: the
// walk's thread, whose memory the run can take back, meets that need.
void CheckSlot(void* context, size_t index) {
  FrameSlot& slot = static_cast<FrameChecks*>(context)->Slots[index];
  try {
    CheckCopy(slot, *slot.Check);
    slot.Refused = false;
  } catch (const std::bad_alloc&) {
    slot.Refused = true;
  }
}

void ReleaseSlot(RunIo& io, FrameSlot& slot) {
  io.Services.Release(slot.Bytes);
  slot.Bytes = nullptr;
  if (slot.Check != nullptr) {
    slot.Check->~LzwCheck();
    io.Services.Release(slot.Check);
    slot.Check = nullptr;
  }
}

bool AllocateHeld(RunIo& io, FrameChecks& frames) {
  void* block = io.Services.Allocate(FrameHeldFacts * sizeof(HeldFact));
  if (block == nullptr) return false;
  frames.Held = static_cast<HeldFact*>(block);
  for (size_t i = 0; i < FrameHeldFacts; ++i) new (&frames.Held[i]) HeldFact();
  return true;
}

void ReleaseHeld(RunIo& io, FrameChecks& frames) {
  if (frames.Held == nullptr) return;
  for (size_t i = 0; i < FrameHeldFacts; ++i) frames.Held[i].~HeldFact();
  io.Services.Release(frames.Held);
  frames.Held = nullptr;
}

// Taken back, the ring is of no further use once it holds nothing and no
// image handed waits to be held: from there on every fact goes straight
// to the report. It goes then, so that the run's thread has what a run
// without the frame checks has while the file's report still grows.
void ReleaseHeldWhenEmpty(RunIo& io, FrameChecks& frames) {
  if (!frames.GivenBack || frames.Count > 0) return;
  for (const FrameSlot& slot : frames.Slots) {
    if (slot.Busy) return;
  }
  ReleaseHeld(io, frames);
}

void ReleaseSlots(RunIo& io, FrameChecks& frames) {
  for (FrameSlot& slot : frames.Slots) {
    ReleaseSlot(io, slot);
    slot = FrameSlot{};
  }
}

// On the run's thread, at any moment of a file's walk, also inside an
// image's check that the walk's thread runs while it waits: the threads
// end once they took every image handed, and the window goes but for the
// copies still needed (that image's, one a thread could not check, and
// the one the walk is copying into), each given back at its image's
// turn. The pool, the slots' results and the facts held stay, so that the
// walk's report goes on as it would have; the ring goes once it is empty.
void GiveBackFramesMemory(void* holder) {
  FrameChecks& frames = *static_cast<FrameChecks*>(holder);
  frames.GivenBack = true;
  frames.Pool->Stop();
  for (size_t i = 0; i < frames.Slots.size(); ++i) {
    FrameSlot& slot = frames.Slots[i];
    const bool needed = i == frames.Copying || (slot.Busy && slot.Refused) ||
                        !frames.Pool->Ran(i);
    if (!needed) ReleaseSlot(frames.Io, slot);
  }
  ReleaseHeldWhenEmpty(frames.Io, frames);
}

bool AllocateSlots(RunIo& io, FrameChecks& frames) {
  for (FrameSlot& slot : frames.Slots) {
    slot.Bytes = static_cast<uint8_t*>(io.Services.Allocate(frames.SlotBytes));
    void* check = io.Services.Allocate(sizeof(LzwCheck));
    if (check != nullptr) slot.Check = new (check) LzwCheck();
    if (slot.Bytes == nullptr || slot.Check == nullptr) return false;
  }
  return true;
}

// Two slots a thread, so that each finds the next image waiting while the
// walk waits for the oldest, up to the limit.
size_t SlotsFor(size_t threads) {
  return std::min(std::max<size_t>(2 * threads, 2), FrameSlotsLimit);
}

}  // namespace

FrameChecks* StartFrameChecks(RunIo& io, const FrameTuning& tuning) {
  if (tuning.Threads == 0) return nullptr;
  std::unique_ptr<FrameChecks> frames;
  try {
    frames = std::make_unique<FrameChecks>(io);
    frames->Tuning = tuning;
    frames->Slots.resize(SlotsFor(tuning.Threads));
    frames->SlotBytes = tuning.WindowBytes / frames->Slots.size();
  } catch (const std::bad_alloc&) {
    static_cast<void>(SetMemoryAside());
    return nullptr;
  }
  if (!AllocateHeld(io, *frames) || !AllocateSlots(io, *frames)) {
    ReleaseHeld(io, *frames);
    ReleaseSlots(io, *frames);
    static_cast<void>(SetMemoryAside());
    return nullptr;
  }
  frames->Pool = JobPool::Start(tuning.Make, tuning.Threads, frames->Slots.size(),
                                  CheckSlot, frames.get());
  if (frames->Pool == nullptr) {
    ReleaseHeld(io, *frames);
    ReleaseSlots(io, *frames);
    return nullptr;
  }
  HoldMemoryFor(GiveBackFramesMemory, frames.get());
  return frames.release();
}

void StopFrameChecks(RunIo& io, FrameChecks*& frames) {
  if (frames == nullptr) return;
  ForgetHeldMemory(frames);
  frames->Pool.reset();
  ReleaseHeld(io, *frames);
  ReleaseSlots(io, *frames);
  delete frames;
  frames = nullptr;
}

bool FileWorthFrames(const FrameChecks& frames, uint64_t fileSize) {
  return !frames.GivenBack && fileSize >= frames.Tuning.FileBytes;
}

FrameOrder::~FrameOrder() {
  for (size_t i = 0; i < Frames.Slots.size(); ++i) {
    if (!Frames.Slots[i].Busy) continue;
    Frames.Pool->Wait(i);
    Frames.Slots[i].Busy = false;
  }
  Frames.Copying = NoSlot;
  if (Frames.GivenBack) {
    for (FrameSlot& slot : Frames.Slots) ReleaseSlot(Frames.Io, slot);
  }
  Frames.First = 0;
  Frames.Count = 0;
}

// The fact held first goes to the report; an image's once its check is in.
// It leaves the ring before the report has it, so that a report that ends
// the run leaves the ring whole, and one that runs out of memory may take
// the ring back.
void FrameOrder::ReportFirst() {
  HeldFact fact = std::move(Frames.Held[Frames.First]);
  Frames.First = (Frames.First + 1) % FrameHeldFacts;
  --Frames.Count;
  if (fact.Pending) TakeResult(fact);
  ReportWriter& writer = *Report.Writer;
  switch (fact.What) {
    case HeldFact::Kind::ImageStart: writer.ReportImageStart(fact.Facts); break;
    case HeldFact::Kind::Image: writer.ReportImage(fact.Facts); break;
    case HeldFact::Kind::Extension: writer.ReportExtension(fact.Ext); break;
    case HeldFact::Kind::BadCode: writer.ReportBadCode(fact.Offset); break;
  }
  ReleaseHeldWhenEmpty(Frames.Io, Frames);
}

// The image's check, its thread's, or the walk's own where the thread had
// no memory for it. Taken back, the pool still serves every slot handed:
// its threads took them all before they ended.
void FrameOrder::TakeResult(HeldFact& fact) {
  FrameSlot& slot = Frames.Slots[fact.Slot];
  Frames.Pool->Wait(fact.Slot);
  fact.Pending = false;
  if (slot.Refused) CheckCopy(slot, *OwnCheck);
  slot.Busy = false;
  if (Frames.GivenBack) ReleaseSlot(Frames.Io, slot);
  fact.Facts.Check = slot.Facts.Check;
  CountImageCheck(File, fact.Facts.Check);
}

HeldFact& FrameOrder::Hold() {
  if (Frames.Count == FrameHeldFacts) ReportFirst();
  HeldFact& fact = Frames.Held[(Frames.First + Frames.Count) % FrameHeldFacts];
  ++Frames.Count;
  fact.Pending = false;
  return fact;
}

void FrameOrder::Flush() {
  while (Frames.Count > 0) ReportFirst();
}

// Taken back, the walk holds nothing behind an image it checks itself:
// what was held goes out before the next fact, and the ring with it.
void FrameOrder::DrainTakenBack() {
  if (Frames.GivenBack) Flush();
}

void FrameOrder::FreeSlot(size_t slot) {
  while (Frames.Slots[slot].Busy) ReportFirst();
}

void FrameOrder::ImageStart(const GifFacts& facts) {
  DrainTakenBack();
  if (Frames.Count == 0) {
    Report.Writer->ReportImageStart(facts);
    return;
  }
  HeldFact& fact = Hold();
  fact.What = HeldFact::Kind::ImageStart;
  fact.Facts = facts;
}

void FrameOrder::Extension(ExtensionFacts& ext) {
  DrainTakenBack();
  if (Frames.Count == 0) {
    Report.Writer->ReportExtension(ext);
    return;
  }
  HeldFact& fact = Hold();
  fact.What = HeldFact::Kind::Extension;
  fact.Ext = std::move(ext);
}

void FrameOrder::BadCode(uint64_t offset) {
  DrainTakenBack();
  if (Frames.Count == 0) {
    Report.Writer->ReportBadCode(offset);
    return;
  }
  HeldFact& fact = Hold();
  fact.What = HeldFact::Kind::BadCode;
  fact.Offset = offset;
}

// The chain no longer fits its slot: the walk checks the image itself,
// from the bytes copied on.
void FrameOrder::Spill(void* context) {
  FrameOrder& order = *static_cast<FrameOrder*>(context);
  const ChainCopy& copy = *order.SpillCopy;
  StartImageCheck(order.SpillFacts->Check, *copy.Spill, *order.SpillFacts,
                  *order.SpillAt);
  FeedCopiedChain(copy.Bytes, copy.Size, copy.Base, *copy.Spill);
}

uint64_t FrameOrder::CheckChain(ByteReader& reader, ChainEnd& end, LzwCheck& own,
                                GifFacts& facts, const ImagePlaces& at) {
  Handed = false;
  OwnCheck = &own;
  if (!at.DescriptorWhole || Frames.GivenBack) {
    return CheckImage(reader, end, own, facts, at, File);
  }
  const size_t index = Frames.NextSlot;
  FreeSlot(index);
  if (Frames.GivenBack) return CheckImage(reader, end, own, facts, at, File);
  FrameSlot& slot = Frames.Slots[index];
  // The walk's own check of a spilled chain, and the slot's facts, may ask
  // for memory and so take the window back: this slot's copy stays.
  Frames.Copying = index;
  ChainCopy copy;
  copy.Bytes = slot.Bytes;
  copy.Room = Frames.SlotBytes;
  copy.Base = at.CodeSize + 1;
  copy.Spill = &own;
  copy.OnSpill = Spill;
  copy.Context = this;
  SpillFacts = &facts;
  SpillAt = &at;
  SpillCopy = &copy;
  const uint64_t total = CopySubBlocks(reader, end, copy);
  if (!copy.Spilled && copy.Size >= Frames.Tuning.ImageBytes) {
    slot.Facts = facts;
    slot.At = at;
  }
  if (!copy.Spilled && (copy.Size < Frames.Tuning.ImageBytes || Frames.GivenBack)) {
    Spill(this);
    copy.Spilled = true;
  }
  Frames.Copying = NoSlot;
  if (Frames.GivenBack) ReleaseSlot(Frames.Io, slot);
  if (copy.Spilled) {
    EndImageCheck(facts.Check, own, end.Terminated, reader.FileSize);
    CountImageCheck(File, facts.Check);
    return total;
  }
  slot.Size = copy.Size;
  slot.Base = copy.Base;
  slot.Terminated = end.Terminated;
  slot.FileSize = reader.FileSize;
  slot.Busy = true;
  Frames.Pool->Hand(index);
  Frames.NextSlot = (index + 1) % Frames.Slots.size();
  Handed = true;
  HandedSlot = index;
  return total;
}

void FrameOrder::Image(const GifFacts& facts) {
  DrainTakenBack();
  if (!Handed && Frames.Count == 0) {
    Report.Writer->ReportImage(facts);
    return;
  }
  HeldFact& fact = Hold();
  fact.What = HeldFact::Kind::Image;
  fact.Facts = facts;
  fact.Pending = Handed;
  fact.Slot = HandedSlot;
  Handed = false;
}
