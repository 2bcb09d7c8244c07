#include "scan/subdirectory_list.h"

#include <algorithm>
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

bool QualifiesForWalk(const DirEntry& entry) {
  return entry.Attr == AttrDirectory && !entry.Name.empty() &&
         entry.Name[0] != '.';
}
