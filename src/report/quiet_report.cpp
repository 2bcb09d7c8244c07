#include "report/quiet_report.h"

#include "report/check_text.h"
#include "report/report.h"
#include "report/report_layout.h"
#include "report/shown_name.h"

namespace {

// The directory's path joined with the name, as JSON's "path", shown as
// the table shows names.
void SetPath(QuietReport& quiet, const ListedFile& file) {
  quiet.Path = ShownName(FilePath(quiet.Directory, file.Name));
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
  WriteText(quiet.Io, line);
}

}  // namespace

void QuietReport::ReportDirectoryStart(std::string_view path) {
  Directory.assign(path);
}


void QuietReport::ReportGifFile(const ListedFile& file, const GifFacts&) {
  SetPath(*this, file);
}


// Nothing follows an image's findings in this form, so they go out at once.
void QuietReport::ReportImage(const GifFacts& facts) {
  const auto& found = facts.Check.Findings;
  for (unsigned i = 0; i < found.Count; ++i) {
    WriteFinding(*this, facts.ImageCount, found.Items[i], {});
  }
}


void QuietReport::ReportSeparatorAtEnd(const GifFacts& image) { ReportImage(image); }


void QuietReport::ReportFileCheck(const ListedFile& file, const FileCheck& check) {
  SetPath(*this, file);
  for (unsigned i = 0; i < check.Findings.Count; ++i) {
    WriteFinding(*this, 0, check.Findings.Items[i], check.FormatName);
  }
}

// Quiet means quiet: a run in which every file was read and none has a
// finding writes nothing at all.
void QuietReport::ReportCheckSummary(const CheckTotals& totals) {
  if (totals.WithErrors + totals.WithWarnings + totals.NotGif +
          totals.NotRead == 0) {
    return;
  }
  WriteText(Io, SummaryLine(totals));
}

// The two refusals are the run's answer, in every form that writes text.
void QuietReport::ReportInvalidDirectory(std::string_view shownDirectory) {
  WriteText(Io, InvalidDirectoryLine(shownDirectory));
}

void QuietReport::ReportNoMemoryForList() { WriteText(Io, NoMemoryForListLine); }

// A failure is the console note's alone.

void QuietReport::StartHeldFile(std::string_view directory) {
  Directory.assign(directory);
}

