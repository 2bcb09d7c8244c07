#include "read_ahead/read_ahead.h"

#include <dirent.h>

#include "platform/listed_file.h"
#include "read_ahead/read_ahead_numbers.h"

void ReadAhead::ExpectReads(uint64_t bytesPerFile) {
  BytesPerFile = bytesPerFile;
  Helpers.Expect(bytesPerFile);
}

bool ReadAhead::HelpersFetchTheList() {
  return Found == Disk::Cold && !ListedWarm && !Helpers.ListingFetched();
}

// Where the helpers have not fetched all the listing gave them, they fetch
// the plan's files too, further ahead of the run than the window opens.
// The workers open files in an order of their own, many at once, so the
// window opens none of theirs; each waits for its own file's reads, and
// the helpers ask for many more, as they do for the plan.
size_t ReadAhead::FilesAhead(FileOrder order) {
  Order = order;
  if (order == FileOrder::Any) {
    return HelpersFetchTheList() ? HelperPlanDepth : 0;
  }
  PlanToHelpers = HelpersFetchTheList();
  return Window.Reserve(PlanToHelpers ? HelperPlanDepth : ReadAheadFiles);
}

// A file told ahead was a regular file, or a link to one, when it was
// listed: the helpers open it as the window does, without asking again.
void ReadAhead::FileAhead(const std::string& name, uint64_t bytes) {
  if (Order == FileOrder::Any) {
    if (bytes > 0) Helpers.Hand(name.c_str(), DT_REG);
    return;
  }
  Window.Add(name, bytes);
  if (PlanToHelpers && bytes > 0) Helpers.Hand(name.c_str(), DT_REG);
}

void ReadAhead::EndFiles() { Window.End(); }

void ReadAhead::WillEnter(const std::string& name, DirId id) {
  if (Found == Disk::Cold && !ListedWarm) Helpers.WillEnter(name, id);
}

// A directory the helpers read ahead is theirs already; any other is
// asked, and its names go to them only where it is found on the disk.
ListingWay ReadAhead::BeginListing(const FileMasks& masks) {
  ListedWarm = false;
  const bool whenCold = BytesPerFile > 0 &&
                        Settings.Use == ReadAheadSettings::Helpers::WhenCold;
  const bool ask = Found == Disk::Cold && whenCold && !Helpers.ReadCurrentAhead();
  ListingWay way;
  way.Hand = Found == Disk::Cold && !ask && Helpers.TakesListing(masks);
  way.Probe = (Found == Disk::Unknown && whenCold) || ask;
  if (Found == Disk::Unknown && BytesPerFile > 0 &&
      Settings.Use == ReadAheadSettings::Helpers::Always) {
    StartHelpers();
    way.Hand = Found == Disk::Cold && Helpers.TakesListing(masks);
  }
  way.Batches = Found != Disk::Cold || way.Probe;
  return way;
}

// The first listed file that has bytes tells whether the disk has to be
// read: a file whose start is not in memory means the rest of the run most
// likely waits for the device too, and the helpers start. A file that will
// not open, or is empty, tells nothing, and the next is asked.
ProbeAnswer ReadAhead::Probe(const char* name, const FileMasks& masks) {
  int fd = -1;
  uint64_t size = 0;
  if (OpenListedFile(name, fd, size) != 0) return {};
  if (size == 0) {
    CloseListedFile(fd);
    return {};
  }
  const bool inMemory = Settings.InMemory(fd);
  // The plan's open of this file takes the same descriptor.
  Window.Offer(name, fd, size, inMemory);
  ListedWarm = inMemory;
  if (inMemory) return {Probed::InMemory, false};
  StartHelpers();
  return {Probed::OnDisk, Found == Disk::Cold && Helpers.TakesListing(masks)};
}

void ReadAhead::StartHelpers() {
  Found = Helpers.Start() ? Disk::Cold : Disk::NoHelpers;
  if (Found == Disk::Cold) Window.LeaveAdviceToHelpers();
}

void ReadAhead::Hand(const char* name, unsigned char type) {
  Helpers.Hand(name, type);
}

void ReadAhead::BeginSubdirectoryListing() {
  if (Found == Disk::Cold) Helpers.SubdirectoriesFollow();
}

int ReadAhead::Open(const std::string& name, int& handle, uint64_t& size) {
  int code = Window.Open(name, handle, size);
  if (code == 0 && Found == Disk::Cold) Helpers.Opened(size);
  return code;
}

void ReadAhead::Entered(DirId id) {
  Window.DropOffer();
  Helpers.Entered(id);
}

void ReadAhead::Left() {
  Window.DropOffer();
  Helpers.Left();
}

ReadAheadCounts ReadAhead::HelperCounts() {
  Helpers.WaitUntilIdle();
  return Helpers.Counts();
}
