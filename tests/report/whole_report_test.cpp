// A directory's whole report at each level, as the program writes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "support/report_texts.h"
#include "support/run_harness.h"
#include "support/walk_fixture.h"

namespace {

// 13:33:02 on the day the tests date their files on.
constexpr uint32_t March7th1991Morning = PackedStamp(1991, 3, 7, 0x6C21);

// The requests of the files in the list's order; with workers, in any.
void ExpectRequests(std::vector<size_t> got, std::vector<size_t> expected) {
  // Workers reach the files in no fixed order, so both lists are sorted; a request that is
  // missing, repeated or of another size still shows.
  if (!SerialRun()) {
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
  }
  EXPECT_EQ(got, expected);
}

// A: 32 x 20 with a comment and two images, the second interlaced with a
// local table; B: no images; C.GIF: no signature.
void AddDirectory(MemoryServices& memory) {
  GifBytes a;
  // The packed bits must agree with the table written next: 4 bits mean 16 entries, of 3 bytes
  // each.
  Header(a, "89a", 32, 20, ScreenPacked(true, 4));
  ColourTable(a, 16);
  Comment(a, "made by hand");
  ImageDescriptor(a, 0, 0, 32, 20, ImagePacked(false, false, 4));
  Byte(a, 4);
  // A sub-block holds at most 255 bytes, so 300 bytes of data take two. The reports leave out the
  // length bytes: 300 for this image and 17 for the second make the total of 317.
  SubBlocks(a, {255, 45}, 0x3B);
  Terminator(a);
  ImageDescriptor(a, 8, 4, 16, 10, ImagePacked(true, true, 1));
  ColourTable(a, 2);
  Byte(a, 2);
  SubBlocks(a, {17}, 0x2C);
  Terminator(a);
  Trailer(a);
  // 13 bytes of header and screen, 48 of global table, 16 of comment, 314 and 36 for the images
  // and 1 for the trailer. The File Size column and the expected requests rest on this sum.
  ASSERT_EQ(a.Data.size(), 428u);
  memory.AddFile("/A.GIF", a.Data, March7th1991Morning);

  // Header and trailer alone make 14 bytes. There is no global table, yet the one bit given here
  // still shows as 2 colours and 1 Bits/Pix.
  GifBytes b;
  Header(b, "87a", 1, 1, ScreenPacked(false, 1));
  Trailer(b);
  memory.AddFile("/B.GIF", b.Data, March7th1991Morning);
  memory.AddFile("/C.GIF", "not a picture", March7th1991Morning);
}

TEST(WholeReportTest, Limited) {
  CountingServices memory;
  AddDirectory(memory);
  RunResult result = RunInMemory(memory, {});
  EXPECT_EQ(result.Status, 0);
  // The count of 3 includes C.GIF, which gets no line of its own for lack of a signature and
  // leaves the status at 0.
  EXPECT_EQ(result.Report,
            "Processing Directory: / ... 3 Files.\n"
            "\n"
            " Filename    Horz Vert Col  Global Map   Color Res.  Date Stamp  File Size\n"
            " --------    ---- ---- ---  ----------   ----------  ----------  ---------\n"
            "A.GIF          32   20  16   Glob. Map   4 Bits/Pix   03/07/91         428\n"
            "B.GIF           1    1   2   No Glob.    1 Bits/Pix   03/07/91          14\n"
            "\n"
            "\n");
  // One request per file covers all that Limited reads; a file shorter
  // than a request is asked for what it holds.
  ExpectRequests(memory.Requests, {428, 14, 13});
}

TEST(WholeReportTest, Medium) {
  CountingServices memory;
  AddDirectory(memory);
  RunResult result = RunInMemory(memory, {"-M"});
  EXPECT_EQ(result.Status, 0);
  // The note on the comment block breaks A.GIF's line, so its summary starts a new one; B.GIF has
  // no extension and keeps both parts on one line. Lace says Yes with one of the two images
  // interlaced.
  EXPECT_EQ(result.Report,
            "Processing Directory: / ... 3 Files.\n"
            "\n"
            " Filename    Horz Vert Col  Global Map   Color Res.    Images   Lace  LZW Bytes\n"
            " --------    ---- ---- ---  ----------   ----------    ------   ----  ---------\n"
            "A.GIF          32   20  16   Glob. Map   4 Bits/Pix\n"
            "Extension Block Function Code: 254 Requested.\n"
            "   2 Images  Yes       317\n"
            "B.GIF           1    1   2   No Glob.    1 Bits/Pix   0 Image    No         0\n"
            "\n"
            "\n");
  // Going through the image data costs no further request here, as one request per file already
  // brings in the whole of it.
  ExpectRequests(memory.Requests, {428, 14, 13});
}

TEST(WholeReportTest, Extensive) {
  MemoryServices memory;
  AddDirectory(memory);
  RunResult result = RunInMemory(memory, {"-e"});
  EXPECT_EQ(result.Status, 0);
  // The LZW Bytes heading starts in column 66, so 65 blanks put the dashes and the total under it.
  const std::string blanks(65, ' ');
  // B.GIF gets the file header anew after A.GIF's image table. It has no images and so no image
  // table, but its total of 0 is still written.
  EXPECT_EQ(result.Report,
            "Processing Directory: / ... 3 Files.\n"
            "\n"
            " Filename    Horz Vert Col  Global Map   Color Res.  Date Stamp  File Size\n"
            " --------    ---- ---- ---  ----------   ----------  ----------  ---------\n"
            "A.GIF          32   20  16   Glob. Map   4 Bits/Pix   03/07/91         428\n"
            "\n"
            "Extension Block Function Code: 254 Requested.\n"
            "\n"
            "            Image Data  #  Left+  Top+  Horz  Vert  Local  Lace  LZW Bytes\n"
            "                       --  -----  ----  ----  ----  -----  ----  ---------\n"
            "                        1      0    0     32    20    No    No         300\n"
            "                        2      8    4     16    10   Yes   Yes          17\n" +
                blanks + "---------\n" + blanks + "      317\n"
            "\n"
            "\n"
            " Filename    Horz Vert Col  Global Map   Color Res.  Date Stamp  File Size\n"
            " --------    ---- ---- ---  ----------   ----------  ----------  ---------\n"
            "B.GIF           1    1   2   No Glob.    1 Bits/Pix   03/07/91          14\n" +
                blanks + "---------\n" + blanks + "        0\n"
            "\n"
            "\n"
            "\n");
}

}  // namespace
