#include "scan/directory_pass.h"

#include <cstdint>
#include <cstring>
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

// The services may fetch the files before their turn, the device working
// on many at once, each as much as the reader will ask of it. The plan is
// theirs, a copy of what it needs of the list.
void PlanDirectoryReads(ScanContext& scan, uint64_t count) {
  const FileReads reads = ReadsAt(scan.Depth);
  ReadPlan plan;
  plan.reserve(static_cast<size_t>(count));
  for (const FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    plan.push_back(PlannedRead{r->Name, BytesToRead(reads, r->Size)});
  }
  scan.Out.Services.PlanReads(std::move(plan));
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
  uint64_t count = BuildFileList(scan, report);
  if (count > 0) PlanDirectoryReads(scan, count);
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
