#include "scan/file_list.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/break_flag.h"
#include "platform/end_run.h"

bool NameLess(const std::string& a, const std::string& b) {
  // std::string compares as unsigned bytes, the shorter prefix first.
  return a < b;
}

void InsertFileRecord(ScanContext& scan, Report& report,
                      const std::string& name, uint32_t stamp, uint64_t size,
                      FileRecord**& tail) {
  void* block = scan.Os.Services.Allocate(sizeof(FileRecord));
  if (block == nullptr) {
    ReportNoMemoryForList(report);
    CheckIoError(scan.Os);
    EndRun(StatusRefused);
  }
  FileRecord* record = new (block) FileRecord{};
  record->Name = name;
  record->Stamp = stamp;
  record->Size = size;
  *tail = record;
  tail = &record->Next;
}

// The records are sorted through an array of pointers: a stable sort keeps
// equal names in their order of delivery, and the array is far kinder to
// the cache than merging a long linked list.
FileRecord* SortFileList(FileRecord* head) {
  std::vector<FileRecord*> order;
  for (FileRecord* r = head; r != nullptr; r = r->Next) order.push_back(r);
  std::stable_sort(order.begin(), order.end(),
                   [](const FileRecord* a, const FileRecord* b) {
                     return NameLess(a->Name, b->Name);
                   });
  FileRecord** link = &head;
  for (FileRecord* r : order) {
    *link = r;
    link = &r->Next;
  }
  *link = nullptr;
  return head;
}

uint64_t BuildFileList(ScanContext& scan, Report& report) {
  FileRecord*& head = scan.FileList;
  head = nullptr;
  FileRecord** tail = &head;
  uint64_t count = 0;
  // Gathered in delivery order, then sorted once: a stable sort keeps the
  // order of equal names without the cost of inserting one at a time.
  // A search that stops early leaves the list it delivered so far.
  static_cast<void>(scan.Os.Services.SearchDirectory(
      scan.FileMask, OrdinaryFiles, [&](const DirEntry& entry) {
        CheckBreak();
        InsertFileRecord(scan, report, entry.Name, entry.Stamp, entry.Size,
                         tail);
        ++count;
      }));
  head = SortFileList(head);
  return count;
}

// A read plan walks the list, so it ends first.
void FreeFileList(Platform& platform, FileRecord*& head) {
  platform.Services.EndReadPlan();
  while (head != nullptr) {
    FileRecord* next = head->Next;
    head->~FileRecord();
    platform.Services.Release(head);
    head = next;
  }
}
