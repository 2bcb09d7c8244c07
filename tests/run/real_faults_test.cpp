// The built program when its output fails or the user breaks it, on a real
// system: standard output on /dev/full, a reader that goes away early, a
// file size limit, and Ctrl-C or SIGTERM in the middle of a long run, also
// while the run is blocked on a full pipe, or when they arrive ignored.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "gif_writer.h"
#include "support/child_process.h"
#include "support/json_check.h"
#include "support/process_runner.h"
#include "support/report_texts.h"

namespace {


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
    UninterruptedJson =
        new std::string(RunTrovikBinary({"--json"}, Pictures->Path).Out);
  }
  static void TearDownTestSuite() {
    delete Pictures;
    delete Uninterrupted;
    delete UninterruptedJson;
  }
  static TempDir* Pictures;
  static std::string* Uninterrupted;
  static std::string* UninterruptedJson;
};

TempDir* LongReport::Pictures = nullptr;
std::string* LongReport::Uninterrupted = nullptr;
std::string* LongReport::UninterruptedJson = nullptr;

TEST_F(LongReport, StandardOutputOnDevFullEndsWithStatusTwoAndOneLine) {
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full on this system";
  Child child;
  StartChild(child, Trovik({"-e"}), Pictures->Path, full);
  close(full);
  EXPECT_EQ(WaitForExit(child), 2);
  EXPECT_EQ(ReadToEnd(child.Err),
            ConsoleBanner + "trovik: standard output: No space left on device\n");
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
  EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);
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
    EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);
    ExpectCutShortReport(out, *Uninterrupted);
  }
}

// The JSON lines a break leaves, read to the end: each one whole, the same
// as the uninterrupted report's line, except that the last may be the
// line of the file the break cut short, closed as incomplete.
void ExpectCutShortJson(const std::string& out, const std::string& whole) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  EXPECT_LT(out.size(), whole.size()) << "the run was not cut short";
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = out.substr(start, end - start + 1);
    if (whole.compare(start, line.size(), line) == 0) continue;
    JsonValue value;
    std::string error;
    ASSERT_TRUE(ParseJson(line, value, error)) << error << " at byte " << start;
    ASSERT_EQ(end + 1, out.size()) << "a line unlike the report's at " << start;
    const JsonValue* incomplete = value.Get("incomplete");
    ASSERT_NE(incomplete, nullptr);
    EXPECT_TRUE(incomplete->Bool);
  }
}

TEST_F(LongReport, BreakWhileBlockedOnAFullPipeLeavesWholeJsonLines) {
  Child child;
  StartChild(child, Trovik({"--json"}), Pictures->Path);
  ASSERT_TRUE(WaitUntilPipeIsFull(child.Out));
  ASSERT_EQ(kill(child.Pid, SIGTERM), 0);
  std::string out = ReadToEnd(child.Out);
  EXPECT_EQ(WaitForExit(child), 255);
  EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);
  ExpectCutShortJson(out, *UninterruptedJson);
}

// `timeout 10 trovik -e | stalled-reader`: one SIGTERM, and the reader
// never takes another byte. The break ends the blocked write, the rest of
// the report is given up once the output takes nothing, and the run ends
// by itself with 255; what reached the pipe is the report's beginning.
TEST_F(LongReport, OneBreakEndsARunWhoseOutputIsStalled) {
  for (const char* form : {"-e", "--json"}) {
    SCOPED_TRACE(form);
    const std::string& whole =
        std::string(form) == "-e" ? *Uninterrupted : *UninterruptedJson;
    Child child;
    StartChild(child, Trovik({form}), Pictures->Path);
    ASSERT_TRUE(WaitUntilPipeIsFull(child.Out));
    ASSERT_EQ(kill(child.Pid, SIGTERM), 0);
    ASSERT_EQ(WaitForExit(child, std::chrono::seconds(20)), 255);
    EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);
    std::string out = ReadToEnd(child.Out);
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.size(), whole.size());
    EXPECT_TRUE(whole.compare(0, out.size(), out) == 0)
        << "the " << out.size() << " bytes are not the report's beginning";
  }
}

// No reader ever takes more: the first break ends the write that part of
// the report went through, the termination handler's write of the rest
// then waits for room (for a second at most), and the second break ends
// the process at once. What reached the pipe stays there.
TEST_F(LongReport, BreakEndsAWriteThatPartlyWentThrough) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    Child child;
    StartChild(child, Trovik({"-e"}), Pictures->Path);
    ASSERT_TRUE(WaitUntilPipeIsFull(child.Out));
    ASSERT_EQ(kill(child.Pid, signal), 0);
    ASSERT_TRUE(WaitUntilSignalIsTaken(child, signal));
    ASSERT_EQ(kill(child.Pid, signal), 0);
    EXPECT_EQ(WaitForExit(child), 255);
    std::string out = ReadToEnd(child.Out);
    EXPECT_FALSE(out.empty());
    EXPECT_TRUE(Uninterrupted->compare(0, out.size(), out) == 0)
        << "the " << out.size() << " bytes are not the report's beginning";
    EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);
  }
}

// ulimit -f, in blocks of 512 bytes: the write past the limit fails as any
// output failure does, instead of SIGXFSZ ending the run without a word.
TEST_F(LongReport, FileSizeLimitIsAnOutputFailure) {
  TempDir tmp;
  const std::string path = tmp.Path + "/report.txt";
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  Child child;
  StartChild(child,
             {"/bin/sh", "-c", "ulimit -f 8 && exec \"$0\" \"$@\"",
              TROVIK_BINARY, "-e"},
             Pictures->Path, file);
  close(file);
  EXPECT_EQ(WaitForExit(child), 2);
  EXPECT_EQ(ReadToEnd(child.Err),
            ConsoleBanner + "trovik: standard output: File too large\n");
  int written = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(written, 0);
  std::string out = ReadToEnd(written);
  EXPECT_TRUE(out == Uninterrupted->substr(0, 8 * 512))
      << out.size() << " bytes instead of the report's first 4096";
  close(written);
}

// A run started in the background of a shell script inherits Ctrl-C (and
// here SIGTERM) ignored; they are meant for others, and the run goes on.
TEST_F(LongReport, BreakSignalThatArrivesIgnoredStaysIgnored) {
  const struct {
    const char* Name;
    int Signal;
  } cases[] = {{"INT", SIGINT}, {"TERM", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string script =
        std::string("trap '' ") + c.Name + " && exec \"$0\" \"$@\"";
    Child child;
    StartChild(child, {"/bin/sh", "-c", script, TROVIK_BINARY, "-e"},
               Pictures->Path);
    // Once the pipe is full the program has long set up its signals.
    ASSERT_TRUE(WaitUntilPipeIsFull(child.Out));
    ASSERT_EQ(kill(child.Pid, c.Signal), 0);
    std::string out = ReadToEnd(child.Out);
    EXPECT_TRUE(out == *Uninterrupted)
        << out.size() << " bytes instead of the whole report's "
        << Uninterrupted->size();
    EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);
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
      Heading(PhysicalPath(tmp.Path), "1 File.") + "\n"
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
    EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);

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
