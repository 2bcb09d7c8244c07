#pragma once
// The report as the fixed-width table. What each fact the walk finds
// becomes in it is table_report.cpp's; the lines and columns themselves
// are report_layout's. A fact the level does not show writes nothing,
// however deep the walk that found it went.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/run_io.h"
#include "report/check_facts.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"
#include "report/report_writer.h"

// A finding of an image, kept until its file's entry is closed.
struct KeptFinding {
  uint64_t Image = 0;  // from 1
  CheckFinding Finding;
};

// The image findings a file's entry holds at the most; the rest are
// counted in one line, so that memory stays flat however many images a
// file has.
constexpr size_t TableFindingLimit = 1000;

class TableReport final : public ReportWriter {
 public:
  TableReport(RunIo& io, DetailLevel level, bool check)
      : Io(io), Level(level), Check(check) {}

  // The directory's heading and count, its column header before its first
  // GIF file, and its closing empty line.
  void ReportDirectoryStart(std::string_view path) override;
  void ReportFileCount(uint64_t count) override;
  void ReportDirectoryEnd() override;
  // A GIF file's line; a file without the signature is only counted.
  void ReportNonGifFile(const ListedFile& file) override;
  void ReportGifFile(const ListedFile& file, const GifFacts& facts) override;
  // The notes, the image table and the totals of Medium and Extensive.
  void ReportExtension(const ExtensionFacts& extension) override;
  void ReportImageStart(const GifFacts& facts) override;
  void ReportImage(const GifFacts& facts) override;
  void ReportSeparatorAtEnd(const GifFacts& image) override;
  void ReportBadCode(uint64_t offset) override;
  void ReportGifFileEnd(const GifFacts& facts) override;
  // With --check, the findings after the file's entry, and the summary.
  void ReportFileCheck(const ListedFile& file, const FileCheck& check) override;
  void ReportCheckSummary(const CheckTotals& totals) override;
  // The refusals' lines; a failure is left to its console note.
  void ReportInvalidDirectory(std::string_view shownDirectory) override;
  void ReportNoMemoryForList() override;
  // A file that could not be read keeps the lines its entry had, the last
  // one ended, and none of its findings.
  void ReportFileNotRead() override;
  // The run's last line end.
  void ReportRunEnd() override;
  // A held file leaves its column header to the run, at its turn.
  void StartHeldFile(std::string_view directory) override;
  void ReportHeldFile(bool gif, const FileTally& tally) override;

  RunIo& Io;
  DetailLevel Level;  // the columns and lines of each file's entry
  // The files of the directory being reported so far.
  int64_t GifFiles = 0;
  int64_t NonGifFiles = 0;
  // The report of one file, held ahead of its turn: whether the column
  // header goes before it is the run's to decide at that turn.
  bool Held = false;
  // With --check: the findings of the file being reported, which follow
  // its entry's last line.
  bool Check;
  std::vector<KeptFinding> Findings;
  uint64_t FindingsLeftOut = 0;
  FileCheck File;
};
