// The progress line of the built program, on a real pseudo-terminal as
// its standard error, with the report going to a pipe that the test reads
// at its own pace: the run cannot end before the test has read the report,
// so the line is seen to appear and to move whatever the machine's speed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/child_process.h"
#include "support/process_runner.h"
#include "support/terminal_screen.h"
#include "support/two_by_two.h"

namespace {

struct Terminal {
  ~Terminal() {
    if (Master >= 0) close(Master);
    if (Slave >= 0) close(Slave);
  }
  int Master = -1;
  int Slave = -1;
  std::string Text;  // all the program wrote to it so far
};

void OpenTerminal(Terminal& terminal, unsigned short columns) {
  terminal.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal.Master, 0) << std::strerror(errno);
  ASSERT_EQ(grantpt(terminal.Master), 0);
  ASSERT_EQ(unlockpt(terminal.Master), 0);
  const char* name = ptsname(terminal.Master);
  ASSERT_NE(name, nullptr);
  terminal.Slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal.Slave, 0) << std::strerror(errno);
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 24;
  ASSERT_EQ(ioctl(terminal.Master, TIOCSWINSZ, &size), 0);
}

// What the terminal got within `ms`; false once no writer is left.
bool ReadTerminal(Terminal& terminal, int ms) {
  pollfd ready = {terminal.Master, POLLIN, 0};
  if (poll(&ready, 1, ms) <= 0) return true;
  char buffer[4096];
  ssize_t got = read(terminal.Master, buffer, sizeof buffer);
  if (got <= 0) return errno == EINTR || errno == EAGAIN;
  terminal.Text.append(buffer, static_cast<size_t>(got));
  return true;
}

// The files count of the last progress line written, -1 before any.
long LastFiles(const std::string& text) {
  const size_t line = text.rfind(" files  ");
  if (line == std::string::npos) return -1;
  const size_t start = text.rfind("  ", line - 1);
  return std::strtol(text.c_str() + start + 2, nullptr, 10);
}

// Reads the terminal until `done` holds; false after a minute.
template <typename Done>
bool ReadUntil(Terminal& terminal, Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    if (!ReadTerminal(terminal, 100)) return done();
  }
  return true;
}

struct RealProgress : testing::Test {
  TempDir tmp;
  void SetUp() override {
    // Reports far longer than the pipe and the report buffer take.
    const std::string gif = TwoByTwoGif();
    for (const char* directory : {"/a", "/b"}) {
      MakeDirectory(tmp.Path + directory);
      for (int i = 0; i < 2500; ++i) {
        WriteFile(tmp.Path + directory + "/f" + std::to_string(10000 + i) + ".gif", gif);
      }
    }
    WriteFile(tmp.Path + "/b/cut.gif", gif.substr(0, gif.size() - 6));
  }
};

TEST_F(RealProgress, AppearsMovesAndIsClearedLeavingTheReportAsItIs) {
  const std::vector<std::string> args{"-r", "--check", "--jobs=2", "*.gif", "extra"};
  Terminal terminal;
  OpenTerminal(terminal, 100);
  if (HasFatalFailure()) return;
  Child child;
  StartChild(child, Trovik(args), tmp.Path, -1, terminal.Slave);
  ASSERT_GT(child.Pid, 0);
  close(terminal.Slave);
  terminal.Slave = -1;

  // The line comes while the run waits on the full pipe; a part of the
  // report read lets it go on, and the line moves.
  ASSERT_TRUE(ReadUntil(terminal, [&] { return LastFiles(terminal.Text) >= 0; }))
      << terminal.Text;
  const long first = LastFiles(terminal.Text);
  std::string report = ReadSome(child.Out, 100000);
  ASSERT_TRUE(ReadUntil(terminal, [&] { return LastFiles(terminal.Text) > first; }))
      << terminal.Text;
  report += ReadToEnd(child.Out);
  const int status = WaitForExit(child);
  while (ReadTerminal(terminal, 1000)) {
  }

  ProcessResult plain = RunTrovikBinary(args, tmp.Path);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(status, plain.Status);
  EXPECT_TRUE(report == plain.Out) << "the report differs";
  EXPECT_EQ(TerminalScreen(terminal.Text), TerminalScreen(plain.Err));
  // Every line within the terminal's width, less its last column.
  size_t line = terminal.Text.find(" files  ");
  ASSERT_NE(line, std::string::npos);
  const size_t start = terminal.Text.rfind('\r', line);
  const size_t end = terminal.Text.find('\r', line);
  EXPECT_LE(end - start - 1, 99u);
  EXPECT_NE(terminal.Text.find("with errors"), std::string::npos);
}

}  // namespace
