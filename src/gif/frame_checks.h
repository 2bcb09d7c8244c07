#pragma once
// With --check and --jobs above 1, the images of one large file checked on
// several threads at once (job_pool/): the walk reads the file as ever,
// copies each large image's chain into a slot of a bounded window and
// hands it on, and goes on with the next blocks; the report of the image,
// and of everything after it, waits for the image's result at its turn,
// so that the report is the same bytes as the walk's alone. A full window,
// or too much held for the report, makes the walk wait for the oldest
// image. An image that does not fit a slot, and one too small to be worth
// the hand-over, is checked on the walk's own thread, as without them.

#include <cstddef>
#include <cstdint>

#include "gif/byte_reader.h"
#include "gif/gif_records.h"
#include "gif/lzw_check.h"
#include "gif/walk_check.h"
#include "platform/run_io.h"
#include "report/gif_facts.h"
#include "report/report.h"
#include "threads/thread_group.h"

// The memory of the window, the copies of every slot together: a few
// images of a large animation each, so that the threads always find one
// waiting, and a small part of what a run takes anyway.
constexpr size_t FrameWindowBytes = 6 * 1024 * 1024;
// No more slots than this, however many threads: a slot smaller than a
// large animation's frame would send each frame back to the walk.
constexpr size_t FrameSlotsLimit = 12;
// Facts held for the report behind the images being checked; once there
// are this many, the walk waits for the oldest image. A few per image.
constexpr size_t FrameHeldFacts = 256;

struct FrameTuning {
  size_t Threads = 0;  // beside the walk's own
  // A file from this size on has its images checked on the threads.
  uint64_t FileBytes = 0;
  // An image whose chain is shorter is checked by the walk itself.
  uint64_t ImageBytes = 0;
  size_t WindowBytes = FrameWindowBytes;
  ThreadMaker Make;
};

struct FrameChecks;

// The threads and the window; null where not one thread, or not the
// memory of the window, is to be had: the walk then checks every image
// itself.
FrameChecks* StartFrameChecks(RunIo& io, const FrameTuning& tuning);
void StopFrameChecks(RunIo& io, FrameChecks*& frames);
bool FileWorthFrames(const FrameChecks& frames, uint64_t fileSize);

struct HeldFact;

// The report of one file's walk through the frame checks: each fact goes
// to the report at once while no image is being checked before it, and is
// held otherwise. However the walk ends, no thread works on its images
// once this goes.
class FrameOrder {
 public:
  FrameOrder(FrameChecks& frames, ReportContext& report, FileFindings& file)
      : Frames(frames), Report(report), File(file) {}
  ~FrameOrder();
  FrameOrder(const FrameOrder&) = delete;
  FrameOrder& operator=(const FrameOrder&) = delete;

  void ImageStart(const GifFacts& facts);
  void Extension(ExtensionFacts& ext);  // taken from
  void BadCode(uint64_t offset);
  // The chain of the image whose descriptor the walk read, as CheckImage
  // walks it; the image's check is in facts.Check only where the walk made
  // it itself. Image reports it, or holds it until its check is in.
  uint64_t CheckChain(ByteReader& reader, ChainEnd& end, LzwCheck& own,
                      GifFacts& facts, const ImagePlaces& at);
  void Image(const GifFacts& facts);
  // Everything held goes to the report, each image once its check is in.
  void Flush();

 private:
  HeldFact& Hold();
  void TakeResult(HeldFact& fact);
  void ReportFirst();
  void FreeSlot(size_t slot);
  void DrainTakenBack();
  static void Spill(void* order);

  FrameChecks& Frames;
  ReportContext& Report;
  FileFindings& File;
  bool Handed = false;  // the chain checked last went to a thread
  LzwCheck* OwnCheck = nullptr;  // the walk's
  size_t HandedSlot = 0;
  // The image whose chain overflowed its slot, for Spill.
  GifFacts* SpillFacts = nullptr;
  const ImagePlaces* SpillAt = nullptr;
  const ChainCopy* SpillCopy = nullptr;
};
