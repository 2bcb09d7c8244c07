#include "report/quiet_report.h"

#include "report/check_text.h"
#include "report/report_forms.h"
#include "report/report_layout.h"
#include "report/shown_name.h"

namespace {

// The directory's path joined with the name, as JSON's "path", shown as
// the table shows names.
void SetPath(QuietReport& quiet, const ListedFile& file) {
  std::string path = quiet.Directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += file.Name;
  quiet.Path = ShownName(path);
}

// "PATH: image 2: error: 146 pixels missing (offset 6699)"; a file's own
// finding has no image number.
void WriteFinding(QuietReport& quiet, uint64_t image,
                  const CheckFinding& finding, std::string_view formatName) {
  std::string& line = quiet.Line;
  line.assign(quiet.Path);
  line += ": ";
  if (image != 0) AppendImageNumber(line, image);
  AppendFindingText(line, finding, OffsetStyle::Decimal, formatName);
  line += '\n';
  WriteText(quiet.Out, line);
}

}  // namespace

void ReportDirectoryStart(QuietReport& quiet, std::string_view path) {
  quiet.Directory.assign(path);
}

void ReportFileCount(QuietReport&, uint64_t) {}
void ReportDirectoryEnd(QuietReport&) {}
void ReportNonGifFile(QuietReport&, const ListedFile&) {}

void ReportGifFile(QuietReport& quiet, const ListedFile& file, const GifFacts&) {
  SetPath(quiet, file);
}

void ReportExtension(QuietReport&, const ExtensionFacts&) {}
void ReportImageStart(QuietReport&, const GifFacts&) {}

// Nothing follows an image's findings in this form, so they go out at once.
void ReportImage(QuietReport& quiet, const GifFacts& facts) {
  const auto& found = facts.Check.Findings;
  for (unsigned i = 0; i < found.Count; ++i) {
    WriteFinding(quiet, facts.ImageCount, found.Items[i], {});
  }
}

void ReportBadCode(QuietReport&, uint64_t) {}
void ReportGifFileEnd(QuietReport&, const GifFacts&) {}

void ReportFileCheck(QuietReport& quiet, const ListedFile& file,
                     const FileCheck& check) {
  SetPath(quiet, file);
  for (unsigned i = 0; i < check.Findings.Count; ++i) {
    WriteFinding(quiet, 0, check.Findings.Items[i], check.FormatName);
  }
}

void ReportCheckSummary(QuietReport& quiet, const CheckTotals& totals) {
  WriteText(quiet.Out, SummaryLine(totals));
}

// The two refusals are the run's answer, in every form that writes text.
void ReportInvalidDirectory(QuietReport& quiet, std::string_view shownDirectory) {
  WriteText(quiet.Out, InvalidDirectoryLine(shownDirectory));
}

void ReportNoMemoryForList(QuietReport& quiet) {
  WriteText(quiet.Out, NoMemoryForListLine);
}

// A failure is the console note's alone.
void ReportFailure(QuietReport&, std::string_view, std::string_view) {}
void ReportRunEnd(QuietReport&) {}
