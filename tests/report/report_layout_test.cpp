/*
 * Checks the table report's columns in two ways: the printed text must match exactly, and its
 * values must stand at columns computed from the headings, so header and lines cannot drift apart
 * unnoticed. The printing tests set the Facts, and where needed the Record, of a ReaderFixture,
 * pass them with f.Table() to a Print function and collect the text with TakeReport. Columns count
 * from 1 but find counts from 0, so a value's position plus its length is the column of its last
 * character.
 */
#include "report/report_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/walk_fixture.h"

namespace {

// Line `index` (from 0) of a text.
std::string LineOf(std::string_view text, size_t index) {
  // The index must name an existing line: past the last line end find gives npos, and npos + 1
  // wraps to 0, the start of the text. A last line without a line end still works, as substr cuts
  // the length to what is left.
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return std::string(text.substr(start, text.find('\n', start) - start));
}

// Column, from 1, of the first and of the last character of `word`.
size_t FirstColumn(const std::string& line, const std::string& word) {
  // The first match counts, so "Col" finds its own heading and not the start of "Color Res."
  // further right.
  size_t at = line.find(word);
  EXPECT_NE(at, std::string::npos) << word;
  return at + 1;
}
size_t LastColumn(const std::string& line, const std::string& word) {
  return FirstColumn(line, word) + word.size() - 1;
}

// The header's hyphens stand exactly under its words.
void ExpectHyphensUnderWords(std::string_view header,
                             const std::vector<std::string>& words) {
  std::string line1 = LineOf(header, 0);
  std::string expected(line1.size(), ' ');
  for (const std::string& word : words) {
    // As many hyphens go in as characters come out, so the length stays and the comparison also
    // covers blanks at the line's end.
    expected.replace(FirstColumn(line1, word) - 1, word.size(), word.size(), '-');
  }
  EXPECT_EQ(LineOf(header, 1), expected);
}

TEST(ReportLayoutTest, ColumnHeaders) {
  // Two lines of 74 and the line end between them make 149, and two of 79 make 159; neither text
  // closes with a line end.
  EXPECT_EQ(DateSizeHeader.size(), 149u);
  EXPECT_EQ(ImagesLaceHeader.size(), 159u);
  EXPECT_EQ(LineOf(DateSizeHeader, 0).size(), 74u);
  EXPECT_EQ(LineOf(ImagesLaceHeader, 0).size(), 79u);
  EXPECT_EQ(DateSizeHeader.back(), '-');
  EXPECT_EQ(ImagesLaceHeader.back(), '-');
  ExpectHyphensUnderWords(DateSizeHeader,
                          {"Filename", "Horz", "Vert", "Col", "Global Map",
                           "Color Res.", "Date Stamp", "File Size"});
  ExpectHyphensUnderWords(ImagesLaceHeader,
                          {"Filename", "Horz", "Vert", "Col", "Global Map",
                           "Color Res.", "Images", "Lace", "LZW Bytes"});
}

// The dashes of each group end in the last column of the heading above.
TEST(ReportLayoutTest, ImageTableHeaderLayout) {
  const std::string header(ImageTableHeader);
  // 1 + 74 + 1 + 74 + 1: both lines with a line end before, between and after them. Asserting
  // stops the test before substr could throw on a shorter text.
  ASSERT_EQ(header.size(), 151u);
  ASSERT_EQ(header.substr(0, 1), "\n");
  std::string words = header.substr(1, 74);
  std::string dashes = header.substr(76, 74);
  ASSERT_EQ(header.substr(150), "\n");
  std::string expected(74, ' ');
  const std::pair<const char*, size_t> groups[] = {
      {"#", 2},    {"Left+", 5}, {"Top+", 4},  {"Horz", 4},
      {"Vert", 4}, {"Local", 5}, {"Lace", 4}, {"LZW Bytes", 9}};
  for (const auto& [word, size] : groups) {
    // "#" is found at 24, so end is 25 and its two dashes fill positions 23 and 24, reaching one
    // column left of the sign.
    size_t end = words.find(word) + std::string(word).size();
    expected.replace(end - size, size, size, '-');
  }
  EXPECT_EQ(dashes, expected);
  EXPECT_EQ(words.find("Image Data"), 12u);
}

TEST(ReportLayoutTest, YesNo) {
  EXPECT_EQ(YesNo(false), " No");
  EXPECT_EQ(YesNo(true), "Yes");
}

// A file whose every value fills its column.
void FillColumns(ReaderFixture& f) {
  GifFacts& scan = f.Facts;
  scan.ScreenWidth = 65535;
  scan.ScreenHeight = 65535;
  scan.GlobalMap = true;
  scan.BitsPerPixel = 8;
  scan.ImageCount = 99;
  scan.ImageLeft = 65535;
  scan.ImageTop = 9999;
  scan.ImageWidth = 65535;
  scan.ImageHeight = 65535;
  scan.LocalMap = true;
  scan.Interlaced = true;
  scan.ImageLZW = 999999999;
  scan.FileLZW = 999999999;
  f.Record.Name = "ABCDEFGH.GIF";
  // The date is packed as in DOS, in the upper 16 bits: years since 1980 from bit 9, the month
  // from bit 5, then the day. 11, 3 and 7 print as 03/07/91.
  f.Record.Stamp = (11u << 9 | 3 << 5 | 7) << 16;
  f.Record.Size = 999999999;
}

TEST(ReportLayoutTest, DateSizeLineStandsUnderItsHeader) {
  ReaderFixture f(DetailLevel::Limited);
  FillColumns(f);
  PrintFileLine(f.Table(), f.Record, f.Facts);
  std::string report = f.TakeReport();
  std::string header = LineOf(report, 1);
  std::string line = LineOf(report, 3);
  EXPECT_EQ(line,
            "ABCDEFGH.GIF6553565535 256   Glob. Map   8 Bits/Pix   03/07/91   999999999");
  EXPECT_EQ(report.substr(report.size() - 1), "\n");
  EXPECT_EQ(line.find("65535") + 5, LastColumn(header, "Horz"));
  EXPECT_EQ(line.rfind("65535") + 5, LastColumn(header, "Vert"));
  EXPECT_EQ(line.find("256") + 3, LastColumn(header, "Col"));
  EXPECT_EQ(line.find("Glob.") + 1, FirstColumn(header, "Global Map") + 1);
  EXPECT_EQ(line.find(" Bits/Pix") + 9, LastColumn(header, "Color Res."));
  // The date runs from column 55 to 62 under a heading from 54 to 63, which leaves one column free
  // on either side.
  EXPECT_GT(line.find("03/07/91") + 1, FirstColumn(header, "Date Stamp"));
  EXPECT_LT(line.find("03/07/91") + 8, LastColumn(header, "Date Stamp"));
  EXPECT_EQ(line.size(), LastColumn(header, "File Size"));
}

TEST(ReportLayoutTest, MediumLineStandsUnderItsHeader) {
  ReaderFixture f(DetailLevel::Medium);
  FillColumns(f);
  PrintFileLine(f.Table(), f.Record, f.Facts);
  // At Medium PrintFileLine leaves the line open after the bits per pixel and PrintFileSummary
  // completes it, so the order of the calls matters.
  PrintFileSummary(f.Table(), f.Facts);
  std::string report = f.TakeReport();
  std::string header = LineOf(report, 1);
  std::string line = LineOf(report, 3);
  EXPECT_EQ(line,
            "ABCDEFGH.GIF6553565535 256   Glob. Map   8 Bits/Pix  99 Images  Yes 999999999");
  EXPECT_EQ(line.find("99 ") + 2, FirstColumn(header, "Images") - 1);
  EXPECT_EQ(line.find("Images") + 1, FirstColumn(header, "Images") + 1);
  EXPECT_EQ(line.find("Yes") + 1, FirstColumn(header, "Lace"));
  EXPECT_EQ(line.size(), LastColumn(header, "LZW Bytes") - 2);
}

TEST(ReportLayoutTest, ImageLineStandsUnderTheImageTable) {
  const std::string header =
      "            Image Data  #  Left+  Top+  Horz  Vert  Local  Lace  LZW Bytes";
  ReaderFixture f(DetailLevel::Extensive);
  FillColumns(f);
  PrintImageLine(f.Table(), f.Facts);
  std::string line = f.TakeReport();
  EXPECT_EQ(line,
            "                       99  65535 9999  65535 65535   Yes   Yes   999999999\n");
  line.pop_back();
  EXPECT_EQ(line.find("99") + 2, LastColumn(header, "#"));
  EXPECT_EQ(line.find("65535") + 5, LastColumn(header, "Left+"));
  EXPECT_EQ(line.find("9999") + 4, LastColumn(header, "Top+") - 1);
  // Searching for two values with one blank between them skips the equal Left+ value, which 9999
  // follows. The width ends 5 characters into the match and the height 11.
  EXPECT_EQ(line.find("65535 65535") + 5, LastColumn(header, "Horz"));
  EXPECT_EQ(line.find("65535 65535") + 11, LastColumn(header, "Vert"));
  EXPECT_GT(line.find("Yes") + 1, FirstColumn(header, "Local"));
  EXPECT_LT(line.find("Yes") + 3, LastColumn(header, "Local"));
  EXPECT_EQ(line.rfind("Yes") + 1, FirstColumn(header, "Lace"));
  EXPECT_EQ(line.size(), LastColumn(header, "LZW Bytes"));
}

// A value wider than its column is written whole and shifts the rest of
// its line; a name is shown with its control bytes as '?' and padded by
// the characters it shows.
TEST(ReportLayoutTest, WideValuesShiftTheLine) {
  ReaderFixture f(DetailLevel::Limited);
  f.Table().GifFiles = 1;  // no header
  GifFacts& scan = f.Facts;
  scan.ScreenWidth = 10000;
  scan.ScreenHeight = 7;
  scan.BitsPerPixel = 1;
  struct Case {
    std::string Name;
    uint64_t Size;
    std::string Line;
  };
  // Names are filled up to 12 shown characters: the one with two accented letters has 9 bytes but
  // shows 7 characters, so 5 blanks follow. 5000000000 does not fit 32 bits, and its ten digits
  // make the line one character longer.
  const Case cases[] = {
      {"TWELVECHARS!", 1,
       "TWELVECHARS!10000    7   2   No Glob.    1 Bits/Pix   00/00/80           1\n"},
      {"a-much-longer-name.gif", 5000000000,
       "a-much-longer-name.gif10000    7   2   No Glob.    1 Bits/Pix   00/00/80   5000000000\n"},
      {"tab\there\x7F", 0,
       "tab?here?   10000    7   2   No Glob.    1 Bits/Pix   00/00/80           0\n"},
      {"csi\xC2\x9B" "2J\x9B" "m", 0,
       "csi?2J?m    10000    7   2   No Glob.    1 Bits/Pix   00/00/80           0\n"},
      {"\xC3\xA9t\xC3\xA9.gif", 0,
       "\xC3\xA9t\xC3\xA9.gif     10000    7   2   No Glob.    1 Bits/Pix   00/00/80           0\n"},
  };
  for (const Case& c : cases) {
    f.Record.Name = c.Name;
    f.Record.Size = c.Size;
    PrintFileLine(f.Table(), f.Record, f.Facts);
    EXPECT_EQ(f.TakeReport(), c.Line);
  }
}

TEST(ReportLayoutTest, MediumImageCountWording) {
  struct Case {
    uint64_t Count;
    std::string Tail;
  };
  // Zero takes the singular, and "Image" gets one blank more than "Images" so that the next column
  // stays in place. The count has room for two digits, so 65536 pushes the rest right by three.
  const Case cases[] = {
      {0, "   0 Image    No         0\n"},
      {1, "   1 Image    No         0\n"},
      {2, "   2 Images   No         0\n"},
      {65536, "  65536 Images   No         0\n"},
  };
  for (const Case& c : cases) {
    ReaderFixture f(DetailLevel::Medium);
    f.Facts.ImageCount = c.Count;
    PrintFileSummary(f.Table(), f.Facts);
    EXPECT_EQ(f.TakeReport(), c.Tail);
  }
}

TEST(ReportLayoutTest, ExtensiveTotalAndLimitedNothing) {
  ReaderFixture extensive(DetailLevel::Extensive);
  // Ten digits under nine dashes: the total starts below the first dash and runs one column past
  // the last.
  extensive.Facts.FileLZW = 3000000000;
  PrintFileSummary(extensive.Table(), extensive.Facts);
  EXPECT_EQ(extensive.TakeReport(), std::string(65, ' ') + "---------\n" +
                                        std::string(65, ' ') + "3000000000\n\n");

  ReaderFixture limited(DetailLevel::Limited);
  // A total other than zero, so that the empty report comes from the level and not from a lack of
  // anything to show.
  limited.Facts.FileLZW = 5;
  PrintFileSummary(limited.Table(), limited.Facts);
  EXPECT_EQ(limited.TakeReport(), "");
}

}  // namespace
