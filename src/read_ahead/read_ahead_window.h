#pragma once
// The files of a read plan opened ahead of their turn, so that the device
// fetches them while the run reports the ones before: a window that slides
// over the plan as the run opens its files in the plan's order, the plan
// itself told a few files ahead of the run.

#include <limits.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class ReadAheadWindow {
 public:
  ReadAheadWindow() = default;
  ~ReadAheadWindow();
  ReadAheadWindow(const ReadAheadWindow&) = delete;
  ReadAheadWindow& operator=(const ReadAheadWindow&) = delete;

  // Room for a plan that runs `depth` files ahead of the run, made while
  // no plan is in force; the depth the window has room for, which is
  // smaller where memory ran out.
  size_t Reserve(size_t depth);
  // Appends a file to the plan and opens what the window has room for. A
  // file beyond the depth ahead of the run is not taken: it is only a hint,
  // and its open at its turn ends the plan. The name is copied into the
  // slot, whose memory is kept from file to file.
  void Add(const std::string& name, uint64_t bytes);
  // Closes what is open ahead and forgets the plan, and the offer below.
  void End();
  // A listed file the services opened already, to ask whether it is in
  // memory: the plan's open of the same name takes this descriptor instead
  // of opening the file again, and a plan whose directory was found in
  // memory so needs no question of its own. The window owns the
  // descriptor from now on; End closes it unless the plan took it.
  void Offer(const char* name, int handle, uint64_t size, bool inMemory);
  // Closes the offered descriptor, if the plan did not take it: the run
  // has left the directory it names a file of.
  void DropOffer();
  // Helpers ask for the bytes of the plans' files: the window only opens
  // them, and its question of a plan's first file would tell only what the
  // helpers fetched already.
  void LeaveAdviceToHelpers() { HelpersAdvise = true; }
  // The file `name` at its turn, as OpenListedFile gives it: the descriptor
  // opened ahead when it is the plan's next, opened now otherwise. Another
  // name than the plan's next ends the plan: the run has left it.
  int Open(const std::string& name, int& handle, uint64_t& size);

 private:
  // A file of the plan and, once opened ahead of its turn, its descriptor;
  // Fd is -1 when that open failed, and the open at its turn then tells why.
  // The name is copied into the slot itself: a directory's names are never
  // longer, and a copy of known room costs a planned file no allocation.
  struct Planned {
    char Name[NAME_MAX + 1] = {};
    size_t Length = 0;
    bool Is(std::string_view name) const {
      return name.size() == Length && std::memcmp(name.data(), Name, Length) == 0;
    }
    uint64_t Bytes = 0;
    int Fd = -1;
    uint64_t Size = 0;
  };

  void Fill();
  int OpenPlanned(Planned& file);
  Planned& Slot(size_t index) { return Ring[index % Ring.size()]; }

  // The plan's files from Turn (the next the run opens) up to Added are
  // known, each in the slot of its index, so that taking the first moves
  // none of the others; those up to Opened are open. The ring is the whole
  // plan's memory, however many files the directory has.
  std::vector<Planned> Ring;
  size_t Turn = 0;
  size_t Opened = 0;
  size_t Added = 0;
  // Descriptors the window may hold; set from the process's limit at the
  // first plan, smaller once the system has refused one.
  size_t Limit = 0;
  bool LimitSet = false;
  // Whether the plan's files are worth the advice, told by its first one.
  enum { AdviceUnknown, AdviceGiven, AdviceNotNeeded } Advice = AdviceUnknown;
  bool HelpersAdvise = false;
  // The file offered, until a plan takes it or ends; the name's memory is
  // kept from offer to offer.
  std::string OfferedName;
  int OfferedFd = -1;
  uint64_t OfferedSize = 0;
  bool OfferedInMemory = false;
};
