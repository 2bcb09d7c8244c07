#pragma once
// The report as CSV for spreadsheets: a header row, then one row per
// listed file, GIF file or not, in the order of the table, with the facts
// a table of files is sorted by. What each fact becomes is csv_report.cpp's.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/run_io.h"
#include "report/check_facts.h"
#include "report/gif_facts.h"
#include "report/report_writer.h"

// Enough for the row of nearly every file, path included, so that rows
// cost no allocation.
constexpr size_t CsvRowRoom = 1024;

// A GIF file's row is begun at its header and written whole at its end,
// so that a failure or a break that cuts a file short leaves no row of it:
// what the form holds in between is a few counts, however large the file.
class CsvReport final : public ReportWriter {
 public:
  CsvReport(RunIo& io, bool check) : Io(io), Check(check) {
    Row.reserve(CsvRowRoom);
  }

  // The header row, before the first directory's files (or its refusal).
  void ReportDirectoryStart(std::string_view path) override;
  void ReportInvalidDirectory(std::string_view shownDirectory) override;
  void ReportNonGifFile(const ListedFile& file) override;
  void ReportGifFile(const ListedFile& file, const GifFacts& facts) override;
  void ReportImage(const GifFacts& facts) override;
  void ReportSeparatorAtEnd(const GifFacts& image) override;
  void ReportFileCheck(const ListedFile& file, const FileCheck& check) override;
  void ReportGifFileEnd(const GifFacts& facts) override;
  // A refusal that has no console note of its own gets one: it has no row.
  void ReportNoMemoryForList() override;
  // A held file's row names its directory itself.
  void StartHeldFile(std::string_view directory) override;

  RunIo& Io;
  bool Check;
  bool HeaderWritten = false;
  std::string Directory;  // the path of the directory being reported
  std::string Path;       // of the file being reported
  std::string Row;        // the open row
  // Of the GIF file being reported, counted as its images come.
  uint64_t Images = 0;
  uint64_t DurationCs = 0;
  bool Interlaced = false;
  // With --check: the file's first finding of an image, with the image's
  // number (0: none yet), and the file's own findings and counts.
  uint64_t FirstImage = 0;
  CheckFinding FirstFinding;
  FileCheck File;
};
