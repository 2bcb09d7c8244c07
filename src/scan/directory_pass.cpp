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
// on many at once, each as much as the reader will ask of it. The plan
// walks the list; FreeFileList ends it before the list goes.
void PlanDirectoryReads(ScanContext& scan) {
  const FileRecord* next = scan.FileList;
  const FileReads reads = ReadsAt(scan.Depth);
  scan.Out.Services.PlanReads([next, reads](PlannedRead& read) mutable {
    if (next == nullptr) return false;
    read.Name = next->Name;
    read.Bytes = BytesToRead(reads, next->Size);
    next = next->Next;
    return true;
  });
}

void ReportFile(ScanContext& scan, ByteReader& reader, ReportContext& report,
                const FileRecord& record) {
  // Check point of every file: a break, or a report that could not be
  // written, ends the run before the file is opened.
  CheckBreak();
  CheckIoError(scan.Out);
  StartFile(reader, record.Name);
  WalkFile(reader, report, record, scan.Depth);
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
  uint64_t count = BuildFileList(scan, report);
  if (count > 0) PlanDirectoryReads(scan);
  ReportFileCount(report, count);
  // After the count, so that the heading's line is whole on a terminal.
  if (scan.ListingFailure != 0) {
    NoteLeftOut(scan, report, path, std::strerror(scan.ListingFailure));
  }
  if (count == 0) return;
  for (FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    ReportFile(scan, reader, report, *r);
  }
  FreeFileList(scan.Out, scan.FileList);
  ReportDirectoryEnd(report);
}
