#pragma once
// The report as the fixed-width table: what each fact the walk finds
// becomes in it. Reached through report.h once the run has chosen this
// form; the lines and columns themselves are report_layout's.

#include <cstdint>
#include <string_view>

#include "platform/output.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"

struct TableReport {
  TableReport(Output& out, DetailLevel level) : Out(out), Level(level) {}

  Output& Out;
  DetailLevel Level;  // the columns and lines of each file's entry
  // The files of the directory being reported so far.
  int64_t GifFiles = 0;
  int64_t NonGifFiles = 0;
};

// The calls of report.h, for the table. A fact the level does not show
// writes nothing, however deep the walk that found it went.
void ReportDirectoryStart(TableReport& table, std::string_view path);
void ReportFileCount(TableReport& table, uint64_t count);
void ReportDirectoryEnd(TableReport& table);
void ReportNonGifFile(TableReport& table, const ListedFile& file);
void ReportGifFile(TableReport& table, const ListedFile& file,
                   const GifFacts& facts);
void ReportExtension(TableReport& table, const ExtensionFacts& extension);
void ReportImageStart(TableReport& table, const GifFacts& facts);
void ReportImage(TableReport& table, const GifFacts& facts);
void ReportBadCode(TableReport& table, uint64_t offset);
void ReportGifFileEnd(TableReport& table, const GifFacts& facts);
void ReportInvalidDirectory(TableReport& table, std::string_view shownDirectory);
void ReportNoMemoryForList(TableReport& table);
void ReportFailure(TableReport& table, std::string_view path,
                   std::string_view message);
void ReportRunEnd(TableReport& table);
