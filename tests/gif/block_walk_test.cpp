#include "gif/block_walk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "gif/gif_records.h"
#include "platform/end_run.h"
#include "platform/run_io.h"
#include "support/walk_fixture.h"
#include "gif_writer.h"

namespace {

// The pass's steps for one file: open, first refill, header, walk.
std::string ScanOne(ReaderFixture& f, const GifBytes& gif,
                    const std::string& name = "A.GIF") {
  f.Start(gif.Data, name);
  EXPECT_TRUE(f.Walk());
  return f.TakeReport();
}

// 16 x 8, a global table of four entries.
GifBytes Start16x8() {
  GifBytes gif;
  Header(gif, "89a", 16, 8, ScreenPacked(true, 2));
  ColourTable(gif, 4);
  return gif;
}

// An image at (left, top) of 16 x 8 without a local table, and its data:
// the minimum code size, then sub-blocks of these lengths and the
// terminator.
void RawImage(GifBytes& gif, uint16_t left, uint16_t top, bool interlaced,
              const std::vector<uint8_t>& lengths) {
  ImageDescriptor(gif, left, top, 16, 8, ImagePacked(false, interlaced, 2));
  Byte(gif, 2);
  SubBlocks(gif, lengths, 0x3B);
  Terminator(gif);
}

const std::string MediumHeader =
    "\n"
    " Filename    Horz Vert Col  Global Map   Color Res.    Images   Lace  LZW Bytes\n"
    " --------    ---- ---- ---  ----------   ----------    ------   ----  ---------\n";
const std::string DateSizeHeader =
    "\n"
    " Filename    Horz Vert Col  Global Map   Color Res.  Date Stamp  File Size\n"
    " --------    ---- ---- ---  ----------   ----------  ----------  ---------\n";
const std::string ImageTable =
    "\n"
    "            Image Data  #  Left+  Top+  Horz  Vert  Local  Lace  LZW Bytes\n"
    "                       --  -----  ----  ----  ----  -----  ----  ---------\n";
// The first 51 columns of A.GIF's line.
const std::string Line16x8 =
    "A.GIF          16    8   4   Glob. Map   2 Bits/Pix";
const std::string Bad = "Bad Code in file - Possibly Corrupt !";

std::string ExtensiveLine(size_t size) {
  std::string digits = std::to_string(size);
  return Line16x8 + "   00/00/80   " + std::string(9 - digits.size(), ' ') +
         digits + "\n";
}

std::string ExtensiveTotal(const std::string& total) {
  return std::string(65, ' ') + "---------\n" + std::string(65, ' ') +
         std::string(9 - total.size(), ' ') + total + "\n\n";
}

TEST(BlockWalkTest, NonGifFileReadsAndWritesNothing) {
  ReaderFixture f;
  f.Start("gif89a\x10\x00\x08\x00\x00\x00\x00,");
  EXPECT_FALSE(f.Walk());
  EXPECT_EQ(f.Reader.Pos, 13u);
  EXPECT_EQ(f.Table().GifFiles, 0);
  EXPECT_EQ(f.Table().NonGifFiles, 1);
  EXPECT_EQ(f.TakeReport(), "");
}

TEST(BlockWalkTest, NoImages) {
  GifBytes gif = Start16x8();
  Trailer(gif);
  ReaderFixture medium(DetailLevel::Medium);
  EXPECT_EQ(ScanOne(medium, gif),
            MediumHeader + Line16x8 + "   0 Image    No         0\n");
  EXPECT_EQ(medium.Table().GifFiles, 1);

  ReaderFixture extensive(DetailLevel::Extensive);
  EXPECT_EQ(ScanOne(extensive, gif),
            DateSizeHeader + ExtensiveLine(gif.Data.size()) +
                ExtensiveTotal("0"));
}

TEST(BlockWalkTest, TwoImages) {
  GifBytes gif = Start16x8();
  RawImage(gif, 0, 0, false, {20, 3});
  ImageDescriptor(gif, 300, 65535, 16, 8, ImagePacked(true, true, 1));
  ColourTable(gif, 2);
  Byte(gif, 2);
  SubBlocks(gif, {255, 255, 1}, 0x21);
  Terminator(gif);
  Trailer(gif);

  ReaderFixture medium(DetailLevel::Medium);
  EXPECT_EQ(ScanOne(medium, gif),
            MediumHeader + Line16x8 + "   2 Images  Yes       534\n");

  ReaderFixture extensive(DetailLevel::Extensive);
  EXPECT_EQ(ScanOne(extensive, gif),
            DateSizeHeader + ExtensiveLine(gif.Data.size()) + ImageTable +
                "                        1      0    0     16     8    No    No          23\n"
                "                        2    30065535     16     8   Yes   Yes         511\n" +
                ExtensiveTotal("534"));
}

// Until an image of the file has data, every image gets the table header.
TEST(BlockWalkTest, ImagesWithoutDataRepeatTheTableHeader) {
  GifBytes gif = Start16x8();
  RawImage(gif, 0, 0, false, {});
  RawImage(gif, 1, 1, false, {});
  RawImage(gif, 2, 2, false, {5});
  RawImage(gif, 3, 3, false, {});
  Trailer(gif);
  ReaderFixture f(DetailLevel::Extensive);
  EXPECT_EQ(ScanOne(f, gif),
            DateSizeHeader + ExtensiveLine(gif.Data.size()) + ImageTable +
                "                        1      0    0     16     8    No    No           0\n" +
                ImageTable +
                "                        2      1    1     16     8    No    No           0\n" +
                ImageTable +
                "                        3      2    2     16     8    No    No           5\n"
                "                        4      3    3     16     8    No    No           0\n" +
                ExtensiveTotal("5"));
}

// Each byte that begins no block draws a warning of its own, on the line
// that is open; the texts that begin with a line end close that line.
TEST(BlockWalkTest, BadCodesBeforeAndBetweenBlocks) {
  GifBytes gif = Start16x8();
  Bytes(gif, std::string("\x00X", 2));
  RawImage(gif, 0, 0, false, {4});
  Byte(gif, 0xFF);
  Comment(gif, "c");
  Byte(gif, 0x3A);
  RawImage(gif, 0, 0, false, {6});
  Trailer(gif);

  ReaderFixture medium(DetailLevel::Medium);
  EXPECT_EQ(ScanOne(medium, gif),
            MediumHeader + Line16x8 + Bad + Bad + Bad +
                "\nExtension Block Function Code: 254 Requested.\n" + Bad +
                "   2 Images   No        10\n");

  ReaderFixture extensive(DetailLevel::Extensive);
  EXPECT_EQ(ScanOne(extensive, gif),
            DateSizeHeader + ExtensiveLine(gif.Data.size()) + Bad + Bad +
                ImageTable +
                "                        1      0    0     16     8    No    No           4\n" +
                Bad + "\nExtension Block Function Code: 254 Requested.\n" + Bad +
                "                        2      0    0     16     8    No    No           6\n" +
                ExtensiveTotal("10"));
}

// The end of the file stops the walk wherever it comes: inside a chain
// (the cut block counts in full), or right after an introducer, which is
// then not read. Bytes after the trailer are never read.
TEST(BlockWalkTest, EndsOfTheWalk) {
  struct Case {
    const char* Name;
    std::string Tail;  // after one image of 7 data bytes
    std::string Summary;
  };
  const Case cases[] = {
      {"trailer", ";", "   1 Image    No         7"},
      {"no trailer", "", "   1 Image    No         7"},
      {"after ','", ",", "   1 Image    No         7"},
      {"after '!'", "!", "   1 Image    No         7"},
      {"after a bad code", "?", "   1 Image    No         7"},
      {"junk after the trailer", ";junk,!\xF9", "   1 Image    No         7"},
      {"cut chain", std::string(",\0\0\0\0\x10\0\x08\0\0\x02\xC8xyz", 16),
       "   2 Images   No       207"},
  };
  for (const Case& c : cases) {
    GifBytes gif = Start16x8();
    RawImage(gif, 0, 0, false, {7});
    Bytes(gif, c.Tail);
    ReaderFixture f(DetailLevel::Medium);
    EXPECT_EQ(ScanOne(f, gif), MediumHeader + Line16x8 + c.Summary + "\n")
        << c.Name;
  }
}

TEST(BlockWalkTest, TrailerStopsTheReadingOfTheFile) {
  GifBytes gif = Start16x8();
  Trailer(gif);
  Fill(gif, 40000, '!');
  ReaderFixture f(DetailLevel::Extensive);
  ScanOne(f, gif);
  EXPECT_EQ(f.Reader.Pos, 13u + 12 + 1);
  EXPECT_EQ(f.Memory.Requests.size(), 1u);
}

TEST(BlockWalkTest, ExtensionOnlyFile) {
  GifBytes gif = Start16x8();
  GraphicControl(gif, 10);
  Comment(gif, std::string(600, ';'));
  NetscapeLoop(gif, 0);
  PlainText(gif, TextGrid{}, "hi");
  Trailer(gif);
  const std::string notes =
      "\nExtension Block Function Code: 249 Requested.\n"
      "\nExtension Block Function Code: 254 Requested.\n"
      "\nExtension Block Function Code: 255 Requested.\n"
      "\nExtension Block Function Code: 1 Requested.\n";

  ReaderFixture medium(DetailLevel::Medium);
  EXPECT_EQ(ScanOne(medium, gif), MediumHeader + Line16x8 + notes +
                                      "   0 Image    No         0\n");
  ReaderFixture extensive(DetailLevel::Extensive);
  EXPECT_EQ(ScanOne(extensive, gif), DateSizeHeader +
                                         ExtensiveLine(gif.Data.size()) +
                                         notes + ExtensiveTotal("0"));
}

// Limited reads one byte after the header and its table, and walks no
// further: no note, no warning, no image.
TEST(BlockWalkTest, LimitedReadsOneByteAfterTheHeader) {
  GifBytes gif;
  Header(gif, "87a", 640, 480, ScreenPacked(true, 8));
  ColourTable(gif, 256);
  Comment(gif, "x");
  Bytes(gif, "junk");
  RawImage(gif, 0, 0, true, {9});
  Trailer(gif);
  ASSERT_EQ(gif.Data.size(), 813u);
  ReaderFixture f(DetailLevel::Limited);
  EXPECT_EQ(ScanOne(f, gif, "LIMITED.GIF"),
            DateSizeHeader +
                "LIMITED.GIF   640  480 256   Glob. Map   8 Bits/Pix   00/00/80         813\n");
  EXPECT_EQ(f.Reader.Pos, 13u + 768 + 1);
  EXPECT_EQ(f.Memory.Requests, std::vector<size_t>{813});  // all of the file
}

// The header comes before the first GIF file's line of a pass at Limited
// and Medium, before every file's line at Extensive.
TEST(BlockWalkTest, HeaderOncePerPassOrPerFile) {
  GifBytes gif = Start16x8();
  Trailer(gif);
  ReaderFixture medium(DetailLevel::Medium);
  ScanOne(medium, gif);
  EXPECT_EQ(ScanOne(medium, gif, "B.GIF"),
            "B.GIF          16    8   4   Glob. Map   2 Bits/Pix   0 Image    No         0\n");

  ReaderFixture extensive(DetailLevel::Extensive);
  ScanOne(extensive, gif);
  EXPECT_EQ(ScanOne(extensive, gif).substr(0, DateSizeHeader.size()),
            DateSizeHeader);
}

// A file without images shows nothing of an earlier file's image.
TEST(BlockWalkTest, ImageFieldsStartAfreshInEachFile) {
  GifBytes interlaced = Start16x8();
  RawImage(interlaced, 0, 0, true, {1});
  Trailer(interlaced);
  GifBytes none = Start16x8();
  Trailer(none);
  ReaderFixture f(DetailLevel::Medium);
  EXPECT_EQ(ScanOne(f, interlaced), MediumHeader + Line16x8 +
                                        "   1 Image   Yes         1\n");
  EXPECT_EQ(ScanOne(f, none, "B.GIF"),
            "B.GIF          16    8   4   Glob. Map   2 Bits/Pix   0 Image    No         0\n");
}

TEST(BlockWalkTest, HundredImages) {
  GifBytes gif = Start16x8();
  for (int i = 0; i < 100; ++i) RawImage(gif, 0, 0, i == 99, {1});
  Trailer(gif);
  ReaderFixture f(DetailLevel::Medium);
  EXPECT_EQ(ScanOne(f, gif),
            MediumHeader + Line16x8 + "  100 Images  Yes       100\n");
}

// A report made to be held ahead of its turn: one that, growing as it
// does, would outgrow HeldReportLimit is given up (EFBIG, the walk ended)
// once it is HeldReportOutlook long, well before the file's end, in JSON
// Lines too, whose extensions wait for the line's end; one that fits is
// held whole, however long.
TEST(BlockWalkTest, AHeldReportThatWouldOutgrowItsLimitIsGivenUpEarly) {
  struct Case {
    ReportForm Form;
    int Frames;  // of one pixel
    bool GivenUp;
  };
  const Case cases[] = {
      {ReportForm::Json, 1000, true},  // a line of about 300 KB
      {ReportForm::Json, 600, false},
      {ReportForm::Table, 1000, false},  // about 120 KB
      {ReportForm::Table, 2500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Frames) + " frames, " +
                 (c.Form == ReportForm::Json ? "JSON" : "table"));
    AnimationOptions options;
    options.Width = 1;
    options.Height = 1;
    options.Frames = c.Frames;
    options.Bits = 1;
    const std::string file = Animation(options).Data;
    ReaderFixture f(DetailLevel::Extensive, c.Form);
    f.Io.Target = OutputChoice::Held;
    StartHeldFile(f.Report, c.Form, DetailLevel::Extensive, false, "/pics");
    f.Start(file);
    int failure = 0;
    try {
      f.Walk();
    } catch (const RunEnded& end) {
      failure = end.Failure.Code;
    }
    EXPECT_EQ(failure, c.GivenUp ? EFBIG : 0);
    if (c.GivenUp) {
      EXPECT_LT(Offset(f.Reader), file.size() / 8) << "given up late";
      EXPECT_LT(f.Io.ReportBuffer.size() + f.Report.Writer->TextKept(),
                2 * HeldReportOutlook);
    } else {
      EXPECT_GT(f.Io.ReportBuffer.size(), 100000u);
    }
  }
}

}  // namespace
