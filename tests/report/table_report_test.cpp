// The table form's own decisions: which facts a level shows, and the two
// places where the table ends the run on a failure pending from its
// writes. Everything else a form writes leaves the failure to the next
// check point of the walk or the pass.

#include "report/table_report.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/end_run.h"
#include "support/walk_fixture.h"

namespace {

ExtensionFacts Comment() {
  ExtensionFacts extension;
  extension.Label = CommentLabel;
  return extension;
}

// A walk deeper than the columns, as a check at Limited will make, shows
// no block of the file: the Limited entry is its line alone.
TEST(TableReport, LimitedShowsNoBlocks) {
  ReportFixture f(DetailLevel::Limited);
  GifFacts facts;
  f.Report.Writer->ReportExtension(Comment());
  f.Report.Writer->ReportImageStart(facts);
  f.Report.Writer->ReportImage(facts);
  f.Report.Writer->ReportBadCode(20);
  f.Report.Writer->ReportGifFileEnd(facts);
  EXPECT_EQ(f.TakeReport(), "");
}

bool EndsTheRun(ReportContext& report, void (*step)(ReportContext&)) {
  try {
    step(report);
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.Status, StatusFatal);
    EXPECT_EQ(end.Failure.Code, ENOSPC);
    return true;
  }
  return false;
}

TEST(TableReport, EndsTheRunOnlyAtANoteAndAnExtensiveTotal) {
  const struct {
    const char* What;
    DetailLevel Level;
    ReportForm Form;
    void (*Step)(ReportContext&);
    bool Ends;
  } cases[] = {
      {"extension note", DetailLevel::Medium, ReportForm::Table,
       [](ReportContext& r) { r.Writer->ReportExtension(Comment()); }, true},
      {"extension at Limited", DetailLevel::Limited, ReportForm::Table,
       [](ReportContext& r) { r.Writer->ReportExtension(Comment()); }, false},
      {"extension held by JSON", DetailLevel::Medium, ReportForm::Json,
       [](ReportContext& r) { r.Writer->ReportExtension(Comment()); }, false},
      {"Extensive total", DetailLevel::Extensive, ReportForm::Table,
       [](ReportContext& r) { r.Writer->ReportGifFileEnd(GifFacts{}); }, true},
      {"Medium summary", DetailLevel::Medium, ReportForm::Table,
       [](ReportContext& r) { r.Writer->ReportGifFileEnd(GifFacts{}); }, false},
      {"bad code", DetailLevel::Medium, ReportForm::Table,
       [](ReportContext& r) { r.Writer->ReportBadCode(20); }, false},
      {"image line", DetailLevel::Extensive, ReportForm::Table,
       [](ReportContext& r) { r.Writer->ReportImage(GifFacts{}); }, false},
      {"file line", DetailLevel::Extensive, ReportForm::Table,
       [](ReportContext& r) { r.Writer->ReportGifFile(ListedFile{}, GifFacts{}); }, false},
  };
  for (const auto& c : cases) {
    ReportFixture f(c.Level, c.Form);
    SetIoError(f.Io, ENOSPC, "standard output");
    EXPECT_EQ(EndsTheRun(f.Report, c.Step), c.Ends) << c.What;
    EXPECT_EQ(f.TakeReport(), "") << c.What;
  }
}

}  // namespace
