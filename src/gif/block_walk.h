#pragma once

#include "gif/byte_reader.h"
#include "gif/frame_checks.h"
#include "gif/lzw_check.h"
#include "gif/walk_depth.h"
#include "report/gif_facts.h"
#include "report/report.h"

// Reads the header of the file the reader has started and hands what it
// finds to the report: for a GIF file the file itself and, below
// HeaderOnly, every block up to the trailer or the end of the file. False
// for a file without the GIF signature. With a checker (--check, at a
// depth below HeaderOnly) every image's data is decoded as it is passed
// over, and the findings go to the report with each image and at the
// file's end. With frame checks, a file worth them has its images checked
// on their threads, and the report is the same bytes.
bool WalkFile(ByteReader& reader, ReportContext& report, const ListedFile& file,
              WalkDepth depth, LzwCheck* check = nullptr,
              FrameChecks* frames = nullptr);
