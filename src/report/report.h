#pragma once
// The report as the rest of the run sees it: facts handed over in the order
// they are found, each turned into report text here. The table is the one
// form; a new form of the report is a new branch of these calls, and the
// directory pass and the block walk stay as they are.

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"

struct Report {
  explicit Report(Platform& out) : Out(out) {}

  Platform& Out;
  DetailLevel Level = DetailLevel::Limited;
  // The files of the directory being reported so far.
  int64_t GifFiles = 0;
  int64_t NonGifFiles = 0;
};

// A directory: its heading before its list is built, then the number of
// files the list holds, and its close after the last file.
void ReportDirectoryStart(Report& report, std::string_view path);
void ReportFileCount(Report& report, uint64_t count);
void ReportDirectoryEnd(Report& report);

// A listed file that is not a GIF file.
void ReportNonGifFile(Report& report, const ListedFile& file);
// A GIF file whose header has been read, before its blocks are walked.
void ReportGifFile(Report& report, const ListedFile& file,
                   const GifFacts& facts);
// The blocks of a GIF file, as the walk meets them.
void ReportExtension(Report& report, uint8_t functionCode);
void ReportImageStart(Report& report, const GifFacts& facts);
void ReportImage(Report& report, const GifFacts& facts);
void ReportBadCode(Report& report);
// The walk is over: the trailer, the end of the file, or Limited.
void ReportGifFileEnd(Report& report, const GifFacts& facts);

// The two refusals that are part of the report.
void ReportInvalidDirectory(Report& report, std::string_view shownDirectory);
void ReportNoMemoryForList(Report& report);
