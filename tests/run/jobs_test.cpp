// The built program with workers (--jobs=N) writes the bytes of the
// serial run, whatever N: on a tree of many small files of every kind
// (cut, no GIF, animations, subdirectories), large animations whose
// checks take the time, one whose held report is too long to hold, and
// the real GIF files of other encoders; and the option's own refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/processors.h"
#include "run/run_context.h"
#include "run/settings.h"
#include "support/memory_services.h"
#include "support/process_runner.h"
#include "support/report_texts.h"
#include "support/run_harness.h"

namespace {

GifBytes SmallFile(int i) {
  AnimationOptions options;
  options.Width = static_cast<uint16_t>(8 + i % 13);
  options.Height = static_cast<uint16_t>(6 + i % 7);
  options.Frames = 1 + i % 4;
  options.Bits = 1 + i % 8;
  options.Seed = static_cast<uint32_t>(i + 1);
  options.LocalTables = i % 3 == 0;
  options.Loop = i % 2 == 0 ? 0 : -1;
  return Animation(options);
}

struct ManyJobs : testing::Test {
  static void SetUpTestSuite() {
    Tree = new TempDir;
    const std::string root = Tree->Path;
    MakeDirectory(root + "/small");
    MakeDirectory(root + "/small/sub");
    MakeDirectory(root + "/small/sub/deeper");
    MakeDirectory(root + "/large");
    // Written in the reverse of the list's order.
    for (int i = 399; i >= 0; --i) {
      std::string name = root + "/small/f" + std::to_string(i) + ".gif";
      std::string data = SmallFile(i).Data;
      if (i % 7 == 0) data.resize(data.size() * (i % 5 + 1) / 6);  // cut
      if (i % 11 == 0) data = "not a picture " + std::to_string(i);
      if (i % 23 == 0) data.clear();
      WriteFile(name, data);
    }
    for (int i = 0; i < 30; ++i) {
      const char* dir = i % 2 == 0 ? "/small/sub/" : "/small/sub/deeper/";
      WriteFile(root + dir + "s" + std::to_string(i) + ".gif", SmallFile(i + 7).Data);
    }
    for (int i = 0; i < 6; ++i) {
      AnimationOptions options;
      options.Width = 160;
      options.Height = 120;
      options.Frames = 30;
      options.Seed = static_cast<uint32_t>(100 + i);
      WriteFile(root + "/large/anim" + std::to_string(i) + ".gif",
                Animation(options).Data);
    }
    // Thousands of frames: at -e and in JSON Lines more report than a
    // worker holds, so the pass reports it itself.
    AnimationOptions many;
    many.Width = 4;
    many.Height = 4;
    many.Frames = 4000;
    many.Bits = 2;
    WriteFile(root + "/large/frames.gif", Animation(many).Data);
  }
  static void TearDownTestSuite() { delete Tree; }
  static TempDir* Tree;
};

TempDir* ManyJobs::Tree = nullptr;

const std::vector<std::vector<std::string>> Forms = {
    {"-l"}, {"-m"}, {"-e"},
    {"-l", "--json"}, {"-m", "--json"}, {"-e", "--json"},
    {"-l", "--check"}, {"-m", "--check"}, {"-e", "--check"},
    {"--json", "--check"}, {"--check", "--quiet"},
    {"--csv"}, {"--csv", "--check"},
};

// Every form, with each number of workers, against the serial run.
void ExpectSameWhateverTheJobs(const std::string& directory,
                               const std::string& filespec) {
  for (const auto& form : Forms) {
    std::vector<std::string> args = form;
    args.insert(args.end(), {"-r", filespec});
    std::string shown;
    for (const auto& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> serial = args;
    serial.insert(serial.begin(), "--jobs=1");
    ProcessResult one = RunTrovikBinary(serial, directory);
    ASSERT_NE(one.Out, "");
    for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
      SCOPED_TRACE(jobs);
      std::vector<std::string> parallel = args;
      parallel.insert(parallel.begin(), jobs);
      ProcessResult many = RunTrovikBinary(parallel, directory);
      EXPECT_EQ(many.Status, one.Status);
      EXPECT_EQ(many.Err, one.Err);
      EXPECT_TRUE(many.Out == one.Out) << "the reports differ";
    }
  }
}

TEST_F(ManyJobs, ATreeOfEveryKindOfFileGivesTheSameBytes) {
  ExpectSameWhateverTheJobs(Tree->Path, "*.gif");
}

TEST(RealGifsJobs, GiveTheSameBytes) {
  const std::string shared = TROVIK_SHARED_GIFS;
  ProcessResult probe = RunProcess({"/bin/test", "-d", shared}, "/");
  if (probe.Status != 0) GTEST_SKIP() << "no folder " << shared;
  ExpectSameWhateverTheJobs(shared, "*.*");
}

TEST(JobsOption, RefusesWhatIsNoNumberOfJobs) {
  TempDir tmp;
  const std::string why =
      "trovik: --jobs needs a number of files at once from 1 to 64, as in "
      "--jobs=4\n";
  for (const char* arg : {"--jobs=0", "--jobs=-2", "--jobs=x", "--jobs=",
                          "--jobs", "--jobs=65", "--jobs=1000", "--jobs=+3",
                          "--jobs=2.5"}) {
    SCOPED_TRACE(arg);
    ProcessResult r = RunTrovikBinary({arg}, tmp.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    // The table's last line end follows, as after the --quiet refusals.
    EXPECT_EQ(r.Err, ConsoleBanner + why + "\n");
  }
  // The one-letter switches know no j; the last --jobs counts.
  ProcessResult j = RunTrovikBinary({"-j"}, tmp.Path);
  EXPECT_EQ(j.Status, 1);
  EXPECT_NE(j.Err.find("Unknown Switch in Command Line:  -j"), std::string::npos);
  ProcessResult last = RunTrovikBinary({"--jobs=x", "--jobs=64"}, tmp.Path);
  EXPECT_EQ(last.Status, 0);
  EXPECT_EQ(last.Err, ConsoleBanner);
}

// The run tells each listing of files how many threads it may ask
// statuses from: the number of --jobs, by default the processors up to
// eight; a --jobs refused lists nothing.
TEST(JobsOption, TellsTheListingHowManyThreadsItMayUse) {
  const struct {
    std::vector<std::string> Args;
    std::vector<size_t> Told;
  } cases[] = {
      {{"--jobs=1"}, {1}},
      {{"--jobs=3"}, {3}},
      {{"--jobs=64", "-r", "-l"}, {64}},
      {{"--jobs=0"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    MemoryServices memory;
    memory.AddFile("/pics/a.gif", "GIF89a");
    memory.SetCurrent("/pics");
    RunInMemory(memory, c.Args);
    EXPECT_EQ(memory.ListingThreadsAsked, c.Told);
  }
  MemoryServices memory;
  char program[] = "trovik";
  char* argv[] = {program, nullptr};
  RunTrovik(memory, memory, memory.Tuning(), 1, argv);
  EXPECT_EQ(memory.ListingThreadsAsked,
            std::vector<size_t>{std::min(AvailableProcessors(), DefaultJobsLimit)});
}

}  // namespace

namespace {

// The memory the listing's threads or the workers hold is never what
// makes a run fail where --jobs=1 gets through: a list that runs out of
// memory while they hold some is made again without them, and a worker
// that runs out leaves the rest of the run, later listings included, to
// the run's own thread. Each refusal is the n-th allocation; the serial
// run meets none, and the report is its report byte for byte.
TEST(JobsOption, MemoryTheThreadsHeldNeverChangesTheReport) {
  auto tree = [](MemoryServices& memory) {
    for (int i = 0; i < 6; ++i) {
      memory.AddFile("/pics/a" + std::to_string(i) + ".gif", "GIF89a");
      memory.AddFile("/pics/sub/b" + std::to_string(i) + ".gif", "GIF89a");
    }
    memory.SetCurrent("/pics");
  };
  MemoryServices serial;
  tree(serial);
  RunResult whole = RunInMemory(serial, {"--jobs=1", "-r"});
  ASSERT_EQ(whole.Status, 0);

  bool redone = false;
  bool workersGaveUp = false;
  for (int64_t n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    MemoryServices memory;
    tree(memory);
    memory.Faults.FailAllocation = n;
    RunResult r = RunInMemory(memory, {"--jobs=8", "-r"});
    if (memory.ListingThreadsGivenUp == 0) continue;
    // Once given up, every listing is asked on one thread.
    const auto first1 = std::find(memory.ListingThreadsAsked.begin(),
                                  memory.ListingThreadsAsked.end(), size_t{1});
    ASSERT_NE(first1, memory.ListingThreadsAsked.end());
    EXPECT_TRUE(std::all_of(first1, memory.ListingThreadsAsked.end(),
                            [](size_t t) { return t == 1; }));
    // A refusal of the list's memory redoes that listing; one elsewhere
    // (a worker's) ends the run only where --jobs=1 would end it too, and
    // the serial run here meets no refusal at all.
    if (r.Report.find("Not Enough Memory") == std::string::npos &&
        r.Status == 0) {
      EXPECT_EQ(r.Report, whole.Report);
      // A worker's refusal gives the listing's memory back at once, by a
      // search of the empty mask; a list's, by listing again.
      auto lists = [](const MemoryServices& m) {
        return std::count_if(m.ListingMasks.begin(), m.ListingMasks.end(),
                             [](const std::string& mask) { return !mask.empty(); });
      };
      if (lists(memory) > lists(serial)) {
        redone = true;
      } else {
        workersGaveUp = true;
      }
    }
    EXPECT_EQ(memory.LiveBlocks, 0u);
  }
  EXPECT_TRUE(redone) << "no refusal came while a list was gathered";
  EXPECT_TRUE(workersGaveUp) << "no refusal came in a worker";
}

}  // namespace
