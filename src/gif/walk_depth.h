#pragma once
// How deep the walk over a file goes, and so how much of it is read. The
// run settles it once, from the report's form and level and whether the
// images are checked; the walk and the reader only follow it.

#include <cstddef>
#include <cstdint>

#include "report/detail_level.h"
#include "report/report_form.h"

enum class WalkDepth : uint8_t {
  HeaderOnly,    // the header and the global colour table, nothing after
  Blocks,        // every block up to the trailer; an extension's label alone
  BlockDetails,  // also what each extension holds: fields, identifier, text
};

WalkDepth WalkDepthFor(ReportForm form, DetailLevel level, bool check);

constexpr size_t ReadBufferSize = 32768;

// How the reader takes a file at a depth: the bytes of each request, and
// whether the walk reads on past the first one.
struct FileReads {
  size_t Request = ReadBufferSize;
  bool WholeFile = true;
};

// The one rule of how much is read: the reader's requests and the read
// plan both come from it.
FileReads ReadsAt(WalkDepth depth);

// The bytes of a file of `fileSize` bytes that the reader will ask for.
uint64_t BytesToRead(const FileReads& reads, uint64_t fileSize);
