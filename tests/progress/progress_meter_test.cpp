#include "progress/progress_meter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "progress/progress_choice.h"
#include "support/memory_services.h"

namespace {

// A meter over the in-memory console, driven by the test's clock: each
// look is at the time the test names.
struct Meter : testing::Test {
  MemoryServices console;
  ProgressCounters counters;
  ProgressMeter meter{console, counters};

  void SetUp() override {
    console.ConsoleTerminal = true;
    console.Columns = 60;
    ASSERT_TRUE(meter.Prepare(false, 0));
    counters.StartDirectory("/pics");
  }
  // The writes since the last call.
  std::vector<std::string> Taken() {
    std::vector<std::string> writes;
    writes.swap(console.ConsoleWrites);
    return writes;
  }
};

using Writes = std::vector<std::string>;

TEST_F(Meter, AppearsAfterTheDelayAndIsRewrittenInPlace) {
  counters.EndFile(2048, 0);
  for (uint64_t t = 0; t < ProgressDelay; t += ProgressInterval) meter.Look(t);
  EXPECT_EQ(Taken(), Writes{});
  meter.Look(ProgressDelay);
  EXPECT_EQ(Taken(), Writes{"\r0 dirs  1 file  2.0 KiB  4.0 KiB/s  /pics"});
  // Nothing changed: nothing written; the rate changes as time goes on.
  counters.EndFile(0, 0);
  counters.EndDirectory();
  meter.Look(ProgressDelay + ProgressInterval / 2);
  EXPECT_EQ(Taken(), Writes{});
  meter.Look(ProgressDelay + ProgressInterval);
  EXPECT_EQ(Taken(), Writes{"\r1 dir  2 files  2.0 KiB  3.3 KiB/s  /pics"});
  counters.StartDirectory("/p");
  meter.Look(ProgressDelay + 2 * ProgressInterval);
  // Blanks over what the longer line left.
  EXPECT_EQ(Taken(), Writes{"\r1 dir  2 files  2.0 KiB  2.8 KiB/s  /p   "});
}

// At most one write per ProgressInterval, however often it is looked at.
TEST_F(Meter, WritesAtMostTenTimesASecond) {
  size_t writes = 0;
  for (uint64_t t = ProgressDelay; t < ProgressDelay + 1000; t += 7) {
    counters.EndFile(1, 0);
    meter.Look(t);
    writes += Taken().size();
  }
  EXPECT_EQ(writes, 1000 / ProgressInterval);
}

TEST_F(Meter, RateOfTheLastLooks) {
  // Two MiB in the first second, then none: the rate goes to nothing once
  // the look that saw them is the oldest of the RateLooks kept.
  counters.EndFile(2 << 20, 0);
  meter.Look(1000);
  EXPECT_EQ(Taken(), Writes{"\r0 dirs  1 file  2.0 MiB  2.0 MiB/s  /pics"});
  uint64_t t = 1000;
  for (size_t look = 1; look < RateLooks; ++look) {
    meter.Look(t += ProgressInterval);
    for (const std::string& write : Taken()) {
      EXPECT_EQ(write.find(" 0 B/s"), std::string::npos) << look << write;
    }
  }
  meter.Look(t += ProgressInterval);
  const Writes writes = Taken();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].rfind("\r0 dirs  1 file  2.0 MiB  0 B/s  /pics  ", 0), 0u)
      << writes[0];
}

TEST_F(Meter, ShowsErrorsWithCheckCutToTheTerminal) {
  ProgressMeter checking(console, counters);
  ASSERT_TRUE(checking.Prepare(true, 0));
  counters.EndFile(0, 1);
  console.Columns = 30;
  checking.Look(ProgressDelay);
  // One column is left free, so that a terminal that wraps at once does not.
  EXPECT_EQ(Taken(), Writes{"\r0 dirs  1 file  0 B  1 with e"});
  // A terminal that does not tell its width is taken as 80 columns.
  console.Columns = 0;
  checking.Look(ProgressDelay + ProgressInterval);
  EXPECT_EQ(Taken(), Writes{"\r0 dirs  1 file  0 B  1 with errors  0 B/s  /pics"});
  checking.Stop();
  Taken();
}

// The run's own writes of the console find the line gone, and the next
// look puts it back.
TEST_F(Meter, ClearedForTheRunsWritesAndAtTheEnd) {
  meter.Take();
  meter.Give();
  EXPECT_EQ(Taken(), Writes{});  // no line yet: nothing to clear
  meter.Look(ProgressDelay);
  const std::string line = "\r0 dirs  0 files  0 B  0 B/s  /pics";
  const std::string clear = "\r" + std::string(line.size() - 1, ' ') + "\r";
  EXPECT_EQ(Taken(), Writes{line});
  meter.Take();
  console.WriteConsole("trovik: a note\n");
  meter.Give();
  EXPECT_EQ(Taken(), (Writes{clear, "trovik: a note\n"}));
  meter.Look(ProgressDelay + ProgressInterval);
  EXPECT_EQ(Taken(), Writes{line});
  meter.Stop();
  EXPECT_EQ(Taken(), Writes{clear});
  meter.Look(ProgressDelay + 2 * ProgressInterval);
  meter.Stop();
  EXPECT_EQ(Taken(), Writes{});
}

// While the run writes the console, a look leaves the line alone and
// returns at once: the meter never waits for the run.
TEST_F(Meter, ALookNeverWaitsForTheRun) {
  meter.Take();
  std::thread look([&] { meter.Look(ProgressDelay); });
  look.join();
  meter.Give();
  EXPECT_EQ(Taken(), Writes{});
  meter.Look(ProgressDelay + ProgressInterval);
  EXPECT_EQ(Taken().size(), 1u);
}

TEST(ProgressCounters, KeepThePathsEndWithAWholeCharacter) {
  ProgressCounters counters;
  std::string path;
  path.reserve(ProgressPathRoom);
  bool cut = true;
  ASSERT_TRUE(counters.Directory(path, cut));
  EXPECT_EQ(path, "");
  EXPECT_FALSE(cut);
  counters.StartDirectory("/a");
  ASSERT_TRUE(counters.Directory(path, cut));
  EXPECT_EQ(path, "/a");
  // U+00E9 is two bytes: the room's first byte is the second of them.
  const std::string tail(ProgressPathRoom - 1, 'x');
  counters.StartDirectory("/\xc3\xa9" + tail);
  ASSERT_TRUE(counters.Directory(path, cut));
  EXPECT_EQ(path, tail);
  EXPECT_TRUE(cut);
  counters.EndFile(5, 1);
  counters.EndFile(6, 2);
  counters.EndDirectory();
  const ProgressFigures figures = counters.Figures();
  EXPECT_EQ(figures.Directories, 1u);
  EXPECT_EQ(figures.Files, 2u);
  EXPECT_EQ(figures.Bytes, 11u);
  EXPECT_EQ(figures.WithErrors, 2u);
}

TEST(ProgressChoice, ShownOnATerminalUnlessTheReportIsThereToo) {
  const struct {
    ProgressChoice Choice;
    bool Console, Report, Shown;
  } cases[] = {
      {ProgressChoice::Auto, true, false, true},
      {ProgressChoice::Auto, true, true, false},
      {ProgressChoice::Auto, false, false, false},
      {ProgressChoice::Forced, true, true, true},
      {ProgressChoice::Forced, true, false, true},
      {ProgressChoice::Forced, false, true, false},
      {ProgressChoice::Forced, false, false, false},
      {ProgressChoice::Off, true, false, false},
      {ProgressChoice::Off, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressShown(c.Choice, c.Console, c.Report), c.Shown)
        << static_cast<int>(c.Choice) << c.Console << c.Report;
  }
}

}  // namespace
