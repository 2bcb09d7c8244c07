#include "report/table_report.h"

#include <string>

#include "report/check_text.h"
#include "report/report_layout.h"
#include "report/shown_name.h"

void TableReport::ReportDirectoryStart(std::string_view path) {
  WriteText(Io, "Processing Directory: " + ShownName(path) + " ... ");
}

void TableReport::ReportFileCount(uint64_t count) {
  GifFiles = 0;
  NonGifFiles = 0;
  if (count == 0) {
    WriteText(Io, "No Files Found!\n");
    return;
  }
  WriteText(Io, std::to_string(count) + (count > 1 ? " Files.\n" : " File.\n"));
}

// The close is a blank line only when GIF files outnumber the others: with
// as many files without the signature, the table is taken to be too thin
// to need it. This is how the report has always been closed.
void TableReport::ReportDirectoryEnd() {
  if (GifFiles - NonGifFiles > 0) WriteLineEnd(Io);
}

void TableReport::ReportNonGifFile(const ListedFile&) { ++NonGifFiles; }

namespace {

// "   image 2: error: 146 pixels missing (data ends at 0x1A2B)"; a file's
// own finding has no image number.
void PrintFinding(RunIo& io, std::string_view name, uint64_t image,
                  const CheckFinding& finding, std::string_view formatName) {
  std::string line = "   ";
  if (!name.empty()) {
    line += ShownName(name);
    line += ": ";
  }
  if (image != 0) AppendImageNumber(line, image);
  AppendFindingText(line, finding, OffsetStyle::Hex, formatName);
  line += '\n';
  WriteText(io, line);
}

// Below the file's entry: its images' findings in their order, then its
// own.
void PrintFindings(TableReport& table) {
  for (const KeptFinding& kept : table.Findings) {
    PrintFinding(table.Io, {}, kept.Image, kept.Finding, {});
  }
  if (table.FindingsLeftOut > 0) {
    std::string line = "   ... ";
    line += std::to_string(table.FindingsLeftOut);
    line += table.FindingsLeftOut == 1 ? " more finding of images\n"
                                        : " more findings of images\n";
    WriteText(table.Io, line);
  }
  const auto& own = table.File.Findings;
  for (unsigned i = 0; i < own.Count; ++i) {
    PrintFinding(table.Io, {}, 0, own.Items[i], {});
  }
  table.Findings.clear();
  table.FindingsLeftOut = 0;
  table.File = FileCheck{};
}

}  // namespace

// A file that is no GIF has no entry: its finding stands in its place in
// the list, named.
void TableReport::ReportFileCheck(const ListedFile& file, const FileCheck& check) {
  if (check.Gif) {
    File = check;
    return;
  }
  for (unsigned i = 0; i < check.Findings.Count; ++i) {
    PrintFinding(Io, file.Name, 0, check.Findings.Items[i], check.FormatName);
  }
}

void TableReport::ReportCheckSummary(const CheckTotals& totals) {
  WriteText(Io, SummaryLine(totals));
}

void TableReport::ReportGifFile(const ListedFile& file, const GifFacts& facts) {
  PrintFileLine(*this, file, facts);
  ++GifFiles;
}

void TableReport::ReportExtension(const ExtensionFacts& extension) {
  if (Level == DetailLevel::Limited) return;
  PrintExtensionNote(*this, extension.Label);
  // Check point of every note: a report that could not be written ends the
  // walk here rather than at the file's next request.
  CheckIoError(Io);
}

void TableReport::ReportImageStart(const GifFacts& facts) {
  if (Level != DetailLevel::Extensive) return;
  // Until an image of the file has data, each image gets the table header.
  if (facts.FileLZW == 0) WriteText(Io, ImageTableHeader);
}

namespace {

void KeepFindings(TableReport& table, const GifFacts& facts) {
  const auto& found = facts.Check.Findings;
  for (unsigned i = 0; i < found.Count; ++i) {
    if (table.Findings.size() == TableFindingLimit) {
      table.FindingsLeftOut += found.Count - i;
      break;
    }
    table.Findings.push_back(KeptFinding{facts.ImageCount, found.Items[i]});
  }
}

}  // namespace

void TableReport::ReportImage(const GifFacts& facts) {
  if (Level == DetailLevel::Extensive) PrintImageLine(*this, facts);
  if (Check) KeepFindings(*this, facts);
}

// The table counts no image there: the image has findings and no line.
void TableReport::ReportSeparatorAtEnd(const GifFacts& image) {
  KeepFindings(*this, image);
}

void TableReport::ReportBadCode(uint64_t) {
  if (Level == DetailLevel::Limited) return;
  WriteText(Io, BadCodeWarning);
}

void TableReport::ReportGifFileEnd(const GifFacts& facts) {
  PrintFileSummary(*this, facts);
  if (Check) PrintFindings(*this);
  // Check point of every Extensive entry: a report cut off inside the
  // entry ends the run at its total, before the directory is closed.
  if (Level == DetailLevel::Extensive) CheckIoError(Io);
}

void TableReport::ReportInvalidDirectory(std::string_view shownDirectory) {
  WriteText(Io, InvalidDirectoryLine(shownDirectory));
}

void TableReport::ReportNoMemoryForList() { WriteText(Io, NoMemoryForListLine); }

// The table leaves a failure to its console note.

void TableReport::ReportFileNotRead() {
  if (Io.LineOpen) WriteLineEnd(Io);
  Findings.clear();
  FindingsLeftOut = 0;
  File = FileCheck{};
}

void TableReport::ReportRunEnd() { WriteLineEnd(Io); }

void TableReport::StartHeldFile(std::string_view) { Held = true; }

// The column header goes before the directory's first GIF file, whoever
// made its entry.
void TableReport::ReportHeldFile(bool gif, const FileTally&) {
  if (gif && GifFiles == 0 && Level != DetailLevel::Extensive) PrintHeader(*this);
  ++(gif ? GifFiles : NonGifFiles);
}
