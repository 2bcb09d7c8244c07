#include "scan/directory_pass.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "gif/block_walk.h"
#include "platform/break_flag.h"
#include "scan/file_list.h"

namespace {

std::string CurrentDirectoryText(ScanContext& scan) {
  std::string path;
  if (scan.Out.Services.CurrentDirectory(path) != 0) path = scan.BuiltPath;
  return path;
}

// What the reader will ask of a file: its one request at Limited, every
// byte where the blocks are walked.
uint64_t BytesToRead(const ScanContext& scan, uint64_t size) {
  if (scan.Level != DetailLevel::Limited) return size;
  return std::min<uint64_t>(size, ReadSizeFor(scan.Level));
}

// The services may fetch the files before their turn, the device working
// on many at once. They are told of the list's files `count` ahead of
// the run, from `next` on, so that the plan holds no more however long
// the list is.
void PlanAhead(ScanContext& scan, const FileRecord*& next, size_t count) {
  for (; next != nullptr && count > 0; next = next->Next, --count) {
    scan.Out.Services.PlanRead(next->Name, BytesToRead(scan, next->Size));
  }
}

void ReportFile(ScanContext& scan, ByteReader& reader, ReportContext& report,
                const FileRecord& record) {
  CheckBreak();
  CheckIoError(scan.Out);
  StartFile(reader, record.Name);
  WalkFile(reader, report, record, scan.Level);
  EndFile(reader);
}

}  // namespace

void ProcessDirectory(ScanContext& scan, ByteReader& reader, ReportContext& report) {
  CheckBreak();
  CheckIoError(scan.Out);
  std::string path = CurrentDirectoryText(scan);
  ReportDirectoryStart(report, path);
  scan.Out.Services.ExpectReads(BytesToRead(scan, UINT64_MAX));
  uint64_t count = BuildFileList(scan, report);
  const FileRecord* planned = scan.FileList;
  PlanAhead(scan, planned, scan.Out.Services.ReadPlanDepth());
  ReportFileCount(report, count);
  // After the count, so that the heading's line is whole on a terminal.
  if (scan.ListingFailure != 0) {
    NoteListingFailure(scan, report, path, scan.ListingFailure);
  }
  if (count == 0) return;
  for (FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    ReportFile(scan, reader, report, *r);
    PlanAhead(scan, planned, 1);
  }
  FreeFileList(scan.Out, scan.FileList);
  ReportDirectoryEnd(report);
}
