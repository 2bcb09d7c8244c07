// trovik_bench_corpus DIR: writes the benchmark corpus into DIR, the same
// bytes on every run, all of it through the project's GIF writer:
//   a/  10,000 small GIFs of a few KiB in one directory;
//   b/  a tree of 1,000 directories (b itself, 9 below it and 110 below each
//       of those), each with 10 small GIFs;
//   c/  8 animations of 100 frames, about 24 MB each;
//   d/  100,000 tiny GIFs in one directory;
//   e/  8 animations of 100 frames with long runs of one colour, as drawn
//       animations have, about 1 MB each;
//   f/  200 animations of 1,000 frames of one pixel, about 20 KB each, whose
//       reports are long against the files (a JSON line of about 220 KB);
//   g/  one animation of 1,240 frames of noise, 640 x 480, about 500 MB: the
//       check of one huge file, whose images the threads share.
// For the tools that take file names it also writes a.files to g.files:
// the paths of each corpus relative to DIR, one a line, in name order.
// trovik_bench_corpus DIR LETTER writes that corpus alone.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "drawn_animation.h"
#include "gif_writer.h"

namespace {

constexpr int SmallFiles = 10000;
constexpr int TreeTop = 9;
constexpr int TreeBelowEach = 110;
constexpr int FilesPerTreeDir = 10;
constexpr int Animations = 8;
constexpr int TinyFiles = 100000;
constexpr int SmoothAnimations = 8;
constexpr int LongReports = 200;
constexpr int LongReportFrames = 1000;
// The huge animation's frames: so many distinct ones, written so many
// times over, since encoding them all would take longer than the bench.
constexpr int HugeDistinctFrames = 40;
constexpr int HugeRepeats = 31;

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

// A frame of one pixel costs the file some 20 bytes and its report a line
// of the table at -e, an object of JSON Lines: the report is ten times the
// file.
GifBytes LongReportGif(uint32_t seed) {
  AnimationOptions options;
  options.Width = 1;
  options.Height = 1;
  options.Frames = LongReportFrames;
  options.Bits = 1;
  options.Seed = seed;
  return Animation(options);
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
    Write(corpus, "e/CLIP" + std::to_string(k) + ".GIF", DrawnAnimation(k));
  }
  WriteList(corpus, "e");
}

void MakeLongReports(Corpus& corpus) {
  MakeDirectory(corpus, "f");
  for (int i = 1; i <= LongReports; ++i) {
    Write(corpus, "f/LONG" + Digits(i, 3) + ".GIF", LongReportGif(uint32_t(i)));
  }
  WriteList(corpus, "f");
}

// Written a part at a time: the whole file need not be in memory.
void MakeHuge(Corpus& corpus) {
  MakeDirectory(corpus, "g");
  AnimationOptions options;
  options.Width = 640;
  options.Height = 480;
  options.Frames = 0;
  const size_t head = Animation(options).Data.size() - 1;  // without the trailer
  options.Frames = HugeDistinctFrames;
  const GifBytes frames = Animation(options);
  const std::string path = "g/HUGE.GIF";
  std::ofstream out(corpus.Root + "/" + path, std::ios::binary | std::ios::trunc);
  out.write(frames.Data.data(), static_cast<std::streamsize>(frames.Data.size() - 1));
  for (int i = 1; i < HugeRepeats; ++i) {
    out.write(frames.Data.data() + head,
              static_cast<std::streamsize>(frames.Data.size() - 1 - head));
  }
  out.put(';');
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  corpus.Paths.push_back(path);
  WriteList(corpus, "g");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: trovik_bench_corpus DIR [LETTER]\n");
    return 2;
  }
  using Maker = void (*)(Corpus&);
  const std::vector<std::pair<std::string, Maker>> makers = {
      {"a", MakeSmall},  {"b", MakeTree},
      {"c", MakeAnimations}, {"d", MakeTiny},
      {"e", MakeSmoothAnimations}, {"f", MakeLongReports},
      {"g", MakeHuge},
  };
  try {
    Corpus corpus{argv[1], {}};
    for (const auto& [letter, make] : makers) {
      if (argc == 2 || letter == argv[2]) make(corpus);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trovik_bench_corpus: %s\n", error.what());
    return 1;
  }
  return 0;
}
