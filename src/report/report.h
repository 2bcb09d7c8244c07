#pragma once
// The report as the rest of the run sees it: facts handed over in the order
// they are found, each turned into report text by the form the run chose
// once, at set-up: the table (table_report.h) or JSON Lines
// (json_report.h). Each form keeps its own state and decides for itself
// what a fact becomes; the directory pass and the block walk are the same
// for both.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/output.h"
#include "report/check_facts.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"
#include "report/json_report.h"
#include "report/quiet_report.h"
#include "report/report_form.h"
#include "report/table_report.h"

struct ReportContext {
  explicit ReportContext(Output& out)
      : Out(out), Form(std::in_place_type<TableReport>, out, DetailLevel::Limited) {}

  Output& Out;
  // The form in use and its state; the table at Limited until set-up.
  std::variant<TableReport, JsonReport, QuietReport> Form;
  // With --check, counted for the summary whatever the form.
  CheckTotals Totals;
};

// Chooses the report's form, once, before anything is reported; the level
// sets the table's columns and makes no difference to JSON Lines. With
// check, each form also tells the findings of --check (QuietReport tells
// nothing else, and comes only with it).
void SetUpReport(ReportContext& report, ReportForm form, DetailLevel level,
                 bool check = false);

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
};
void StartHeldFile(ReportContext& held, ReportForm form, DetailLevel level,
                   bool check, std::string_view directory);
void TakeHeldFile(ReportContext& held, bool gif, HeldFile& into);
void ReportHeldFile(ReportContext& report, const HeldFile& file);

// A directory: its heading before its list is built, then the number of
// files the list holds, and its close after the last file.
void ReportDirectoryStart(ReportContext& report, std::string_view path);
void ReportFileCount(ReportContext& report, uint64_t count);
void ReportDirectoryEnd(ReportContext& report);

// A listed file that is not a GIF file.
void ReportNonGifFile(ReportContext& report, const ListedFile& file);
// A GIF file whose header has been read, before its blocks are walked.
void ReportGifFile(ReportContext& report, const ListedFile& file,
                   const GifFacts& facts);
// The blocks of a GIF file, as the walk meets them.
void ReportExtension(ReportContext& report, const ExtensionFacts& extension);
void ReportImageStart(ReportContext& report, const GifFacts& facts);
void ReportImage(ReportContext& report, const GifFacts& facts);
// A byte at `offset` where a block should begin and none does.
void ReportBadCode(ReportContext& report, uint64_t offset);
// The walk is over: the trailer, the end of the file, or HeaderOnly.
void ReportGifFileEnd(ReportContext& report, const GifFacts& facts);
// With --check, right before the file's end (ReportGifFileEnd, or
// ReportNonGifFile for a file without the signature): what the file holds
// beyond its images, with the counts of all its findings. Each image's own
// check comes with its ReportImage, in GifFacts::Check.
void ReportFileCheck(ReportContext& report, const ListedFile& file,
                     const FileCheck& check);
// With --check, at the end of a run that ends normally: the totals.
void ReportCheckSummary(ReportContext& report);

// The two refusals that are part of the report: the directory as the table
// shows it (a failure's note with the directory as typed follows), and no
// memory for the list of files.
void ReportInvalidDirectory(ReportContext& report, std::string_view shownDirectory);
void ReportNoMemoryForList(ReportContext& report);

// A failure that gets a note on the console: the table leaves it to the
// note, JSON Lines also writes it as an object.
void ReportFailure(ReportContext& report, std::string_view path,
                   std::string_view message);
// The failure's copy in the report, then its note "trovik: PATH: reason"
// on the console after the report so far.
void NoteFailure(ReportContext& report, std::string_view path,
                 std::string_view reason);
// The run ends, normally or not: the table's last line end; JSON Lines
// closes a file's line that a failure or a break left open.
void ReportRunEnd(ReportContext& report);
