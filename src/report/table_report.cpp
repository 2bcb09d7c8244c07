#include "report/table_report.h"

#include <string>

#include "report/report_forms.h"
#include "report/report_layout.h"
#include "report/shown_name.h"

void ReportDirectoryStart(TableReport& table, std::string_view path) {
  WriteText(table.Out, "Processing Directory: " + ShownName(path) + " ... ");
}

void ReportFileCount(TableReport& table, uint64_t count) {
  table.GifFiles = 0;
  table.NonGifFiles = 0;
  if (count == 0) {
    WriteText(table.Out, "No Files Found!\n");
    return;
  }
  WriteText(table.Out,
            std::to_string(count) + (count > 1 ? " Files.\n" : " File.\n"));
}

// The close is a blank line only when GIF files outnumber the others: with
// as many files without the signature, the table is taken to be too thin
// to need it. This is how the report has always been closed.
void ReportDirectoryEnd(TableReport& table) {
  if (table.GifFiles - table.NonGifFiles > 0) WriteLineEnd(table.Out);
}

void ReportNonGifFile(TableReport& table, const ListedFile&) {
  ++table.NonGifFiles;
}

void ReportGifFile(TableReport& table, const ListedFile& file,
                   const GifFacts& facts) {
  PrintFileLine(table, file, facts);
  ++table.GifFiles;
}

void ReportExtension(TableReport& table, const ExtensionFacts& extension) {
  if (table.Level == DetailLevel::Limited) return;
  PrintExtensionNote(table, extension.Label);
  // Check point of every note: a report that could not be written ends the
  // walk here rather than at the file's next request.
  CheckIoError(table.Out);
}

void ReportImageStart(TableReport& table, const GifFacts& facts) {
  if (table.Level != DetailLevel::Extensive) return;
  // Until an image of the file has data, each image gets the table header.
  if (facts.FileLZW == 0) WriteText(table.Out, ImageTableHeader);
}

void ReportImage(TableReport& table, const GifFacts& facts) {
  if (table.Level == DetailLevel::Extensive) PrintImageLine(table, facts);
}

void ReportBadCode(TableReport& table, uint64_t) {
  if (table.Level == DetailLevel::Limited) return;
  WriteText(table.Out, BadCodeWarning);
}

void ReportGifFileEnd(TableReport& table, const GifFacts& facts) {
  PrintFileSummary(table, facts);
  // Check point of every Extensive entry: a report cut off inside the
  // entry ends the run at its total, before the directory is closed.
  if (table.Level == DetailLevel::Extensive) CheckIoError(table.Out);
}

void ReportInvalidDirectory(TableReport& table, std::string_view shownDirectory) {
  WriteText(table.Out, "  " + ShownName(shownDirectory) +
                           " is not a valid directory.\n\n");
}

void ReportNoMemoryForList(TableReport& table) {
  WriteText(table.Out, "Not Enough Memory - Too many files!\n");
}

// The table leaves a failure to its console note.
void ReportFailure(TableReport&, std::string_view, std::string_view) {}

void ReportRunEnd(TableReport& table) { WriteLineEnd(table.Out); }
