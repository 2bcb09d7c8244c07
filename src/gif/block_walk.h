#pragma once

#include "gif/byte_reader.h"
#include "gif/walk_depth.h"
#include "report/gif_facts.h"
#include "report/report.h"

// Reads the header of the file the reader has started and hands what it
// finds to the report: for a GIF file the file itself and, below
// HeaderOnly, every block up to the trailer or the end of the file. False
// for a file without the GIF signature.
bool WalkFile(ByteReader& reader, ReportContext& report, const ListedFile& file,
              WalkDepth depth);
