#pragma once
// The directory scanning's own state: what it reports of each directory,
// where the walk stands, the list of the directory being reported, and
// whether the report had to leave a subdirectory out.

#include <string>

#include "platform/output.h"
#include "report/detail_level.h"

struct FileRecord;

struct ScanContext {
  explicit ScanContext(Output& out) : Out(out) {}

  Output& Out;
  std::string FileMask;
  DetailLevel Level = DetailLevel::Limited;
  // The current directory as the scan built it from the report directory
  // and the names it changed into, for when the system cannot tell it.
  std::string BuiltPath;
  FileRecord* FileList = nullptr;  // of the directory being reported
  // The error that cut short the file listing of the directory reported
  // last, 0 when the listing ran to its end; already told on the console.
  int ListingFailure = 0;
  // A subdirectory had to be skipped or a listing failed: the report is
  // incomplete, so the normal end requests status 1.
  bool SkippedDirectory = false;
};
