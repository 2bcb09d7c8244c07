// The per-file path over a file held in memory: open, first refill, header,
// block walk, summary, close, as the directory pass takes each file, with
// the services of the tests in place of the system. The walk's bytes per
// second stand next to those of memcpy over the same bytes through a buffer
// of the same size, which is all that reading them can cost.
//
// The LZW checker alone, fed every sub-block of every image of one
// animation of corpus (c) (noise) and of (e) (drawn), in bytes of image
// data a second: the counting that --check adds to the walk.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drawn_animation.h"
#include "gif/byte_reader.h"
#include "gif/lzw_check.h"
#include "gif_writer.h"
#include "run/switches.h"
#include "support/walk_fixture.h"

namespace {

// One animation as corpus (c) holds them: 100 frames of 420 by 420, about
// 24 MB, so the file is much larger than the caches, as on disk.
const std::string& Animation24() {
  static const std::string data = [] {
    AnimationOptions options;
    options.Width = 420;
    options.Height = 420;
    options.Frames = 100;
    options.Seed = 1;
    return Animation(options).Data;
  }();
  return data;
}

// One file of corpus (a): a 40 by 40 screen with a 256-colour table.
const std::string& SmallGif() {
  static const std::string data = [] {
    AnimationOptions options;
    options.Width = 40;
    options.Height = 40;
    options.Frames = 1;
    options.Loop = -1;
    return Animation(options).Data;
  }();
  return data;
}

const std::string& Drawn() {
  static const std::string data = DrawnAnimation(1).Data;
  return data;
}

// An image's data as the walk hands it to the checker: the sub-blocks'
// bytes, each with its offset in the file.
struct ImageData {
  uint8_t MinCodeSize = 0;
  uint64_t Pixels = 0;
  uint64_t MinCodeSizeOffset = 0;
  std::vector<std::pair<size_t, size_t>> Blocks;  // offset, size
};

// The images of a file the writer made whole (no checks: it is well formed).
std::vector<ImageData> ImagesOf(const std::string& gif) {
  auto byte = [&](size_t at) { return static_cast<uint8_t>(gif[at]); };
  auto word = [&](size_t at) { return size_t{byte(at)} | size_t{byte(at + 1)} << 8; };
  auto table = [&](uint8_t packed) {
    return packed & 0x80 ? 3 * (size_t{2} << (packed & 7)) : 0;
  };
  std::vector<ImageData> images;
  size_t at = 13 + table(byte(10));
  while (byte(at) != 0x3B) {
    ImageData image;
    if (byte(at) == 0x21) {
      at += 2;
    } else {
      image.Pixels = uint64_t{word(at + 5)} * word(at + 7);
      at += 10 + table(byte(at + 9));
      image.MinCodeSizeOffset = at;
      image.MinCodeSize = byte(at++);
    }
    for (; byte(at) != 0; at += 1 + byte(at))
      if (image.Pixels != 0) image.Blocks.emplace_back(at + 1, byte(at));
    ++at;
    if (image.Pixels != 0) images.push_back(image);
  }
  return images;
}

void BM_LzwCheck(benchmark::State& state, const std::string& (*content)()) {
  const std::string& gif = content();
  const std::vector<ImageData> images = ImagesOf(gif);
  const auto* bytes = reinterpret_cast<const uint8_t*>(gif.data());
  static LzwCheck check;
  int64_t lzwBytes = 0;
  for (const ImageData& image : images)
    for (const auto& block : image.Blocks) lzwBytes += int64_t(block.second);
  for (auto _ : state) {
    for (const ImageData& image : images) {
      StartLzwCheck(check, image.MinCodeSize, image.Pixels, 256,
                    image.MinCodeSizeOffset);
      for (const auto& block : image.Blocks)
        FeedLzwCheck(check, bytes + block.first, block.second, block.first);
      const LzwResult& result = FinishLzwCheck(check, false);
      if (result.FindingCount != 0 || result.Pixels != image.Pixels) {
        state.SkipWithError("the checker finds fault with the writer's image");
        return;
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * lzwBytes);
  state.counters["pixels/byte"] =
      double(images.size() * images.front().Pixels) / double(lzwBytes);
}

// The reader and the report as the directory pass holds them before its
// first file, the level from its switch; the file is put in place once.
struct FileRun : ReaderFixture {
  FileRun(const std::string& content, char levelSwitch)
      : ReaderFixture(LevelOf(levelSwitch)) {
    Put(content, "FILE.GIF");
  }

  static DetailLevel LevelOf(char levelSwitch) {
    MemoryServices services;
    RunIo io{services};
    CommandLine line;
    line.Switches = {levelSwitch};
    return ApplySwitches(io, line).Level;
  }

  // What the directory pass does for each file of its list.
  void ReportFile() {
    StartFile(Reader, Record.Name);
    Walk();
    EndFile(Reader);
    // The report would reach standard output, and the logs of requests are
    // the tests'; here none may pile up.
    Memory.Report.clear();
    Memory.Log.clear();
    Memory.Requests.clear();
  }
};

void BM_Walk(benchmark::State& state, char levelSwitch) {
  const std::string& content = Animation24();
  FileRun file(content, levelSwitch);
  for (auto _ : state) file.ReportFile();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& content = Animation24();
  std::vector<uint8_t> buffer(ReadBufferSize);
  for (auto _ : state) {
    for (size_t offset = 0; offset < content.size(); offset += buffer.size()) {
      size_t count = std::min(buffer.size(), content.size() - offset);
      std::memcpy(buffer.data(), content.data() + offset, count);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
}

// Limited: what the per-file path costs apart from the system, per file.
void BM_SmallFileLimited(benchmark::State& state) {
  FileRun file(SmallGif(), 'l');
  for (auto _ : state) file.ReportFile();
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_Walk, Medium, 'm')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, Extensive, 'e')->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFileLimited);
BENCHMARK_CAPTURE(BM_LzwCheck, Noise, Animation24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzwCheck, Drawn, Drawn)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
