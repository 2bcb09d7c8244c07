#include "gif/gif_records.h"

#include <gtest/gtest.h>

#include <string>

#include "support/walk_fixture.h"
#include "gif_writer.h"

namespace {

// Bytes of the file consumed so far: the offset of the next byte.
uint64_t Consumed(const ByteReader& reader) {
  return reader.TotalRead - reader.NumRead + reader.Pos;
}

TEST(GifRecordsTest, SignatureDecidesAlone) {
  struct Case {
    std::string Start;
    bool Gif;
  };
  const Case cases[] = {
      {"GIF87a", true}, {"GIF89a", true},  {"GIF\x01\xFF-", true},
      {"GIF", true},    {"gif89a", false}, {"Gif89a", false},
      {"GIf89a", false}, {"GI", false},    {"", false},
  };
  for (const Case& c : cases) {
    ReaderFixture f;
    f.Start(c.Start);
    ReadHeader(f.Reader, f.Facts);
    EXPECT_EQ(IsGif(f.Facts), c.Gif) << c.Start;
  }
}

TEST(GifRecordsTest, HeaderAndGlobalTable) {
  struct Case {
    uint8_t Packed;
    bool GlobalMap;
    int Bits;
    uint64_t Consumed;
  };
  const Case cases[] = {
      {0xF7, true, 8, 13 + 768},
      {0x07, false, 8, 13},
      {0x80, true, 1, 13 + 6},
      {0x00, false, 1, 13},
      {0x7A, false, 3, 13},  // bits 3 to 6 are not used
  };
  for (const Case& c : cases) {
    ReaderFixture f;
    GifBytes gif;
    Header(gif, "89a", 0x1234, 0xFEDC, c.Packed, 9, 49);
    Fill(gif, 1000, 0x2C);
    f.Start(gif.Data);
    ReadHeader(f.Reader, f.Facts);
    const GifFacts& scan = f.Facts;
    EXPECT_EQ(scan.ScreenWidth, 0x1234);
    EXPECT_EQ(scan.ScreenHeight, 0xFEDC);
    EXPECT_EQ(scan.GlobalMap, c.GlobalMap) << int{c.Packed};
    EXPECT_EQ(scan.BitsPerPixel, c.Bits) << int{c.Packed};
    EXPECT_EQ(Consumed(f.Reader), c.Consumed) << int{c.Packed};
  }
}

// A header cut short at any byte, or a file that shrank after it was
// listed, reads the bytes it has and 0 for the rest, the same whether the
// header lies among the bytes delivered or not.
TEST(GifRecordsTest, HeaderCutShortAtEveryByte) {
  GifBytes gif;
  Header(gif, "89a", 0x1234, 0xFEDC, 0xF2, 9, 49);
  Fill(gif, 100, 0x2C);
  for (size_t length = 0; length <= 14; ++length) {
    for (bool shrank : {false, true}) {
      ReaderFixture f(DetailLevel::Limited);
      std::string content = gif.Data.substr(0, length);
      std::string full = content + std::string(13, '\0');
      if (shrank) f.Memory.Faults.StaleSize["/A.GIF"] = 200;
      f.Start(content);
      ReadHeader(f.Reader, f.Facts);
      const GifFacts& scan = f.Facts;
      std::string at = std::to_string(length) + (shrank ? " shrank" : "");
      EXPECT_EQ(std::string(scan.Signature, scan.Signature + 3), full.substr(0, 3)) << at;
      EXPECT_EQ(std::string(scan.Version, scan.Version + 3), full.substr(3, 3)) << at;
      EXPECT_EQ(scan.ScreenWidth, length >= 8 ? 0x1234 : length == 7 ? 0x34 : 0) << at;
      EXPECT_EQ(scan.ScreenHeight, length >= 10 ? 0xFEDC : length == 9 ? 0xDC : 0) << at;
      EXPECT_EQ(scan.GlobalMap, length >= 11) << at;
      EXPECT_EQ(scan.BitsPerPixel, length >= 11 ? 3 : 1) << at;
      EXPECT_EQ(scan.BackgroundIndex, length >= 12 ? 9 : 0) << at;
      EXPECT_EQ(scan.AspectByte, length >= 13 ? 49 : 0) << at;
      // The table of 24 bytes is passed over, whatever of it there is.
      EXPECT_EQ(Offset(f.Reader), length >= 11 ? 13u + 24 : 13u) << at;
      EXPECT_TRUE(AtEnd(f.Reader)) << at;
    }
  }
}

TEST(GifRecordsTest, ImageDescriptorAndLocalTable) {
  struct Case {
    uint8_t Packed;
    bool LocalMap;
    bool Interlaced;
    uint64_t Consumed;
  };
  const Case cases[] = {
      {0x40, false, true, 9},
      {0x80, true, false, 9 + 6},
      {0x87, true, false, 9 + 768},
      {0xC2, true, true, 9 + 24},
      {0x3F, false, false, 9},
  };
  for (const Case& c : cases) {
    ReaderFixture f;
    GifBytes gif;
    ImageDescriptor(gif, 1, 0x0203, 0x0405, 0xFFFF, c.Packed);
    Fill(gif, 800, 0x21);
    f.Start(gif.Data);
    NextByte(f.Reader);  // the ',' that the walk reads
    f.Facts.ImageCount = 65535;
    ReadImageDescriptor(f.Reader, f.Facts);
    const GifFacts& scan = f.Facts;
    EXPECT_EQ(scan.ImageCount, 65536u);
    EXPECT_EQ(scan.ImageLeft, 1);
    EXPECT_EQ(scan.ImageTop, 0x0203);
    EXPECT_EQ(scan.ImageWidth, 0x0405);
    EXPECT_EQ(scan.ImageHeight, 0xFFFF);
    EXPECT_EQ(scan.LocalMap, c.LocalMap) << int{c.Packed};
    EXPECT_EQ(scan.Interlaced, c.Interlaced) << int{c.Packed};
    EXPECT_EQ(Consumed(f.Reader), 1 + c.Consumed) << int{c.Packed};
  }
}

// The total is the sum of the length bytes read, a last one that the end
// of the file cut short included in full; introducer bytes inside the data
// are data.
TEST(GifRecordsTest, SkipSubBlocks) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Lengths;
    bool Terminated;
    size_t Cut;  // bytes taken off the end of the file
    uint64_t Total;
  };
  const Case cases[] = {
      {"terminator alone", {}, true, 0, 0},
      {"two blocks", {3, 255}, true, 0, 258},
      {"no terminator", {10, 20}, false, 0, 30},
      {"cut inside a block", {10, 200}, false, 150, 210},
      {"cut after a length", {10, 200}, false, 200, 210},
  };
  for (const Case& c : cases) {
    ReaderFixture f;
    GifBytes gif;
    SubBlocks(gif, c.Lengths, ";,!");
    gif.Data.resize(gif.Data.size() - c.Cut);
    if (c.Terminated) {
      Terminator(gif);
      Byte(gif, 0x2C);  // the next block's introducer
    }
    f.Start(gif.Data);
    EXPECT_EQ(SkipSubBlocks(f.Reader), c.Total) << c.Name;
    if (c.Terminated) {
      EXPECT_EQ(Consumed(f.Reader), gif.Data.size() - 1) << c.Name;
    } else {
      EXPECT_TRUE(AtEnd(f.Reader)) << c.Name;
    }
  }
}

// A chain cut by the end of the file lacks exactly the data bytes its last
// length byte promised beyond the end, also where that promise reaches
// past the end of a request, or of the next one: what is present is never
// more than the file holds.
TEST(GifRecordsTest, MissingBytesOfACutChainAtRequestEdges) {
  struct Case {
    DetailLevel Level;
    uint64_t Size;  // the file, cut there
  };
  const uint64_t Medium = ReadsAt(WalkDepth::Blocks).Request;
  const uint64_t Limited = ReadsAt(WalkDepth::HeaderOnly).Request;
  const Case cases[] = {
      {DetailLevel::Medium, 1000},
      {DetailLevel::Medium, 32600},
      {DetailLevel::Medium, Medium - 1},
      {DetailLevel::Medium, Medium},
      {DetailLevel::Medium, Medium + 1},
      {DetailLevel::Medium, 2 * Medium - 50},
      {DetailLevel::Medium, 2 * Medium - 5},
      {DetailLevel::Medium, 2 * Medium + 150},
      {DetailLevel::Limited, Limited - 100},
      {DetailLevel::Limited, Limited},
      {DetailLevel::Limited, 3 * Limited + 1},
      {DetailLevel::Limited, 3 * Limited + 199},
      {DetailLevel::Limited, 4 * Limited - 10},
  };
  const uint64_t Length = 200;  // every sub-block's; with its length byte 201
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Size) + " bytes, requests of " +
                 std::to_string(c.Level == DetailLevel::Limited ? Limited : Medium));
    GifBytes gif;
    SubBlocks(gif, std::vector<uint8_t>(c.Size / (Length + 1) + 2, Length), 0x55);
    gif.Data.resize(c.Size);
    // The length bytes the file holds, each at a multiple of 201.
    const uint64_t lengths = (c.Size + Length) / (Length + 1);
    const uint64_t present = c.Size - lengths;
    ReaderFixture f(c.Level);
    f.Start(gif.Data);
    ChainEnd end;
    const uint64_t total = SkipSubBlocks(f.Reader, end);
    EXPECT_EQ(total, lengths * Length);
    EXPECT_EQ(total - end.Missing, present);
    EXPECT_FALSE(end.Terminated);
    EXPECT_EQ(Offset(f.Reader), c.Size + end.Missing);
  }
}

TEST(GifRecordsTest, ExtensionIsPassedOverAndNoted) {
  struct Case {
    std::string Bytes;  // after the '!'
    std::string Note;
  };
  const Case cases[] = {
      {std::string("\xF9\x00;", 3), "249"},
      {std::string("\xFE\x03;,!\x00;", 7), "254"},
      {std::string("\xFF\x0B" "NETSCAPE2.0\x03\x01\x00\x00\x00;", 19), "255"},
      {std::string("\x01\x0C" "abc", 5), "1"},  // runs past the end
      {"", "0"},                                 // nothing after the '!'
  };
  for (const Case& c : cases) {
    ReaderFixture f;
    f.Start(c.Bytes);
    ExtensionFacts extension;
    extension.Label = SkipExtension(f.Reader);
    f.Report.Writer->ReportExtension(extension);
    EXPECT_EQ(f.TakeReport(),
              "\nExtension Block Function Code: " + c.Note + " Requested.\n");
    // Stands on the byte after the chain, or at the end of the file.
    if (c.Bytes.size() > 0 && c.Bytes.back() == ';') {
      EXPECT_EQ(Consumed(f.Reader), c.Bytes.size() - 1) << c.Note;
    } else {
      EXPECT_TRUE(AtEnd(f.Reader)) << c.Note;
    }
  }
}

}  // namespace
