#include "scan/file_list.h"

#include <new>

#include "platform/break_flag.h"
#include "platform/platform.h"
#include "run/end_run.h"
#include "run/run_context.h"

namespace {

FileRecord* Merge(FileRecord* left, FileRecord* right) {
  FileRecord* head = nullptr;
  FileRecord** tail = &head;
  while (left != nullptr && right != nullptr) {
    // Ties go to the left run, which came first: equal names keep their
    // order of delivery.
    FileRecord*& smaller = NameLess(right->Name, left->Name) ? right : left;
    *tail = smaller;
    tail = &smaller->Next;
    smaller = smaller->Next;
  }
  *tail = left != nullptr ? left : right;
  return head;
}

}  // namespace

bool NameLess(const std::string& a, const std::string& b) {
  // std::string compares as unsigned bytes, the shorter prefix first.
  return a < b;
}

void InsertFileRecord(RunContext& run, const std::string& name, uint32_t stamp,
                      uint64_t size, FileRecord**& tail) {
  void* block = run.Dos.Services.Allocate(sizeof(FileRecord));
  if (block == nullptr) {
    WriteText(run.Dos, "Not Enough Memory - Too many files!\n");
    CheckIoError(run.Dos);
    EndRun(StatusRefused);
  }
  FileRecord* record = new (block) FileRecord{name, stamp, size, nullptr};
  *tail = record;
  tail = &record->Next;
}

FileRecord* SortFileList(FileRecord* head) {
  if (head == nullptr || head->Next == nullptr) return head;
  // Split in the middle: slow moves one record while fast moves two.
  FileRecord* slow = head;
  for (FileRecord* fast = head->Next; fast != nullptr && fast->Next != nullptr;
       fast = fast->Next->Next) {
    slow = slow->Next;
  }
  FileRecord* second = slow->Next;
  slow->Next = nullptr;
  return Merge(SortFileList(head), SortFileList(second));
}

uint64_t BuildFileList(RunContext& run) {
  FileRecord*& head = run.Pass.FileList;
  head = nullptr;
  FileRecord** tail = &head;
  uint64_t count = 0;
  // Gathered in delivery order, then sorted once: a stable sort keeps the
  // order of equal names without the cost of inserting one at a time.
  run.Dos.Services.SearchDirectory(run.FileMask, AttrArchive,
                                   [&](const DirEntry& entry) {
                                     CheckBreak();
                                     InsertFileRecord(run, entry.Name,
                                                      entry.Stamp, entry.Size,
                                                      tail);
                                     ++count;
                                   });
  head = SortFileList(head);
  return count;
}

void FreeFileList(Platform& dos, FileRecord*& head) {
  while (head != nullptr) {
    FileRecord* next = head->Next;
    head->~FileRecord();
    dos.Services.Release(head);
    head = next;
  }
}
