#include "scan/subdirectory_list.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "scan/file_list.h"

SubdirectoryList::SubdirectoryList(SubdirectoryList&& other) noexcept
    : Services(other.Services), Records(std::move(other.Records)) {
  other.Records.clear();
}

SubdirectoryList::~SubdirectoryList() { Clear(); }

bool SubdirectoryList::Add(DirEntry& entry) {
  // The slot first: once the record is made, nothing can fail that would
  // leave it unowned.
  Records.push_back(nullptr);
  void* block = Services.Allocate(sizeof(Subdirectory));
  if (block == nullptr) {
    Records.pop_back();
    return false;
  }
  Records.back() = new (block) Subdirectory{std::move(entry.Name), entry.Id};
  return true;
}

void SubdirectoryList::Sort() {
  std::sort(Records.begin(), Records.end(),
            [](const Subdirectory* a, const Subdirectory* b) {
              return NameLess(a->Name, b->Name);
            });
}

void SubdirectoryList::Clear() {
  for (Subdirectory* record : Records) {
    record->~Subdirectory();
    Services.Release(record);
  }
  Records.clear();
}

namespace {

// One search, then the sort; std::bad_alloc where memory for a record, the
// list or the search runs out.
int GatherSubdirectories(ScanContext& scan, bool (*qualifies)(const DirEntry&),
                         SubdirectoryList& list) {
  int code = scan.Io.Services.SearchSubdirectories([&](DirEntry& entry) {
    if (qualifies(entry) && !list.Add(entry)) throw std::bad_alloc();
  });
  list.Sort();
  return code;
}

}  // namespace

// As for the file list, the memory that threads hold (the workers', the
// listing's) is never what makes the list fail.
int BuildSubdirectoryList(ScanContext& scan, ReportContext& report,
                          bool (*qualifies)(const DirEntry&),
                          SubdirectoryList& list) {
  const bool threaded = scan.Workers != nullptr || scan.Tuning.ListingThreads > 1;
  try {
    int code = GatherSubdirectories(scan, qualifies, list);
    if (code != ENOMEM || !threaded) return code;
  } catch (const std::bad_alloc&) {
  }
  list.Clear();
  if (!threaded) EndForWantOfMemory(scan, report);
  GoOnWithoutThreadsNow(scan);
  try {
    return GatherSubdirectories(scan, qualifies, list);
  } catch (const std::bad_alloc&) {
    EndForWantOfMemory(scan, report);
  }
}
