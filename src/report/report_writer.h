#pragma once
// A form of the report: what each fact handed to the report becomes in it.
// Each form is a class of its own that implements every call, with the
// state it needs; SetUpReport (report.cpp) makes the one the run chose,
// in the room ReportContext::Forms (report.h) keeps for every form, and
// the run calls it there, through ReportContext::Writer. Every call does
// nothing unless the form says otherwise: a form overrides the facts it
// writes something for, and no more. A new form is one more such class,
// one more of Forms and one more case of SetUpReport.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/check_facts.h"
#include "report/file_tally.h"
#include "report/gif_facts.h"

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;

  // A directory: its heading before its list is built, then the number of
  // files the list holds, and its close after the last file.
  virtual void ReportDirectoryStart(std::string_view /*path*/) {}
  virtual void ReportFileCount(uint64_t) {}
  virtual void ReportDirectoryEnd() {}

  // A listed file that is not a GIF file.
  virtual void ReportNonGifFile(const ListedFile&) {}
  // A GIF file whose header has been read, before its blocks are walked.
  virtual void ReportGifFile(const ListedFile&, const GifFacts&) {}
  // The blocks of a GIF file, as the walk meets them.
  virtual void ReportExtension(const ExtensionFacts&) {}
  virtual void ReportImageStart(const GifFacts&) {}
  virtual void ReportImage(const GifFacts&) {}
  // With --check, an image separator that is the file's last byte, for
  // which the walk counts no image: the image it begins, numbered
  // ImageCount, with its control and its check (cut in its descriptor),
  // and no other fact. Forms show its check as an image's.
  virtual void ReportSeparatorAtEnd(const GifFacts&) {}
  // A byte at `offset` where a block should begin and none does.
  virtual void ReportBadCode(uint64_t /*offset*/) {}
  // The walk is over: the trailer, the end of the file, or HeaderOnly.
  virtual void ReportGifFileEnd(const GifFacts&) {}

  // With --check, right before the file's end (ReportGifFileEnd, or
  // ReportNonGifFile for a file without the signature): what the file
  // holds beyond its images, with the counts of all its findings. Each
  // image's own check comes with its ReportImage, in GifFacts::Check.
  virtual void ReportFileCheck(const ListedFile&, const FileCheck&) {}
  // With --check, at the end of a run that ends normally: the totals.
  virtual void ReportCheckSummary(const CheckTotals&) {}

  // The two refusals that are part of the report: the directory as the
  // table shows it (a failure's note with the directory as typed follows),
  // and no memory for the list of files.
  virtual void ReportInvalidDirectory(std::string_view) {}
  virtual void ReportNoMemoryForList() {}
  // A failure that gets a note on the console: a form may leave it to the
  // note, as the table does, or write it too, as JSON Lines does.
  virtual void ReportFailure(std::string_view, std::string_view) {}
  // A listed file that could not be opened or read, where that was met:
  // the form ends what it had begun of the file's entry, and keeps nothing
  // of the file for the next. The failure's note follows (ReportFailure).
  virtual void ReportFileNotRead() {}
  // The run has reported every input, and goes on to its normal end.
  virtual void ReportRunComplete() {}
  // The run ends, normally or not: the form closes what a failure or a
  // break left open, as the table's last line or a JSON file's line.
  virtual void ReportRunEnd() {}

  // The report of one file made apart, ahead of its turn (report.h). In
  // the context that makes it, right after set-up: the form is to report
  // one file of `directory`, held. In the run's context, at the file's
  // turn: what the form keeps between files, as if it had reported the
  // file itself.
  // The tally is what the held form tells of the file for the run's form
  // to count (HeldTally), for a form that sums the files up.
  virtual void StartHeldFile(std::string_view /*directory*/) {}
  virtual FileTally HeldTally() const { return FileTally{}; }
  virtual void ReportHeldFile(bool /*gif*/, const FileTally&) {}
  // The text of the open file's report the form keeps back until the
  // file's end, for the length of a held report so far.
  virtual size_t TextKept() const { return 0; }
};
