#pragma once
// The report as JSON Lines: one object a line, in the order the table
// writes its entries. What each fact becomes in it is json_report.cpp's.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/run_io.h"
#include "report/check_facts.h"
#include "report/gif_facts.h"
#include "report/report_writer.h"

// Beyond these a file's line leaves the rest out and says so: the kept
// extension objects are at most this many bytes of text, the bad codes at
// most this many offsets. Their counts always count all.
constexpr size_t JsonExtensionTextLimit = 4 * 1024 * 1024;
constexpr uint64_t JsonBadCodeLimit = 10000;
// Enough for either short piece of a line's close, whatever its numbers,
// the file's check object with its few findings included.
constexpr size_t JsonCloseRoom = 1024;

// What the JSON form holds of the file whose line is open: the images go
// out as they come, while the extensions and bad codes, which the line
// lists after them, wait here, each up to a limit so that memory stays flat
// however many blocks a file has.
class JsonReport final : public ReportWriter {
 public:
  // The room set aside for the pieces that close a file's line.
  JsonReport(RunIo& io, bool check) : Io(io), Check(check) {
    Line.reserve(JsonCloseRoom);
    LineEnd.reserve(JsonCloseRoom);
  }

  // A directory's line, once its list is built, with its count.
  void ReportDirectoryStart(std::string_view path) override;
  void ReportFileCount(uint64_t count) override;
  // A file's line, GIF or not, begun at its header; with --check its
  // findings go within it, and its end closes it.
  void ReportNonGifFile(const ListedFile& file) override;
  void ReportGifFile(const ListedFile& file, const GifFacts& facts) override;
  void ReportFileCheck(const ListedFile& file, const FileCheck& check) override;
  void ReportGifFileEnd(const GifFacts& facts) override;
  // Its images as they come; its blocks and bad codes, held until its end.
  void ReportImage(const GifFacts& facts) override;
  void ReportSeparatorAtEnd(const GifFacts& image) override;
  void ReportExtension(const ExtensionFacts& extension) override;
  void ReportBadCode(uint64_t offset) override;
  // The summary of --check, and failures, as lines of their own; a file
  // that could not be read, and the run's end, close a file's line that a
  // failure or a break left open.
  void ReportCheckSummary(const CheckTotals& totals) override;
  void ReportNoMemoryForList() override;
  void ReportFailure(std::string_view path, std::string_view message) override;
  void ReportFileNotRead() override;
  void ReportRunEnd() override;
  // A held file's line names its directory itself.
  void StartHeldFile(std::string_view directory) override;
  size_t TextKept() const override { return Extensions.size() + BadCodes.size(); }

  RunIo& Io;
  std::string Directory;     // the path of the directory being reported
  bool LineOpen = false;     // a file's line is buffered from its start, not to its close
  uint64_t Images = 0;       // written so far on the open line
  std::string Extensions;    // the objects of the "extensions" array
  uint64_t ExtensionCount = 0;
  bool ExtensionsTruncated = false;
  std::string BadCodes;      // the offsets of the "bad_codes" array
  uint64_t BadCodeCount = 0;
  // The delays of the open line's images so far.
  uint64_t DurationCs = 0;
  // With --check: each image's and each file's check object; the file's
  // own findings wait here for its line's end.
  bool Check;
  FileCheck File;
  // Kept from object to object so that a line costs no allocation; with
  // LineEnd, they make the pieces of a line's close.
  std::string Line;
  std::string LineEnd;
  std::string Path;
};
