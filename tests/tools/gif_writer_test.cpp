/*
 * Checks the GIF writer from two sides: block functions against literal bytes, and images by
 * decoding them again. The decoding is done here by LzwDecode and ReadImage, which share no code
 * with the encoder, so a mistake in code widths or row order cannot cancel itself out. ReadImage
 * walks the descriptor, skips a local table, joins the sub-blocks, hands them to LzwDecode and
 * puts interlaced rows back in place. The remaining tests cover refused input, a whole animation
 * and writing to disk.
 */
#include "gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(GifWriter, LowLevelBlocksAreTheBytesTheyName) {
  GifBytes gif;
  Header(gif, "89a", 2, 1, 0x80, 1, 49);
  ColourTable(gif, 2);
  GraphicControl(gif, 10, 1, 2);
  Comment(gif, "hi");
  NetscapeLoop(gif, 3);
  ImageDescriptor(gif, 1, 2, 3, 4, 0x40);
  Byte(gif, 2);
  SubBlocks(gif, {2, 3}, "ab");
  Terminator(gif);
  // The empty payload writes a zero length byte of its own before the terminator, hence two zero
  // bytes after "xyz".
  Extension(gif, 0x01, {"xyz", ""});
  Bytes(gif, "\x99");
  Trailer(gif);
  SubBlocks(gif, {1}, 0x3B);
  // The s suffix keeps the embedded zero bytes. The literal is split before "ab" and "aba" because
  // a hex escape would otherwise swallow the letters a and b as further digits.
  const std::string expected =
      "GIF89a\x02\x00\x01\x00\x80\x01\x31"s
      "\x00\x00\x00\xFF\xFF\xFF"s
      "!\xF9\x04\x09\x0A\x00\x01\x00"s
      "!\xFE\x02hi\x00"s
      "!\xFF\x0BNETSCAPE2.0\x03\x01\x03\x00\x00"s
      ",\x01\x00\x02\x00\x03\x00\x04\x00\x40"s
      "\x02\x02" "ab\x03" "aba\x00"s
      "!\x01\x03xyz\x00\x00"s
      "\x99;\x01;"s;
  EXPECT_EQ(gif.Data, expected);
}

TEST(GifWriter, PackedFieldsAndChains) {
  // For 8 bits both three-bit fields hold 7, giving 0x77, and the table flag 0x80 makes it 0xF7.
  EXPECT_EQ(ScreenPacked(true, 8), 0xF7);
  EXPECT_EQ(ScreenPacked(false, 1), 0x00);
  EXPECT_EQ(ScreenPacked(false, 8), 0x77);
  EXPECT_EQ(ImagePacked(true, false, 8), 0x87);
  // Without a local table the size bits stay clear, so 8 bits leave just the interlace flag.
  EXPECT_EQ(ImagePacked(false, true, 8), 0x40);
  EXPECT_EQ(ImagePacked(true, true, 1), 0xC0);

  GifBytes gif;
  DataChain(gif, std::string(300, 'x'));
  // 300 bytes become a block of 255 and one of 45, with two length bytes and the terminator: 303
  // bytes. The second length byte stands at offset 256 and is 0x2D, which is 45.
  ASSERT_EQ(gif.Data.size(), 1 + 255 + 1 + 45 + 1u);
  EXPECT_EQ(gif.Data[0], '\xFF');
  EXPECT_EQ(gif.Data[256], '\x2D');
  EXPECT_EQ(gif.Data.back(), '\0');

  GifBytes text;
  TextGrid grid;
  grid.Width = 16;
  grid.Height = 8;
  PlainText(text, grid, "ab");
  EXPECT_EQ(text.Data,
            "!\x01\x0C\x00\x00\x00\x00\x10\x00\x08\x00\x08\x08\x01\x00"
            "\x02" "ab\x00"s);
}

// What a GIF reader makes of one code stream.
struct Decoded {
  std::vector<uint8_t> Pixels;
  bool StartsWithClear = false;
  int Clears = 0;
  // In bits, over the whole stream; reaching 12 shows that the table grew past 2,048 entries.
  int WidestCode = 0;
};

// A plain LZW decoder that fails the test at any code a reader could not
// accept: undefined codes, a stream without its end code, bytes after it.
Decoded LzwDecode(const std::string& data, int minCodeSize) {
  Decoded out;
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  std::vector<std::vector<uint8_t>> table;
  int codeSize = 0;
  int previous = -1;
  auto reset = [&] {
    // Two empty slots stand for the clear and end codes, so that table.size() is also the next
    // free code: 6 for a minimum code size of 2.
    table.assign(size_t(clear) + 2, {});
    for (int i = 0; i < clear; ++i) table[size_t(i)] = {uint8_t(i)};
    codeSize = minCodeSize + 1;
    previous = -1;
  };
  reset();
  size_t bit = 0;
  for (bool first = true;; first = false) {
    if (bit + size_t(codeSize) > data.size() * 8) {
      ADD_FAILURE() << "code stream ends before its end code";
      return out;
    }
    // Codes are packed least significant bit first, so the first bit read is the code's lowest
    // one, even when the code crosses a byte.
    int code = 0;
    for (int i = 0; i < codeSize; ++i, ++bit)
      if (data[bit / 8] >> (bit % 8) & 1) code |= 1 << i;
    out.WidestCode = std::max(out.WidestCode, codeSize);
    if (code == clear) {
      out.StartsWithClear |= first;
      ++out.Clears;
      reset();
      continue;
    }
    if (code == end) break;
    // The first code after a clear has no predecessor to extend, so it adds no table entry and
    // must be a plain pixel index.
    if (previous < 0) {
      EXPECT_LT(code, clear) << "first code after a clear";
      out.Pixels.push_back(uint8_t(code));
      previous = code;
      continue;
    }
    std::vector<uint8_t> entry;
    if (size_t(code) < table.size()) {
      // The encoder may use an entry the moment it is made, one step before the decoder has it.
      // Its string is then the previous one plus that string's own first index. Pixels 0 0 0 at
      // code size 2 arrive as 4, 0, 6, 5: code 6 meets a table of 6 entries and yields 0 0.
      entry = table[size_t(code)];
    } else if (size_t(code) == table.size()) {
      entry = table[size_t(previous)];
      entry.push_back(entry[0]);
    } else {
      ADD_FAILURE() << "code " << code << " is not defined yet";
      return out;
    }
    out.Pixels.insert(out.Pixels.end(), entry.begin(), entry.end());
    // At 4,096 entries the table is full; later codes are still decoded but add nothing until a
    // clear.
    if (table.size() < 4096) {
      std::vector<uint8_t> added = table[size_t(previous)];
      added.push_back(entry[0]);
      table.push_back(added);
    }
    // The width grows as soon as the next free code no longer fits: with 8 entries, 3-bit codes
    // become 4-bit ones. It stops at 12 bits.
    if (table.size() == (size_t(1) << codeSize) && codeSize < 12) ++codeSize;
    previous = code;
  }
  // The end code must finish inside the last byte; just its padding bits may follow.
  EXPECT_EQ((bit + 7) / 8, data.size()) << "bytes after the end code";
  return out;
}

struct ReadBack {
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Packed = 0;
  Decoded Lzw;
  std::vector<uint8_t> Pixels;  // rows from the top
};

// Reads the image whose separator stands at `at`; returns the offset after
// its chain.
size_t ReadImage(const std::string& data, size_t at, ReadBack& image) {
  auto word = [&](size_t offset) {
    return uint16_t(uint8_t(data.at(offset)) |
                    uint8_t(data.at(offset + 1)) << 8);
  };
  EXPECT_EQ(data.at(at), ',');
  image.Width = word(at + 5);
  image.Height = word(at + 7);
  image.Packed = uint8_t(data.at(at + 9));
  at += 10;
  // The low three bits n stand for 2^(n+1) entries of three bytes, so a packed value of 0x87 skips
  // 3 << 8 = 768 bytes.
  if (image.Packed & 0x80) at += 3u << ((image.Packed & 7) + 1);
  const int minCodeSize = data.at(at++);
  std::string codes;
  while (uint8_t length = uint8_t(data.at(at))) {
    // The bytes gathered so far are a multiple of 255 as long as the earlier blocks were full, so
    // a short block followed by another one fails here.
    EXPECT_EQ(codes.size() % 255, 0u) << "a short block before the last";
    codes += data.substr(at + 1, length);
    at += 1 + length;
  }
  image.Lzw = LzwDecode(codes, minCodeSize);
  EXPECT_TRUE(image.Lzw.StartsWithClear);
  const size_t width = image.Width;
  EXPECT_EQ(image.Lzw.Pixels.size(), width * image.Height);
  // After a wrong pixel count the expectation above has failed without stopping the test; the
  // resize keeps the row copies below within bounds.
  image.Lzw.Pixels.resize(width * image.Height);
  image.Pixels = image.Lzw.Pixels;
  if (image.Packed & 0x40) {
    const size_t passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    // Counts rows in stream order while the loops give their place on the screen. For a height of
    // 5, stored rows 0 to 4 belong at rows 0, 4, 2, 1 and 3.
    size_t stored = 0;
    for (const auto& pass : passes) {
      for (size_t row = pass[0]; row < image.Height; row += pass[1])
        std::copy_n(image.Lzw.Pixels.begin() + ptrdiff_t(stored++ * width),
                    width, image.Pixels.begin() + ptrdiff_t(row * width));
    }
  }
  return at + 1;
}

// Flat repeats the highest index and so makes long strings, Ramp steps by 7 modulo the index
// range, and Noise leaves little to compress and fills the table quickest.
enum PixelPaint { Flat, Ramp, Noise };

struct ImageCase {
  uint16_t Width;
  uint16_t Height;
  int Bits;
  bool Interlaced;
  PixelPaint Paint;
  bool FillsTable;  // codes reach 12 bits and the table is cleared
};

TEST(GifWriter, ImagesDecodeToTheirPixels) {
  const ImageCase cases[] = {
      {1, 1, 1, false, Flat, false},     {3, 2, 1, false, Ramp, false},
      {16, 16, 2, false, Ramp, false},   {17, 13, 4, true, Ramp, false},
      {9, 1, 3, true, Noise, false},     {40, 30, 8, true, Ramp, false},
      {0, 5, 8, false, Flat, false},     {512, 512, 8, false, Flat, false},
      {200, 150, 8, false, Noise, true}, {640, 100, 1, true, Noise, true},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) +
                 " bits " + std::to_string(c.Bits));
    IndexImage image;
    image.Left = 5;
    image.Width = c.Width;
    image.Height = c.Height;
    image.Bits = c.Bits;
    image.Interlaced = c.Interlaced;
    image.LocalTable = c.Bits == 8;
    const unsigned mask = (1u << c.Bits) - 1;
    // A fixed start value makes the noise the same on every run.
    uint32_t state = 12345;
    for (size_t i = 0; i < size_t{c.Width} * c.Height; ++i) {
      state = state * 1103515245u + 12345u;
      unsigned value = c.Paint == Flat ? mask
                       : c.Paint == Ramp ? unsigned(i * 7)
                                         : state >> 16;
      image.Pixels.push_back(uint8_t(value & mask));
    }
    GifBytes gif;
    Image(gif, image);

    ReadBack read;
    // Ending exactly at the data's size shows that nothing follows the chain's terminator.
    EXPECT_EQ(ReadImage(gif.Data, 0, read), gif.Data.size());
    EXPECT_EQ(read.Width, c.Width);
    EXPECT_EQ(read.Height, c.Height);
    EXPECT_EQ(read.Packed, ImagePacked(image.LocalTable, c.Interlaced, c.Bits));
    EXPECT_EQ(read.Pixels, image.Pixels);
    // The leading clear counts as one, so more than one means that the table was cleared on the
    // way.
    EXPECT_EQ(read.Lzw.WidestCode == 12 && read.Lzw.Clears > 1, c.FillsTable);
  }
}

// The end code is as wide as the reader expects wherever the data stops,
// also where the last code leaves the table at a power of two.
TEST(GifWriter, LzwEndsCleanlyAtEveryLength) {
  // Size 2 crosses its first width changes after a few pixels, and size 8 starts with 9-bit codes.
  // Every prefix from 0 to 600 pixels is encoded afresh, so the end code falls on both sides of
  // these changes.
  for (int minCodeSize : {2, 8}) {
    std::vector<uint8_t> noise;
    uint32_t state = 99;
    for (int i = 0; i < 600; ++i) {
      state = state * 1103515245u + 12345u;
      noise.push_back(uint8_t((state >> 16) & ((1u << minCodeSize) - 1)));
    }
    for (size_t count = 0; count <= noise.size(); ++count) {
      SCOPED_TRACE("code size " + std::to_string(minCodeSize) + ", " +
                   std::to_string(count) + " pixels");
      Decoded decoded =
          LzwDecode(LzwEncode(noise.data(), count, minCodeSize), minCodeSize);
      ASSERT_TRUE(std::equal(decoded.Pixels.begin(), decoded.Pixels.end(),
                             noise.begin(), noise.begin() + ptrdiff_t(count)) &&
                  decoded.Pixels.size() == count);
    }
  }
}

TEST(GifWriter, LzwRefusesWhatItCannotEncode) {
  const uint8_t pixels[] = {0, 4};
  // Index 4 is the clear code at size 2. The next two calls pass just the valid index 0, so the
  // code size alone is refused.
  EXPECT_THROW(LzwEncode(pixels, 2, 2), std::invalid_argument);
  EXPECT_THROW(LzwEncode(pixels, 1, 1), std::invalid_argument);
  EXPECT_THROW(LzwEncode(pixels, 1, 9), std::invalid_argument);
}

TEST(GifWriter, AnimationIsAWholeStream) {
  AnimationOptions options;
  options.Width = 20;
  options.Height = 10;
  options.Frames = 3;
  options.Bits = 3;
  options.LocalTables = true;
  const GifBytes gif = Animation(options);
  EXPECT_EQ(gif.Data, Animation(options).Data);
  const std::string& data = gif.Data;
  ASSERT_EQ(data.substr(0, 6), "GIF89a");
  EXPECT_EQ(uint8_t(data[10]), ScreenPacked(true, 3));

  // Skips 6 bytes of signature and version, 7 of screen descriptor and the global table of 8
  // three-byte entries.
  size_t at = 13 + 3 * 8;
  int controls = 0;
  int frames = 0;
  bool loop = false;
  while (at < data.size() && data[at] != ';') {
    if (data[at] == '!') {
      const uint8_t label = uint8_t(data.at(at + 1));
      controls += label == 0xF9;
      // The name starts three bytes in, after the "!", the label and the length byte.
      loop |= label == 0xFF && data.compare(at + 3, 11, "NETSCAPE2.0") == 0;
      at += 2;
      while (uint8_t length = uint8_t(data.at(at))) at += 1u + length;
      ++at;
      continue;
    }
    ReadBack read;
    at = ReadImage(data, at, read);
    EXPECT_EQ(read.Width, 20);
    EXPECT_EQ(read.Packed, ImagePacked(true, false, 3));
    EXPECT_EQ(*std::max_element(read.Pixels.begin(), read.Pixels.end()), 7);
    ++frames;
  }
  EXPECT_TRUE(loop);
  EXPECT_EQ(controls, 3);
  EXPECT_EQ(frames, 3);
  // The loop stopped at the trailer, which must be the last byte.
  EXPECT_EQ(at + 1, data.size());
}

TEST(GifWriter, WritesFilesAndNamesTheFailure) {
  GifBytes gif;
  Bytes(gif, "GIF\0\xFF;"s);
  const std::string path = testing::TempDir() + "gif_writer_test.gif";
  WriteGifFile(path, gif);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), gif.Data);

  // The directory does not exist, so opening fails, and the message must contain the path.
  const std::string missing = testing::TempDir() + "no-such-dir/x.gif";
  try {
    WriteGifFile(missing, gif);
    ADD_FAILURE() << "no error for " << missing;
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find(missing), std::string::npos);
  }
}

}  // namespace
