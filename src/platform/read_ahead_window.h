#pragma once
// The files of a read plan opened ahead of their turn, so that the device
// fetches them while the run reports the ones before: a window that slides
// over the plan as the run opens its files in the plan's order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_services.h"

// At most this many files of a plan are open ahead of the run; fewer when
// the process may hold few descriptors.
constexpr size_t ReadAheadFiles = 32;
// The kernel is asked ahead for no more than this of a file: the start of
// a large one, whose rest its own read-ahead fetches as the file is read.
constexpr uint64_t ReadAheadBytes = 128 * 1024;

class ReadAheadWindow {
 public:
  ReadAheadWindow() = default;
  ~ReadAheadWindow();
  ReadAheadWindow(const ReadAheadWindow&) = delete;
  ReadAheadWindow& operator=(const ReadAheadWindow&) = delete;

  // Takes the plan, replacing any earlier one, and opens its first files.
  void Start(ReadPlan plan);
  // Closes what is open ahead and forgets the plan.
  void End();
  // The file `name` at its turn, as OpenListedFile gives it: the descriptor
  // opened ahead when it is the plan's next, opened now otherwise. Another
  // name than the plan's next ends the plan: the run has left it.
  int Open(const std::string& name, int& handle, uint64_t& size);

 private:
  // A file of the plan, opened ahead of its turn; Fd is -1 when that open
  // failed, and the open at its turn then tells why.
  struct OpenedAhead {
    int Fd = -1;
    uint64_t Size = 0;
  };

  void Fill();
  OpenedAhead& Slot(size_t index) { return Ring[index % Ring.size()]; }

  ReadPlan Plan;
  // The plan's files from Turn (the next the run opens) up to Opened are
  // open ahead, each in the slot of its index, so that taking the first
  // moves none of the others. Held in place, the window takes no memory
  // of the heap, and a plan costs none beyond its own.
  std::array<OpenedAhead, ReadAheadFiles> Ring;
  size_t Turn = 0;
  size_t Opened = 0;
  // Descriptors the window may hold; set from the process's limit at the
  // first plan, smaller once the system has refused one.
  size_t Limit = 0;
  bool LimitSet = false;
  // Whether the plan's files are worth the advice, told by its first one.
  enum { AdviceUnknown, AdviceGiven, AdviceNotNeeded } Advice = AdviceUnknown;
};
