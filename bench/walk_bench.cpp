// The per-file path over a file held in memory: open, first refill, header,
// block walk, summary, close, as the directory pass takes each file, with
// the services of the tests in place of the system. The walk's bytes per
// second stand next to those of memcpy over the same bytes through a buffer
// of the same size, which is all that reading them can cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gif/byte_reader.h"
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

// The reader and the report as the directory pass holds them before its
// first file, the level from its switch; the file is put in place once.
struct FileRun : ReaderFixture {
  FileRun(const std::string& content, char levelSwitch)
      : ReaderFixture(LevelOf(levelSwitch)) {
    Put(content, "FILE.GIF");
  }

  static DetailLevel LevelOf(char levelSwitch) {
    MemoryServices services;
    Output out{services};
    CommandLine line;
    line.Switches = {levelSwitch};
    return ApplySwitches(out, line).Level;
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

BENCHMARK_MAIN();
