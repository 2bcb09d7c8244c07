#include "scan/directory_pass.h"

#include <string>

#include "gif/block_walk.h"
#include "platform/break_flag.h"
#include "scan/file_list.h"

namespace {

std::string CurrentDirectoryText(ScanContext& scan) {
  std::string path;
  if (scan.Os.Services.CurrentDirectory(path) != 0) path = scan.BuiltPath;
  return path;
}

void ReportFile(ScanContext& scan, ByteReader& reader, Report& report,
                const FileRecord& record) {
  CheckBreak();
  CheckIoError(scan.Os);
  StartFile(reader, record.Name);
  WalkFile(reader, report, record, scan.Level);
  EndFile(reader);
}

}  // namespace

void ProcessDirectory(ScanContext& scan, ByteReader& reader, Report& report) {
  CheckBreak();
  CheckIoError(scan.Os);
  std::string path = CurrentDirectoryText(scan);
  ReportDirectoryStart(report, path);
  uint64_t count = BuildFileList(scan, report);
  ReportFileCount(report, count);
  // After the count, so that the heading's line is whole on a terminal.
  if (scan.ListingFailure != 0) {
    NoteListingFailure(scan, report, path, scan.ListingFailure);
  }
  if (count == 0) return;
  for (FileRecord* r = scan.FileList; r != nullptr; r = r->Next) {
    ReportFile(scan, reader, report, *r);
  }
  FreeFileList(scan.Os, scan.FileList);
  ReportDirectoryEnd(report);
}
