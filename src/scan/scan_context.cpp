/*
 * Each function hands the reason to the report and sets Incomplete, which neither clears, so one
 * omission marks the whole scan.
 */
#include "scan/scan_context.h"

void NoteLeftOut(ScanContext& scan, ReportContext& report,
                 std::string_view path, std::string_view reason) {
  NoteFailure(report, path, reason);
  scan.Incomplete = true;
}

void LeaveNamedFileOut(ScanContext& scan, ReportContext& report,
                       std::string_view path, std::string_view reason) {
  ReportFileNotRead(report, path, reason);
  scan.Incomplete = true;
}
