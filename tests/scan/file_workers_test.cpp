// The workers of --jobs over a directory of many files, in memory: a
// fault at file k (an open or a read that fails, a file that shrank, a
// report too long for a worker to hold) gives the serial run's report,
// notes and status; a break or an output that fails part way gives a
// prefix of the serial report; and the services are left as they were.
// The interleavings of the ring between the pass and the workers are
// forced in ordering_ring_test.cpp; these runs show the whole program's
// ends with workers are those without them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/run_io.h"
#include "support/run_harness.h"

namespace {

constexpr int FileCount = 40;

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d.gif", i);
  return name;
}

// Files of every size up to a few requests; two have a thousand frames,
// whose JSON report no worker holds whole. Made once: making them takes
// longer than the runs over them.
const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> made;
    for (int i = 0; i < FileCount; ++i) {
      AnimationOptions options;
      options.Width = static_cast<uint16_t>(4 + i % 50);
      options.Height = static_cast<uint16_t>(4 + i % 30);
      options.Frames = i % 30 == 4 ? 1000 : 1 + i % 5;
      options.Bits = 1 + i % 8;
      options.Seed = static_cast<uint32_t>(i);
      made.push_back(Animation(options).Data);
    }
    return made;
  }();
  return files;
}

void AddFiles(MemoryServices& memory) {
  for (int i = 0; i < FileCount; ++i) memory.AddFile("/p/" + Name(i), Files()[i]);
  memory.AddFile("/p/notes.gif", "no picture");
  memory.SetCurrent("/p");
}

RunResult RunIn(MemoryServices& memory, const char* jobs,
                const std::vector<std::string>& form,
                void (*inject)(MemoryServices&, int), int k) {
  AddFiles(memory);
  if (inject != nullptr) inject(memory, k);
  std::vector<std::string> args = form;
  args.push_back(jobs);  // the last --jobs counts
  RunResult result = RunInMemory(memory, args);
  EXPECT_EQ(memory.OpenFiles(), 0u);
  EXPECT_EQ(memory.LiveBlocks, 0u);
  EXPECT_EQ(memory.CurrentPath(), "/p");
  return result;
}

RunResult RunWith(const char* jobs, const std::vector<std::string>& form,
                  void (*inject)(MemoryServices&, int), int k) {
  MemoryServices memory;
  return RunIn(memory, jobs, form, inject, k);
}

const std::vector<std::vector<std::string>> Forms = {
    {"-l"}, {"-e"}, {"--json"}, {"--check", "-m"}, {"--check", "--json"},
    {"--check", "--quiet"}};

struct Fault {
  const char* What;
  void (*Inject)(MemoryServices&, int);
};

TEST(FileWorkers, AFaultAtFileKEndsTheRunAsSerially) {
  const Fault faults[] = {
      {"no fault", nullptr},
      {"an open that fails",
       [](MemoryServices& m, int k) { m.Faults.FailOpen["/p/" + Name(k)] = EACCES; }},
      {"a read that fails at once",
       [](MemoryServices& m, int k) { m.Faults.FailReadAt["/p/" + Name(k)] = 0; }},
      {"a read that fails in the middle",
       [](MemoryServices& m, int k) { m.Faults.FailReadAt["/p/" + Name(k)] = 40; }},
      {"a file that shrank",
       [](MemoryServices& m, int k) { m.Faults.StaleSize["/p/" + Name(k)] = 100000; }},
  };
  for (const auto& form : Forms) {
    for (const auto& fault : faults) {
      for (int k : {0, 4, 23, FileCount - 1}) {
        SCOPED_TRACE(form[0] + (form.size() > 1 ? " " + form[1] : "") + ", " +
                     fault.What + " at file " + std::to_string(k));
        RunResult one = RunWith("--jobs=1", form, fault.Inject, k);
        RunResult many = RunWith("--jobs=8", form, fault.Inject, k);
        EXPECT_EQ(many.Status, one.Status);
        EXPECT_EQ(many.Console, one.Console);
        EXPECT_TRUE(many.Report == one.Report) << "the reports differ";
        if (fault.Inject == nullptr) break;
      }
    }
  }
}

// Files whose reports take many kilobytes each, more of them together
// than the workers may hold ahead: eight kinds, made once, each under
// eight names, no two neighbours alike. As many distinct files would show
// no more of the order, and take seconds to make under the sanitizers.
void AddLongReports(MemoryServices& memory, int) {
  constexpr int Kinds = 8;
  static const std::vector<std::string> kinds = [] {
    std::vector<std::string> made;
    for (int i = 0; i < Kinds; ++i) {
      AnimationOptions options;
      options.Width = 4;
      options.Height = 4;
      options.Frames = 607 + 16 * i;
      options.Bits = 2;
      options.Seed = static_cast<uint32_t>(i);
      made.push_back(Animation(options).Data);
    }
    return made;
  }();
  for (int i = 0; i < Kinds * Kinds; ++i) {
    memory.AddFile("/p/long" + std::to_string(100 + i) + ".gif", kinds[i % Kinds]);
  }
}

// The workers wait for the pass to write some of the long reports before
// they go on: the report is the serial one, faults and all.
TEST(FileWorkers, LongReportsBeyondWhatIsHeldAheadComeInOrder) {
  const Fault faults[] = {
      {"no fault", AddLongReports},
      {"a read that fails in the 51st",
       [](MemoryServices& m, int k) {
         AddLongReports(m, k);
         m.Faults.FailReadAt["/p/long150.gif"] = 3000;
       }},
  };
  for (const auto& form : {std::vector<std::string>{"-e"},
                           std::vector<std::string>{"--json"},
                           std::vector<std::string>{"-e", "--check"}}) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(form.back() + ", " + fault.What);
      RunResult one = RunWith("--jobs=1", form, fault.Inject, 0);
      if (fault.Inject == AddLongReports) {
        EXPECT_GT(one.Report.size(), size_t{5} << 20) << "no more than is held ahead";
      }
      RunResult many = RunWith("--jobs=8", form, fault.Inject, 0);
      EXPECT_EQ(many.Status, one.Status);
      EXPECT_EQ(many.Console, one.Console);
      EXPECT_TRUE(many.Report == one.Report) << "the reports differ";
    }
  }
}

// Files of a thousand one-pixel frames between small ones: their JSON
// line is longer than a worker may hold, their table at -e is not. A file
// held is opened once; one given up once by a worker at most and once by
// the pass, which may take the next file before any worker has it: none
// is opened again by a worker, neither the file given up nor the files
// after it that the workers had reported.
TEST(FileWorkers, EachFileIsOpenedOnceAndOnceMoreWhereThePassReportsIt) {
  static const std::string many = [] {
    AnimationOptions options;
    options.Width = 1;
    options.Height = 1;
    options.Frames = 1000;
    options.Bits = 1;
    return Animation(options).Data;
  }();
  auto fill = [](MemoryServices& memory) {
    for (int i = 0; i < 24; ++i) {
      memory.AddFile("/p/" + Name(i), i % 3 == 2 ? Files()[i] : many);
    }
    memory.SetCurrent("/p");
  };
  auto opens = [](const MemoryServices& memory) {
    std::map<std::string, int> count;
    for (const std::string& entry : memory.Log) {
      if (entry.compare(0, 5, "open ") == 0) ++count[entry.substr(5)];
    }
    return count;
  };
  for (const char* form : {"-e", "--json"}) {
    MemoryServices serial;
    fill(serial);
    RunResult one = RunInMemory(serial, {form, "--jobs=1"});
    const bool longLines = std::string(form) == "--json";
    size_t longest = 0;
    for (size_t at = 0, end; (end = one.Report.find('\n', at)) != std::string::npos;
         at = end + 1) {
      longest = std::max(longest, end - at);
    }
    EXPECT_EQ(longest > HeldReportLimit, longLines) << "the premise";
    for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
      SCOPED_TRACE(std::string(form) + " " + jobs);
      MemoryServices memory;
      fill(memory);
      RunResult run = RunInMemory(memory, {form, jobs});
      EXPECT_EQ(run.Status, one.Status);
      EXPECT_TRUE(run.Report == one.Report) << "the reports differ";
      const std::map<std::string, int> count = opens(memory);
      for (int i = 0; i < 24; ++i) {
        const bool givenUp = longLines && i % 3 != 2;
        auto found = count.find(Name(i));
        const int opened = found == count.end() ? 0 : found->second;
        EXPECT_GE(opened, 1) << Name(i);
        EXPECT_LE(opened, givenUp ? 2 : 1) << Name(i);
      }
    }
  }
}

// Where the read-ahead asks to be told of the files beyond those handed to
// the workers, every file of the list is told once, in the list's order,
// with the bytes the plan of the run without workers names, also where a
// file's report is left to the pass (the long reports of --json, a failed
// open); without workers nothing is told.
TEST(FileWorkers, TheServicesAreToldOfEveryFileOnceInOrder) {
  auto failOpen = [](MemoryServices& m, int k) {
    m.Faults.FailOpen["/p/" + Name(k)] = EACCES;
  };
  for (const auto& form : {std::vector<std::string>{"-l"},
                           std::vector<std::string>{"--json"},
                           std::vector<std::string>{"--check", "-m"}}) {
    for (size_t depth : {1, 7}) {
      SCOPED_TRACE(form.back() + ", " + std::to_string(depth) + " ahead");
      MemoryServices serial;
      serial.FetchDepth = depth;
      RunResult one = RunIn(serial, "--jobs=1", form, failOpen, 17);
      EXPECT_TRUE(serial.FetchedAhead.empty());
      MemoryServices workers;
      workers.FetchDepth = depth;
      RunResult many = RunIn(workers, "--jobs=8", form, failOpen, 17);
      EXPECT_EQ(workers.FetchedAhead, serial.PlannedReads);
      EXPECT_TRUE(many.Report == one.Report) << "the reports differ";
    }
  }
}

// Threads that the system refuses, from the first, the second or the
// eighth on: the run goes on with the workers it has, or with none, and
// its report, notes and status are those of one worker, faults and all.
// With none the run is the serial one itself, its opens, reads and read
// plan included.
TEST(FileWorkers, RefusedThreadsLeaveTheSerialRun) {
  const Fault faults[] = {
      {"no fault", nullptr},
      {"an open that fails at file 4",
       [](MemoryServices& m, int) { m.Faults.FailOpen["/p/" + Name(4)] = EACCES; }},
      {"a read that fails at file 23",
       [](MemoryServices& m, int) { m.Faults.FailReadAt["/p/" + Name(23)] = 40; }},
  };
  for (const auto& form : Forms) {
    for (const auto& fault : faults) {
      MemoryServices serial;
      RunResult one = RunIn(serial, "--jobs=1", form, fault.Inject, 0);
      for (int64_t from : {1, 2, 8}) {
        SCOPED_TRACE(form[0] + (form.size() > 1 ? " " + form[1] : "") + ", " +
                     fault.What + ", threads refused from number " +
                     std::to_string(from));
        MemoryServices refusing;
        refusing.Faults.RefuseThreadsFrom = from;
        RunResult many = RunIn(refusing, "--jobs=8", form, fault.Inject, 0);
        EXPECT_EQ(refusing.ThreadsAsked, static_cast<uint64_t>(from));
        EXPECT_EQ(many.Status, one.Status);
        EXPECT_EQ(many.Console, one.Console);
        EXPECT_TRUE(many.Report == one.Report) << "the reports differ";
        if (from == 1) {
          EXPECT_EQ(refusing.Log, serial.Log);
          EXPECT_EQ(refusing.PlannedReads, serial.PlannedReads);
        }
      }
    }
  }
}

// A directory goes to the workers only when it holds work enough for them
// as the tuning weighs it: files, and the bytes the level reads or
// decodes. The report is the serial one either way.
TEST(FileWorkers, OnlyADirectoryWorthThemGoesToTheWorkers) {
  struct Case {
    const char* What;
    int Files;
    uint16_t Side;  // of each file's one frame
    std::vector<std::string> Form;
    bool Workers;
  };
  const Case cases[] = {
      {"a few small files", 9, 8, {"-m"}, false},
      {"as many small files as are worth it", 10, 8, {"-m"}, true},
      {"a few large files read whole", 3, 200, {"-m"}, true},
      {"a few large files whose header alone is read", 3, 200, {"-l"}, false},
      {"a few files of some size, decoded", 3, 100, {"--check", "-l"}, true},
      {"a few files of some size, read", 3, 100, {"-m"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto fill = [&](MemoryServices& memory) {
      for (int i = 0; i < c.Files; ++i) {
        AnimationOptions options;
        options.Width = options.Height = c.Side;
        options.Frames = 1;
        options.Seed = static_cast<uint32_t>(i);
        memory.AddFile("/p/" + Name(i), Animation(options).Data);
      }
      memory.SetCurrent("/p");
      memory.WorkersWorth = 10;
    };
    MemoryServices serial;
    fill(serial);
    std::vector<std::string> args = c.Form;
    args.push_back("--jobs=1");
    RunResult one = RunInMemory(serial, args);
    MemoryServices many;
    fill(many);
    args.back() = "--jobs=8";
    RunResult eight = RunInMemory(many, args);
    EXPECT_EQ(many.ThreadsAsked > 0, c.Workers);
    EXPECT_EQ(eight.Status, one.Status);
    EXPECT_EQ(eight.Report, one.Report);
  }
}

// The table: all but the run's own closing line end. JSON Lines: every
// line but the last is the serial report's, and the last is too or is the
// line that the break closed, incomplete, as a serial run closes it.
void ExpectPrefix(const std::string& part, const std::string& whole,
                  bool json) {
  ASSERT_FALSE(part.empty());
  size_t keep = part.size() - 1;
  if (json) {
    size_t last = part.rfind('\n', part.size() - 2);
    last = last == std::string::npos ? 0 : last + 1;
    std::string line = part.substr(last);
    if (whole.compare(last, line.size(), line) != 0) {
      EXPECT_NE(line.find("\"incomplete\":true"), std::string::npos) << line;
    }
    keep = last;
  }
  EXPECT_EQ(whole.compare(0, keep, part, 0, keep), 0)
      << "not a prefix of the serial report";
}

TEST(FileWorkers, ABreakOrAFailedOutputLeavesAPrefix) {
  for (const auto& form : Forms) {
    const std::string whole = RunWith("--jobs=1", form, nullptr, 0).Report;
    for (size_t at : {size_t{100}, whole.size() / 3, whole.size() - 10}) {
      SCOPED_TRACE(form[0] + " at byte " + std::to_string(at));
      MemoryServices breaking;
      AddFiles(breaking);
      breaking.Faults.BreakAfterWrite = static_cast<int64_t>(at);
      std::vector<std::string> args = form;
      args.push_back("--jobs=8");
      RunResult b = RunInMemory(breaking, args);
      EXPECT_EQ(b.Status, 255);
      bool json = std::find(form.begin(), form.end(), "--json") != form.end();
      ExpectPrefix(b.Report, whole, json);
      EXPECT_EQ(breaking.OpenFiles(), 0u);

      MemoryServices full;
      AddFiles(full);
      full.Faults.FailWriteAfter = static_cast<int64_t>(at);
      RunResult f = RunInMemory(full, args);
      EXPECT_EQ(f.Status, 2);
      EXPECT_EQ(f.Report, whole.substr(0, at));
      EXPECT_NE(f.Console.find("trovik: standard output: No space left on device"),
                std::string::npos);
    }
  }
}

}  // namespace
