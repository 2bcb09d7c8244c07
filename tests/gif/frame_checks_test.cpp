// The images of one large file checked by several threads (frame_checks.h)
// give the report, the console and the status of the walk alone, byte for
// byte: in every form, with findings in many images, images that go to the
// threads, that the walk checks itself as too small and that overflow
// their slot, and with every end part way through the file. The thresholds
// and the window are lowered through the tuning, so that a small file
// takes that way. The pool's own interleavings are forced in
// job_pool_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gif_writer.h"
#include "support/run_harness.h"

namespace {

struct Built {
  std::string Data;
  std::vector<uint64_t> ImageStarts;  // of each image's separator
};

std::vector<uint8_t> Noise(size_t count, uint32_t seed, unsigned range) {
  std::vector<uint8_t> pixels(count);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& p : pixels) {
    x = x * 1664525u + 1013904223u;
    p = static_cast<uint8_t>((x >> 24) % range);
  }
  return pixels;
}

// A global table of 16 entries: images of 8-bit indexes go beyond it.
// Between the images, graphic controls, comments and now and then a stray
// byte; some images lack pixels, hold a code beyond the table or go
// beyond the colour table.
Built Make(int images) {
  Built built;
  GifBytes gif;
  Header(gif, "89a", 120, 100, ScreenPacked(true, 4));
  ColourTable(gif, 16);
  NetscapeLoop(gif, 0);
  for (int i = 0; i < images; ++i) {
    GraphicControl(gif, static_cast<uint16_t>(i % 7));
    if (i % 5 == 2) Comment(gif, "frame " + std::to_string(i));
    if (i % 11 == 6) Byte(gif, 0x00);
    built.ImageStarts.push_back(gif.Data.size());
    const uint16_t side = static_cast<uint16_t>(4 + (i * 37) % 100);
    const unsigned range = i % 4 == 3 ? 256 : 16;
    std::vector<uint8_t> pixels = Noise(size_t{side} * side, i, range);
    if (i % 6 == 1) {
      // Half the pixels, then the end code.
      ImageDescriptor(gif, 0, 0, side, side, 0);
      Byte(gif, 8);
      DataChain(gif, LzwEncode(pixels.data(), pixels.size() / 2, 8));
    } else if (i % 9 == 4) {
      ImageDescriptor(gif, 0, 0, side, side, 0);
      Byte(gif, 4);
      DataChain(gif, LzwCodes({16, 1, 2, 3, 4000 % 32, 31, 17}, 4));
    } else {
      IndexImage image;
      image.Width = side;
      image.Height = side;
      image.Bits = 8;
      image.Pixels = pixels;
      Image(gif, image);
    }
  }
  Trailer(gif);
  built.Data = gif.Data;
  return built;
}

const Built& Sample() {
  static const Built sample = Make(60);
  return sample;
}

// Of a long report: a break or a failed output part way meets the
// report buffer's writes many times within the file.
const Built& Long() {
  static const Built sample = [] {
    AnimationOptions options;
    options.Width = 8;
    options.Height = 8;
    options.Frames = 2500;
    options.Bits = 5;
    Built built;
    built.Data = Animation(options).Data;
    return built;
  }();
  return sample;
}

using Inject = void (*)(MemoryServices&, const Built&);

// The threads the run asked for: none where the walk checked every image
// itself.
uint64_t ThreadsAsked = 0;
bool TookBack = false;
bool ExpectTakeBack = false;
// Of the sample, the smallest images are the walk's; of the long report's
// tiny frames, none.
uint64_t ImageWorth = 300;

RunResult RunOver(const Built& file, const std::vector<std::string>& form,
                  const char* jobs, Inject inject, size_t window) {
  MemoryServices memory;
  memory.FileWorthFrames = 0;
  memory.ImageWorthFrame = ImageWorth;
  memory.FrameWindow = window;
  memory.AddFile("/p/big.gif", file.Data);
  memory.SetCurrent("/p");
  if (inject != nullptr) inject(memory, file);
  std::vector<std::string> args = form;
  args.push_back("big.gif");
  args.push_back(jobs);  // the last --jobs counts
  RunResult result = RunInMemory(memory, args);
  EXPECT_EQ(memory.OpenFiles(), 0u);
  EXPECT_EQ(memory.LiveBlocks, 0u);
  ThreadsAsked = memory.ThreadsAsked;
  TookBack = memory.Faults.TookBack;
  return result;
}

void ExpectSame(const Built& file, const std::vector<std::string>& form,
                Inject inject) {
  const RunResult alone = RunOver(file, form, "--jobs=1", inject, FrameWindowBytes);
  // A window so small that the larger images overflow their slots, and
  // one that holds them all.
  for (size_t window : {size_t{24 * 1024}, FrameWindowBytes}) {
    for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
      SCOPED_TRACE(std::string(jobs) + " window " + std::to_string(window));
      const RunResult threads = RunOver(file, form, jobs, inject, window);
      EXPECT_EQ(threads.Report, alone.Report);
      EXPECT_EQ(threads.Console, alone.Console);
      EXPECT_EQ(threads.Status, alone.Status);
      // A fault may end the run before the file.
      if (inject == nullptr) {
        EXPECT_GT(ThreadsAsked, 0u) << "the images were not handed to threads";
      }
      if (ExpectTakeBack) {
        EXPECT_TRUE(TookBack) << "the frame checks held nothing";
      }
    }
  }
}

const std::vector<std::vector<std::string>> Forms = {
    {"--check", "-l"},    {"--check", "-m"},   {"--check", "-e"},
    {"--check", "--json"}, {"--check", "--csv"}, {"--check", "--quiet"},
    {"--check", "--html"},
};

struct Fault {
  const char* Name;
  Inject Apply;
};

const std::vector<Fault> Faults = {
    {"whole", nullptr},
    {"cut inside image 40",
     [](MemoryServices& m, const Built& b) {
       m.Find("/p/big.gif")->Content.resize(b.ImageStarts[40] + 200);
     }},
    {"cut in the descriptor of image 50",
     [](MemoryServices& m, const Built& b) {
       m.Find("/p/big.gif")->Content.resize(b.ImageStarts[50] + 5);
     }},
    {"read fails inside image 33",
     [](MemoryServices& m, const Built& b) {
       m.Faults.FailReadAt["/p/big.gif"] = b.ImageStarts[33] + 700;
     }},
    {"no thread",
     [](MemoryServices& m, const Built&) { m.Faults.RefuseThreadsFrom = 1; }},
    // The walk, waiting for each image, checks every one itself.
    {"threads that take nothing",
     [](MemoryServices& m, const Built&) { m.ThreadsWaitForAClose = true; }},
};

TEST(FrameChecks, EveryFormAndEveryEndAsTheWalkAlone) {
  ImageWorth = 300;
  for (const Fault& fault : Faults) {
    for (const auto& form : Forms) {
      SCOPED_TRACE(std::string(fault.Name) + ", " + form[1]);
      ExpectSame(Sample(), form, fault.Apply);
    }
  }
}

TEST(FrameChecks, ABreakOrAFailedOutputPartWayAsTheWalkAlone) {
  ImageWorth = 0;
  const RunResult whole = RunOver(Long(), {"--check", "-e"}, "--jobs=1", nullptr,
                                  FrameWindowBytes);
  ASSERT_GT(whole.Report.size(), 3 * ReportBufferLimit);
  static size_t at = 0;
  for (size_t point : {size_t{100}, whole.Report.size() / 2, whole.Report.size() - 50}) {
    at = point;
    SCOPED_TRACE("at byte " + std::to_string(at));
    ExpectSame(Long(), {"--check", "-e"}, [](MemoryServices& m, const Built&) {
      m.Faults.BreakAfterWrite = static_cast<int64_t>(at);
    });
    ExpectSame(Long(), {"--check", "--json"}, [](MemoryServices& m, const Built&) {
      m.Faults.FailWriteAfter = static_cast<int64_t>(at);
    });
    // The run's thread takes the threads and the window back with images
    // in flight (the last point comes after the file, with the threads
    // gone): the walk checks the rest, and the report goes on whole.
    ExpectTakeBack = at < whole.Report.size() / 2 + 1;
    for (const char* form : {"-e", "--json"}) {
      SCOPED_TRACE(std::string("taken back, ") + form);
      ExpectSame(Long(), {"--check", form}, [](MemoryServices& m, const Built&) {
        m.Faults.TakeBackAfterWrite = static_cast<int64_t>(at);
      });
    }
    ExpectTakeBack = false;
  }
  // The write that fails comes while what was held before a failed read
  // goes out: the run ends for the output, as the walk alone ends at its
  // next request, and the read's failure is never told. The reads fail at
  // points close enough that one comes soon after the first write.
  static uint64_t failAt = 0;
  for (int k = 1; k < 40; ++k) {
    failAt = Long().Data.size() * k / 40;
    SCOPED_TRACE("read fails at " + std::to_string(failAt));
    ExpectSame(Long(), {"--check", "-e"}, [](MemoryServices& m, const Built&) {
      m.Faults.FailWriteAfter = 100;
      m.Faults.FailReadAt["/p/big.gif"] = failAt;
    });
  }
}

}  // namespace

namespace {

// A large file among enough small ones for the workers: no worker takes
// it, so that the pass, the workers paused, has its images checked by the
// frame checks' threads; the report is the walk alone's.
TEST(FrameChecks, ALargeFileAmongTheWorkersFilesIsThePasss) {
  ImageWorth = 300;
  auto run = [](const char* jobs, std::thread::id& opener) {
    MemoryServices memory;
    memory.FileWorthFrames = Sample().Data.size();
    memory.ImageWorthFrame = ImageWorth;
    const std::string tiny(
        "GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
    for (int i = 0; i < 80; ++i) {
      memory.AddFile("/p/f" + std::to_string(100 + i) + ".gif", tiny);
    }
    memory.AddFile("/p/f150big.gif", Sample().Data);
    memory.SetCurrent("/p");
    memory.OnOpen = [&opener](const std::string& name) {
      if (name == "f150big.gif") opener = std::this_thread::get_id();
    };
    RunResult result = RunInMemory(memory, {"--check", "-m", "*.gif", jobs});
    EXPECT_EQ(memory.LiveBlocks, 0u);
    return result;
  };
  std::thread::id opener;
  const RunResult alone = run("--jobs=1", opener);
  for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    const RunResult wide = run(jobs, opener);
    EXPECT_EQ(opener, std::this_thread::get_id()) << "a worker opened the large file";
    EXPECT_EQ(wide.Report, alone.Report);
    EXPECT_EQ(wide.Console, alone.Console);
    EXPECT_EQ(wide.Status, alone.Status);
  }
}

}  // namespace
