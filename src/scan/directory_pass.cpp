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
uint64_t BytesToRead(const ScanContext& scan, const FileRecord& record) {
  if (scan.Level != DetailLevel::Limited) return record.Size;
  return std::min<uint64_t>(record.Size, ReadSizeFor(scan.Level));
}

// The services may fetch the files before their turn, the device working
// on many at once. The plan walks the list; FreeFileList ends it before
// the list goes.
void PlanDirectoryReads(ScanContext& scan) {
  const FileRecord* next = scan.FileList;
  scan.Out.Services.PlanReads([&scan, next](PlannedRead& read) mutable {
    if (next == nullptr) return false;
    read.Name = next->Name;
    read.Bytes = BytesToRead(scan, *next);
    next = next->Next;
    return true;
  });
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
  uint64_t count = BuildFileList(scan, report);
  if (count > 0) PlanDirectoryReads(scan);
  ReportFileCount(report, count);
  // After the count, so that the heading's line is whole on a terminal.
  if (scan.ListingFailure != 0) {
    NoteListingFailure(scan, report, path, scan.ListingFailure);
  }
  if (count == 0) return;
  for (FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    ReportFile(scan, reader, report, *r);
  }
  FreeFileList(scan.Out, scan.FileList);
  ReportDirectoryEnd(report);
}
