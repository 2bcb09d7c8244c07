#include "report/report.h"

#include <string>

#include "report/field_format.h"
#include "report/report_layout.h"
#include "report/shown_name.h"

namespace {

constexpr std::string_view BadCodeWarning =
    "Bad Code in file - Possibly Corrupt !";

}  // namespace

void ReportDirectoryStart(Report& report, std::string_view path) {
  WriteText(report.Out, "Processing Directory: " + ShownName(path) + " ... ");
}

void ReportFileCount(Report& report, uint64_t count) {
  report.GifFiles = 0;
  report.NonGifFiles = 0;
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
void ReportDirectoryEnd(Report& report) {
  if (report.GifFiles - report.NonGifFiles > 0) WriteLineEnd(report.Out);
}

void ReportNonGifFile(Report& report, const ListedFile&) {
  ++report.NonGifFiles;
}

void ReportGifFile(Report& report, const ListedFile& file,
                   const GifFacts& facts) {
  PrintFileLine(report, file, facts);
  ++report.GifFiles;
}

void ReportExtension(Report& report, uint8_t functionCode) {
  Platform& out = report.Out;
  WriteLineEnd(out);
  WriteText(out, "Extension Block Function Code: ");
  WriteText(out, RightJustify(functionCode, 0));
  WriteText(out, " Requested.");
  WriteLineEnd(out);
  CheckIoError(out);
}

void ReportImageStart(Report& report, const GifFacts& facts) {
  if (report.Level != DetailLevel::Extensive) return;
  // Until an image of the file has data, each image gets the table header.
  if (facts.FileLZW == 0) WriteText(report.Out, ImageTableHeader);
}

void ReportImage(Report& report, const GifFacts& facts) {
  if (report.Level == DetailLevel::Extensive) PrintImageLine(report, facts);
}

void ReportBadCode(Report& report) { WriteText(report.Out, BadCodeWarning); }

void ReportGifFileEnd(Report& report, const GifFacts& facts) {
  PrintFileSummary(report, facts);
}

void ReportInvalidDirectory(Report& report, std::string_view shownDirectory) {
  WriteText(report.Out,
            "  " + ShownName(shownDirectory) + " is not a valid directory.\n\n");
}

void ReportNoMemoryForList(Report& report) {
  WriteText(report.Out, "Not Enough Memory - Too many files!\n");
}
