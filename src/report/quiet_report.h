#pragma once
// The report as --quiet writes it: with --check, only the findings, one
// line each with the file's path, and the summary; nothing for a file
// without findings, and no summary where no file has any and every file
// was read. What each fact becomes is quiet_report.cpp's.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/run_io.h"
#include "report/report_writer.h"

class QuietReport final : public ReportWriter {
 public:
  explicit QuietReport(RunIo& io) : Io(io) {}

  void ReportDirectoryStart(std::string_view path) override;
  void ReportGifFile(const ListedFile& file, const GifFacts& facts) override;
  void ReportImage(const GifFacts& facts) override;
  void ReportSeparatorAtEnd(const GifFacts& image) override;
  void ReportFileCheck(const ListedFile& file, const FileCheck& check) override;
  void ReportCheckSummary(const CheckTotals& totals) override;
  void ReportInvalidDirectory(std::string_view shownDirectory) override;
  void ReportNoMemoryForList() override;
  void StartHeldFile(std::string_view directory) override;

  RunIo& Io;
  std::string Directory;  // the path of the directory being reported
  std::string Path;       // of the file being reported, as shown
  // Kept from line to line so that a line costs no allocation.
  std::string Line;
};
