#include "gif/walk_depth.h"

#include <gtest/gtest.h>

namespace {

// Every form, level and check: JSON Lines and CSV walk every block's details, a
// check or a level above Limited every block, the Limited table the header.
TEST(WalkDepth, FollowsFormLevelAndCheck) {
  const struct {
    ReportForm Form;
    DetailLevel Level;
    bool Check;
    WalkDepth Depth;
  } cases[] = {
      {ReportForm::Table, DetailLevel::Limited, false, WalkDepth::HeaderOnly},
      {ReportForm::Table, DetailLevel::Medium, false, WalkDepth::Blocks},
      {ReportForm::Table, DetailLevel::Extensive, false, WalkDepth::Blocks},
      {ReportForm::Table, DetailLevel::Limited, true, WalkDepth::Blocks},
      {ReportForm::Table, DetailLevel::Extensive, true, WalkDepth::Blocks},
      {ReportForm::Json, DetailLevel::Limited, false, WalkDepth::BlockDetails},
      {ReportForm::Json, DetailLevel::Medium, false, WalkDepth::BlockDetails},
      {ReportForm::Json, DetailLevel::Limited, true, WalkDepth::BlockDetails},
      {ReportForm::Csv, DetailLevel::Limited, false, WalkDepth::BlockDetails},
      {ReportForm::Csv, DetailLevel::Extensive, true, WalkDepth::BlockDetails},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WalkDepthFor(c.Form, c.Level, c.Check), c.Depth)
        << int(c.Form) << " " << int(c.Level) << " " << c.Check;
  }
}

// HeaderOnly takes one small request of a file, the deeper walks all of it
// in requests of the whole buffer.
TEST(WalkDepth, OneRuleForTheRequestsAndTheBytesOfAFile) {
  const FileReads header = ReadsAt(WalkDepth::HeaderOnly);
  EXPECT_EQ(header.Request, 1024u);
  EXPECT_EQ(BytesToRead(header, 0), 0u);
  EXPECT_EQ(BytesToRead(header, 800), 800u);
  EXPECT_EQ(BytesToRead(header, 1024), 1024u);
  EXPECT_EQ(BytesToRead(header, 5000000000), 1024u);
  for (WalkDepth depth : {WalkDepth::Blocks, WalkDepth::BlockDetails}) {
    const FileReads whole = ReadsAt(depth);
    EXPECT_EQ(whole.Request, ReadBufferSize);
    EXPECT_EQ(BytesToRead(whole, 0), 0u);
    EXPECT_EQ(BytesToRead(whole, 5000000000), 5000000000u);
  }
}

}  // namespace
