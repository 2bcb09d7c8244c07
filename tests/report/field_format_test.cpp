#include "report/field_format.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/run_io.h"
#include "report/shown_name.h"
#include "support/report_texts.h"
#include "support/walk_fixture.h"

namespace {

TEST(FieldFormatTest, WriteSpaces) {
  for (size_t count : {0, 1, 32, 33, 65, 255}) {
    ReportOutput p;
    WriteSpaces(p.Io, count);
    EXPECT_EQ(p.Io.ReportBuffer, std::string(count, ' '));
  }
}

// A pending failure silences the pieces; ending the run is left to the
// check points of the steps that write them.
TEST(FieldFormatTest, PiecesWriteNothingOnAPendingFailure) {
  ReportOutput p;
  SetIoError(p.Io, 28, "standard output");
  WriteSpaces(p.Io, 65);
  PadRight(p.Io, "A.GIF", 12);
  EXPECT_EQ(p.Io.ReportBuffer, "");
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
    PadRight(p.Io, c.Text, c.Width);
    EXPECT_EQ(p.Io.ReportBuffer, c.Written) << c.Text;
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

// The line put together on the stack shows every field exactly as the
// field written on its own: every date a stamp can hold, and numbers at
// their edges.
TEST(FieldFormatTest, LinePiecesMatchTheFieldsWrittenAlone) {
  for (uint32_t date = 0; date <= 0xFFFF; ++date) {
    LineText line;
    AddDate(line, date << 16 | 0x1234);
    ASSERT_EQ(std::string_view(line), std::string_view(FormatDate(date << 16)))
        << date;
  }
  for (uint64_t value : {uint64_t{0}, uint64_t{9}, uint64_t{10}, uint64_t{65535},
                         uint64_t{123456789}, uint64_t{18446744073709551615ull}}) {
    for (size_t width : {0, 1, 2, 4, 5, 9, 25}) {
      LineText line;
      AddPiece(line, "x");
      AddJustified(line, value, width);
      EXPECT_EQ(std::string_view(line),
                "x" + std::string(std::string_view(RightJustify(value, width))))
          << value << " " << width;
    }
  }
}

// Printable ASCII, and nothing else, is shown as it is without a look at
// each character.
TEST(FieldFormatTest, ShownAsIsIsPrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string name = "a" + std::string(1, static_cast<char>(byte)) + "b";
    EXPECT_EQ(ShownAsIs(name), byte >= 0x20 && byte < 0x7F) << byte;
  }
  EXPECT_TRUE(ShownAsIs(""));
}

// A name goes into the line as PadRight writes its shown form: control
// characters as '?', columns as a terminal counts them. One too long for
// the line's room is written at once after what the line held, and the
// text is the same.
TEST(FieldFormatTest, ShownNameInTheLineIsPadRightOfTheShownName) {
  const std::string names[] = {
      "A.GIF",
      "ABCDEFGH.GIF",
      "",
      "a\tb\x7F.gif",
      "\x9B" "2J.gif",
      "\xC2\x9B.gif",
      "\xC3\xA9t\xC3\xA9.gif",
      "\xE6\xBC\xA2\xE5\xAD\x97.gif",
      "e\xCC\x81.gif",
      "\xFF\xFE.gif",
      " ~.gif",
      std::string(115, 'N'),
      std::string(116, 'N'),
      std::string(127, 'N'),
      std::string(128, 'N'),
      std::string(500, 'N'),
      std::string(60, '\x01'),
      std::string(200, '\x01') + "\xC3\xA9",
  };
  for (const std::string& name : names) {
    for (const std::string& before : {std::string(), std::string("  ")}) {
      ReportOutput expected;
      WriteText(expected.Io, before);
      PadRight(expected.Io, ShownName(name), 12);
      WriteText(expected.Io, "|");

      ReportOutput p;
      LineText line;
      AddPiece(line, before);
      AddShownName(p.Io, line, name, 12);
      AddPiece(line, "|");
      WriteText(p.Io, line);
      EXPECT_EQ(p.Io.ReportBuffer, expected.Io.ReportBuffer)
          << name.size() << " " << before.size();
      if (ShownAsIs(name)) {
        EXPECT_EQ(ShownName(name), name);
        EXPECT_EQ(ShownWidth(name), name.size());
      }
    }
  }
}

}  // namespace
