#pragma once
// The report of one directory: the current one.

#include <cstdint>

struct FileRecord;
struct RunContext;

// The counters and the list of one directory pass.
struct PassCounters {
  int64_t GifFiles = 0;
  int64_t NonGifFiles = 0;
  FileRecord* FileList = nullptr;
  FileRecord* Current = nullptr;  // the file being read
};

void ProcessDirectory(RunContext& run);
