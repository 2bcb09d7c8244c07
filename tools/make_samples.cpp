// make_samples DIR: writes the sample GIF files of the repository into DIR.
// Each file shows one kind of stream the report tells apart; the output
// depends on nothing but this code.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "gif_writer.h"

namespace {

// The pixels of a Width x Height image from a function of the position.
template <typename Paint>
void PaintPixels(IndexImage& image, Paint paint) {
  image.Pixels.resize(size_t{image.Width} * image.Height);
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      image.Pixels[size_t(y) * image.Width + size_t(x)] =
          static_cast<uint8_t>(paint(x, y));
}

// A 16-colour table running from deep blue through green to warm yellow.
std::vector<uint32_t> WarmRamp() {
  std::vector<uint32_t> rgb;
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t red = i * 17;
    uint32_t green = i < 8 ? i * 32 : 255 - (i - 8) * 12;
    uint32_t blue = 200 - i * 12;
    rgb.push_back(red << 16 | green << 8 | blue);
  }
  return rgb;
}

// GIF87a, global table, one plain image of diagonal bands.
GifBytes Still87() {
  GifBytes gif;
  Header(gif, "87a", 48, 32, ScreenPacked(true, 4));
  ColourTable(gif, WarmRamp());
  IndexImage image;
  image.Width = 48;
  image.Height = 32;
  image.Bits = 4;
  PaintPixels(image, [](int x, int y) { return (x + y) / 5 % 16; });
  Image(gif, image);
  Trailer(gif);
  return gif;
}

// GIF89a without a global table: one interlaced image with a 256-entry
// local table, a radial grey gradient.
GifBytes Lace89() {
  GifBytes gif;
  Header(gif, "89a", 40, 40, ScreenPacked(false, 8));
  IndexImage image;
  image.Width = 40;
  image.Height = 40;
  image.Bits = 8;
  image.Interlaced = true;
  image.LocalTable = true;
  PaintPixels(image, [](int x, int y) {
    int dx = x - 20;
    int dy = y - 20;
    return 255 - (dx * dx + dy * dy) * 255 / 800;
  });
  Image(gif, image);
  Trailer(gif);
  return gif;
}

// A looping animation: comment, then four frames of a square walking round
// the screen, each with its graphic control.
GifBytes AnimLoop() {
  GifBytes gif;
  Header(gif, "89a", 16, 16, ScreenPacked(true, 2));
  ColourTable(gif, std::vector<uint32_t>{0xFFFFFF, 0xC00000, 0x00A000,
                                         0x0000C0});
  NetscapeLoop(gif, 0);
  Comment(gif, "A square walks round the screen, for ever.");
  static const uint16_t Left[] = {0, 8, 8, 0};
  static const uint16_t Top[] = {0, 0, 8, 8};
  for (int frame = 0; frame < 4; ++frame) {
    GraphicControl(gif, 25, 0, 2);
    IndexImage image;
    image.Left = Left[frame];
    image.Top = Top[frame];
    image.Width = 8;
    image.Height = 8;
    image.Bits = 2;
    int colour = frame % 3 + 1;
    PaintPixels(image, [colour](int x, int y) {
      bool edge = x == 0 || y == 0 || x == 7 || y == 7;
      return edge ? 0 : colour;
    });
    Image(gif, image);
  }
  Trailer(gif);
  return gif;
}

// A black-and-white screen with a plain-text extension over it.
GifBytes PlainTxt() {
  GifBytes gif;
  Header(gif, "89a", 64, 16, ScreenPacked(true, 1));
  ColourTable(gif, 2);
  IndexImage image;
  image.Width = 64;
  image.Height = 16;
  image.Bits = 1;
  PaintPixels(image, [](int x, int y) { return y == 15 && x % 2 == 0; });
  Image(gif, image);
  TextGrid grid;
  grid.Width = 64;
  grid.Height = 16;
  grid.CellWidth = 8;
  grid.CellHeight = 16;
  PlainText(gif, grid, "TROVIK 1");
  Trailer(gif);
  return gif;
}

// GIF87a with four images tiling the screen; the third brings a local
// table of its own.
GifBytes Tiles() {
  GifBytes gif;
  Header(gif, "87a", 32, 32, ScreenPacked(true, 3));
  ColourTable(gif, std::vector<uint32_t>{0x000000, 0xFF0000, 0x00FF00,
                                         0x0000FF, 0xFFFF00, 0x00FFFF,
                                         0xFF00FF, 0xFFFFFF});
  for (int tile = 0; tile < 4; ++tile) {
    IndexImage image;
    image.Left = static_cast<uint16_t>(tile % 2 * 16);
    image.Top = static_cast<uint16_t>(tile / 2 * 16);
    image.Width = 16;
    image.Height = 16;
    image.Bits = tile == 2 ? 4 : 3;
    image.LocalTable = tile == 2;
    PaintPixels(image, [tile](int x, int y) {
      if (tile == 2) return (x / 2 + y) % 16;
      return (x / 4 + y / 4) % 2 == 0 ? tile + 1 : 7;
    });
    Image(gif, image);
  }
  Trailer(gif);
  return gif;
}

// A full 256-colour table, an application extension of no known
// application, a comment longer than one sub-block and a transparent image.
GifBytes Comments() {
  GifBytes gif;
  Header(gif, "89a", 24, 24, ScreenPacked(true, 8), 0, 49);
  ColourTable(gif, 256);
  Extension(gif, 0xFF, {"TROVIKSAMPL", "1.0"});
  std::string text;
  for (int line = 1; line <= 12; ++line)
    text += "Line " + std::to_string(line) +
            " of a comment that runs over several sub-blocks.\n";
  Comment(gif, text);
  GraphicControl(gif, 0, 255);
  IndexImage image;
  image.Width = 24;
  image.Height = 24;
  image.Bits = 8;
  PaintPixels(image, [](int x, int y) { return x * y % 2 ? 255 : x * 10; });
  Image(gif, image);
  Trailer(gif);
  return gif;
}

// Named like a GIF file, holding text: the report counts it and goes on.
GifBytes Notes() {
  GifBytes gif;
  Bytes(gif,
        "These samples were made by make_samples.\n"
        "This file only carries the name of a GIF file.\n");
  return gif;
}

struct Sample {
  const char* Name;
  GifBytes (*Make)();
};

const Sample Samples[] = {
    {"STILL87.GIF", Still87},   {"lace89.gif", Lace89},
    {"ANIMLOOP.GIF", AnimLoop}, {"PlainTxt.Gif", PlainTxt},
    {"tiles.GIF", Tiles},       {"COMMENTS.gif", Comments},
    {"notes.gif", Notes},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_samples DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    std::filesystem::create_directories(dir);
    for (const Sample& sample : Samples)
      WriteGifFile(dir + "/" + sample.Name, sample.Make());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make_samples: %s\n", failure.what());
    return 1;
  }
  return 0;
}
