// Writes the fuzz target's seed files into the directory given: one file
// per feature of the format the walk meets, valid and broken, small and
// past the reader's 32 KiB request.
//
//   make_seeds DIRECTORY

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "gif_writer.h"

namespace {

// 16 x 16 with a global table of `bits` bits.
GifBytes Screen(const char* version, int bits = 2) {
  GifBytes gif;
  Header(gif, version, 16, 16, ScreenPacked(true, bits));
  ColourTable(gif, 1 << bits);
  return gif;
}

IndexImage Checkers(uint16_t width, uint16_t height, int bits) {
  IndexImage image;
  image.Width = width;
  image.Height = height;
  image.Bits = bits;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int dark = (x / 2 + y / 2) % 2;
      image.Pixels.push_back(static_cast<uint8_t>(dark * ((1 << bits) - 1)));
    }
  }
  return image;
}

// An image of raw sub-blocks: a descriptor, the minimum code size, chains
// of these lengths and the terminator.
void RawImage(GifBytes& gif, uint8_t packed, const std::vector<uint8_t>& lengths) {
  ImageDescriptor(gif, 0, 0, 16, 16, packed);
  Byte(gif, 2);
  SubBlocks(gif, lengths, 0x3B);
  Terminator(gif);
}

// A comment that fills the file up to `size` bytes less one, then `last`:
// files of whole requests, whose end the reader meets at a request's end.
GifBytes FilledTo(size_t size, uint8_t last) {
  GifBytes gif = Screen("89a");
  Byte(gif, 0x21);
  Byte(gif, 0xFE);
  while (gif.Data.size() + 2 < size) {
    size_t room = size - 2 - gif.Data.size();  // less the terminator, `last`
    uint8_t length = static_cast<uint8_t>(std::min<size_t>(room - 1, 255));
    SubBlocks(gif, {length}, 0x2C);
  }
  Terminator(gif);
  Byte(gif, last);
  return gif;
}

std::vector<std::pair<std::string, GifBytes>> Seeds() {
  std::vector<std::pair<std::string, GifBytes>> seeds;
  auto add = [&](const std::string& name, const GifBytes& gif) {
    seeds.emplace_back(name, gif);
  };

  GifBytes still = Screen("87a");
  Image(still, Checkers(16, 16, 2));
  Trailer(still);
  add("still87.gif", still);

  GifBytes laced = Screen("89a", 1);
  IndexImage lace = Checkers(16, 16, 3);
  lace.Interlaced = true;
  lace.LocalTable = true;
  Image(laced, lace);
  Trailer(laced);
  add("interlaced-local.gif", laced);

  AnimationOptions small;
  small.Width = 8;
  small.Height = 8;
  small.Frames = 3;
  small.Bits = 2;
  small.LocalTables = true;
  add("animation.gif", Animation(small));

  GifBytes extensions = Screen("89a");
  GraphicControl(extensions, 10, 3, 2, true);
  Comment(extensions, "a comment of some length to cut into sub-blocks");
  NetscapeLoop(extensions, 0);
  TextGrid grid;
  grid.Width = 16;
  grid.Height = 8;
  PlainText(extensions, grid, "text");
  Extension(extensions, 0x42, {"unknown label"});
  Image(extensions, Checkers(4, 4, 2));
  Trailer(extensions);
  add("extensions.gif", extensions);

  GifBytes bad = Screen("89a");
  Bytes(bad, "junk");
  RawImage(bad, ImagePacked(false, false, 2), {5});
  Bytes(bad, std::string_view("\x00\xff", 2));
  RawImage(bad, ImagePacked(false, true, 2), {0, 3});
  Trailer(bad);
  add("bad-codes.gif", bad);

  GifBytes cut = Screen("89a");
  ImageDescriptor(cut, 0, 0, 16, 16, ImagePacked(false, false, 2));
  Byte(cut, 2);
  SubBlocks(cut, {200}, 0x21);
  cut.Data.resize(cut.Data.size() - 100);
  add("cut-chain.gif", cut);

  GifBytes noTrailer = Screen("87a");
  Image(noTrailer, Checkers(16, 16, 2));
  add("no-trailer.gif", noTrailer);

  GifBytes after = Screen("89a");
  Image(after, Checkers(2, 2, 2));
  Trailer(after);
  Bytes(after, ",!;after the trailer");
  add("after-trailer.gif", after);

  GifBytes wide;
  Header(wide, "89a", 65535, 65535, 0xF7);
  ColourTable(wide, 256);
  ImageDescriptor(wide, 65535, 65535, 65535, 65535, 0x87);
  ColourTable(wide, 256);
  Byte(wide, 8);
  SubBlocks(wide, {255, 1}, uint8_t{0});
  Terminator(wide);
  Trailer(wide);
  add("largest-fields.gif", wide);

  GifBytes empties = Screen("89a");
  for (int i = 0; i < 120; ++i) {
    RawImage(empties, ImagePacked(false, i % 2 == 1, 2), {});
  }
  Trailer(empties);
  add("empty-images.gif", empties);

  GifBytes noGlobal;
  Header(noGlobal, "87a", 3, 5, ScreenPacked(false, 8));
  RawImage(noGlobal, ImagePacked(true, false, 1), {});
  add("no-global-table.gif", noGlobal);

  // Past the first request of 32768 bytes, and past two of them.
  GifBytes large = Screen("89a");
  RawImage(large, ImagePacked(false, false, 2), std::vector<uint8_t>(140, 255));
  Comment(large, std::string(600, 'c'));
  RawImage(large, ImagePacked(false, false, 2), {1, 2, 3});
  Trailer(large);
  add("past-one-request.gif", large);

  GifBytes larger = Screen("89a");
  for (int i = 0; i < 3; ++i) {
    RawImage(larger, ImagePacked(false, false, 2), std::vector<uint8_t>(100, 250));
  }
  Trailer(larger);
  add("past-two-requests.gif", larger);

  add("one-whole-request.gif", FilledTo(32768, ','));
  add("two-whole-requests.gif", FilledTo(65536, '!'));

  GifBytes header;
  Header(header, "89a", 1, 1, 0);
  add("header-only.gif", header);
  GifBytes signature;
  Bytes(signature, "GIF");
  add("signature-only.gif", signature);
  GifBytes other;
  Bytes(other, "gif89a not a picture");
  add("not-a-gif.gif", other);
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
    return 1;
  }
  try {
    for (const auto& [name, gif] : Seeds()) {
      WriteGifFile(std::string(argv[1]) + "/" + name, gif);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
