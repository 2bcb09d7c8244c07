// The built program under every limit of its address space, from one
// under which it cannot even be loaded to one that fits the whole run:
// memory that runs out ends the run with the list's refusal (status 1) or
// a note naming what it was for (status 2), never by an abort; and in
// JSON Lines every line written is whole.

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <string>

#include "gif_writer.h"
#include "run/run_context.h"
#include "support/json_check.h"
#include "support/process_runner.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

const char* const Prlimit = "/usr/bin/prlimit";
const char* const Taskset = "/usr/bin/taskset";

// The first processor the test is given, so that a run pinned to one stays
// among those the test may use.
std::string FirstProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "0";
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) return std::to_string(cpu);
  }
  return "0";
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct Outcomes {
  int Full = 0, ListMemory = 0, Fatal = 0, NotLoaded = 0;
};

// Under a limit a run may: not be loaded at all (the loader's own failure,
// before any of the program runs); end with the list's memory message and
// status 1; end with status 2 and one note that memory ran out, its report
// a prefix of the whole; or write the whole report.
void Classify(const ProcessResult& r, const std::string& full,
              const std::string& heading, Outcomes& seen, size_t kib) {
  SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
  const std::string note = ": Cannot allocate memory\n";
  if (r.Status == 127 && r.Out.empty() &&
      r.Err.find(Banner) == std::string::npos) {
    ++seen.NotLoaded;
  } else if (r.Status == 0) {
    EXPECT_EQ(r.Out, full);
    EXPECT_EQ(r.Err, Banner);
    ++seen.Full;
  } else if (r.Status == 1 &&
             r.Out.find("Not Enough Memory - Too many files!") !=
                 std::string::npos) {
    EXPECT_EQ(r.Out, heading + "Not Enough Memory - Too many files!\n\n");
    ++seen.ListMemory;
  } else if (r.Status == 1 && EndsWith(r.Err, note)) {
    // A listing that memory cut short: the run goes on with what it got.
    ++seen.Fatal;
  } else if (r.Status == 2) {
    EXPECT_TRUE(EndsWith(r.Err, note)) << r.Err;
    // Empty when memory ran out before the report began; otherwise what
    // came before the failure and the line end the run closes with.
    if (!r.Out.empty()) {
      EXPECT_EQ(full.compare(0, r.Out.size() - 1, r.Out, 0, r.Out.size() - 1),
                0)
          << "not a prefix of the whole report";
    }
    ++seen.Fatal;
  } else {
    ADD_FAILURE() << "status " << r.Status << "\n" << r.Err;
  }
}

TEST(MemoryLimits, EveryLimitEndsAsDesigned) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers reserve address space";
  if (access(Prlimit, X_OK) != 0) GTEST_SKIP() << "prlimit not installed";
  TempDir tmp;
  const std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
  for (int i = 0; i < 3000; ++i) {
    WriteFile(tmp.Path + "/f" + std::to_string(i) + ".gif", gif);
  }
  ProcessResult whole = RunTrovikBinary({"*.gif"}, tmp.Path);
  ASSERT_EQ(whole.Status, 0);
  const std::string heading =
      "Processing Directory: " + PhysicalPath(tmp.Path) + " ... ";

  // From 2000 KiB: the program linked with the C++ runtime inside needs
  // less to be loaded than one that maps the shared libstdc++.
  Outcomes seen;
  for (size_t kib = 2000; kib <= 9000; kib += 25) {
    ProcessResult r = RunProcess(
        {Prlimit, "--as=" + std::to_string(kib * 1024), TROVIK_BINARY, "*.gif"},
        tmp.Path);
    Classify(r, whole.Out, heading, seen, kib);
  }
  // The range reaches from a program that cannot be loaded to the whole
  // report, through the list's own message and the fatal failure.
  EXPECT_GT(seen.NotLoaded, 0);
  EXPECT_GT(seen.Full, 0);
  EXPECT_GT(seen.ListMemory, 0);
  EXPECT_GT(seen.Fatal, 0);
}

// A file of a million empty comments, whose line lists 4 MiB of
// extension objects, under every limit from one that cannot load the
// program to one that fits the run: every line written parses, strictly,
// and ends with its line end. A file's line that memory cut short is
// closed as incomplete, with the extensions listed so far whole and
// counted, unless the list had reached its limit.
TEST(MemoryLimits, EveryJsonLineIsWhole) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers reserve address space";
  if (access(Prlimit, X_OK) != 0) GTEST_SKIP() << "prlimit not installed";
  TempDir tmp;
  std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
  for (int i = 0; i < 1000000; ++i) gif.append("!\xFE\x00", 3);
  gif += ';';
  WriteFile(tmp.Path + "/many.gif", gif);
  ProcessResult whole = RunTrovikBinary({"--json", "*.gif"}, tmp.Path);
  ASSERT_EQ(whole.Status, 0);

  Outcomes seen;
  size_t cutShort = 0;
  // From below the least the program loads in (its C++ runtime linked
  // inside) to a limit the whole run fits.
  for (size_t kib = 1500; kib <= 32000; kib += 500) {
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    ProcessResult r = RunProcess({Prlimit, "--as=" + std::to_string(kib * 1024),
                                  TROVIK_BINARY, "--json", "*.gif"},
                                 tmp.Path);
    if (r.Status == 127 && r.Out.empty() &&
        r.Err.find(Banner) == std::string::npos) {
      ++seen.NotLoaded;
      continue;
    }
    ASSERT_TRUE(r.Out.empty() || r.Out.back() == '\n') << "no line end at the end";
    size_t start = 0;
    for (size_t end; (end = r.Out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      JsonValue line;
      std::string error;
      const std::string text = r.Out.substr(start, end - start);
      ASSERT_TRUE(ParseJson(text, line, error))
          << error << " in the line at byte " << start << ": "
          << text.substr(0, 200) << " ... " << text.substr(text.size() - std::min<size_t>(text.size(), 200));
      const JsonValue* incomplete = line.Get("incomplete");
      if (incomplete != nullptr && incomplete->Bool) {
        ++cutShort;
        if (!line.Get("extensions_truncated")->Bool) {
          EXPECT_EQ(line.Get("extension_count")->Text,
                    std::to_string(line.Get("extensions")->Items.size()));
        }
      }
    }
    if (r.Status == 0) {
      EXPECT_EQ(r.Out, whole.Out);
      ++seen.Full;
    } else {
      EXPECT_EQ(r.Status, 2) << r.Err;
      EXPECT_TRUE(EndsWith(r.Err, ": Cannot allocate memory\n")) << r.Err;
      ++seen.Fatal;
    }
  }
  EXPECT_GT(seen.NotLoaded, 0);
  EXPECT_GT(seen.Full, 0);
  EXPECT_GT(cutShort, 0u) << "no limit cut the file's line short";
}

}  // namespace

namespace {

// A 2x2 image; the start of a 1x1 animation, and one frame of it.
const std::string Tiny(
    "GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF"
    "\x2C\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x44\x02\x05\x00;",
    36);
const std::string FrameHead(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
const std::string OneFrame(
    "\x21\xF9\x04\x00\x01\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00"
    "\x01\x00\x00\x02\x02\x4C\x01\x00",
    23);

// A file of so many images of noise, each of more data than an image worth
// its hand-over, among which the JSON line holds a growing list of
// comments, so that the run's own thread asks for more as the file goes
// on: of 48 images as of 64 it is above the size from which its images go
// to the frame checks' threads.
std::string FramesFile(int images) {
  std::vector<uint8_t> pixels(256 * 256);
  uint32_t x = 1;
  for (uint8_t& p : pixels) {
    x = x * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(x >> 24);
  }
  const std::string data = LzwEncode(pixels.data(), pixels.size(), 8);
  GifBytes gif;
  Header(gif, "89a", 256, 256, ScreenPacked(true, 8));
  ColourTable(gif, 256);
  for (int i = 0; i < images; ++i) {
    for (int k = 0; k < 4000; ++k) Comment(gif, "");
    ImageDescriptor(gif, 0, 0, 256, 256, 0);
    Byte(gif, 8);
    DataChain(gif, data);
  }
  Trailer(gif);
  return gif.Data;
}

// Under the limits where --jobs=8 once ended otherwise than --jobs=1: a
// listing of long names whose threads and batches took the list's memory
// or cut the listing short; files of many frames whose workers held
// memory that the run's own thread then lacked, or left the heap another
// than a run without them has; a large file whose frame checks held their
// window while the file's line grew; a smaller one, whose listing's
// batches stayed mapped, and whose ring of held facts stayed after the
// frame checks were taken back, while its line grew; a tree of small
// directories, where the directories listed ahead of their turn and held
// open take memory too; and, on one processor, where the run's thread
// meets exhaustion while workers are in their files rather than after
// they found it. Both widths give the same report and status, also where
// the serial run itself fails.
TEST(MemoryLimits, WorkersEndAsTheSerialRunEnds) {
  if (Sanitized) GTEST_SKIP() << "the sanitizers reserve address space";
  if (access(Prlimit, X_OK) != 0) GTEST_SKIP() << "prlimit not installed";
  const bool pinned = access(Taskset, X_OK) == 0;
  const std::string processor = FirstProcessor();
  TempDir tmp;
  MakeDirectory(tmp.Path + "/names");
  MakeDirectory(tmp.Path + "/held");
  MakeDirectory(tmp.Path + "/large");
  MakeDirectory(tmp.Path + "/below");
  WriteFile(tmp.Path + "/large/frames.gif", FramesFile(64));
  WriteFile(tmp.Path + "/below/frames.gif", FramesFile(48));
  for (int i = 0; i < 1500; ++i) {
    WriteFile(tmp.Path + "/names/f" + std::to_string(10000 + i) +
                  std::string(140, 'x') + ".gif",
              Tiny);
  }
  std::string frames;
  for (int i = 0; i < 3000; ++i) frames += OneFrame;
  for (int i = 0; i < 40; ++i) {
    const size_t count = i % 4 == 0 ? 3000 : 200;
    WriteFile(tmp.Path + "/held/h" + std::to_string(100 + i) + ".gif",
              FrameHead + frames.substr(0, count * OneFrame.size()) + ";");
  }
  MakeDirectory(tmp.Path + "/walk");
  for (int top = 0; top < 12; ++top) {
    const std::string level = tmp.Path + "/walk/t" + std::to_string(10 + top);
    MakeDirectory(level);
    for (int sub = 0; sub < 12; ++sub) {
      const std::string dir = level + "/s" + std::to_string(10 + sub);
      MakeDirectory(dir);
      for (int i = 0; i < 10; ++i) {
        const size_t count = 1 + (i * 7 + sub) % 40;
        WriteFile(dir + "/f" + std::to_string(i) + ".gif",
                  FrameHead + frames.substr(0, count * OneFrame.size()) + ";");
      }
    }
  }
  const struct {
    const char* Tree;
    std::vector<std::string> Args;
    size_t Kib;
  } cases[] = {
      {"names", {"names/*"}, 3300},  // the serial list fails too
      {"names", {"names/*"}, 3500},
      {"names", {"names/*"}, 3800},
      {"names", {"names/*"}, 4200},
      {"names", {"-m", "--check", "names/*"}, 3400},
      {"names", {"-m", "--check", "names/*"}, 3500},
      {"names", {"-m", "--check", "names/*"}, 4000},
      {"held", {"--json", "--check", "held/*"}, 3700},  // the serial run fails too
      {"held", {"--json", "--check", "held/*"}, 3760},
      {"held", {"--json", "--check", "held/*"}, 3900},
      {"held", {"--json", "--check", "held/*"}, 4100},
      {"held", {"--json", "--check", "held/*"}, 4500},
      {"held", {"--json", "--check", "held/*"}, 5000},
      {"held", {"--json", "--check", "held/*"}, 6500},
      {"held", {"--json", "--check", "held/*"}, 8000},
      {"walk", {"-r", "--json", "--check", "walk"}, 3200},  // the serial run fails too
      {"walk", {"-r", "--json", "--check", "walk"}, 3300},
      {"walk", {"-r", "--json", "--check", "walk"}, 4000},
      {"walk", {"-r", "--json", "--check", "walk"}, 5000},
      {"walk", {"-r", "--json", "--check", "walk"}, 6500},
      {"walk", {"-r", "--json", "--check", "walk"}, 8000},
      {"large", {"--json", "--check", "large/*"}, 12000},  // the serial run fails too
      {"large", {"--json", "--check", "large/*"}, 13000},
      {"large", {"--json", "--check", "large/*"}, 14000},
      {"large", {"--json", "--check", "large/*"}, 16000},
      {"large", {"--json", "--check", "large/*"}, 18000},
      {"below", {"--json", "--check", "below/*"}, 10700},  // the serial run fails too
      {"below", {"--json", "--check", "below/*"}, 11000},
      {"below", {"--json", "--check", "below/*"}, 12500},
      {"below", {"--json", "--check", "below/*"}, 12600},
      {"below", {"--json", "--check", "below/*"}, 13000},
  };
  for (const auto& c : cases) {
    auto run = [&](const char* jobs, bool onOne) {
      std::vector<std::string> line;
      if (onOne) line = {Taskset, "-c", processor};
      line.insert(line.end(), {Prlimit, "--as=" + std::to_string(c.Kib * 1024),
                               TROVIK_BINARY, jobs});
      line.insert(line.end(), c.Args.begin(), c.Args.end());
      return RunProcess(line, tmp.Path);
    };
    ProcessResult serial = run("--jobs=1", false);
    for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
      for (bool onOne : {false, true}) {
        if (onOne && !pinned) continue;
        SCOPED_TRACE(std::string(c.Tree) + " at " + std::to_string(c.Kib) +
                     " KiB, " + jobs + (onOne ? " on one processor" : ""));
        ProcessResult wide = run(jobs, onOne);
        EXPECT_EQ(wide.Status, serial.Status);
        EXPECT_TRUE(wide.Out == serial.Out) << "the reports differ";
        EXPECT_EQ(wide.Err, serial.Err);
      }
    }
  }
}

}  // namespace
