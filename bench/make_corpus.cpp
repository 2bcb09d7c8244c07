// trovik_bench_corpus DIR: writes the benchmark corpus into DIR, the same
// bytes on every run, all of it through the project's GIF writer:
//   a/  10,000 small GIFs of a few KiB in one directory;
//   b/  a tree of 1,000 directories (b itself, 9 below it and 110 below each
//       of those), each with 10 small GIFs;
//   c/  8 animations of 100 frames, about 24 MB each;
//   d/  100,000 tiny GIFs in one directory;
//   e/  8 animations of 100 frames with long runs of one colour, as drawn
//       animations have, about 1 MB each.
// For the tools that take file names it also writes a.files to e.files:
// the paths of each corpus relative to DIR, one a line, in name order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif_writer.h"

namespace {

constexpr int SmallFiles = 10000;
constexpr int TreeTop = 9;
constexpr int TreeBelowEach = 110;
constexpr int FilesPerTreeDir = 10;
constexpr int Animations = 8;
constexpr int TinyFiles = 100000;
constexpr int SmoothAnimations = 8;

// Screens of 32 to 63 pixels a side, mostly 256 colours so that the header
// carries the largest global table; every third file has a second frame.
// Noise does not compress, so this gives about 2 to 13 KiB.
GifBytes SmallGif(uint32_t seed) {
  AnimationOptions options;
  options.Width = static_cast<uint16_t>(32 + seed % 32);
  options.Height = static_cast<uint16_t>(32 + seed / 32 % 32);
  options.Frames = seed % 3 == 0 ? 2 : 1;
  options.Bits = seed % 4 == 3 ? 4 : 8;
  options.Loop = options.Frames > 1 ? 0 : -1;
  options.Seed = seed;
  return Animation(options);
}

// 420 by 420 noise at 8 bits is about 240 KB a frame; half of them carry a
// local table per frame as well.
GifBytes BigAnimation(uint32_t seed) {
  AnimationOptions options;
  options.Width = 420;
  options.Height = 420;
  options.Frames = 100;
  options.Bits = 8;
  options.Seed = seed;
  options.LocalTables = seed % 2 == 0;
  return Animation(options);
}

// One pixel, two colours: the file costs its directory entry and little else.
GifBytes TinyGif() {
  GifBytes gif;
  Header(gif, "89a", 1, 1, ScreenPacked(true, 1));
  ColourTable(gif, 2);
  IndexImage image;
  image.Width = 1;
  image.Height = 1;
  image.Bits = 1;
  image.Pixels = {0};
  Image(gif, image);
  Trailer(gif);
  return gif;
}

uint8_t& At(IndexImage& image, int x, int y) {
  return image.Pixels[size_t(y) * image.Width + size_t(x)];
}

// The part of the rectangle that lies on the image, as [x0, x1) by [y0, y1).
struct Span {
  int X0, Y0, X1, Y1;
};

Span Clip(const IndexImage& image, int left, int top, int width, int height) {
  return {std::max(0, left), std::max(0, top),
          std::min(int{image.Width}, left + width),
          std::min(int{image.Height}, top + height)};
}

void Box(IndexImage& image, int left, int top, int width, int height,
         uint8_t colour) {
  Span span = Clip(image, left, top, width, height);
  for (int y = span.Y0; y < span.Y1; ++y)
    for (int x = span.X0; x < span.X1; ++x) At(image, x, y) = colour;
}

void Disc(IndexImage& image, int cx, int cy, int radius, uint8_t colour) {
  Span span = Clip(image, cx - radius, cy - radius, 2 * radius + 1, 2 * radius + 1);
  for (int y = span.Y0; y < span.Y1; ++y)
    for (int x = span.X0; x < span.X1; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
        At(image, x, y) = colour;
}

// From `from` at the left edge to `to` at the right, through the 4 by 4
// ordered dither matrix.
void Dither(IndexImage& image, int left, int top, int width, int height,
            uint8_t from, uint8_t to) {
  static const int Matrix[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  Span span = Clip(image, left, top, width, height);
  for (int y = span.Y0; y < span.Y1; ++y)
    for (int x = span.X0; x < span.X1; ++x)
      At(image, x, y) = Matrix[y & 3][x & 3] < (x - left) * 16 / width ? to : from;
}

// The frames of corpus (e): a drawn scene rather than noise, so that the
// LZW strings are long (about 22 pixels a byte of image data, where noise
// gives 0.7): a sky of bands shading down the screen, flat ground, a sun,
// two boxes and a ball that move from frame to frame, and a strip of
// ordered dither where one colour shades into the next.
void DrawScene(IndexImage& image, int frame, int seed) {
  const int w = image.Width;
  const int h = image.Height;
  const int ground = h * 3 / 4;
  for (int y = 0; y < h; ++y)
    Box(image, 0, y, w, 1, y < ground ? uint8_t(16 + y * 120 / ground) : uint8_t(200));
  Disc(image, (w / 5 + frame * 3 + seed * 37) % w, h / 5, h / 10, 250);
  Box(image, (frame * 5 + seed * 53) % w - 60, ground - 80, 120, 80, 180);
  Box(image, w - (frame * 4 + seed * 29) % w, ground - 40, 60, 40, 170);
  Dither(image, frame * 2 % w, ground + 10, 200, 40, 200, 210);
  Disc(image, w / 2 + frame % 40 - 20, ground + frame % 20, 30, 230);
}

// 640 by 360 (a common size for a short clip), 100 full frames; each file
// has its own motion.
GifBytes SmoothAnimation(int seed) {
  IndexImage frame;
  frame.Width = 640;
  frame.Height = 360;
  frame.Bits = 8;
  frame.Pixels.resize(size_t{frame.Width} * frame.Height);

  GifBytes gif;
  Header(gif, "89a", frame.Width, frame.Height, ScreenPacked(true, 8));
  ColourTable(gif, 256);
  NetscapeLoop(gif, 0);
  for (int f = 0; f < 100; ++f) {
    DrawScene(frame, f, seed);
    GraphicControl(gif, 4);
    Image(gif, frame);
  }
  Trailer(gif);
  return gif;
}

// A decimal number with leading zeros to `width` digits.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(static_cast<size_t>(width) - text.size(), '0') + text;
}

struct Corpus {
  std::string Root;  // DIR
  std::vector<std::string> Paths;  // of the corpus being written, relative
};

void Write(Corpus& corpus, const std::string& path, const GifBytes& gif) {
  WriteGifFile(corpus.Root + "/" + path, gif);
  corpus.Paths.push_back(path);
}

void MakeDirectory(const Corpus& corpus, const std::string& path) {
  std::filesystem::create_directories(corpus.Root + "/" + path);
}

void WriteList(Corpus& corpus, const std::string& name) {
  std::string path = corpus.Root + "/" + name + ".files";
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& file : corpus.Paths) out << file << '\n';
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  corpus.Paths.clear();
}

void MakeSmall(Corpus& corpus) {
  MakeDirectory(corpus, "a");
  for (int i = 1; i <= SmallFiles; ++i) {
    Write(corpus, "a/IMG" + Digits(i, 5) + ".GIF", SmallGif(uint32_t(i)));
  }
  WriteList(corpus, "a");
}

void WriteTreeDirectory(Corpus& corpus, const std::string& dir,
                        uint32_t& seed) {
  MakeDirectory(corpus, dir);
  for (int k = 0; k < FilesPerTreeDir; ++k) {
    Write(corpus, dir + "/PIC" + Digits(k, 2) + ".GIF", SmallGif(seed++));
  }
}

// Seeds follow on from corpus (a), so no file of the tree repeats one there.
void MakeTree(Corpus& corpus) {
  uint32_t seed = SmallFiles + 1;
  WriteTreeDirectory(corpus, "b", seed);
  for (int top = 1; top <= TreeTop; ++top) {
    std::string topDir = "b/D" + std::to_string(top);
    WriteTreeDirectory(corpus, topDir, seed);
    for (int below = 1; below <= TreeBelowEach; ++below) {
      WriteTreeDirectory(corpus, topDir + "/S" + Digits(below, 3), seed);
    }
  }
  WriteList(corpus, "b");
}

void MakeAnimations(Corpus& corpus) {
  MakeDirectory(corpus, "c");
  for (int k = 1; k <= Animations; ++k) {
    Write(corpus, "c/ANIM" + std::to_string(k) + ".GIF",
          BigAnimation(uint32_t(k)));
  }
  WriteList(corpus, "c");
}

void MakeTiny(Corpus& corpus) {
  MakeDirectory(corpus, "d");
  GifBytes tiny = TinyGif();
  for (int i = 1; i <= TinyFiles; ++i) {
    Write(corpus, "d/T" + Digits(i, 7) + ".GIF", tiny);
  }
  WriteList(corpus, "d");
}

void MakeSmoothAnimations(Corpus& corpus) {
  MakeDirectory(corpus, "e");
  for (int k = 1; k <= SmoothAnimations; ++k) {
    Write(corpus, "e/CLIP" + std::to_string(k) + ".GIF", SmoothAnimation(k));
  }
  WriteList(corpus, "e");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trovik_bench_corpus DIR\n");
    return 2;
  }
  try {
    Corpus corpus{argv[1], {}};
    MakeSmall(corpus);
    MakeTree(corpus);
    MakeAnimations(corpus);
    MakeTiny(corpus);
    MakeSmoothAnimations(corpus);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trovik_bench_corpus: %s\n", error.what());
    return 1;
  }
  return 0;
}
