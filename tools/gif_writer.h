#pragma once
// The project's one GIF writer, for the tests, the samples and the
// benchmarks.
//
// The low-level functions append exactly the bytes they name and check
// nothing, so that a test can build any stream, broken ones included: a
// table shorter than its flag says, junk where a block should begin, a
// chain cut by the end of the file (write the chain, then shorten Data),
// bytes after the trailer. The high-level functions write valid images
// with a real LZW encoding that standard decoders read.
//
// Every field is little-endian as in the format; nothing depends on the
// clock or on hidden state, so the same calls always give the same bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The stream being built; Data is the file's content.
struct GifBytes {
  std::string Data;
};

// Raw bytes.
void Byte(GifBytes& gif, uint8_t value);
void Word(GifBytes& gif, uint16_t value);
void Bytes(GifBytes& gif, std::string_view raw);
void Fill(GifBytes& gif, size_t count, uint8_t value);

// Packed fields. `bits` is 1 to 8: a table of 2^bits entries, colour
// resolution `bits`, not sorted.
uint8_t ScreenPacked(bool globalTable, int bits);
uint8_t ImagePacked(bool localTable, bool interlaced, int bits);

// "GIF", the three version bytes as given ("87a", "89a" or anything else),
// then the logical screen descriptor.
void Header(GifBytes& gif, std::string_view version, uint16_t width,
            uint16_t height, uint8_t packed, uint8_t background = 0,
            uint8_t aspect = 0);
// The logical screen descriptor alone, for a header with another signature.
void ScreenDescriptor(GifBytes& gif, uint16_t width, uint16_t height,
                      uint8_t packed, uint8_t background = 0,
                      uint8_t aspect = 0);

// A colour table of `entries` entries of three bytes, whatever the packed
// fields say. Entry i of the first form is grey i*255/(entries-1), so two
// entries are black and white.
void ColourTable(GifBytes& gif, int entries);
// One entry per 0xRRGGBB value.
void ColourTable(GifBytes& gif, const std::vector<uint32_t>& rgb);

// The image separator "," and the nine bytes of the image descriptor; a
// local table, when the packed fields promise one, is a separate
// ColourTable call.
void ImageDescriptor(GifBytes& gif, uint16_t left, uint16_t top,
                     uint16_t width, uint16_t height, uint8_t packed);

// Sub-blocks of the given lengths, each a length byte and that many data
// bytes, without the terminator. The data repeats `pattern` from its first
// byte, running on across the blocks of the chain.
void SubBlocks(GifBytes& gif, const std::vector<uint8_t>& lengths,
               uint8_t fill);
void SubBlocks(GifBytes& gif, const std::vector<uint8_t>& lengths,
               std::string_view pattern);
// The zero-length block that ends a chain.
void Terminator(GifBytes& gif);
// `data` cut into sub-blocks of 255 bytes (the last one shorter), then the
// terminator; empty data is the terminator alone.
void DataChain(GifBytes& gif, std::string_view data);

// "!", the label, one sub-block per payload (each at most 255 bytes), the
// terminator.
void Extension(GifBytes& gif, uint8_t label,
               const std::vector<std::string>& payloads);
// Graphic control (label 0xF9): delay in hundredths of a second; a
// transparent index from 0 to 255 sets the transparency flag, -1 leaves it
// clear; disposal method 0 to 7.
void GraphicControl(GifBytes& gif, uint16_t delay, int transparent = -1,
                    int disposal = 0, bool userInput = false);
// Comment (label 0xFE) of any length, cut into sub-blocks.
void Comment(GifBytes& gif, std::string_view text);
// The application extension that asks for `count` loops (0: for ever).
void NetscapeLoop(GifBytes& gif, uint16_t count);
// Plain text (label 0x01): the text grid in pixels, the cell size, the
// foreground and background indexes, then the text cut into sub-blocks.
struct TextGrid {
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t CellWidth = 8;
  uint8_t CellHeight = 8;
  uint8_t Foreground = 1;
  uint8_t Background = 0;
};
void PlainText(GifBytes& gif, const TextGrid& grid, std::string_view text);
void Trailer(GifBytes& gif);

// The LZW code stream of `pixels` (every index below 2^minCodeSize), LSB
// first, from the first clear code to the end code, not cut into
// sub-blocks. A clear code follows whenever the table fills. minCodeSize
// is 2 to 8 (2 serves 1-bit images too); anything else throws
// std::invalid_argument.
std::string LzwEncode(const uint8_t* pixels, size_t count, int minCodeSize);

// The same encoding with parts left out, for streams that decoders accept
// although an encoder should not write them.
struct LzwOptions {
  bool LeadingClear = true;   // false: the first code is a pixel's
  bool ClearWhenFull = true;  // false: a full table is used on unchanged (deferred clear)
  bool EndCode = true;        // false: the stream stops after the last pixel's code
};
std::string LzwEncode(const uint8_t* pixels, size_t count, int minCodeSize,
                      const LzwOptions& options);

// The given codes, packed LSB first at the widths a decoder reads them: a
// clear code resets the width to minCodeSize + 1; after any other code the
// next free entry (which the first code after a clear, and every code once
// the table holds 4,096 entries, leaves unchanged) reaching 2^width widens
// the codes by a bit, up to 12. Codes are not checked against the table,
// so that a test can write codes beyond it, early end codes or data after
// the end code. minCodeSize is 0 to 11; a code wider than its width throws
// std::invalid_argument.
std::string LzwCodes(const std::vector<uint16_t>& codes, int minCodeSize);

// `data` cut into sub-blocks of blockSize bytes (1 to 255; the last one
// shorter), then the terminator.
void DataChain(GifBytes& gif, std::string_view data, size_t blockSize);

// A whole image: descriptor, optional local table, the LZW minimum code
// size and the image data as a chain. Pixels are Width x Height indexes,
// row by row from the top; with Interlaced they are written in the four
// passes of the interlaced order.
struct IndexImage {
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  int Bits = 8;  // 1 to 8: the index range and the local table's size
  bool Interlaced = false;
  bool LocalTable = false;  // a grey table of 2^Bits entries
  std::vector<uint8_t> Pixels;
};
void Image(GifBytes& gif, const IndexImage& image);
// The rows of an image of `height` rows in the order an interlaced image
// stores them.
std::vector<uint16_t> InterlacedRows(uint16_t height);

// A GIF89a animation for benchmarks: a global grey table of 2^Bits
// entries, the loop extension unless Loop is -1, and per frame a graphic
// control and a full-screen image of pseudo-random indexes drawn from
// Seed alone (noise, so the file is about 1.2 to 1.5 bytes per pixel at 8
// bits).
struct AnimationOptions {
  uint16_t Width = 64;
  uint16_t Height = 64;
  int Frames = 8;
  int Bits = 8;
  uint16_t Delay = 4;
  int Loop = 0;
  uint32_t Seed = 1;
  bool LocalTables = false;  // each frame also carries a local table
};
GifBytes Animation(const AnimationOptions& options);

// Writes the stream to `path`, replacing the file; throws
// std::runtime_error naming the path and the reason when it cannot.
void WriteGifFile(const std::string& path, const GifBytes& gif);
