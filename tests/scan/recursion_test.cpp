// The walk below the report directory, over the in-memory services. Most
// files carry no GIF signature, so each directory shows its heading only.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/report_texts.h"
#include "support/run_harness.h"
#include "support/two_by_two.h"

namespace {


// Every level is made in an order unlike its names', as a file system may
// deliver them: each is walked in the byte order of the names, as the files
// are, depth first, and told ahead in that order, each listed once.
TEST(RecurseDirectories, WalksDepthFirstInNameOrder) {
  MemoryServices memory;
  memory.AddDirectory("/r/2019");
  memory.AddFile("/r/2023/x.gif", "");
  memory.AddDirectory("/r/ant");
  memory.AddDirectory("/r/2023/b/deeper");
  memory.AddDirectory("/r/2020");
  memory.AddDirectory("/r/2023/B");
  memory.AddDirectory("/r/Zoo");
  memory.AddFile("/r/2023/a/y.gif", "");
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"-r"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Report,
            Heading("/r", "No Files Found!") +
                Heading("/r/2019", "No Files Found!") +
                Heading("/r/2020", "No Files Found!") +
                Heading("/r/2023", "1 File.") +
                Heading("/r/2023/B", "No Files Found!") +
                Heading("/r/2023/a", "1 File.") +
                Heading("/r/2023/b", "No Files Found!") +
                Heading("/r/2023/b/deeper", "No Files Found!") +
                Heading("/r/Zoo", "No Files Found!") +
                Heading("/r/ant", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console, Banner);
  EXPECT_EQ(memory.CurrentPath(), "/r");
  const std::vector<std::string> told = {"2019", "2020", "2023", "Zoo", "ant",
                                         "B",    "a",    "b",    "deeper"};
  EXPECT_EQ(memory.WillEnterNames, told);
  // One listing a directory gives its files and its subdirectories alike.
  EXPECT_EQ(memory.ListingMasks.size(), 10u);
}

// The same order in every form: JSON Lines' directories and --check's
// findings, which name each directory's file, follow the table's headings.
TEST(RecurseDirectories, EveryFormWalksInNameOrder) {
  std::string cut = TwoByTwoGif();
  cut.pop_back();  // no trailer: a warning in every directory
  auto run = [&](const std::vector<std::string>& args) {
    MemoryServices memory;
    for (const char* dir : {"2019", "2023", "2020", "2023/b", "2023/a"}) {
      memory.AddFile(std::string("/r/") + dir + "/x.gif", cut);
    }
    memory.SetCurrent("/r");
    return RunInMemory(memory, args);
  };
  // What follows each `start` in the report, up to a blank or a quote,
  // but for the report directory's own.
  auto below = [](const std::string& report, const std::string& start) {
    std::vector<std::string> found;
    for (size_t at = report.find(start); at != std::string::npos;
         at = report.find(start, at + 1)) {
      size_t from = at + start.size();
      found.push_back(report.substr(from, report.find_first_of("\" ", from) - from));
    }
    if (!found.empty()) found.erase(found.begin());
    return found;
  };
  const std::vector<std::string> order = {"/r/2019", "/r/2020", "/r/2023",
                                          "/r/2023/a", "/r/2023/b"};
  RunResult table = run({"-r", "--check"});
  EXPECT_EQ(below(table.Report, "Processing Directory: "), order);
  RunResult json = run({"-r", "--json"});
  EXPECT_EQ(below(json.Report, "{\"type\":\"directory\",\"path\":\""), order);
  RunResult quiet = run({"-r", "--check", "--quiet"});
  std::string expected;
  for (const std::string& dir : order) {
    expected += dir + "/x.gif: warning: no trailer (offset " +
                std::to_string(cut.size()) + ")\n";
  }
  EXPECT_EQ(quiet.Report, expected + "Checked 5 GIF files in 6 directories: 0 with "
                                     "errors, 5 with warnings, 0 files are not GIF "
                                     "files.\n");
}

// Without memory for the subdirectories' list, the run ends as for a file
// list that does not fit: the list's refusal, status 1, and nothing left
// allocated. Where threads held memory, the list is first made again
// without them, so that only memory that stays out is refused; a refusal
// that passes leaves the report whole. The tree holds no file, so the
// only list with records is the subdirectories'.
TEST(RecurseDirectories, NoMemoryForTheSubdirectoriesIsTheListsRefusal) {
  auto tree = [](MemoryServices& memory) {
    memory.AddDirectory("/r/b");
    memory.AddDirectory("/r/a");
    memory.SetCurrent("/r");
  };
  MemoryServices serial;
  tree(serial);
  const RunResult whole = RunInMemory(serial, {"--jobs=1", "-r"});
  ASSERT_EQ(whole.Status, 0);
  const std::string refusal =
      Heading("/r", "Not Enough Memory - Too many files!") + "\n";
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    for (uint64_t after : {uint64_t{0}, uint64_t{1000}}) {
      size_t refused = 0;
      for (int64_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(std::string(jobs) + ", refusals after the first " +
                     std::to_string(after) + ", allocation " + std::to_string(n));
        MemoryServices memory;
        tree(memory);
        memory.Faults.FailAllocation = n;
        memory.Faults.FailAllocationsAfter = after;
        RunResult r = RunInMemory(memory, {jobs, "-r"});
        EXPECT_EQ(memory.LiveBlocks, 0u);
        if (r.Report == refusal) {
          ++refused;
          EXPECT_EQ(r.Status, 1);
          EXPECT_EQ(r.Console, Banner);
        } else if (r.Status != 2) {
          EXPECT_EQ(r.Status, 0);
          EXPECT_EQ(r.Report, whole.Report);
        }
      }
      const bool threads = std::string(jobs) != "--jobs=1";
      EXPECT_EQ(refused > 0, !threads || after > 0) << jobs << " " << after;
    }
  }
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
                               Heading("/r/open", "No Files Found!") +
                               Heading("/r/partly", "No Files Found!") +
                               Heading("/r/partly/first", "No Files Found!") + "\n");
  EXPECT_EQ(result.Console,
            Banner + std::string("trovik: /r/noread: Permission denied\n"
                                 "trovik: /r/partly: Input/output error\n"));
  EXPECT_EQ(memory.CurrentPath(), "/r");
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
