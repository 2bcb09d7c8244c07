// A file's report made apart, in a context of its own that reports one
// file after another as a worker does, and written at the file's turn, is
// the report the run's context makes of the file itself: in every form, at
// every level, with --check's totals and the page's counts, whichever
// files around it are held.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report.h"
#include "support/walk_fixture.h"

namespace {

const char* const Directory = "/pics";

struct DirectoryFile {
  ListedFile File;
  bool Gif;
};

// A file without the signature first, so that the table's column header
// waits for the first GIF file, and as many GIF files as others, so that
// one file left out of the counts gives the directory a close.
std::vector<DirectoryFile> Files() {
  return {{{"NOTES.GIF", 0x16670000, 12, 0}, false},
          {{"A.GIF", 0x16670000, 400, 0}, true},
          {{"B.GIF", 0x16670000, 900, 0}, true},
          {{"TEXT.GIF", 0x16670000, 70, 0}, false}};
}

// The file as the walk reports it, with a block of each kind and, with
// --check, a finding of the image and one of the file.
void ReportOneFile(ReportContext& report, const DirectoryFile& listed,
                   bool check) {
  const ListedFile& file = listed.File;
  FileCheck fileCheck;
  if (!listed.Gif) {
    fileCheck.Gif = false;
    fileCheck.FormatKey = "unknown";
    fileCheck.FormatName = "unknown data";
    AddFinding(fileCheck.Findings,
               CheckFinding{CheckKind::NotGif, CheckSeverity::Error});
    fileCheck.Errors = 1;
    if (check) ReportFileCheck(report, file, fileCheck);
    report.Writer->ReportNonGifFile(file);
    return;
  }
  GifFacts facts;
  facts.ScreenWidth = 32;
  facts.ScreenHeight = 20;
  facts.BitsPerPixel = 4;
  facts.GlobalMap = true;
  facts.HeaderBytes = 13;
  report.Writer->ReportGifFile(file, facts);
  ExtensionFacts comment;
  comment.Label = CommentLabel;
  comment.Offset = 61;
  comment.Text = "made by hand";
  report.Writer->ReportExtension(comment);
  ++facts.ImageCount;
  facts.ImageWidth = 32;
  facts.ImageHeight = 20;
  facts.DescriptorBytes = 9;
  facts.MinCodeSizeRead = true;
  report.Writer->ReportImageStart(facts);
  facts.ImageLZW = file.Size / 2;
  facts.FileLZW += facts.ImageLZW;
  if (check) {
    AddFinding(facts.Check.Findings,
               CheckFinding{CheckKind::PixelsMissing, CheckSeverity::Error,
                            CheckPlace::Usual, 300, 146});
  }
  report.Writer->ReportImage(facts);
  report.Writer->ReportBadCode(file.Size - 2);
  facts.TrailerReached = true;
  AddFinding(fileCheck.Findings,
             CheckFinding{CheckKind::BytesAfterTrailer, CheckSeverity::Warning,
                          CheckPlace::Usual, file.Size - 1, 1});
  fileCheck.Errors = 1;
  fileCheck.Warnings = 1;
  if (check) ReportFileCheck(report, file, fileCheck);
  report.Writer->ReportGifFileEnd(facts);
}

struct Choice {
  ReportForm Form;
  DetailLevel Level;
  bool Check;
};

// The directory's report, each file whose bit is set in `heldFiles` made
// in the one held context and written at its turn.
std::string DirectoryReport(const Choice& c, unsigned heldFiles) {
  ReportFixture run(c.Level, c.Form);
  SetUpReport(run.Report, c.Form, c.Level, c.Check, "/");
  RunIo heldOut{run.Memory};
  heldOut.Target = OutputChoice::Held;
  ReportContext held(heldOut);

  const std::vector<DirectoryFile> files = Files();
  ReportDirectoryStart(run.Report, Directory);
  run.Report.Writer->ReportFileCount(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if ((heldFiles >> i & 1) == 0) {
      ReportOneFile(run.Report, files[i], c.Check);
      continue;
    }
    StartHeldFile(held, c.Form, c.Level, c.Check, Directory, "/");
    ReportOneFile(held, files[i], c.Check);
    HeldFile made;
    TakeHeldFile(held, files[i].Gif, made);
    EXPECT_EQ(heldOut.ReportBuffer, "");
    ReportHeldFile(run.Report, made);
  }
  run.Report.Writer->ReportDirectoryEnd();
  if (c.Check) ReportCheckSummary(run.Report);
  run.Report.Writer->ReportRunEnd();
  return run.TakeReport();
}

TEST(HeldFile, WrittenAtItsTurnIsTheReportOfTheFileItself) {
  const Choice choices[] = {
      {ReportForm::Table, DetailLevel::Limited, false},
      {ReportForm::Table, DetailLevel::Medium, false},
      {ReportForm::Table, DetailLevel::Extensive, false},
      {ReportForm::Table, DetailLevel::Limited, true},
      {ReportForm::Table, DetailLevel::Medium, true},
      {ReportForm::Table, DetailLevel::Extensive, true},
      {ReportForm::Json, DetailLevel::Limited, false},
      {ReportForm::Json, DetailLevel::Limited, true},
      {ReportForm::Quiet, DetailLevel::Limited, true},
      {ReportForm::Csv, DetailLevel::Limited, false},
      {ReportForm::Csv, DetailLevel::Limited, true},
      {ReportForm::Html, DetailLevel::Limited, false},
      {ReportForm::Html, DetailLevel::Limited, true},
  };
  // All held; the first GIF file held and the next not (with the last
  // file); the first GIF file not held and the next one held.
  const unsigned heldSets[] = {0xF, 0xA, 0x5};
  for (const Choice& c : choices) {
    const std::string alone = DirectoryReport(c, 0);
    for (unsigned heldFiles : heldSets) {
      EXPECT_EQ(DirectoryReport(c, heldFiles), alone)
          << "form " << int(c.Form) << ", level " << int(c.Level)
          << ", check " << c.Check << ", held files " << heldFiles;
    }
  }
}

// The form of a file before, in a context that reports one file after
// another, is no part of the next file's report, however that file ended:
// a file cut short leaves its open JSON line, its table findings, its
// directory behind.
TEST(HeldFile, NothingOfTheFileBeforeStays) {
  const Choice choices[] = {
      {ReportForm::Table, DetailLevel::Medium, true},
      {ReportForm::Json, DetailLevel::Limited, true},
      {ReportForm::Quiet, DetailLevel::Limited, true},
      {ReportForm::Csv, DetailLevel::Limited, true},
      {ReportForm::Html, DetailLevel::Limited, true},
  };
  const DirectoryFile cut = Files()[1];
  const DirectoryFile next = Files()[2];
  for (const Choice& c : choices) {
    ReportOutput freshOut;
    freshOut.Io.Target = OutputChoice::Held;
    ReportContext fresh(freshOut.Io);
    StartHeldFile(fresh, c.Form, c.Level, c.Check, Directory);
    ReportOneFile(fresh, next, c.Check);
    HeldFile expected;
    TakeHeldFile(fresh, true, expected);

    ReportOutput heldOut;
    heldOut.Io.Target = OutputChoice::Held;
    ReportContext held(heldOut.Io);
    StartHeldFile(held, c.Form, c.Level, c.Check, "/elsewhere");
    GifFacts facts;
    facts.ImageCount = 1;
    AddFinding(facts.Check.Findings,
               CheckFinding{CheckKind::BadCode, CheckSeverity::Error,
                            CheckPlace::Usual, 90, 0});
    held.Writer->ReportGifFile(cut.File, facts);
    held.Writer->ReportExtension(ExtensionFacts{});
    held.Writer->ReportImage(facts);
    held.Writer->ReportBadCode(91);
    // Cut short here, as by a failure: no end of the file.
    StartHeldFile(held, c.Form, c.Level, c.Check, Directory);
    ReportOneFile(held, next, c.Check);
    HeldFile made;
    TakeHeldFile(held, true, made);
    EXPECT_EQ(made.Text, expected.Text) << "form " << int(c.Form);
    EXPECT_EQ(made.Totals.WithErrors, expected.Totals.WithErrors);
  }
}

}  // namespace
