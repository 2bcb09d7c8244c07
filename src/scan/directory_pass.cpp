#include "scan/directory_pass.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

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
// on many at once. The plan is theirs, a copy of what it needs of the list.
void PlanDirectoryReads(ScanContext& scan, uint64_t count) {
  ReadPlan plan;
  plan.reserve(static_cast<size_t>(count));
  for (const FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    plan.push_back(PlannedRead{r->Name, BytesToRead(scan, *r)});
  }
  scan.Out.Services.PlanReads(std::move(plan));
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
  if (count > 0) PlanDirectoryReads(scan, count);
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
