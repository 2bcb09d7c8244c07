#include "scan/file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/break_flag.h"
#include "platform/end_run.h"
#include "platform/spare_memory.h"
#include "scan/walk_ahead.h"

bool NameLess(const std::string& a, const std::string& b) {
  // std::string compares as unsigned bytes, the shorter prefix first.
  return a < b;
}

// The key's bytes are the name's first ones, so the first byte in which
// two keys differ is the first in which the names differ, or lies past the
// end of the shorter name, which is a prefix of the other: either way the
// keys order the names as NameLess does.
uint64_t SortKeyOf(const std::string& name) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, name.data(), std::min(name.size(), sizeof bytes));
  uint64_t key = 0;
  for (unsigned char byte : bytes) key = key << 8 | byte;
  return key;
}

namespace {

bool RecordLess(const FileRecord* a, const FileRecord* b) {
  if (a->SortKey != b->SortKey) return a->SortKey < b->SortKey;
  return NameLess(a->Name, b->Name);
}

// Null when memory is exhausted. The name is moved, not copied: the entry
// was made for this record alone.
FileRecord* NewFileRecord(RunIo& io, std::string& name) {
  void* block = io.Services.Allocate(sizeof(FileRecord));
  if (block == nullptr) return nullptr;
  FileRecord* record = new (block) FileRecord{};
  record->Name = std::move(name);
  return record;
}

}  // namespace

FileRecord& AppendFileRecord(RunIo& io, DirEntry& entry, FileRecord**& tail) {
  FileRecord* record = NewFileRecord(io, entry.Name);
  if (record == nullptr) throw std::bad_alloc();
  record->Stamp = entry.Stamp;
  record->Size = entry.Size;
  record->MTime = entry.MTime;
  *tail = record;
  tail = &record->Next;
  return *record;
}

namespace {

void InsertFileRecord(ScanContext& scan, DirEntry& entry, FileRecord**& tail) {
  static_cast<void>(AppendFileRecord(scan.Io, entry, tail));
}

}  // namespace

void EndForWantOfMemory(ScanContext& scan, ReportContext& report) {
  report.Writer->ReportNoMemoryForList();
  // Check point of the refusal: one that could not be written is a failure
  // of the output, which outranks the refusal's status.
  CheckIoError(scan.Io);
  EndRun(StatusRefused);
}

// The records are sorted through an array of pointers: a stable sort keeps
// equal names in their order of delivery, and the array is far kinder to
// the cache than merging a long linked list. Most names differ in their
// first eight bytes, so most comparisons are of two numbers.
FileRecord* SortFileList(FileRecord* head, uint64_t count) {
  std::vector<FileRecord*> order;
  order.reserve(static_cast<size_t>(count));
  for (FileRecord* r = head; r != nullptr; r = r->Next) {
    r->SortKey = SortKeyOf(r->Name);
    order.push_back(r);
  }
  std::stable_sort(order.begin(), order.end(), RecordLess);
  FileRecord** link = &head;
  for (FileRecord* r : order) {
    *link = r;
    link = &r->Next;
  }
  *link = nullptr;
  return head;
}

namespace {

// One search, gathered in delivery order, then sorted once: a stable sort
// keeps the order of equal names without the cost of inserting one at a
// time. A search that stops early leaves the list it delivered so far.
// std::bad_alloc where memory for the search or the sort runs out, the
// records gathered linked from scan.FileList.
uint64_t GatherFileList(ScanContext& scan) {
  FileRecord*& head = scan.FileList;
  head = nullptr;
  SubdirectoryList& subdirectories = scan.Subdirectories;
  subdirectories.Clear();
  FileRecord** tail = &head;
  uint64_t count = 0;
  if (scan.Named != nullptr) {
    scan.ListingFailure = 0;
    for (const NamedFile& named : *scan.Named) {
      if (!named.Refusal.empty()) continue;
      DirEntry entry = named.Entry;
      InsertFileRecord(scan, entry, tail);
      ++count;
    }
    return count;
  }
  const EntrySink walk = [&](DirEntry& entry) {
    if (QualifiesForWalk(entry) && !subdirectories.Add(entry)) {
      throw std::bad_alloc();
    }
  };
  scan.ListingFailure = scan.Io.Services.SearchDirectory(
      scan.Masks, OrdinaryFiles,
      [&](DirEntry& entry) {
        // A break ends a listing of many thousands of entries at once.
        CheckBreak();
        InsertFileRecord(scan, entry, tail);
        ++count;
      },
      scan.Tuning.ListingThreads, scan.Walk ? &walk : nullptr);
  head = SortFileList(head, count);
  subdirectories.Sort();
  return count;
}

}  // namespace

// Whatever memory the search and the sort ask for is the list's, so its
// exhaustion is the list's message; the records gathered stay linked for
// the end of the run to release. But the memory that threads hold (the
// workers', the listing's) is never what makes the list fail: where they
// held some, they go for the rest of the run, and the list is made again
// without them, as --jobs=1 makes it.
// A search cut short by memory (ENOMEM) is alike: with threads it is made
// again without them.
uint64_t BuildFileList(ScanContext& scan, ReportContext& report) {
  const bool threaded = scan.Workers != nullptr || scan.Tuning.ListingThreads > 1;
  try {
    const uint64_t count = GatherFileList(scan);
    if (scan.ListingFailure != ENOMEM || !threaded) return count;
  } catch (const std::bad_alloc&) {
  }
  FreeFileList(scan.Io, scan.FileList);
  scan.Subdirectories.Clear();
  if (!GoOnWithoutThreads(scan)) EndForWantOfMemory(scan, report);
  try {
    return GatherFileList(scan);
  } catch (const std::bad_alloc&) {
    EndForWantOfMemory(scan, report);
  }
}

// The next search, allowed one thread, gives back what the listing's
// threads took.
bool GoOnWithoutThreads(ScanContext& scan) {
  const bool held = scan.Workers != nullptr || scan.Frames != nullptr ||
                    scan.Tuning.ListingThreads > 1;
  DropDirectoriesAhead(scan);
  StopListersAhead(scan.Coming);
  StopFileWorkers(scan.Workers);
  StopFrameChecks(scan.Io, scan.Frames);
  scan.Jobs = 1;
  scan.Tuning.ListingThreads = 1;
  static_cast<void>(SetMemoryAside());
  return held;
}

// The search's own failure changes nothing: what the threads held is
// back before it begins.
void GoOnWithoutThreadsNow(ScanContext& scan) {
  const bool listed = scan.Tuning.ListingThreads > 1;
  static_cast<void>(GoOnWithoutThreads(scan));
  if (!listed) return;
  static_cast<void>(scan.Io.Services.SearchDirectory(
      "", OrdinaryFiles, [](DirEntry&) {}, scan.Tuning.ListingThreads));
}

void FreeFileList(RunIo& io, FileRecord*& head) {
  while (head != nullptr) FreeFirstFileRecord(io, head);
}

void FreeFirstFileRecord(RunIo& io, FileRecord*& head) {
  FileRecord* next = head->Next;
  head->~FileRecord();
  io.Services.Release(head);
  head = next;
}
