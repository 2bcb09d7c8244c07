// The built program when its output fails or the user breaks it, on a real
// system: standard output on /dev/full, a reader that goes away early, and
// Ctrl-C or SIGTERM in the middle of a long run, also while the run is
// blocked on a full pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "gif_writer.h"
#include "support/child_process.h"
#include "support/process_runner.h"

namespace {

const std::string Banner =
    "Trovik v.1.1  -  GIF File Reporter\n"
    "Reads GIF files and reports on them; never changes a file.\n"
    "\n";

// A directory of 3000 GIF files with a comment and two images each: at
// Extensive some two megabytes of report, far more than a pipe holds.
struct LongReport : testing::Test {
  static void SetUpTestSuite() {
    Pictures = new TempDir;
    GifBytes gif;
    Header(gif, "89a", 16, 16, ScreenPacked(true, 2));
    ColourTable(gif, 4);
    Comment(gif, "one of many");
    for (int i = 0; i < 2; ++i) {
      ImageDescriptor(gif, 0, 0, 16, 16, ImagePacked(false, i == 1, 2));
      Byte(gif, 2);
      SubBlocks(gif, {40}, 0x11);
      Terminator(gif);
    }
    Trailer(gif);
    for (int i = 0; i < 3000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/pic%04d.gif", i);
      WriteFile(Pictures->Path + name, gif.Data);
    }
    Uninterrupted = new std::string(RunTrovikBinary({"-e"}, Pictures->Path).Out);
  }
  static void TearDownTestSuite() {
    delete Pictures;
    delete Uninterrupted;
  }
  static TempDir* Pictures;
  static std::string* Uninterrupted;
};

TempDir* LongReport::Pictures = nullptr;
std::string* LongReport::Uninterrupted = nullptr;

TEST_F(LongReport, StandardOutputOnDevFullEndsWithStatusTwoAndOneLine) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full on this system";
  Child child;
  StartChild(child, Trovik({"-e"}), Pictures->Path, full);
  close(full);
  EXPECT_EQ(WaitForExit(child), 2);
  EXPECT_EQ(ReadToEnd(child.Err),
            Banner + "trovik: standard output: No space left on device\n");
}

// trovik -e | head -c 100
TEST_F(LongReport, ReaderThatClosesThePipeEndsTheRunQuietly) {
  Child child;
  StartChild(child, Trovik({"-e"}), Pictures->Path);
  EXPECT_EQ(ReadSome(child.Out, 100), Uninterrupted->substr(0, 100));
  close(child.Out);
  child.Out = -1;
  // Status 2 of its own, not death by SIGPIPE (128 + 13).
  EXPECT_EQ(WaitForExit(child), 2);
  EXPECT_EQ(ReadToEnd(child.Err), Banner);
}

// The report so far stays whole: a prefix of the uninterrupted report, then
// the termination handler's line end.
void ExpectCutShortReport(const std::string& out, const std::string& whole) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  std::string before = out.substr(0, out.size() - 1);
  EXPECT_LT(before.size(), whole.size()) << "the run was not cut short";
  EXPECT_TRUE(whole.compare(0, before.size(), before) == 0)
      << "not a prefix of the uninterrupted report; " << before.size()
      << " bytes before the final line end";
}

TEST_F(LongReport, BreakWhileBlockedOnAFullPipe) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Child child;
    StartChild(child, Trovik({"-e"}), Pictures->Path);
    ASSERT_TRUE(WaitUntilPipeIsFull(child.Out));
    ASSERT_EQ(kill(child.Pid, signal), 0);
    std::string out = ReadToEnd(child.Out);
    EXPECT_EQ(WaitForExit(child), 255);
    EXPECT_EQ(ReadToEnd(child.Err), Banner);
    ExpectCutShortReport(out, *Uninterrupted);
  }
}

// One file of a gibibyte, sparse: a GIF header, then zeros, each of which
// the Medium walk warns of. The report is practically endless, so the run
// is certainly still going when the break comes.
TEST(RealFaults, BreakInTheMiddleOfALongRun) {
  TempDir tmp;
  GifBytes gif;
  Header(gif, "89a", 16, 16, ScreenPacked(false, 1));
  const std::string path = tmp.Path + "/zeros.gif";
  WriteFile(path, gif.Data);
  ASSERT_EQ(truncate(path.c_str(), off_t{1} << 30), 0);
  const std::string start =
      "Processing Directory: " + PhysicalPath(tmp.Path) + " ... 1 File.\n\n"
      " Filename    Horz Vert Col  Global Map   Color Res.    Images   Lace  LZW Bytes\n"
      " --------    ---- ---- ---  ----------   ----------    ------   ----  ---------\n"
      "zeros.gif      16   16   2   No Glob.    1 Bits/Pix";
  const std::string warning = "Bad Code in file - Possibly Corrupt !";

  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Child child;
    StartChild(child, Trovik({"-m"}), tmp.Path);
    std::string out = ReadSome(child.Out, size_t{1} << 20);
    ASSERT_EQ(kill(child.Pid, signal), 0);
    out += ReadToEnd(child.Out, size_t{1} << 28);
    EXPECT_EQ(WaitForExit(child), 255);
    EXPECT_EQ(ReadToEnd(child.Err), Banner);

    ASSERT_GT(out.size(), start.size());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.substr(0, start.size()), start);
    size_t bad = 0;
    for (size_t i = start.size(); i + 1 < out.size() && bad == 0; ++i) {
      if (out[i] != warning[(i - start.size()) % warning.size()]) bad = i;
    }
    EXPECT_EQ(bad, 0u) << "the warnings are broken at byte " << bad;
  }
}

}  // namespace
