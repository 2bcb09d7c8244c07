#pragma once
// The directory scanning's own state: what it reports of each directory,
// where the walk stands, the list of the directory being reported, and
// whether the report had to leave a subdirectory out.

#include <string>

#include "platform/platform.h"
#include "report/detail_level.h"

struct FileRecord;

struct ScanContext {
  explicit ScanContext(Platform& platform) : Os(platform) {}

  Platform& Os;
  std::string FileMask;
  DetailLevel Level = DetailLevel::Limited;
  // The report reads every file to its end whatever the level (the
  // machine-readable one does).
  bool WholeFiles = false;
  // The current directory as the scan built it from the report directory
  // and the names it changed into, for when the system cannot tell it.
  std::string BuiltPath;
  FileRecord* FileList = nullptr;  // of the directory being reported
  // A subdirectory had to be skipped: the report is incomplete, so the
  // normal end requests status 1.
  bool SkippedDirectory = false;
};
