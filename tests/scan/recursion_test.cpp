// The walk below the report directory, over the in-memory services. The
// files carry no GIF signature, so each directory shows its heading only.

#include <gtest/gtest.h>

#include <cerrno>

#include "support/report_texts.h"
#include "support/run_harness.h"

namespace {


TEST(RecurseDirectories, WalksDepthFirstInDeliveryOrder) {
  MemoryServices memory;
  memory.AddDirectory("/r/B");
  memory.AddFile("/r/A/x.gif", "");
  memory.AddDirectory("/r/A/A1/deeper");
  memory.AddFile("/r/B/sub/y.gif", "");
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"-r"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Report,
            Heading("/r", "No Files Found!") +
                Heading("/r/B", "No Files Found!") +
                Heading("/r/B/sub", "1 File.") +
                Heading("/r/A", "1 File.") +
                Heading("/r/A/A1", "No Files Found!") +
                Heading("/r/A/A1/deeper", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console, Banner);
  EXPECT_EQ(memory.CurrentPath(), "/r");
}

TEST(RecurseDirectories, EntersOnlyPlainDirectories) {
  MemoryServices memory;
  memory.AddDirectory("/r/.git/objects");
  memory.AddDirectory("/r/link", AttrSystem);  // as a link to a directory shows
  memory.AddDirectory("/r/archived/below");
  memory.AddDirectory("/r/archived", AttrArchive);
  memory.AddDirectory("/r/readonly", AttrReadOnly);
  memory.AddDirectory("/r/hidden", AttrHidden);
  memory.AddFile("/r/file", "");
  memory.AddDirectory("/r/plain");
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"-R", "*"});
  EXPECT_EQ(result.Report, Heading("/r", "1 File.") +
                               Heading("/r/plain", "No Files Found!") + "\n");
}

TEST(RecurseDirectories, SkipsWhatCannotBeEnteredWithANoteAndStatusOne) {
  MemoryServices memory;
  memory.AddDirectory("/r/locked/inner");
  memory.AddDirectory("/r/open");
  memory.AddMount("/r/open/loop", "/r");
  memory.Faults.FailChangeInto["/r/locked"] = EACCES;
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"/r"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, Heading("/r", "No Files Found!") +
                               Heading("/r/open", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console,
            Banner + std::string("trovik: /r/locked: Permission denied\n"
                                     "trovik: /r/open/loop: directory loop, "
                                     "skipped\n"));
  EXPECT_EQ(memory.CurrentPath(), "/r");
}

// A directory that can be entered but not listed: its report shows what
// the listing gave, the subtree below it goes unwalked, one note says why,
// and the rest of the tree is walked.
TEST(RecurseDirectories, ListingThatFailsIsToldAndTheRestIsWalked) {
  MemoryServices memory;
  memory.AddFile("/r/noread/x.gif", "");
  memory.AddDirectory("/r/noread/below");
  memory.AddDirectory("/r/partly/first");
  memory.AddDirectory("/r/partly/second");
  memory.AddDirectory("/r/open");
  memory.Faults.FailListing["/r/noread"] = ListingFault{0, EACCES};
  memory.Faults.FailListing["/r/partly"] = ListingFault{1, EIO};
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"-r"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, Heading("/r", "No Files Found!") +
                               Heading("/r/noread", "No Files Found!") +
                               Heading("/r/partly", "No Files Found!") +
                               Heading("/r/partly/first", "No Files Found!") +
                               Heading("/r/open", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console,
            Banner + std::string("trovik: /r/noread: Permission denied\n"
                                 "trovik: /r/partly: Input/output error\n"));
  EXPECT_EQ(memory.CurrentPath(), "/r");
}

// The recursion's own listing can fail where the file listing did not.
TEST(RecurseDirectories, SubdirectoryListingThatFailsAloneIsToldToo) {
  MemoryServices memory;
  memory.AddFile("/r/a.gif", "");
  memory.AddDirectory("/r/sub");
  memory.SetCurrent("/r");
  memory.Faults.FailListing["/r"] = ListingFault{1, EIO, true};
  RunResult result = RunInMemory(memory, {"-r"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, Heading("/r", "1 File.") + "\n");
  EXPECT_EQ(result.Console, Banner + std::string("trovik: /r: Input/output error\n"));
}

// A subdirectory swapped for a link to another directory between the
// listing and the change into it: the run stays where it was, skips it with
// a note and walks the rest, instead of finding its way back up through the
// link target's parent.
TEST(RecurseDirectories, SubdirectorySwappedForALinkIsSkipped) {
  MemoryServices memory;
  memory.AddDirectory("/r/a/inside");
  memory.AddDirectory("/r/b");
  memory.AddDirectory("/elsewhere/target/deeper");
  memory.Faults.SwappedForLink["/r/a"] = "/elsewhere/target";
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"-r"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, Heading("/r", "No Files Found!") +
                               Heading("/r/b", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console,
            Banner + std::string("trovik: /r/a: changed while being read, "
                                 "skipped\n"));
  EXPECT_EQ(memory.CurrentPath(), "/r");
}

TEST(RecurseDirectories, ReportsATreeThreeThousandLevelsDeep) {
  MemoryServices memory;
  std::string path = "/r";
  std::string expected = Heading("/r", "No Files Found!");
  for (int level = 0; level < 3000; ++level) {
    path += "/d";
    expected += Heading(path, "No Files Found!");
  }
  memory.AddDirectory(path);
  memory.SetCurrent("/r");
  memory.Faults.FailCurrentDirectory = ENAMETOOLONG;  // the path is built instead
  RunResult result = RunInMemory(memory, {"-r"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Report, expected + "\n");
  EXPECT_EQ(memory.CurrentPath(), "/r");
}

}  // namespace
