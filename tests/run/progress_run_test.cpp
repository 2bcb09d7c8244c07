// The progress line in whole runs over the in-memory services, whose
// console is a terminal and whose clock moves a second at every look, so
// that the line is due at the first one.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/run_harness.h"
#include "support/terminal_screen.h"
#include "support/two_by_two.h"

namespace {

// A tree whose walk writes a console note between its files: the
// directory "locked" cannot be entered, and is met after "a".
void MakeTree(MemoryServices& memory) {
  const std::string gif = TwoByTwoGif();
  memory.AddFile("/r/A.GIF", gif);
  memory.AddFile("/r/a/B.GIF", gif);
  memory.AddFile("/r/a/C.GIF", gif.substr(0, gif.size() - 6));
  memory.AddDirectory("/r/locked");
  memory.Faults.FailChangeInto["/r/locked"] = EACCES;
  memory.AddFile("/r/z/D.GIF", gif);
  memory.SetCurrent("/r");
}

// Holds the run at the open of `name` until the progress line has been
// written, from whichever thread opens it.
void HoldUntilTheLineIsUp(MemoryServices& memory, const std::string& name) {
  memory.OnOpen = [&memory, name](const std::string& opened) {
    if (opened != name) return;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (memory.LineWrites() == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no progress line";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
}

RunResult RunPlain(const std::vector<std::string>& args) {
  MemoryServices memory;
  MakeTree(memory);
  return RunInMemory(memory, args);
}

// The line is up while the note comes: the note finds it cleared, the end
// clears it again, and the terminal shows what the console shows without
// the line; the report and the status are those of a run without it.
TEST(ProgressRun, ClearedBeforeTheNoteAndAtTheEnd) {
  const std::vector<std::string> args{"-r", "--check", "*.gif"};
  MemoryServices memory;
  MakeTree(memory);
  memory.ConsoleTerminal = true;
  memory.ClockStep = 1000;
  HoldUntilTheLineIsUp(memory, "B.GIF");
  RunResult shown = RunInMemory(memory, args);
  RunResult plain = RunPlain(args);
  EXPECT_EQ(shown.Status, 3);
  EXPECT_EQ(shown.Status, plain.Status);
  EXPECT_EQ(shown.Report, plain.Report);
  EXPECT_EQ(TerminalScreen(shown.Console), TerminalScreen(plain.Console));

  // The writes after the banner: lines, each put back after a clear, the
  // note after a clear, and a clear last.
  const std::vector<std::string>& writes = memory.ConsoleWrites;
  const std::string note = "trovik: /r/locked: Permission denied\n";
  size_t at = 0;
  while (at < writes.size() && writes[at][0] != '\r') ++at;
  ASSERT_LT(at, writes.size());
  EXPECT_EQ(writes[at].rfind("\r1 dir  1 file  ", 0), 0u) << writes[at];
  bool standing = false;
  bool noted = false;
  for (; at < writes.size(); ++at) {
    const std::string& write = writes[at];
    const bool clear = write.size() > 1 && write.back() == '\r' &&
                       write.find_first_not_of(' ', 1) == write.size() - 1;
    if (write == note) {
      EXPECT_FALSE(standing) << "the note came over the line";
      noted = true;
    } else if (clear) {
      EXPECT_TRUE(standing) << at;
      standing = false;
    } else {
      EXPECT_EQ(write[0], '\r') << write;
      EXPECT_NE(write.find("with errors"), std::string::npos) << write;
      standing = true;
    }
  }
  EXPECT_TRUE(noted);
  EXPECT_FALSE(standing) << "the line stayed up at the end";
}

// A report on the same terminal keeps the line away unless asked for; the
// report's own writes then find it cleared as the notes do.
TEST(ProgressRun, OnTheReportsTerminalOnlyWhenAskedFor) {
  MemoryServices memory;
  MakeTree(memory);
  memory.ConsoleTerminal = true;
  memory.ReportTerminal = true;
  memory.ClockStep = 1000;
  HoldUntilTheLineIsUp(memory, "B.GIF");
  RunResult shown = RunInMemory(memory, {"-r", "--progress", "*.gif"});
  RunResult plain = RunPlain({"-r", "*.gif"});
  EXPECT_EQ(shown.Report, plain.Report);
  EXPECT_EQ(TerminalScreen(shown.Console), TerminalScreen(plain.Console));
  EXPECT_FALSE(memory.ConsoleWrites.empty());

  // Not asked for, or turned off: no thread for a line is even made, and
  // nothing but the run's own text reaches the console.
  const struct {
    bool ReportTerminal;
    std::vector<std::string> Args;
  } cases[] = {
      {true, {"--jobs=1", "-r", "*.gif"}},
      {false, {"--jobs=1", "--progress", "--no-progress", "-r", "*.gif"}},
  };
  for (const auto& c : cases) {
    MemoryServices quiet;
    MakeTree(quiet);
    quiet.ConsoleTerminal = true;
    quiet.ReportTerminal = c.ReportTerminal;
    RunResult r = RunInMemory(quiet, c.Args);
    EXPECT_EQ(quiet.ThreadsAsked, 0u);
    EXPECT_EQ(r.Console, plain.Console);
  }
}

// Without a thread for it, the run goes on as without the line.
TEST(ProgressRun, NoThreadNoLine) {
  MemoryServices memory;
  MakeTree(memory);
  memory.ConsoleTerminal = true;
  memory.Faults.RefuseThreadsFrom = 1;
  RunResult r = RunInMemory(memory, {"--jobs=1", "-r", "--check", "*.gif"});
  RunResult plain = RunPlain({"-r", "--check", "*.gif"});
  EXPECT_EQ(memory.ThreadsAsked, 1u);
  EXPECT_EQ(r.Status, plain.Status);
  EXPECT_EQ(r.Report, plain.Report);
  EXPECT_EQ(r.Console, plain.Console);
}

}  // namespace
