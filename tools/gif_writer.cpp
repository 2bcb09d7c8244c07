/*
 * Builds GIF streams by appending to GifBytes::Data, from single bytes up to whole animations.
 * Blocks are composed of Byte, Word and Bytes, and variable-length data goes through DataChain,
 * which adds the length bytes and terminator. Image joins a descriptor, an optional table and the
 * output of LzwEncode, which finds strings in a hash table and packs codes through BitPacker.
 * Order is the caller's business: a call writes at the current end of the stream, so header,
 * tables, images and trailer must be called in file order.
 */
#include "gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

void Byte(GifBytes& gif, uint8_t value) {
  gif.Data.push_back(static_cast<char>(value));
}

// Low byte first: 300, which is 0x012C, is written as 2C 01.
void Word(GifBytes& gif, uint16_t value) {
  Byte(gif, static_cast<uint8_t>(value & 0xFF));
  Byte(gif, static_cast<uint8_t>(value >> 8));
}

void Bytes(GifBytes& gif, std::string_view raw) { gif.Data.append(raw); }

void Fill(GifBytes& gif, size_t count, uint8_t value) {
  gif.Data.append(count, static_cast<char>(value));
}

namespace {

void CheckBits(int bits) {
  if (bits < 1 || bits > 8)
    throw std::invalid_argument("gif_writer: bits per pixel must be 1 to 8");
}

}  // namespace

uint8_t ScreenPacked(bool globalTable, int bits) {
  CheckBits(bits);
  // The size field is set even without a table: it is the file's colour
  // depth for a reader that looks at the screen alone.
  int packed = (bits - 1) << 4 | (bits - 1);
  if (globalTable) packed |= 0x80;
  return static_cast<uint8_t>(packed);
}

// The size bits are set along with the table flag; without a local table they stay zero, whatever
// `bits` is.
uint8_t ImagePacked(bool localTable, bool interlaced, int bits) {
  CheckBits(bits);
  int packed = 0;
  if (localTable) packed |= 0x80 | (bits - 1);
  if (interlaced) packed |= 0x40;
  return static_cast<uint8_t>(packed);
}

void Header(GifBytes& gif, std::string_view version, uint16_t width,
            uint16_t height, uint8_t packed, uint8_t background,
            uint8_t aspect) {
  Bytes(gif, "GIF");
  Bytes(gif, version);
  ScreenDescriptor(gif, width, height, packed, background, aspect);
}

void ScreenDescriptor(GifBytes& gif, uint16_t width, uint16_t height,
                      uint8_t packed, uint8_t background, uint8_t aspect) {
  Word(gif, width);
  Word(gif, height);
  Byte(gif, packed);
  Byte(gif, background);
  Byte(gif, aspect);
}

void ColourTable(GifBytes& gif, int entries) {
  for (int i = 0; i < entries; ++i) {
    // Four entries give 0, 85, 170 and 255. A single entry is black, which also avoids dividing by
    // zero.
    int grey = entries > 1 ? i * 255 / (entries - 1) : 0;
    Fill(gif, 3, static_cast<uint8_t>(grey));
  }
}

void ColourTable(GifBytes& gif, const std::vector<uint32_t>& rgb) {
  // Written red, green, blue; bits above the low 24 are dropped by the casts.
  for (uint32_t colour : rgb) {
    Byte(gif, static_cast<uint8_t>(colour >> 16));
    Byte(gif, static_cast<uint8_t>(colour >> 8));
    Byte(gif, static_cast<uint8_t>(colour));
  }
}

void ImageDescriptor(GifBytes& gif, uint16_t left, uint16_t top,
                     uint16_t width, uint16_t height, uint8_t packed) {
  Byte(gif, ',');
  Word(gif, left);
  Word(gif, top);
  Word(gif, width);
  Word(gif, height);
  Byte(gif, packed);
}

void SubBlocks(GifBytes& gif, const std::vector<uint8_t>& lengths,
               uint8_t fill) {
  for (uint8_t length : lengths) {
    Byte(gif, length);
    Fill(gif, length, fill);
  }
}

void SubBlocks(GifBytes& gif, const std::vector<uint8_t>& lengths,
               std::string_view pattern) {
  // An empty pattern would make the remainder below a division by zero.
  if (pattern.empty())
    throw std::invalid_argument("gif_writer: empty sub-block pattern");
  // Kept outside the loop so that the pattern runs on across blocks: lengths 2 and 3 with "abc"
  // give "ab" and then "cab".
  size_t at = 0;
  for (uint8_t length : lengths) {
    Byte(gif, length);
    for (int i = 0; i < length; ++i) {
      gif.Data.push_back(pattern[at]);
      at = (at + 1) % pattern.size();
    }
  }
}

void Terminator(GifBytes& gif) { Byte(gif, 0); }

void DataChain(GifBytes& gif, std::string_view data) {
  while (!data.empty()) {
    // A length byte holds at most 255. Data of exactly 255 bytes makes one full block, followed
    // directly by the terminator.
    size_t length = std::min<size_t>(data.size(), 255);
    Byte(gif, static_cast<uint8_t>(length));
    Bytes(gif, data.substr(0, length));
    data.remove_prefix(length);
  }
  Terminator(gif);
}

void DataChain(GifBytes& gif, std::string_view data, size_t blockSize) {
  // A size of 0 would take nothing off `data` and loop for ever; one above 255 would not fit the
  // length byte.
  if (blockSize < 1 || blockSize > 255)
    throw std::invalid_argument("gif_writer: sub-blocks hold 1 to 255 bytes");
  while (!data.empty()) {
    size_t length = std::min(data.size(), blockSize);
    Byte(gif, static_cast<uint8_t>(length));
    Bytes(gif, data.substr(0, length));
    data.remove_prefix(length);
  }
  Terminator(gif);
}

void Extension(GifBytes& gif, uint8_t label,
               const std::vector<std::string>& payloads) {
  Byte(gif, '!');
  Byte(gif, label);
  for (const std::string& payload : payloads) {
    if (payload.size() > 255)
      throw std::invalid_argument("gif_writer: sub-block over 255 bytes");
    // An empty payload writes a 0 length byte: the chain ends early, as a
    // test may want.
    Byte(gif, static_cast<uint8_t>(payload.size()));
    Bytes(gif, payload);
  }
  Terminator(gif);
}

void GraphicControl(GifBytes& gif, uint16_t delay, int transparent,
                    int disposal, bool userInput) {
  // The disposal method takes bits 2 to 4, so the mask keeps a larger value out of the
  // neighbouring bits. Method 2 with a transparent index gives 0x08 | 0x01 = 0x09.
  int packed = (disposal & 7) << 2;
  if (userInput) packed |= 0x02;
  if (transparent >= 0) packed |= 0x01;
  Byte(gif, '!');
  Byte(gif, 0xF9);
  Byte(gif, 4);
  Byte(gif, static_cast<uint8_t>(packed));
  Word(gif, delay);
  // The index byte is part of the fixed four-byte block, so it is written as 0 even when the flag
  // is clear.
  Byte(gif, static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
  Terminator(gif);
}

void Comment(GifBytes& gif, std::string_view text) {
  Byte(gif, '!');
  Byte(gif, 0xFE);
  DataChain(gif, text);
}

void NetscapeLoop(GifBytes& gif, uint16_t count) {
  Byte(gif, '!');
  Byte(gif, 0xFF);
  Byte(gif, 11);
  Bytes(gif, "NETSCAPE2.0");
  // A second sub-block of three bytes: the value 1, then the loop count as a word.
  Byte(gif, 3);
  Byte(gif, 1);
  Word(gif, count);
  Terminator(gif);
}

void PlainText(GifBytes& gif, const TextGrid& grid, std::string_view text) {
  Byte(gif, '!');
  Byte(gif, 0x01);
  // Four words and four single bytes make the fixed 12-byte block; the text follows in a chain of
  // its own, which also supplies the terminator.
  Byte(gif, 12);
  Word(gif, grid.Left);
  Word(gif, grid.Top);
  Word(gif, grid.Width);
  Word(gif, grid.Height);
  Byte(gif, grid.CellWidth);
  Byte(gif, grid.CellHeight);
  Byte(gif, grid.Foreground);
  Byte(gif, grid.Background);
  DataChain(gif, text);
}

void Trailer(GifBytes& gif) { Byte(gif, ';'); }

namespace {

// Codes go out least significant bit first, packed across byte bounds.
struct BitPacker {
  // Borrowed: the string must outlive the packer.
  std::string* Out = nullptr;
  // Fewer than 8 bits wait here between calls, so adding a code of up to 12 bits stays well within
  // 32.
  uint32_t Pending = 0;
  int PendingBits = 0;
};

// New codes go above the waiting bits, and whole bytes leave from the bottom. The 3-bit codes 4,
// 0, 6, 5 come out as 84, with 0B left for FlushCodes. `code` must fit in `size` bits, or its
// excess would mix into the next code.
void PutCode(BitPacker& packer, unsigned code, int size) {
  packer.Pending |= static_cast<uint32_t>(code) << packer.PendingBits;
  packer.PendingBits += size;
  while (packer.PendingBits >= 8) {
    packer.Out->push_back(static_cast<char>(packer.Pending & 0xFF));
    packer.Pending >>= 8;
    packer.PendingBits -= 8;
  }
}

// Writes the last partial byte with zero bits on top; a stream that ends on a byte boundary gets
// no extra byte.
void FlushCodes(BitPacker& packer) {
  if (packer.PendingBits > 0)
    packer.Out->push_back(static_cast<char>(packer.Pending & 0xFF));
  packer.Pending = 0;
  packer.PendingBits = 0;
}

// The string table as an open-addressed hash from (prefix code, next
// index) to code: twice as many slots as codes keeps the probes short, and
// clearing it costs 32 KB, so that small images stay cheap to encode.
constexpr unsigned MaxCodes = 4096;
constexpr int SlotBits = 13;
constexpr size_t SlotCount = size_t{1} << SlotBits;

struct StringTable {
  std::vector<uint32_t> Keys;  // (prefix << 8 | index) + 1; 0 is empty
  std::vector<uint16_t> Codes;
};

// Returns the slot holding `key`, or the empty slot where it belongs; the caller tells them apart
// by comparing the key. The product's top 13 bits choose the start, and the probe wraps at the
// table's end. It terminates because fewer than 4,096 entries ever share the 8,192 slots.
size_t FindSlot(const StringTable& table, uint32_t key) {
  size_t slot = static_cast<uint32_t>(key * 2654435761u) >> (32 - SlotBits);
  while (table.Keys[slot] != 0 && table.Keys[slot] != key)
    slot = (slot + 1) & (SlotCount - 1);
  return slot;
}

void ClearTable(StringTable& table) {
  // Codes may stay stale, since a code is read just where its key matches and both are written
  // together.
  std::fill(table.Keys.begin(), table.Keys.end(), 0);
}

}  // namespace

std::string LzwEncode(const uint8_t* pixels, size_t count, int minCodeSize) {
  return LzwEncode(pixels, count, minCodeSize, LzwOptions{});
}

std::string LzwEncode(const uint8_t* pixels, size_t count, int minCodeSize,
                      const LzwOptions& options) {
  if (minCodeSize < 2 || minCodeSize > 8)
    throw std::invalid_argument("gif_writer: LZW code size must be 2 to 8");
  const unsigned clear = 1u << minCodeSize;
  const unsigned end = clear + 1;
  // An index of `clear` or more would be read as a control code or a table entry, so the pixels
  // are checked before encoding starts.
  for (size_t i = 0; i < count; ++i)
    if (pixels[i] >= clear)
      throw std::invalid_argument("gif_writer: pixel index out of range");

  std::string out;
  out.reserve(count + count / 2 + 16);
  BitPacker packer;
  packer.Out = &out;
  StringTable table;
  table.Keys.assign(SlotCount, 0);
  table.Codes.assign(SlotCount, 0);

  int codeSize = minCodeSize + 1;
  // The next free code. The two codes below it are the clear and end codes.
  unsigned next = clear + 2;
  if (options.LeadingClear) PutCode(packer, clear, codeSize);
  if (count > 0) {
    // The code of the longest known string that ends at the current pixel, not yet written. It is
    // written once the next pixel no longer extends it to a known string.
    unsigned prefix = pixels[0];
    for (size_t i = 1; i < count; ++i) {
      // Adding 1 keeps prefix 0 with index 0 apart from the empty marker 0.
      uint32_t key = (prefix << 8 | pixels[i]) + 1;
      size_t slot = FindSlot(table, key);
      if (table.Keys[slot] == key) {
        prefix = table.Codes[slot];
        continue;
      }
      PutCode(packer, prefix, codeSize);
      if (next == MaxCodes) {
        // Only without a clear when full: the decoder adds nothing either.
        prefix = pixels[i];
        continue;
      }
      table.Keys[slot] = key;
      table.Codes[slot] = static_cast<uint16_t>(next);
      // At minimum size 2, codes 6, 7 and 8 are assigned at 3 bits. `next` is then 9, and the
      // width becomes 4 just as the decoder's table reaches 8 entries.
      ++next;
      // The decoder adds this entry one code later, so it widens its codes
      // once the entry past the current width exists.
      if (next > (1u << codeSize) && codeSize < 12) ++codeSize;
      if (next == MaxCodes && options.ClearWhenFull) {
        // The clear itself still goes out at 12 bits, because the decoder resets its width after
        // reading it. The current pixel has not been written and starts the first string of the
        // new table.
        PutCode(packer, clear, codeSize);
        ClearTable(table);
        codeSize = minCodeSize + 1;
        next = clear + 2;
      }
      prefix = pixels[i];
    }
    // The loop leaves its last string unwritten; for a single pixel this is the sole pixel code.
    PutCode(packer, prefix, codeSize);
    // The decoder adds an entry for this last code too, and may read the
    // end code one bit wider for it.
    if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
  }
  // With no pixels the stream is clear and end alone: 4 and 5 at 3 bits pack into the single byte
  // 2C.
  if (options.EndCode) PutCode(packer, end, codeSize);
  FlushCodes(packer);
  return out;
}

std::string LzwCodes(const std::vector<uint16_t>& codes, int minCodeSize) {
  if (minCodeSize < 0 || minCodeSize > 11)
    throw std::invalid_argument("gif_writer: LZW code size must be 0 to 11");
  const unsigned clear = 1u << minCodeSize;
  std::string out;
  BitPacker packer;
  packer.Out = &out;
  int width = minCodeSize + 1;
  unsigned next = clear + 2;
  // Whether a pixel or string code has come since the last clear; the first such code has nothing
  // to extend and makes no entry.
  bool previous = false;
  for (uint16_t code : codes) {
    if (code >> width != 0)
      throw std::invalid_argument("gif_writer: LZW code wider than its width");
    PutCode(packer, code, width);
    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      previous = false;
      continue;
    }
    // An end code changes neither the width nor the next entry, so codes after it are packed as if
    // it were absent.
    if (code == clear + 1) continue;
    if (previous && next < MaxCodes) ++next;
    previous = true;
    // At least, not equal: with minCodeSize 0, `next` starts at 3, already beyond the 1-bit range,
    // and the first code widens to 2 bits. At size 2 the third code after a clear brings `next` to
    // 8 and the width to 4.
    if (next >= (1u << width) && width < 12) ++width;
  }
  FlushCodes(packer);
  return out;
}

std::vector<uint16_t> InterlacedRows(uint16_t height) {
  static const int Start[] = {0, 4, 2, 1};
  static const int Step[] = {8, 8, 4, 2};
  // For a height of 5 the passes give 0; 4; 2; 1, 3. Passes that start below the image add
  // nothing, so a height of 0 gives an empty list.
  std::vector<uint16_t> rows;
  rows.reserve(height);
  for (int pass = 0; pass < 4; ++pass)
    for (int row = Start[pass]; row < height; row += Step[pass])
      rows.push_back(static_cast<uint16_t>(row));
  return rows;
}

void Image(GifBytes& gif, const IndexImage& image) {
  CheckBits(image.Bits);
  const size_t width = image.Width;
  if (image.Pixels.size() != width * image.Height)
    throw std::invalid_argument("gif_writer: pixels are not width x height");
  ImageDescriptor(gif, image.Left, image.Top, image.Width, image.Height,
                  ImagePacked(image.LocalTable, image.Interlaced, image.Bits));
  if (image.LocalTable) ColourTable(gif, 1 << image.Bits);
  // LZW codes start at size 2 even for 1-bit images, whose local table still has two entries.
  const int minCodeSize = std::max(2, image.Bits);
  Byte(gif, static_cast<uint8_t>(minCodeSize));
  if (!image.Interlaced) {
    DataChain(gif, LzwEncode(image.Pixels.data(), image.Pixels.size(),
                             minCodeSize));
    return;
  }
  // Rows are rearranged before encoding, since LZW strings run across row ends and depend on the
  // order in which pixels are sent.
  std::vector<uint8_t> stored;
  stored.reserve(image.Pixels.size());
  for (uint16_t row : InterlacedRows(image.Height)) {
    auto first = image.Pixels.begin() + static_cast<ptrdiff_t>(row * width);
    stored.insert(stored.end(), first, first + static_cast<ptrdiff_t>(width));
  }
  DataChain(gif, LzwEncode(stored.data(), stored.size(), minCodeSize));
}

GifBytes Animation(const AnimationOptions& options) {
  CheckBits(options.Bits);
  IndexImage frame;
  frame.Width = options.Width;
  frame.Height = options.Height;
  frame.Bits = options.Bits;
  frame.LocalTable = options.LocalTables;
  frame.Pixels.resize(size_t{options.Width} * options.Height);

  GifBytes gif;
  // A negative frame count is treated as zero, which leaves a stream without images.
  const size_t frames =
      options.Frames > 0 ? static_cast<size_t>(options.Frames) : 0;
  // An estimate that saves regrowing the string; a larger stream still fits.
  gif.Data.reserve(1024 + frames * (frame.Pixels.size() * 3 / 2 + 1024));
  Header(gif, "89a", options.Width, options.Height,
         ScreenPacked(true, options.Bits));
  ColourTable(gif, 1 << options.Bits);
  if (options.Loop >= 0)
    NetscapeLoop(gif, static_cast<uint16_t>(options.Loop));

  const uint32_t mask = (1u << options.Bits) - 1;
  // Carried on from frame to frame, so the frames differ from each other while the same seed gives
  // the same file.
  uint32_t state = options.Seed;
  for (size_t f = 0; f < frames; ++f) {
    for (uint8_t& pixel : frame.Pixels) {
      // The top byte of a 32-bit linear congruential step: its low bits
      // repeat too soon to pass for noise.
      state = state * 1664525u + 1013904223u;
      pixel = static_cast<uint8_t>((state >> 24) & mask);
    }
    GraphicControl(gif, options.Delay);
    Image(gif, frame);
  }
  Trailer(gif);
  return gif;
}

void WriteGifFile(const std::string& path, const GifBytes& gif) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    // Saved first, because building the message could change errno.
    int error = errno;
    throw std::runtime_error("cannot create " + path + ": " +
                             std::strerror(error));
  }
  out.write(gif.Data.data(), static_cast<std::streamsize>(gif.Data.size()));
  // Closing flushes the buffered bytes, so a failure that appears only then, such as a full disk,
  // is caught by the check below.
  out.close();
  if (!out) {
    int error = errno;
    throw std::runtime_error("cannot write " + path + ": " +
                             std::strerror(error));
  }
}
