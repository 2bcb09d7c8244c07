#pragma once
// The report as the rest of the run sees it: facts handed over in the order
// they are found, each turned into report text by the form the run chose
// once, at set-up: the table (table_report.h), JSON Lines (json_report.h),
// the findings alone (quiet_report.h) or CSV (csv_report.h). Each form is a ReportWriter
// (report_writer.h, which tells what each call is) with its own state and
// decides for itself what a fact becomes; the directory pass and the block
// walk are the same for all, and call the form in use (Writer) directly.
// The calls below are those with a part that is the same for every form:
// the set-up, held files, the totals of --check and the console's notes.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/run_io.h"
#include "report/check_facts.h"
#include "report/csv_report.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/quiet_report.h"
#include "report/report_form.h"
#include "report/report_writer.h"
#include "report/table_report.h"

struct ReportContext {
  explicit ReportContext(RunIo& io);
  // Writer points into the context's own Forms.
  ReportContext(const ReportContext&) = delete;
  ReportContext& operator=(const ReportContext&) = delete;

  RunIo& Io;
  // Room for every form in the context itself, so that a set-up asks for
  // no memory to hold its form: the run's context is made before memory
  // is set aside for running out of it, and a worker's is set up again for
  // every file it reports.
  std::variant<TableReport, JsonReport, QuietReport, CsvReport, HtmlReport> Forms;
  // The form in use, in Forms: the table at Limited until set-up.
  ReportWriter* Writer;
  // With --check, counted for the summary whatever the form.
  CheckTotals Totals;
};

// Chooses the report's form, once, before anything is reported; the level
// sets the table's columns and makes no difference to JSON Lines, CSV or
// the page. With check, each form also tells the findings of --check
// (QuietReport tells nothing else, and comes only with it). The page's
// pictures lead from startDirectory, the directory the run started from.
void SetUpReport(ReportContext& report, ReportForm form, DetailLevel level,
                 bool check = false, std::string_view startDirectory = {});

// The report of one file made apart, ahead of its turn, in a context of
// its own whose output holds the text (OutputChoice::Held): StartHeldFile
// sets the form up afresh for a file of `directory`, TakeHeldFile takes
// what the file's report made, and the run's ReportHeldFile writes it in
// the file's turn with all the run keeps between files (the table's column
// header and directory close, the check's totals), so that the report is
// the one it would have made of the file itself.
struct HeldFile {
  std::string Text;
  bool Gif = false;    // the file has the GIF signature
  CheckTotals Totals;  // with --check: this file's counts
  FileTally Tally;     // what the form tells of the file (HeldTally)
  uint64_t BytesRead = 0;  // of the file, for the progress line
};
void StartHeldFile(ReportContext& held, ReportForm form, DetailLevel level,
                   bool check, std::string_view directory,
                   std::string_view startDirectory = {});
void TakeHeldFile(ReportContext& held, bool gif, HeldFile& into);
void ReportHeldFile(ReportContext& report, const HeldFile& file);

// The form's calls with what the run keeps whatever the form: the
// directory and the file counted for --check's summary first, and the
// summary given the totals.
void ReportDirectoryStart(ReportContext& report, std::string_view path);
void ReportFileCheck(ReportContext& report, const ListedFile& file,
                     const FileCheck& check);
void ReportCheckSummary(ReportContext& report);
// The path of a listed file as the report gives it: the directory's path,
// as its heading has it, and the name.
std::string FilePath(std::string_view directory, std::string_view name);

// A listed file of `path` (FilePath) that could not be opened or read,
// for `reason`: the form ends what it had written of the file, the file
// is counted for --check's summary, and the failure is noted
// (NoteFailure). The run goes on with the next file.
void ReportFileNotRead(ReportContext& report, std::string_view path,
                       std::string_view reason);

// The failure's copy in the report, the form's ReportFailure, then its note
// "trovik: PATH: reason" on the console after the report so far.
void NoteFailure(ReportContext& report, std::string_view path,
                 std::string_view reason);
