// The read-ahead's policy as a table: what a directory's first file tells
// (in memory, on the disk, or nothing: it is empty), whether the helpers'
// threads are granted, and what follows from it: how the listings go,
// whether their names are handed to the helpers, how far ahead the scan is
// asked to tell of its files, in the list's order and for the workers.
// The page cache's answer is a stand-in, so that no file has to be
// dropped from memory.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/posix_services.h"
#include "platform/status_queries.h"
#include "read_ahead/read_ahead.h"
#include "read_ahead/read_ahead_numbers.h"
#include "support/process_runner.h"
#include "support/refused_threads.h"

namespace {

bool InMemory(int) { return true; }
bool OnDisk(int) { return false; }

struct Way {
  bool Probe, Hand, Batches;
};

bool operator==(const ListingWay& a, const Way& b) {
  return a.Probe == b.Probe && a.Hand == b.Hand && a.Batches == b.Batches;
}

std::string Shown(const ListingWay& way) {
  return std::string("probe ") + (way.Probe ? "yes" : "no") + ", hand " +
         (way.Hand ? "yes" : "no") + ", batches " + (way.Batches ? "yes" : "no");
}

class ReadAheadPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedCwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(SavedCwd, 0);
    ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
    for (const char* name : {"b.gif", "c.gif", "d.gif"}) {
      WriteFile(name, "GIF89a and some bytes");
    }
    WriteFile("empty.gif", "");
  }
  void TearDown() override {
    EXPECT_EQ(fchdir(SavedCwd), 0);
    close(SavedCwd);
  }

  TempDir Dir;
  int SavedCwd = -1;
};

TEST_F(ReadAheadPolicy, WhatTheFirstFileTellsDecidesTheRest) {
  if (BuiltHelperThreads() == 0) GTEST_SKIP() << "the build has no helpers";
  using Use = ReadAheadSettings::Helpers;
  const struct {
    const char* What;
    Use When;
    bool (*Cached)(int);
    bool Granted;
    const char* Probed;      // the file probed
    bool MissOne;            // a name the helpers cannot take is handed
    Way Begin;               // the first listing
    ::Probed Found;          // the probe's answer
    bool Hand;               // names handed from the probe on
    size_t InOrder, ToWorkers;  // files asked ahead of the run, after it
    unsigned Threads;        // helpers running
    Way Next;                // the next listing
  } cases[] = {
      {"in memory", Use::WhenCold, InMemory, true, "b.gif", false,
       {true, false, true}, Probed::InMemory, false, ReadAheadFiles, 0, 0,
       {true, false, true}},
      {"empty: tells nothing", Use::WhenCold, OnDisk, true, "empty.gif", false,
       {true, false, true}, Probed::Nothing, false, ReadAheadFiles, 0, 0,
       {true, false, true}},
      {"on the disk", Use::WhenCold, OnDisk, true, "b.gif", false,
       {true, false, true}, Probed::OnDisk, true, ReadAheadFiles, 0,
       BuiltHelperThreads(), {true, false, true}},
      {"on the disk, a name left unfetched", Use::WhenCold, OnDisk, true,
       "b.gif", true, {true, false, true}, Probed::OnDisk, true,
       HelperPlanDepth, HelperPlanDepth, BuiltHelperThreads(),
       {true, false, true}},
      {"on the disk, no thread granted", Use::WhenCold, OnDisk, false, "b.gif",
       false, {true, false, true}, Probed::OnDisk, false, ReadAheadFiles, 0, 0,
       {false, false, true}},
      {"helpers from the start", Use::Always, OnDisk, true, "", false,
       {false, true, false}, Probed::Nothing, true, ReadAheadFiles, 0,
       BuiltHelperThreads(), {false, true, false}},
      {"never helpers", Use::Never, OnDisk, true, "", false,
       {false, false, true}, Probed::Nothing, false, ReadAheadFiles, 0, 0,
       {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ReadAheadSettings settings;
    settings.Use = c.When;
    settings.InMemory = c.Cached;
    if (!c.Granted) settings.MakeThread = RefuseThread;
    ReadAhead ahead(settings);
    ahead.ExpectReads(1024);

    const ListingWay first = ahead.BeginListing("*.gif");
    EXPECT_TRUE(first == c.Begin) << Shown(first);
    bool hand = first.Hand;
    if (first.Probe) {
      const ProbeAnswer answer = ahead.Probe(c.Probed, "*.gif");
      EXPECT_EQ(answer.Found, c.Found);
      hand = answer.Hand;
    }
    EXPECT_EQ(hand, c.Hand);
    if (hand) {
      for (const char* name : {"c.gif", "d.gif"}) ahead.Hand(name, DT_REG);
      if (c.MissOne) ahead.Hand(std::string(300, 'x').c_str(), DT_REG);
    }
    EXPECT_EQ(ahead.FilesAhead(FileOrder::Listed), c.InOrder);
    EXPECT_EQ(ahead.FilesAhead(FileOrder::Any), c.ToWorkers);
    ahead.EndFiles();

    const ReadAheadCounts counts = ahead.HelperCounts();
    EXPECT_EQ(counts.Threads, c.Threads);
    EXPECT_EQ(counts.FilesOpened, hand ? 2u : 0u);

    const ListingWay next = ahead.BeginListing("*.gif");
    EXPECT_TRUE(next == c.Next) << Shown(next);
  }
}

// How a listing goes, as --jobs and what the first file tells decide: in
// batches whose statuses threads ask where threads are allowed and the
// disk is not found cold; one name after the other otherwise, the names
// handed to the helpers where the first file is on the disk.
TEST_F(ReadAheadPolicy, JobsAndTheFirstFileChooseTheListingsWay) {
  if (BuiltHelperThreads() == 0) GTEST_SKIP() << "the build has no helpers";
  MakeDirectory("many");
  ASSERT_EQ(chdir("many"), 0);
  const size_t files = 2 * StatusThreadsFrom;
  for (size_t i = 0; i < files; ++i) {
    WriteFile("m" + std::to_string(i) + ".gif", "GIF89a and some bytes");
  }
  const struct {
    size_t Jobs;
    bool (*Cached)(int);
    bool Batched;  // threads asked the statuses
    bool Handed;   // the helpers opened the listing's files
  } cases[] = {
      {1, InMemory, false, false},
      {1, OnDisk, false, true},
      {8, InMemory, true, false},
      {8, OnDisk, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Jobs) + (c.Cached == InMemory ? " in memory" : " on the disk"));
    ReadAheadSettings settings;
    settings.InMemory = c.Cached;
    ReadAhead ahead(settings);
    PosixServices services(ahead);
    ahead.ExpectReads(1024);
    size_t listed = 0;
    ASSERT_EQ(services.SearchDirectory(
                  "*.gif", OrdinaryFiles, [&](DirEntry&) { ++listed; }, c.Jobs),
              0);
    EXPECT_EQ(listed, files);
    EXPECT_EQ(services.ListingThreads() > 0, c.Batched);
    const ReadAheadCounts counts = ahead.HelperCounts();
    EXPECT_EQ(counts.FilesOpened > 0, c.Handed);
  }
}

}  // namespace
