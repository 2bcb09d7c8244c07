#include "scan/directory_pass.h"

#include <cstdint>
#include <cstring>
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

// The services may fetch the files before their turn, the device working
// on many at once, each as much as the reader will ask of it. They are
// told of the list's files `count` ahead of the run, from `next` on, so
// that the plan holds no more however long the list is.
void PlanAhead(ScanContext& scan, const FileRecord*& next, size_t count) {
  const FileReads reads = ReadsAt(scan.Depth);
  for (; next != nullptr && count > 0; next = next->Next, --count) {
    scan.Out.Services.PlanRead(next->Name, BytesToRead(reads, next->Size));
  }
}

void ReportFile(ScanContext& scan, ByteReader& reader, ReportContext& report,
                const FileRecord& record) {
  // Check point of every file: a break, or a report that could not be
  // written, ends the run before the file is opened.
  CheckBreak();
  CheckIoError(scan.Out);
  StartFile(reader, record.Name);
  WalkFile(reader, report, record, scan.Depth, scan.Check);
  EndFile(reader);
}

}  // namespace

void ProcessDirectory(ScanContext& scan, ByteReader& reader, ReportContext& report) {
  // Check point of every directory: a break, or a report that could not be
  // written, ends the run before the directory is listed.
  CheckBreak();
  CheckIoError(scan.Out);
  std::string path = CurrentDirectoryText(scan);
  ReportDirectoryStart(report, path);
  scan.Out.Services.ExpectReads(BytesToRead(ReadsAt(scan.Depth), UINT64_MAX));
  uint64_t count = BuildFileList(scan, report);
  const FileRecord* planned = scan.FileList;
  PlanAhead(scan, planned, scan.Out.Services.ReadPlanDepth());
  ReportFileCount(report, count);
  // After the count, so that the heading's line is whole on a terminal.
  if (scan.ListingFailure != 0) {
    NoteLeftOut(scan, report, path, std::strerror(scan.ListingFailure));
  }
  if (count == 0) return;
  for (FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    ReportFile(scan, reader, report, *r);
    PlanAhead(scan, planned, 1);
  }
  FreeFileList(scan.Out, scan.FileList);
  ReportDirectoryEnd(report);
}
