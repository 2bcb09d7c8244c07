#include "scan/subdirectory_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "scan/file_list.h"

SubdirectoryList::SubdirectoryList(SubdirectoryList&& other) noexcept
    : Services(other.Services), Records(std::move(other.Records)) {
  other.Records.clear();
}

SubdirectoryList::~SubdirectoryList() {
  for (Subdirectory* record : Records) {
    record->~Subdirectory();
    Services.Release(record);
  }
}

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

int BuildSubdirectoryList(ScanContext& scan, ReportContext& report,
                          bool (*qualifies)(const DirEntry&),
                          SubdirectoryList& list) {
  // Whatever memory the search asks for is the list's too, as it is for
  // the file list.
  try {
    int code = scan.Io.Services.SearchSubdirectories([&](DirEntry& entry) {
      if (qualifies(entry) && !list.Add(entry)) EndForWantOfMemory(scan, report);
    });
    list.Sort();
    return code;
  } catch (const std::bad_alloc&) {
    EndForWantOfMemory(scan, report);
  }
}
