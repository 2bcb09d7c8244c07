/*
 * Sits between the run and the form it reports through: each call updates the counts in
 * ReportContext and hands the fact on to Writer. SetUpReport has to come before the first fact,
 * because it replaces the form together with all the state that form has gathered. A file made
 * apart passes through StartHeldFile, the ordinary report calls and TakeHeldFile in one context,
 * then through ReportHeldFile in the run's context, where its text and counts join the rest.
 */
#include "report/report.h"

#include <string>

#include "report/shown_name.h"

// Writer takes its address from Forms, so Forms must stay declared before it in the struct:
// members are initialized in declaration order.
ReportContext::ReportContext(RunIo& io)
    : Io(io),
      Forms(std::in_place_type<TableReport>, io, DetailLevel::Limited, false),
      Writer(&std::get<TableReport>(Forms)) {}

// The one place that makes each form.
void SetUpReport(ReportContext& report, ReportForm form, DetailLevel level,
                 bool check, std::string_view startDirectory) {
  RunIo& io = report.Io;
  switch (form) {
    case ReportForm::Table:
      // emplace destroys the form in use before it builds the new one, so the old Writer dangles
      // until this assignment; every case must set it.
      report.Writer = &report.Forms.emplace<TableReport>(io, level, check);
      return;
    case ReportForm::Json:
      report.Writer = &report.Forms.emplace<JsonReport>(io, check);
      return;
    case ReportForm::Quiet:
      report.Writer = &report.Forms.emplace<QuietReport>(io);
      return;
    case ReportForm::Csv:
      report.Writer = &report.Forms.emplace<CsvReport>(io, check);
      return;
    case ReportForm::Html:
      report.Writer = &report.Forms.emplace<HtmlReport>(io, check, startDirectory);
      return;
  }
}

void StartHeldFile(ReportContext& held, ReportForm form, DetailLevel level,
                   bool check, std::string_view directory,
                   std::string_view startDirectory) {
  SetUpReport(held, form, level, check, startDirectory);
  held.Writer->StartHeldFile(directory);
  held.Totals = CheckTotals{};
  held.Io.ReportBuffer.clear();
}

void TakeHeldFile(ReportContext& held, bool gif, HeldFile& into) {
  // The swap hands the text over without a copy and leaves into's old text in the buffer, hence
  // the clear that follows.
  into.Text.swap(held.Io.ReportBuffer);
  held.Io.ReportBuffer.clear();
  into.Gif = gif;
  into.Totals = held.Totals;
  into.Tally = held.Writer->HeldTally();
}

void ReportHeldFile(ReportContext& report, const HeldFile& file) {
  // The form goes first: the table may print its column header here, which must stand above the
  // file's text.
  report.Writer->ReportHeldFile(file.Gif, file.Tally);
  CheckTotals& totals = report.Totals;
  totals.GifFiles += file.Totals.GifFiles;
  totals.WithErrors += file.Totals.WithErrors;
  totals.WithWarnings += file.Totals.WithWarnings;
  totals.NotGif += file.Totals.NotGif;
  // Whole, as the file's JSON line must be: the break is checked once.
  WriteText(report.Io, file.Text);
}

void ReportDirectoryStart(ReportContext& report, std::string_view path) {
  ++report.Totals.Directories;
  report.Writer->ReportDirectoryStart(path);
}

void ReportFileCheck(ReportContext& report, const ListedFile& file,
                     const FileCheck& check) {
  CheckTotals& totals = report.Totals;
  // The errors and warnings are counted of GIF files; the others have a
  // count of their own.
  if (!check.Gif) {
    ++totals.NotGif;
  } else {
    ++totals.GifFiles;
    // Counts files, not findings: a file with three errors and one warning adds one to each total.
    if (check.Errors > 0) ++totals.WithErrors;
    if (check.Warnings > 0) ++totals.WithWarnings;
  }
  report.Writer->ReportFileCheck(file, check);
}

void ReportCheckSummary(ReportContext& report) {
  report.Writer->ReportCheckSummary(report.Totals);
}

std::string FilePath(std::string_view directory, std::string_view name) {
  std::string path;
  AssignFilePath(path, directory, name);
  return path;
}

void ReportFileNotRead(ReportContext& report, std::string_view path,
                       std::string_view reason) {
  // The form must end its open line first, or the failure's text would run on from a half-written
  // entry.
  report.Writer->ReportFileNotRead();
  ++report.Totals.NotRead;
  NoteFailure(report, path, reason);
}

void NoteFailure(ReportContext& report, std::string_view path,
                 std::string_view reason) {
  report.Writer->ReportFailure(path, reason);
  std::string note = ShownName(path);
  note += ": ";
  note += reason;
  WriteConsoleNote(report.Io, note);
}
