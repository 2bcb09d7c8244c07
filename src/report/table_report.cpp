#include "report/table_report.h"

#include <string>

#include "report/check_text.h"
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

namespace {

// "   image 2: error: 146 pixels missing (data ends at 0x1A2B)"; a file's
// own finding has no image number.
void PrintFinding(Output& out, std::string_view name, uint64_t image,
                  const CheckFinding& finding, std::string_view formatName) {
  std::string line = "   ";
  if (!name.empty()) {
    line += ShownName(name);
    line += ": ";
  }
  if (image != 0) AppendImageNumber(line, image);
  AppendFindingText(line, finding, OffsetStyle::Hex, formatName);
  line += '\n';
  WriteText(out, line);
}

// Below the file's entry: its images' findings in their order, then its
// own.
void PrintFindings(TableReport& table) {
  for (const HeldFinding& held : table.Findings) {
    PrintFinding(table.Out, {}, held.Image, held.Finding, {});
  }
  if (table.FindingsLeftOut > 0) {
    std::string line = "   ... ";
    line += std::to_string(table.FindingsLeftOut);
    line += table.FindingsLeftOut == 1 ? " more finding of images\n"
                                        : " more findings of images\n";
    WriteText(table.Out, line);
  }
  const auto& own = table.File.Findings;
  for (unsigned i = 0; i < own.Count; ++i) {
    PrintFinding(table.Out, {}, 0, own.Items[i], {});
  }
  table.Findings.clear();
  table.FindingsLeftOut = 0;
  table.File = FileCheck{};
}

}  // namespace

// A file that is no GIF has no entry: its finding stands in its place in
// the list, named.
void ReportFileCheck(TableReport& table, const ListedFile& file,
                     const FileCheck& check) {
  if (check.Gif) {
    table.File = check;
    return;
  }
  for (unsigned i = 0; i < check.Findings.Count; ++i) {
    PrintFinding(table.Out, file.Name, 0, check.Findings.Items[i],
                 check.FormatName);
  }
}

void ReportCheckSummary(TableReport& table, const CheckTotals& totals) {
  WriteText(table.Out, SummaryLine(totals));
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
  if (!table.Check) return;
  const auto& found = facts.Check.Findings;
  for (unsigned i = 0; i < found.Count; ++i) {
    if (table.Findings.size() == TableFindingLimit) {
      table.FindingsLeftOut += found.Count - i;
      break;
    }
    table.Findings.push_back(HeldFinding{facts.ImageCount, found.Items[i]});
  }
}

void ReportBadCode(TableReport& table, uint64_t) {
  if (table.Level == DetailLevel::Limited) return;
  WriteText(table.Out, BadCodeWarning);
}

void ReportGifFileEnd(TableReport& table, const GifFacts& facts) {
  PrintFileSummary(table, facts);
  if (table.Check) PrintFindings(table);
  // Check point of every Extensive entry: a report cut off inside the
  // entry ends the run at its total, before the directory is closed.
  if (table.Level == DetailLevel::Extensive) CheckIoError(table.Out);
}

void ReportInvalidDirectory(TableReport& table, std::string_view shownDirectory) {
  WriteText(table.Out, InvalidDirectoryLine(shownDirectory));
}

void ReportNoMemoryForList(TableReport& table) {
  WriteText(table.Out, NoMemoryForListLine);
}

// The table leaves a failure to its console note.
void ReportFailure(TableReport&, std::string_view, std::string_view) {}

void ReportRunEnd(TableReport& table) { WriteLineEnd(table.Out); }
