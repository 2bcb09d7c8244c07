// The LZW checker on streams of the project's encoder and on streams of
// hand-picked codes: counts, end codes and every finding, whatever the
// pieces the data comes in.

#include "support/lzw_comparison.h"
#include "gif/lzw_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "support/image_data.h"

namespace {

using Codes = std::vector<uint16_t>;

// One image on a screen of its size, with a global table of `tableBits`
// bits (0: none) and the given LZW bytes cut into sub-blocks.
std::string GifWith(unsigned width, unsigned height, int tableBits,
                    uint8_t minCodeSize, const std::string& lzw,
                    size_t blockSize = 255) {
  GifBytes gif;
  Header(gif, "89a", static_cast<uint16_t>(width), static_cast<uint16_t>(height),
         tableBits > 0 ? ScreenPacked(true, tableBits) : 0);
  if (tableBits > 0) ColourTable(gif, 1 << tableBits);
  ImageDescriptor(gif, 0, 0, static_cast<uint16_t>(width),
                  static_cast<uint16_t>(height), 0);
  Byte(gif, minCodeSize);
  DataChain(gif, lzw, blockSize);
  Trailer(gif);
  return gif.Data;
}

// A decoder that keeps every string, as plainly as it can be written: the
// model the checker's counts must match.
struct PlainDecode {
  std::vector<uint8_t> Pixels;
  bool EndCode = false;
  bool Bad = false;
};

// Reads codes lowest bit first and stops at an end code, at a code the table cannot give, or when
// fewer bits are left than one code needs. It knows nothing of the image size, so it goes on past
// the last pixel as long as the data does, and pixels decoded before a bad code stay in the
// result.
PlainDecode DecodePlainly(const std::string& data, int minCodeSize) {
  PlainDecode out;
  const unsigned clear = 1u << minCodeSize;
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&]() {
    // The clear and end codes keep empty slots in the table, so that the first string added gets
    // number clear + 2, which is 6 for a minimum code size of 2.
    table.assign(clear + 2, {});
    for (unsigned i = 0; i < clear; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  unsigned width = minCodeSize + 1;
  // -1 stands for no code since the start or the last clear. The first code after it adds no
  // entry, because an entry needs the string before it.
  int previous = -1;
  size_t bit = 0;
  while (bit + width <= data.size() * 8) {
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bit)
      code |= ((static_cast<uint8_t>(data[bit / 8]) >> (bit % 8)) & 1u) << i;
    if (code == clear) {
      reset();
      width = minCodeSize + 1;
      previous = -1;
      continue;
    }
    if (code == clear + 1) {
      out.EndCode = true;
      return out;
    }
    std::vector<uint8_t> string;
    if (code < table.size() && (code < clear || previous >= 0)) {
      string = table[code];
    } else if (code == table.size() && previous >= 0) {
      // The code names the entry this very step will add, so its string is the previous one plus
      // that string's own first index. In 4, 1, 6, 5 the code 6 arrives while the table holds 6
      // slots, becomes 1, 1 and brings the count to 3 pixels.
      string = table[previous];
      string.push_back(table[previous][0]);
    } else {
      out.Bad = true;
      return out;
    }
    // A full table takes no more strings, yet its codes stay usable until a clear; the deferred
    // clear cases depend on this.
    if (previous >= 0 && table.size() < LzwMaxCodes) {
      std::vector<uint8_t> entry = table[previous];
      entry.push_back(string[0]);
      table.push_back(entry);
    }
    previous = static_cast<int>(code);
    out.Pixels.insert(out.Pixels.end(), string.begin(), string.end());
    // The width grows as soon as the table fills the codes of the present width, and stays at 12
    // bits from there. After 4, 1, 2, 3 at minimum code size 2 the table has 8 slots, so the next
    // code is read with 4 bits instead of 3.
    if (table.size() >= (1u << width) && width < 12) ++width;
  }
  return out;
}

// Every call makes its own checker, so nothing carries over from one stream to the next. A file
// that does not hold exactly one image fails the test, and with no image at all an empty result
// comes back, since images[0] would not exist.
LzwResult CheckOne(const std::string& file, FeedMode mode) {
  auto check = std::make_unique<LzwCheck>();
  std::vector<ImageData> images = ImagesIn(file);
  EXPECT_EQ(images.size(), 1u);
  if (images.empty()) return LzwResult{};
  return CheckImage(*check, file, images[0], mode);
}

// The same result however the data is fed.
LzwResult CheckEveryWay(const std::string& file) {
  LzwResult whole = CheckOne(file, FeedMode::PerSubBlock);
  // The two results are compared as the text Describe gives, so a difference prints in full.
  // One-byte pieces make codes run across piece borders, so bits left over from one piece must be
  // kept for the next.
  EXPECT_EQ(Describe(CheckOne(file, FeedMode::BytePieces)), Describe(whole));
  return whole;
}

struct ValidCase {
  const char* Name;
  unsigned Width, Height;
  int Bits;
  bool Flat;  // one index throughout: long strings, KwKwK codes
  LzwOptions Options;
};

TEST(LzwCheck, ValidStreamsCountEveryPixelAndNoFinding) {
  LzwOptions deferred;
  deferred.ClearWhenFull = false;
  LzwOptions noClear;
  noClear.LeadingClear = false;
  const ValidCase cases[] = {
      {"1-bit noise", 16, 16, 1, false, {}},
      {"2-bit noise", 33, 7, 2, false, {}},
      {"4-bit noise", 64, 64, 4, false, {}},
      {"8-bit noise", 64, 64, 8, false, {}},
      {"8-bit noise, several full tables", 400, 300, 8, false, {}},
      {"3-bit noise, several full tables", 500, 400, 3, false, {}},
      {"8-bit flat, long strings", 500, 500, 8, true, {}},
      {"1-bit flat", 200, 200, 1, true, {}},
      {"1 pixel", 1, 1, 8, false, {}},
      {"8-bit noise, deferred clear", 400, 300, 8, false, deferred},
      {"2-bit noise, deferred clear", 500, 400, 2, false, deferred},
      {"no leading clear", 40, 40, 8, false, noClear},
  };
  for (const ValidCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t count = size_t{c.Width} * c.Height;
    std::vector<uint8_t> pixels = Noise(count, c.Bits, 7);
    // The highest index of the table is used, such as 255 for 8 bits, so LargestIndex is tested at
    // the top of the range, where no index finding may appear yet.
    if (c.Flat) std::fill(pixels.begin(), pixels.end(), (1u << c.Bits) - 1);
    const int minCodeSize = std::max(2, c.Bits);
    const std::string lzw =
        LzwEncode(pixels.data(), pixels.size(), minCodeSize, c.Options);
    // The plain decoder must give the pixels back first. If it does not, the encoder or the model
    // is at fault and the checks below would mean nothing, so the test stops here.
    ASSERT_EQ(DecodePlainly(lzw, minCodeSize).Pixels, pixels);
    const std::string file =
        GifWith(c.Width, c.Height, c.Bits, static_cast<uint8_t>(minCodeSize), lzw);
    LzwResult result = CheckEveryWay(file);
    EXPECT_EQ(result.Pixels, count);
    EXPECT_EQ(result.Expected, count);
    EXPECT_TRUE(result.EndCode);
    EXPECT_EQ(result.FindingCount, 0u) << Describe(result);
    EXPECT_EQ(result.LargestIndex, *std::max_element(pixels.begin(), pixels.end()));
  }
}

// What Count holds depends on the kind: the offending code for CodeBeyondTable, such as 7, the
// number of pixels for PixelsMissing, and the code size itself for the two code size findings.
struct Expected {
  LzwFindingKind Kind;
  LzwSeverity Severity;
  uint64_t Count;
};

// Decoded is what the checker must count, which can differ from Pixels either way. In 4, 1, 2, 6,
// 4, 3, 7 the codes 1, 2, 6 and 3 give 1, 1, 2 and 1 pixels, 5 of 8; the second 4 has emptied the
// table, so 7 lies beyond the next free entry, 6. Findings must come in the order listed.
struct CodeCase {
  const char* Name;
  int MinCodeSize;
  Codes Stream;
  unsigned Pixels;  // width x height, as one row
  int TableBits;
  uint64_t Decoded;
  bool EndCode;
  std::vector<Expected> Findings;
};

constexpr auto Error = LzwSeverity::Error;
constexpr auto Warning = LzwSeverity::Warning;
using K = LzwFindingKind;

// min code size 2: clear 4, end 5, first free entry 6.
const CodeCase CodeCases[] = {
    {"plain", 2, {4, 1, 2, 3, 5}, 3, 2, 3, true, {}},
    {"no clear at the start", 2, {1, 2, 3, 5}, 3, 2, 3, true, {}},
    {"KwKwK: code equal to the next free entry", 2, {4, 1, 6, 5}, 3, 2, 3, true, {}},
    {"KwKwK chain", 2, {4, 0, 6, 7, 8, 5}, 10, 2, 10, true, {}},
    {"KwKwK as the second code after a clear", 2, {4, 1, 2, 4, 3, 6, 5}, 5, 2, 5, true, {}},
    {"end code right after a clear", 2, {4, 1, 2, 4, 5}, 2, 2, 2, true, {}},
    {"consecutive clears", 2, {4, 4, 4, 1, 4, 4, 2, 5}, 2, 2, 2, true, {}},
    {"clear in mid-stream resets the table", 2, {4, 1, 2, 6, 4, 3, 7}, 8, 2, 5, false,
     {{K::CodeBeyondTable, Error, 7}}},
    {"code beyond the next free entry", 2, {4, 1, 7, 5}, 3, 2, 1, false,
     {{K::CodeBeyondTable, Error, 7}}},
    {"code above the end code right after a clear", 2, {4, 6, 5}, 2, 2, 0, false,
     {{K::CodeBeyondTable, Error, 6}}},
    {"code beyond the table after every pixel", 2, {4, 1, 2, 3, 9}, 3, 2, 3, false,
     {{K::CodeBeyondTable, Warning, 9}}},
    {"early end code", 2, {4, 1, 2, 5}, 5, 2, 2, true, {{K::PixelsMissing, Error, 3}}},
    {"no end code", 2, {4, 1, 2, 3, 0}, 4, 2, 4, false, {{K::NoEndCode, Warning, 0}}},
    {"data ends before the pixels", 2, {4, 1, 2, 3, 0}, 7, 2, 4, false,
     {{K::PixelsMissing, Error, 3}}},
    // 9 bits of codes, then 7 bits of 0 in the last byte: 2 codes of 0.
    {"padding that makes whole codes is decoded", 2, {4, 1, 2}, 7, 2, 4, false,
     {{K::PixelsMissing, Error, 3}}},
    {"bytes after the end code", 2, {4, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 2, 1, true,
     {{K::BytesAfterEndCode, Warning, 3}}},
    {"superfluous pixels", 2, {4, 1, 2, 6, 5}, 2, 2, 4, true,
     {{K::PixelsSuperfluous, Warning, 2}}},
    {"index beyond a table of 2", 2, {4, 0, 3, 1, 5}, 3, 1, 3, true,
     {{K::ColourIndexBeyondTable, Warning, 3}}},
    {"index beyond the table, then KwKwK strings of it", 2, {4, 3, 6, 7, 5}, 6, 1, 6, true,
     {{K::ColourIndexBeyondTable, Warning, 3}}},
    {"a larger index after KwKwK strings of a smaller one", 2, {4, 2, 6, 7, 3, 5}, 7, 1, 7,
     true, {{K::ColourIndexBeyondTable, Warning, 3}}},
    {"superfluous pixels inside a KwKwK string", 2, {4, 1, 6, 7, 5}, 4, 2, 6, true,
     {{K::PixelsSuperfluous, Warning, 2}}},
    {"superfluous index beyond the table does not count", 2, {4, 0, 1, 3, 5}, 2, 1, 3,
     true, {{K::PixelsSuperfluous, Warning, 1}}},
    {"no colour table: no index check", 2, {4, 3, 5}, 1, 0, 1, true, {}},
    {"min code size 1", 1, {2, 1, 0, 4, 3}, 4, 1, 4, true,
     {{K::MinCodeSizeUnusual, Warning, 1}}},
    {"min code size 0", 0, {1, 0, 0, 3, 2}, 4, 1, 4, true,
     {{K::MinCodeSizeUnusual, Warning, 0}}},
    {"min code size 11", 11, {2048, 7, 2049}, 1, 8, 1, true,
     {{K::MinCodeSizeUnusual, Warning, 11}}},
    {"min code size 12", 12, {}, 1, 8, 0, false, {{K::MinCodeSizeUnusable, Error, 12}}},
    {"no data at all", 2, {}, 4, 2, 0, false, {{K::PixelsMissing, Error, 4}}},
};

void ExpectCase(const CodeCase& c) {
  SCOPED_TRACE(c.Name);
  const std::string lzw = c.MinCodeSize <= 11 ? LzwCodes(c.Stream, c.MinCodeSize) : "";
  LzwResult result = CheckEveryWay(
      GifWith(c.Pixels, 1, c.TableBits, static_cast<uint8_t>(c.MinCodeSize), lzw));
  EXPECT_EQ(result.Pixels, c.Decoded) << Describe(result);
  EXPECT_EQ(result.EndCode, c.EndCode) << Describe(result);
  bool failed = false;
  if (result.FindingCount != c.Findings.size()) {
    ADD_FAILURE() << Describe(result);
    return;
  }
  for (size_t i = 0; i < c.Findings.size(); ++i) {
    EXPECT_EQ(result.Findings[i].Kind, c.Findings[i].Kind) << Describe(result);
    EXPECT_EQ(result.Findings[i].Severity, c.Findings[i].Severity) << Describe(result);
    EXPECT_EQ(result.Findings[i].Count, c.Findings[i].Count) << Describe(result);
    failed |= c.Findings[i].Severity == Error;
  }
  EXPECT_EQ(result.Failed, failed);
}

TEST(LzwCheck, EachCaseOfHandPickedCodes) {
  for (const CodeCase& c : CodeCases) ExpectCase(c);
}

// A clear code, then `literals` codes of index 0, each but the first adding
// an entry of two pixels, then `tail`.
Codes AfterLiterals(int minCodeSize, unsigned literals, const Codes& tail) {
  Codes codes{static_cast<uint16_t>(1u << minCodeSize)};
  codes.insert(codes.end(), literals, 0);
  codes.insert(codes.end(), tail.begin(), tail.end());
  return codes;
}

// The last entries of the table: the last free one (4095) added by a KwKwK
// code, then a full table used on, where no code equals the next entry
// (the slot past the end), then a clear; with a minimum code size of 11
// the codes are 12 bits wide from the first, and the table full soon.
// 3838 literals after a clear of code size 8 leave 4095 the next free
// entry, 2046 of code size 11 too.
const CodeCase TableEndCases[] = {
    {"the last entry added by a KwKwK code", 8, AfterLiterals(8, 3838, {4095, 257}), 3840,
     8, 3840, true, {}},
    {"a full table used on", 8, AfterLiterals(8, 3838, {4095, 4095, 258, 257}), 3844, 8,
     3844, true, {}},
    {"a full table, then a clear and a KwKwK code",
     8, AfterLiterals(8, 3838, {4095, 4095, 256, 7, 258, 259, 257}), 3848, 8, 3848, true, {}},
    {"the last entry's code one too early", 8, AfterLiterals(8, 3837, {4095, 257}), 3840, 8,
     3837, false, {{K::CodeBeyondTable, Error, 4095}}},
    {"12-bit codes from the first: KwKwK adds the last entry, then used on full",
     11, AfterLiterals(11, 2046, {4095, 4095, 2050, 2049}), 2052, 8, 2052, true,
     {{K::MinCodeSizeUnusual, Warning, 11}}},
};

TEST(LzwCheck, CodesAtTheEndsOfTheTable) {
  for (const CodeCase& c : TableEndCases) {
    ExpectCase(c);
    // The plain decoder, which keeps every string, agrees.
    const PlainDecode model = DecodePlainly(LzwCodes(c.Stream, c.MinCodeSize), c.MinCodeSize);
    EXPECT_EQ(model.Pixels.size(), c.Decoded) << c.Name;
    EXPECT_EQ(model.EndCode, c.EndCode) << c.Name;
  }
}

TEST(LzwCheck, FindingsNameTheByteWhereTheyShow) {
  // 3-bit codes: the clear code in bits 0-2, 1 in 3-5, then 7 in 6-8, which
  // ends in the second byte of the data.
  const std::string file = GifWith(3, 1, 2, 2, LzwCodes({4, 1, 7}, 2));
  const size_t data = ImagesIn(file)[0].Blocks[0].Offset;
  LzwResult bad = CheckOne(file, FeedMode::PerSubBlock);
  ASSERT_EQ(bad.FindingCount, 1u);
  EXPECT_EQ(bad.Findings[0].Offset, data + 1);

  // The end code in bits 9-11 (second byte), then two bytes: the finding
  // names the first of them.
  const std::string after = GifWith(2, 1, 2, 2, LzwCodes({4, 1, 2, 5, 0, 0, 0, 0, 0}, 2));
  LzwResult tail = CheckOne(after, FeedMode::PerSubBlock);
  ASSERT_EQ(tail.FindingCount, 1u) << Describe(tail);
  EXPECT_EQ(tail.EndCodeOffset, data + 1);
  EXPECT_EQ(tail.Findings[0].Offset, data + 2);
  EXPECT_EQ(tail.Findings[0].Count, 2u);

  // Missing pixels show where the data ends: past its last byte.
  const std::string shortData = GifWith(9, 1, 2, 2, LzwCodes({4, 1, 2, 3}, 2));
  LzwResult missing = CheckOne(shortData, FeedMode::PerSubBlock);
  ASSERT_EQ(missing.FindingCount, 1u);
  // The 12 bits of the four codes need two bytes, so the data ends at data + 2. The 4 padding bits
  // make one more code 0, because the width has grown to 4 by then: 4 of the 9 pixels are there.
  EXPECT_EQ(missing.Findings[0].Offset, data + 2);
}

// Cut at every byte, the data gives the pixels of its whole codes: the
// rest are missing, and a cut by the end of the file says so.
TEST(LzwCheck, StreamsCutAtEveryByteCountTheirWholeCodes) {
  for (int bits : {1, 8}) {
    SCOPED_TRACE(bits);
    std::vector<uint8_t> pixels = Noise(30 * 20, bits, 3);
    std::fill(pixels.begin() + 100, pixels.begin() + 400, 1);
    const int minCodeSize = std::max(2, bits);
    const std::string lzw = LzwEncode(pixels.data(), pixels.size(), minCodeSize);
    for (size_t cut = 0; cut < lzw.size(); ++cut) {
      SCOPED_TRACE(cut);
      const std::string part = lzw.substr(0, cut);
      const size_t model = DecodePlainly(part, minCodeSize).Pixels.size();
      const std::string file =
          GifWith(30, 20, bits, static_cast<uint8_t>(minCodeSize), part, 17);
      LzwResult result = CheckEveryWay(file);
      EXPECT_EQ(result.Pixels, model);
      ASSERT_GE(result.FindingCount, 1u) << Describe(result);
      // The last byte holds the end code: without it every pixel may be
      // there, and only the end code missing.
      const bool whole = model == pixels.size();
      const LzwFinding& last = result.Findings[result.FindingCount - 1];
      EXPECT_EQ(last.Kind, whole ? K::NoEndCode : K::PixelsMissing) << Describe(result);
      EXPECT_EQ(last.Count, pixels.size() - model);

      // The same data with the end of the file inside it.
      std::string cutFile = GifWith(30, 20, bits, static_cast<uint8_t>(minCodeSize), lzw, 17);
      std::vector<ImageData> images = ImagesIn(cutFile);
      size_t at = 0, fed = 0;
      for (const DataBlock& block : images[0].Blocks) {
        // Finds where byte number cut of the LZW data lies in the file, passing over the length
        // bytes between sub-blocks. With blocks of 17 and a cut of 20, the first block is skipped
        // and the place is 3 bytes into the second. At a cut of 17 the file keeps the second
        // block's length byte but none of its data.
        if (fed + block.Length > cut) {
          at = block.Offset + (cut - fed);
          break;
        }
        fed += block.Length;
      }
      cutFile.resize(at);
      LzwResult cutResult = CheckOne(cutFile, FeedMode::PerSubBlock);
      EXPECT_EQ(cutResult.Pixels, model);
      const LzwFinding& cutLast = cutResult.Findings[cutResult.FindingCount - 1];
      EXPECT_EQ(cutLast.Kind, whole ? K::NoEndCode : K::DataCutByEndOfFile)
          << Describe(cutResult);
      EXPECT_EQ(cutLast.Offset, at);
    }
  }
}

// Whatever the bits, pieces of one byte and whole sub-blocks agree, and
// the counts agree with the plain decoder up to its first bad code.
TEST(LzwCheck, FlippedBitsGiveTheSameResultInAnyPieces) {
  std::vector<uint8_t> pixels = Noise(70 * 50, 4, 11);
  std::fill(pixels.begin() + 500, pixels.begin() + 1500, 2);
  const std::string lzw = LzwEncode(pixels.data(), pixels.size(), 4);
  // A step of 5 shares no factor with 8, so the flips pass through all eight bit positions of a
  // byte while testing a fifth of the bits.
  for (size_t bit = 0; bit < lzw.size() * 8; bit += 5) {
    SCOPED_TRACE(bit);
    std::string flipped = lzw;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    LzwResult result = CheckEveryWay(GifWith(70, 50, 4, 4, flipped, 100));
    PlainDecode model = DecodePlainly(flipped, 4);
    EXPECT_EQ(result.Pixels, model.Pixels.size()) << Describe(result);
    EXPECT_EQ(result.EndCode, model.EndCode) << Describe(result);
  }
}

TEST(LzwCheck, OneCheckServesImageAfterImage) {
  auto check = std::make_unique<LzwCheck>();
  std::vector<uint8_t> pixels = Noise(100, 8, 5);
  const std::string good = GifWith(10, 10, 8, 8, LzwEncode(pixels.data(), 100, 8));
  const std::string bad = GifWith(3, 1, 2, 2, LzwCodes({4, 1, 7}, 2));
  // A stream that breaks off at a bad code comes before each good one, and the two use different
  // minimum code sizes. A table entry, width or finding kept from one image could show in the
  // next; the second round also puts a good image before the bad one.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CheckImage(*check, bad, ImagesIn(bad)[0], FeedMode::PerSubBlock).FindingCount, 1u);
    const LzwResult& result = CheckImage(*check, good, ImagesIn(good)[0], FeedMode::PerSubBlock);
    EXPECT_EQ(result.FindingCount, 0u) << Describe(result);
    EXPECT_EQ(result.Pixels, 100u);
  }
}

}  // namespace
