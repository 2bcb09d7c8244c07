// The walk below the report directory, over the in-memory services. The
// files carry no GIF signature, so each directory shows its heading only.

#include <gtest/gtest.h>

#include <cerrno>

#include "support/run_harness.h"

namespace {

std::string Heading(const std::string& path, const std::string& rest) {
  return "Processing Directory: " + path + " ... " + rest + "\n";
}

TEST(RecurseDirectories, WalksDepthFirstInDeliveryOrder) {
  MemoryServices dos;
  dos.AddDirectory("/r/B");
  dos.AddFile("/r/A/x.gif", "");
  dos.AddDirectory("/r/A/A1/deeper");
  dos.AddFile("/r/B/sub/y.gif", "");
  dos.SetCurrent("/r");
  RunResult result = RunInMemory(dos, {"-r"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Report,
            Heading("/r", "No Files Found!") +
                Heading("/r/B", "No Files Found!") +
                Heading("/r/B/sub", "1 File.") +
                Heading("/r/A", "1 File.") +
                Heading("/r/A/A1", "No Files Found!") +
                Heading("/r/A/A1/deeper", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console, Banner);
  EXPECT_EQ(dos.CurrentPath(), "/r");
}

TEST(RecurseDirectories, EntersOnlyPlainDirectories) {
  MemoryServices dos;
  dos.AddDirectory("/r/.git/objects");
  dos.AddDirectory("/r/link", AttrSystem);  // as a link to a directory shows
  dos.AddDirectory("/r/archived/below");
  dos.AddDirectory("/r/archived", AttrArchive);
  dos.AddDirectory("/r/readonly", AttrReadOnly);
  dos.AddDirectory("/r/hidden", AttrHidden);
  dos.AddFile("/r/file", "");
  dos.AddDirectory("/r/plain");
  dos.SetCurrent("/r");
  RunResult result = RunInMemory(dos, {"-R", "*"});
  EXPECT_EQ(result.Report, Heading("/r", "1 File.") +
                               Heading("/r/plain", "No Files Found!") + "\n");
}

TEST(RecurseDirectories, SkipsWhatCannotBeEnteredWithANoteAndStatusOne) {
  MemoryServices dos;
  dos.AddDirectory("/r/locked/inner");
  dos.AddDirectory("/r/open");
  dos.AddMount("/r/open/loop", "/r");
  dos.Faults.FailChangeInto["/r/locked"] = EACCES;
  dos.SetCurrent("/r");
  RunResult result = RunInMemory(dos, {"/r"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, Heading("/r", "No Files Found!") +
                               Heading("/r/open", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console,
            Banner + std::string("trovik: /r/locked: Permission denied\n"
                                     "trovik: /r/open/loop: directory loop, "
                                     "skipped\n"));
  EXPECT_EQ(dos.CurrentPath(), "/r");
}

TEST(RecurseDirectories, ReportsATreeThreeThousandLevelsDeep) {
  MemoryServices dos;
  std::string path = "/r";
  std::string expected = Heading("/r", "No Files Found!");
  for (int level = 0; level < 3000; ++level) {
    path += "/d";
    expected += Heading(path, "No Files Found!");
  }
  dos.AddDirectory(path);
  dos.SetCurrent("/r");
  dos.Faults.FailCurrentDirectory = ENAMETOOLONG;  // the path is built instead
  RunResult result = RunInMemory(dos, {"-r"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Report, expected + "\n");
  EXPECT_EQ(dos.CurrentPath(), "/r");
}

}  // namespace
