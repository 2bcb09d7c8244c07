#include "report/report.h"

#include <string>

#include "report/field_format.h"
#include "report/json_report.h"
#include "report/report_layout.h"
#include "report/shown_name.h"

namespace {

constexpr std::string_view BadCodeWarning =
    "Bad Code in file - Possibly Corrupt !";

bool IsJson(const ReportContext& report) { return report.Form == ReportForm::Json; }

}  // namespace

void ReportDirectoryStart(ReportContext& report, std::string_view path) {
  if (IsJson(report)) return JsonDirectoryStart(report, path);
  WriteText(report.Out, "Processing Directory: " + ShownName(path) + " ... ");
}

void ReportFileCount(ReportContext& report, uint64_t count) {
  report.GifFiles = 0;
  report.NonGifFiles = 0;
  if (IsJson(report)) return JsonFileCount(report, count);
  if (count == 0) {
    WriteText(report.Out, "No Files Found!\n");
    return;
  }
  WriteText(report.Out,
            std::to_string(count) + (count > 1 ? " Files.\n" : " File.\n"));
}

// The close is a blank line only when GIF files outnumber the others: with
// as many files without the signature, the table is taken to be too thin
// to need it. This is how the report has always been closed.
void ReportDirectoryEnd(ReportContext& report) {
  if (IsJson(report)) return;
  if (report.GifFiles - report.NonGifFiles > 0) WriteLineEnd(report.Out);
}

void ReportNonGifFile(ReportContext& report, const ListedFile& file) {
  ++report.NonGifFiles;
  if (IsJson(report)) JsonNonGifFile(report, file);
}

void ReportGifFile(ReportContext& report, const ListedFile& file,
                   const GifFacts& facts) {
  if (IsJson(report)) {
    JsonGifFile(report, file, facts);
  } else {
    PrintFileLine(report, file, facts);
  }
  ++report.GifFiles;
}

void ReportExtension(ReportContext& report, const ExtensionFacts& extension) {
  if (IsJson(report)) return JsonExtension(report, extension);
  Output& out = report.Out;
  WriteLineEnd(out);
  WriteText(out, "Extension Block Function Code: ");
  WriteText(out, RightJustify(extension.Label, 0));
  WriteText(out, " Requested.");
  WriteLineEnd(out);
  CheckIoError(out);
}

void ReportImageStart(ReportContext& report, const GifFacts& facts) {
  if (IsJson(report) || report.Level != DetailLevel::Extensive) return;
  // Until an image of the file has data, each image gets the table header.
  if (facts.FileLZW == 0) WriteText(report.Out, ImageTableHeader);
}

void ReportImage(ReportContext& report, const GifFacts& facts) {
  if (IsJson(report)) return JsonImage(report, facts);
  if (report.Level == DetailLevel::Extensive) PrintImageLine(report, facts);
}

void ReportBadCode(ReportContext& report, uint64_t offset) {
  if (IsJson(report)) return JsonBadCode(report, offset);
  WriteText(report.Out, BadCodeWarning);
}

void ReportGifFileEnd(ReportContext& report, const GifFacts& facts) {
  if (IsJson(report)) return JsonGifFileEnd(report, facts);
  PrintFileSummary(report, facts);
}

void ReportInvalidDirectory(ReportContext& report, std::string_view typedDirectory,
                            std::string_view shownDirectory,
                            std::string_view reason) {
  if (IsJson(report)) return JsonError(report, typedDirectory, reason);
  WriteText(report.Out,
            "  " + ShownName(shownDirectory) + " is not a valid directory.\n\n");
}

void ReportNoMemoryForList(ReportContext& report) {
  if (IsJson(report)) {
    return JsonError(report, report.Json.Directory,
                     "not enough memory for the list of files");
  }
  WriteText(report.Out, "Not Enough Memory - Too many files!\n");
}

void ReportFailure(ReportContext& report, std::string_view path,
                   std::string_view message) {
  if (IsJson(report)) JsonError(report, path, message);
}

void ReportRunEnd(ReportContext& report) {
  if (IsJson(report)) return JsonRunEnd(report);
  WriteText(report.Out, "\n");
}
