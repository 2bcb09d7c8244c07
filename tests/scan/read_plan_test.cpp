// The read plan a directory's pass gives the read-ahead: every listed file,
// in the order the pass will open them, with what the reader will take of
// each, and no plan left in force however the run ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/byte_reader.h"
#include "support/run_harness.h"

namespace {

std::string Planned(const std::string& name, uint64_t bytes) {
  return name + " " + std::to_string(bytes);
}

// Listed out of name order, one empty, one of exactly one request, one
// larger, and one whose listed size is not its content's.
void AddFiles(MemoryServices& memory) {
  const size_t request = ReadsAt(WalkDepth::HeaderOnly).Request;
  memory.AddFile("/p/c.gif", std::string(request + 1, 'c'));
  memory.AddFile("/p/a.gif", "");
  memory.AddFile("/p/b.gif", std::string(request, 'b'));
  memory.AddFile("/p/d.gif", "GIF89a").ListedSize = 5000;
  memory.SetCurrent("/p");
}

TEST(ReadPlan, NamesEveryFileInOrderWithTheBytesTheReaderTakes) {
  if (!SerialRun()) GTEST_SKIP() << "workers open files in no plan's order: none is made";
  const uint64_t request = ReadsAt(WalkDepth::HeaderOnly).Request;
  const struct {
    const char* Level;
    std::vector<std::string> Plan;
  } cases[] = {
      {"-l", {Planned("a.gif", 0), Planned("b.gif", request),
              Planned("c.gif", request), Planned("d.gif", request)}},
      {"-m", {Planned("a.gif", 0), Planned("b.gif", request),
              Planned("c.gif", request + 1), Planned("d.gif", 5000)}},
      {"-e", {Planned("a.gif", 0), Planned("b.gif", request),
              Planned("c.gif", request + 1), Planned("d.gif", 5000)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Level);
    MemoryServices memory;
    AddFiles(memory);
    RunResult result = RunInMemory(memory, {c.Level});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(memory.PlannedReads, c.Plan);
    EXPECT_FALSE(memory.ReadPlanInForce);
  }
}

// One plan per directory that has files, made in the walk's order; a
// directory without files makes none.
TEST(ReadPlan, EachDirectoryOfTheWalkHasItsOwn) {
  if (!SerialRun()) GTEST_SKIP() << "workers open files in no plan's order: none is made";
  MemoryServices memory;
  memory.AddFile("/r/top.gif", "GIF");
  memory.AddDirectory("/r/empty");
  memory.AddFile("/r/sub/y.gif", "GIF8");
  memory.AddFile("/r/sub/x.gif", "GIF87a");
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"-r", "-m"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(memory.PlannedReads,
            (std::vector<std::string>{Planned("top.gif", 3),
                                      Planned("x.gif", 6),
                                      Planned("y.gif", 4)}));
  EXPECT_FALSE(memory.ReadPlanInForce);
}

// The read-ahead hears of the files as many ahead as it asks for, one more
// as each is done: at every open the file is planned, and never more than
// the depth are planned ahead; all of them, in order, by the end.
TEST(ReadPlan, IsToldNoFurtherAheadThanTheReadAheadAsks) {
  if (!SerialRun()) GTEST_SKIP() << "workers open files in no plan's order: none is made";
  for (size_t depth : {size_t{1}, size_t{2}, size_t{3}, size_t{32}}) {
    SCOPED_TRACE(depth);
    MemoryServices memory;
    memory.PlanDepth = depth;
    for (char c = 'a'; c <= 'g'; ++c) {
      memory.AddFile(std::string("/p/") + c + ".gif", "GIF89a");
    }
    memory.SetCurrent("/p");
    RunResult result = RunInMemory(memory, {"-m"});
    EXPECT_EQ(result.Status, 0);
    std::vector<std::string> all;
    for (char c = 'a'; c <= 'g'; ++c) all.push_back(Planned(std::string(1, c) + ".gif", 6));
    EXPECT_EQ(memory.PlannedReads, all);
    ASSERT_EQ(memory.PlannedAtOpen.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(memory.PlannedAtOpen[i], std::min(depth, 7 - i)) << i;
    }
  }
}

// What the reader takes of a file at most, told before the listing, and
// the subdirectories in the order the walk enters them: each directory's
// own, right after its search, the deeper ones before the later siblings.
TEST(ReadPlan, TellsTheBytesPerFileAndTheWalkAhead) {
  const struct {
    const char* Level;
    uint64_t Bytes;
  } levels[] = {{"-l", ReadsAt(WalkDepth::HeaderOnly).Request},
                {"-m", UINT64_MAX},
                {"-e", UINT64_MAX}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.Level);
    MemoryServices memory;
    memory.AddFile("/r/a/x/f.gif", "GIF");
    memory.AddDirectory("/r/a/y");
    memory.AddDirectory("/r/b");
    memory.AddFile("/r/b/z/g.gif", "GIF");
    memory.AddDirectory("/r/.hidden/w");
    memory.SetCurrent("/r");
    RunResult result = RunInMemory(memory, {"-r", level.Level});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(memory.ExpectedBytes, level.Bytes);
    EXPECT_EQ(memory.WillEnterNames,
              (std::vector<std::string>{"a", "b", "x", "y", "z"}));
  }
}

// The plan holds the file list's names, so it must end before the list is
// freed, also where a file of the directory could not be read and the run
// went on past it.
TEST(ReadPlan, EndsWhenTheRunEndsEarly) {
  if (!SerialRun()) GTEST_SKIP() << "workers open files in no plan's order: none is made";
  const struct {
    const char* What;
    void (*Inject)(MemoryServices&);
    int Status;
  } cases[] = {
      {"a file that fails to open",
       [](MemoryServices& m) { m.Faults.FailOpen["/p/b.gif"] = EACCES; }, 1},
      {"a read that fails",
       [](MemoryServices& m) { m.Faults.FailReadAt["/p/c.gif"] = 10; }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryServices memory;
    AddFiles(memory);
    c.Inject(memory);
    RunResult result = RunInMemory(memory, {"-m"});
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(memory.PlannedReads.size(), 4u);
    EXPECT_FALSE(memory.ReadPlanInForce);
    EXPECT_EQ(memory.OpenFiles(), 0u);
    EXPECT_EQ(memory.LiveBlocks, 0u);
  }
}

// Every directory of a walk gets a plan of its own, long names and short,
// and each plan ends with its directory.
TEST(ReadPlan, EveryDirectoryOfAWalkIsPlannedAndEnded) {
  if (!SerialRun()) GTEST_SKIP() << "workers open files in no plan's order: none is made";
  MemoryServices memory;
  memory.PlanDepth = 2;
  for (const char* dir : {"/r", "/r/a", "/r/a/b", "/r/c"}) {
    for (const char* name : {"y.gif", "x.gif", "a-name-longer-than-a-short-string.gif"}) {
      memory.AddFile(std::string(dir) + "/" + name, "GIF89a");
    }
  }
  memory.SetCurrent("/r");
  RunResult result = RunInMemory(memory, {"-r", "-m"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(memory.PlannedReads.size(), 12u);
  EXPECT_FALSE(memory.ReadPlanInForce);
}

}  // namespace
