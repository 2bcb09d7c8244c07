/*
 * Passes each fact of the run to the form held in the context's variant, and keeps what does not
 * depend on the form: the check's totals and the handling of files reported ahead of their turn.
 * SetUpReport comes first; the later calls go through InForm to the overload that takes the form's
 * own state. A file made apart goes from StartHeldFile through the usual calls to TakeHeldFile,
 * and ReportHeldFile then adds its text and counts to the run's report.
 */
#include "report/report.h"

#include <string>

#include "report/report_forms.h"
#include "report/report_layout.h"
#include "report/shown_name.h"

namespace {

// Hands one call to the form chosen at set-up, which has the same call for
// its own state.
template <typename Call>
void InForm(ReportContext& report, Call call) {
  // The call is compiled for each alternative, and the type of `form` picks the overload from
  // report_forms.h, not the function of the same name here, which takes a ReportContext.
  std::visit(call, report.Form);
}

}  // namespace

void SetUpReport(ReportContext& report, ReportForm form, DetailLevel level,
                 bool check) {
  // emplace destroys the old state, so a call in mid-report would lose the table's file counts and
  // held findings. Totals is left alone.
  switch (form) {
    case ReportForm::Table:
      report.Form.emplace<TableReport>(report.Out, level).Check = check;
      return;
    case ReportForm::Json:
      report.Form.emplace<JsonReport>(report.Out).Check = check;
      return;
    case ReportForm::Quiet:
      report.Form.emplace<QuietReport>(report.Out);
      return;
  }
}

void StartHeldFile(ReportContext& held, ReportForm form, DetailLevel level,
                   bool check, std::string_view directory) {
  SetUpReport(held, form, level, check);
  held.Totals = CheckTotals{};
  held.Out.ReportBuffer.clear();
  // A file made apart cannot tell whether it is the directory's first GIF file, so below Extensive
  // its table leaves the column header to ReportHeldFile.
  if (auto* table = std::get_if<TableReport>(&held.Form)) table->Held = true;
  if (auto* json = std::get_if<JsonReport>(&held.Form)) json->Directory.assign(directory);
  if (auto* quiet = std::get_if<QuietReport>(&held.Form)) quiet->Directory.assign(directory);
}

void TakeHeldFile(ReportContext& held, bool gif, HeldFile& into) {
  // The swap moves the text without copying it; the clear then drops whatever `into` held before,
  // which is now in the buffer.
  into.Text.swap(held.Out.ReportBuffer);
  held.Out.ReportBuffer.clear();
  into.Gif = gif;
  into.Totals = held.Totals;
}

void ReportHeldFile(ReportContext& report, const HeldFile& file) {
  if (auto* table = std::get_if<TableReport>(&report.Form)) {
    // Must run before the count goes up and before the text is written. For a non-GIF file and
    // then two GIF files, only the second file gets the header. At Extensive the held text already
    // has its own.
    if (file.Gif && table->GifFiles == 0 && table->Level != DetailLevel::Extensive) {
      PrintHeader(*table);
    }
    ++(file.Gif ? table->GifFiles : table->NonGifFiles);
  }
  // These counts were made by ReportFileCheck on the held context, so it must not also be called
  // on `report` for the same file. Directories is counted by ReportDirectoryStart.
  CheckTotals& totals = report.Totals;
  totals.GifFiles += file.Totals.GifFiles;
  totals.WithErrors += file.Totals.WithErrors;
  totals.WithWarnings += file.Totals.WithWarnings;
  totals.NotGif += file.Totals.NotGif;
  // Whole, as the file's JSON line must be: the break is checked once.
  WriteText(report.Out, file.Text);
}

void ReportDirectoryStart(ReportContext& report, std::string_view path) {
  ++report.Totals.Directories;
  InForm(report, [&](auto& form) { ReportDirectoryStart(form, path); });
}

void ReportFileCount(ReportContext& report, uint64_t count) {
  InForm(report, [&](auto& form) { ReportFileCount(form, count); });
}

void ReportDirectoryEnd(ReportContext& report) {
  InForm(report, [&](auto& form) { ReportDirectoryEnd(form); });
}

void ReportNonGifFile(ReportContext& report, const ListedFile& file) {
  InForm(report, [&](auto& form) { ReportNonGifFile(form, file); });
}

void ReportGifFile(ReportContext& report, const ListedFile& file,
                   const GifFacts& facts) {
  InForm(report, [&](auto& form) { ReportGifFile(form, file, facts); });
}

void ReportExtension(ReportContext& report, const ExtensionFacts& extension) {
  InForm(report, [&](auto& form) { ReportExtension(form, extension); });
}

void ReportImageStart(ReportContext& report, const GifFacts& facts) {
  InForm(report, [&](auto& form) { ReportImageStart(form, facts); });
}

void ReportImage(ReportContext& report, const GifFacts& facts) {
  InForm(report, [&](auto& form) { ReportImage(form, facts); });
}

void ReportBadCode(ReportContext& report, uint64_t offset) {
  InForm(report, [&](auto& form) { ReportBadCode(form, offset); });
}

void ReportGifFileEnd(ReportContext& report, const GifFacts& facts) {
  InForm(report, [&](auto& form) { ReportGifFileEnd(form, facts); });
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
    // Files are counted, not findings: 3 errors and 2 warnings in one file add 1 to each count.
    if (check.Errors > 0) ++totals.WithErrors;
    if (check.Warnings > 0) ++totals.WithWarnings;
  }
  InForm(report, [&](auto& form) { ReportFileCheck(form, file, check); });
}

void ReportCheckSummary(ReportContext& report) {
  InForm(report, [&](auto& form) { ReportCheckSummary(form, report.Totals); });
}

void ReportInvalidDirectory(ReportContext& report, std::string_view shownDirectory) {
  InForm(report, [&](auto& form) { ReportInvalidDirectory(form, shownDirectory); });
}

void ReportNoMemoryForList(ReportContext& report) {
  InForm(report, [&](auto& form) { ReportNoMemoryForList(form); });
}

void ReportFailure(ReportContext& report, std::string_view path,
                   std::string_view message) {
  InForm(report, [&](auto& form) { ReportFailure(form, path, message); });
}

void NoteFailure(ReportContext& report, std::string_view path,
                 std::string_view reason) {
  ReportFailure(report, path, reason);
  // Only the note gets the masked path; the form was handed the real one.
  std::string note = ShownName(path);
  note += ": ";
  note += reason;
  WriteConsoleNote(report.Out, note);
}

void ReportRunEnd(ReportContext& report) {
  InForm(report, [&](auto& form) { ReportRunEnd(form); });
}
