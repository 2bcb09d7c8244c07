/*
 * Holds pointers to records built in blocks from the services, so sorting or moving a list leaves
 * each record in place until Clear.
 */
#include "scan/subdirectory_list.h"

#include <algorithm>
#include <new>
#include <utility>

#include "scan/file_list.h"

SubdirectoryList::SubdirectoryList(SubdirectoryList&& other) noexcept
    : Services(other.Services), Items(std::move(other.Items)) {
  other.Items.clear();
}

SubdirectoryList::~SubdirectoryList() { Clear(); }

bool SubdirectoryList::Add(DirEntry& entry) {
  // The slot first: once the record is made, nothing can fail that would
  // leave it unowned.
  Items.push_back(nullptr);
  void* block = Services.Allocate(sizeof(Subdirectory));
  if (block == nullptr) {
    // Sort and Clear dereference every slot, so the null one must not stay.
    Items.pop_back();
    return false;
  }
  Items.back() = new (block) Subdirectory{std::move(entry.Name), entry.Id};
  return true;
}

void SubdirectoryList::Sort() {
  std::sort(Items.begin(), Items.end(),
            [](const Subdirectory* a, const Subdirectory* b) {
              return NameLess(a->Name, b->Name);
            });
}

void SubdirectoryList::Clear() {
  for (Subdirectory* record : Items) {
    record->~Subdirectory();
    Services.Release(record);
  }
  Items.clear();
}

void SubdirectoryList::Take(SubdirectoryList& other) {
  Clear();
  // The pointer array itself changes hands, uncopied, as look-ahead positions may still point into
  // it.
  Items.swap(other.Items);
}

bool QualifiesForWalk(const DirEntry& entry) {
  // Names with a leading dot, "." and ".." among them, are not entered.
  return entry.Attr == AttrDirectory && !entry.Name.empty() &&
         entry.Name[0] != '.';
}
