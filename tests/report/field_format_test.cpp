#include "report/field_format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/output.h"
#include "support/report_texts.h"
#include "support/walk_fixture.h"

namespace {

TEST(FieldFormatTest, WriteSpaces) {
  for (size_t count : {0, 1, 32, 33, 65, 255}) {
    ReportOutput p;
    WriteSpaces(p.Out, count);
    EXPECT_EQ(p.Out.ReportBuffer, std::string(count, ' '));
  }
}

// A pending failure silences the pieces; ending the run is left to the
// check points of the steps that write them.
TEST(FieldFormatTest, PiecesWriteNothingOnAPendingFailure) {
  ReportOutput p;
  SetIoError(p.Out, 28, "standard output");
  WriteSpaces(p.Out, 65);
  PadRight(p.Out, "A.GIF", 12);
  EXPECT_EQ(p.Out.ReportBuffer, "");
}

// Width counts characters, so a UTF-8 name fills as many columns as a
// terminal shows.
TEST(FieldFormatTest, PadRight) {
  struct Case {
    std::string Text;
    size_t Width;
    std::string Written;
  };
  const Case cases[] = {
      {"A.GIF", 12, "A.GIF       "},
      {"ABCDEFGH.GIF", 12, "ABCDEFGH.GIF"},
      {"LONGER-NAME.GIF", 12, "LONGER-NAME.GIF"},
      {"\xC3\xA9t\xC3\xA9.gif", 12, "\xC3\xA9t\xC3\xA9.gif     "},
      // Two CJK characters fill four columns, a combining accent none.
      {"\xE6\xBC\xA2\xE5\xAD\x97.gif", 12, "\xE6\xBC\xA2\xE5\xAD\x97.gif    "},
      {"e\xCC\x81t\xC3\xA9.gif", 12, "e\xCC\x81t\xC3\xA9.gif     "},
      {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2.gif", 12,
       "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2.gif"},
      {"", 3, "   "},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    ReportOutput p;
    PadRight(p.Out, c.Text, c.Width);
    EXPECT_EQ(p.Out.ReportBuffer, c.Written) << c.Text;
  }
}

TEST(FieldFormatTest, RightJustify) {
  struct Case {
    uint64_t Value;
    size_t Width;
    std::string Text;
  };
  const Case cases[] = {
      {0, 5, "    0"},
      {7, 1, "7"},
      {65535, 5, "65535"},
      {123456, 5, "123456"},
      {2147483648ull, 9, "2147483648"},
      {18446744073709551615ull, 25, "     18446744073709551615"},
      {42, 0, "42"},
      {1, 25, "                        1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string_view(RightJustify(c.Value, c.Width)), c.Text);
  }
}

TEST(FieldFormatTest, TwoDigits) {
  EXPECT_EQ(std::string_view(TwoDigits(0)), "00");
  EXPECT_EQ(std::string_view(TwoDigits(7)), "07");
  EXPECT_EQ(std::string_view(TwoDigits(12)), "12");
  EXPECT_EQ(std::string_view(TwoDigits(127)), "127");
}

// The date is shown as it stands, valid or not; the time never shows.
TEST(FieldFormatTest, FormatDate) {
  struct Case {
    uint32_t Stamp;
    std::string Text;
  };
  const Case cases[] = {
      {PackedStamp(1991, 3, 7, 0), "03/07/91"},
      {PackedStamp(1999, 12, 31, 0xFFFF), "12/31/99"},
      {PackedStamp(2000, 1, 1, 0x1234), "01/01/00"},
      {PackedStamp(2107, 15, 31, 0), "15/31/07"},
      {0, "00/00/80"},
      {0xFFFF, "00/00/80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string_view(FormatDate(c.Stamp)), c.Text) << c.Stamp;
  }
}

}  // namespace
