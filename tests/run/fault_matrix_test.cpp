// Every fault the services can meet, one at a time, in whole runs over the
// in-memory services: what standard output holds (a prefix of the report
// the run makes without the fault, then the termination handler's line end
// where it can still be written; for a file that cannot be read, the rest
// of the report after it), the console line, the status, and where the run
// stopped, as the files it opened and read show.
//
// Report text reaches standard output when the 64 KiB report buffer fills
// and at the end of the run. A failing write is therefore met at a flush;
// to meet it at the place of one kind of output, the directory's name is
// lengthened until that output is the text that fills the buffer.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "support/report_texts.h"
#include "support/run_harness.h"

namespace {


// A: a bad code, a comment, and an image whose data runs past the first
// request of 32768 bytes. B: one small image and no trailer. C: no image.
GifBytes PictureA() {
  GifBytes a;
  Header(a, "89a", 16, 16, ScreenPacked(true, 2));
  ColourTable(a, 4);
  Byte(a, 0x00);
  Comment(a, "made by hand");
  ImageDescriptor(a, 0, 0, 16, 16, ImagePacked(false, false, 2));
  Byte(a, 2);
  SubBlocks(a, std::vector<uint8_t>(130, 255), 0x11);
  Terminator(a);
  Trailer(a);
  return a;
}

GifBytes PictureB() {
  GifBytes b;
  Header(b, "87a", 4, 4, ScreenPacked(false, 1));
  ImageDescriptor(b, 0, 0, 4, 4, ImagePacked(false, false, 1));
  Byte(b, 2);
  SubBlocks(b, {3}, 0x11);
  Terminator(b);
  return b;
}

GifBytes PictureC() {
  GifBytes c;
  Header(c, "87a", 2, 2, ScreenPacked(false, 1));
  Trailer(c);
  return c;
}

// The run stands in `dir` and reports it: the three pictures.
void AddPictures(MemoryServices& memory, const std::string& dir) {
  memory.AddFile(dir + "/A.GIF", PictureA().Data, March7th1991);
  memory.AddFile(dir + "/B.GIF", PictureB().Data, March7th1991);
  memory.AddFile(dir + "/C.GIF", PictureC().Data, March7th1991);
  memory.SetCurrent(dir);
}

// A, listed (and, with a stale size, sized) whole, holds only its first
// 32868 bytes when read: the second request comes back short, inside the
// image's data.
const size_t ShrunkSize = 32768 + 100;
void ShrinkA(MemoryServices& memory, const std::string& dir, bool sizeIsStale) {
  MemoryNode& a = *memory.Find(dir + "/A.GIF");
  a.ListedSize = static_cast<int64_t>(a.Content.size());
  if (sizeIsStale) memory.Faults.StaleSize[dir + "/A.GIF"] = a.Content.size();
  a.Content.resize(ShrunkSize);
}

// Where standard output stops, in the report of the run without the fault.
struct Cut {
  enum Kind { AtText, AtTextAtFlush, WholeReport, LastByte } How;
  std::string Text;
};
Cut At(const std::string& text) { return {Cut::AtText, text}; }
// The text starts where the report buffer is one byte short of full, so
// that its first write fills the buffer and hands it to standard output.
Cut AtFlush(const std::string& text) { return {Cut::AtTextAtFlush, text}; }
const Cut Whole{Cut::WholeReport, ""};
const Cut HandlersLineEnd{Cut::LastByte, ""};

using Injection =
    std::function<void(MemoryServices& memory, const std::string& dir, size_t cut)>;

// Standard output takes the bytes before the cut and then fails.
void Full(MemoryServices& memory, const std::string&, size_t cut) {
  memory.Faults.FailWriteAfter = static_cast<int64_t>(cut);
}
void FullOnce(MemoryServices& memory, const std::string& dir, size_t cut) {
  Full(memory, dir, cut);
  memory.Faults.FailWriteOnce = true;
}
void ReaderGone(MemoryServices& memory, const std::string& dir, size_t cut) {
  Full(memory, dir, cut);
  memory.Faults.FailWriteCode = EPIPE;
}

struct FaultCase {
  const char* What;
  const char* Level;
  Cut Where;
  Injection Inject;
  // The tree as the run reads it, for the report to compare with; none:
  // the tree as listed.
  std::function<void(MemoryServices&, const std::string& dir)> AsRead;
  std::string Then;  // standard output after the cut
  int Status;
  std::string Note;  // the console after the banner
  std::vector<std::string> Log;
  // Where the run went on after the fault: standard output then holds the
  // rest of the report from this text on.
  std::string ResumeAt = "";
};

const std::string NoSpace = "trovik: standard output: No space left on device\n";

std::string Difference(const std::string& expected, const std::string& got) {
  if (expected == got) return "";
  size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  return "sizes " + std::to_string(expected.size()) + " and " +
         std::to_string(got.size()) + ", first difference at " +
         std::to_string(at) + ": expected \"" + expected.substr(at, 40) +
         "\", got \"" + got.substr(at, 40) + "\"";
}

std::string Reference(const FaultCase& c, const std::string& dir) {
  MemoryServices memory;
  AddPictures(memory, dir);
  if (c.AsRead) c.AsRead(memory, dir);
  RunResult result = RunInMemory(memory, {c.Level});
  EXPECT_EQ(result.Status, 0);
  return result.Report;
}

TEST(FaultMatrix, EveryFaultEndsTheRunWhereItShould) {
  const std::vector<std::string> LimitedRun = {
      "open A.GIF", "read A.GIF", "open B.GIF", "read B.GIF",
      "open C.GIF", "read C.GIF", "back to start", "back to start"};
  const std::vector<std::string> ExtensiveRun = {
      "open A.GIF", "read A.GIF", "read A.GIF", "open B.GIF", "read B.GIF",
      "open C.GIF", "read C.GIF", "back to start", "back to start"};
  const std::vector<std::string> UpToB = {"open A.GIF", "read A.GIF", "open B.GIF",
                                          "read B.GIF", "back to start"};
  const std::vector<std::string> FirstRequestOfA = {"open A.GIF", "read A.GIF",
                                                    "back to start"};
  const std::vector<std::string> AllOfA = {"open A.GIF", "read A.GIF", "read A.GIF",
                                           "back to start"};
  const FaultCase cases[] = {
      // A write that fails ends the run at the next check after it.
      {"a write that fails at the heading", "-l", AtFlush(" ... "), Full,
       nullptr, "", 2, NoSpace, {"back to start"}},
      {"at the count", "-l", AtFlush("3 Files.\n"), Full, nullptr, "", 2,
       NoSpace, {"back to start"}},
      {"at the column header", "-l", AtFlush("\n Filename"), Full, nullptr, "",
       2, NoSpace, FirstRequestOfA},
      {"at a file line", "-l", AtFlush("B.GIF "), Full, nullptr, "", 2, NoSpace,
       UpToB},
      // The check of the image data's next request.
      {"at the image table header", "-e", AtFlush("\n            Image Data"),
       Full, nullptr, "", 2, NoSpace, AllOfA},
      // The check after the extension note that follows.
      {"at a bad-code warning", "-m", AtFlush("Bad Code"), Full, nullptr, "", 2,
       NoSpace, FirstRequestOfA},
      {"at an extension note", "-m", AtFlush("\nExtension Block"), Full,
       nullptr, "", 2, NoSpace, FirstRequestOfA},
      {"in WriteSpaces", "-e", AtFlush(std::string(65, ' ') + "---------"), Full,
       nullptr, "", 2, NoSpace, AllOfA},
      {"at a summary", "-m", AtFlush("   1 Image"), Full, nullptr, "", 2,
       NoSpace, AllOfA},
      // A report cut short never ends as a success.
      {"at the handler's own line end", "-l", HandlersLineEnd, Full, nullptr,
       "", 2, NoSpace, LimitedRun},
      {"at a file line, on a device that then takes more", "-l",
       AtFlush("B.GIF "), FullOnce, nullptr, "\n", 2, NoSpace, UpToB},
      {"at a file line, the reader gone", "-l", AtFlush("B.GIF "), ReaderGone,
       nullptr, "", 2, "", UpToB},

      // A file that cannot be read is left out, from where the fault met
      // it, and the run goes on with the next one.
      {"an open that fails", "-l", At("B.GIF "),
       [](MemoryServices& memory, const std::string& dir, size_t) {
         memory.Faults.FailOpen[dir + "/B.GIF"] = EACCES;
       },
       nullptr, "", 1, "trovik: /p/B.GIF: Permission denied\n",
       {"open A.GIF", "read A.GIF", "open B.GIF", "open C.GIF", "read C.GIF",
        "back to start", "back to start"},
       "C.GIF "},
      {"a read that fails on the first refill", "-l", At("B.GIF "),
       [](MemoryServices& memory, const std::string& dir, size_t) {
         memory.Faults.FailReadAt[dir + "/B.GIF"] = 0;
       },
       nullptr, "", 1, "trovik: /p/B.GIF: Input/output error\n", LimitedRun,
       "C.GIF "},
      // The entry keeps the lines it had; its notes ended the file line.
      {"a read that fails in the middle of a file", "-m", At("   1 Image"),
       [](MemoryServices& memory, const std::string& dir, size_t) {
         memory.Faults.FailReadAt[dir + "/A.GIF"] = 32768;
       },
       nullptr, "", 1, "trovik: /p/A.GIF: Input/output error\n",
       {"open A.GIF", "read A.GIF", "read A.GIF", "open B.GIF", "read B.GIF",
        "open C.GIF", "read C.GIF", "back to start", "back to start"},
       "B.GIF "},
      // The listing and the size query saw the old size. The report is
      // that of the file as read; the size column keeps what the listing
      // said.
      {"a file that shrinks between listing and reading", "-e", Whole,
       [](MemoryServices& memory, const std::string& dir, size_t) {
         ShrinkA(memory, dir, true);
       },
       [](MemoryServices& memory, const std::string& dir) { ShrinkA(memory, dir, false); },
       "", 0, "", ExtensiveRun},
      {"a file that grows between listing and reading", "-e", Whole,
       [](MemoryServices& memory, const std::string& dir, size_t) {
         MemoryNode& b = *memory.Find(dir + "/B.GIF");
         b.ListedSize = static_cast<int64_t>(b.Content.size());
         memory.Faults.StaleSize[dir + "/B.GIF"] = b.Content.size();
         GifBytes more;
         ImageDescriptor(more, 0, 0, 4, 4, ImagePacked(false, false, 1));
         Byte(more, 2);
         SubBlocks(more, {9}, 0x11);
         Terminator(more);
         Trailer(more);
         b.Content += more.Data;
       },
       nullptr, "", 0, "", ExtensiveRun},
      // The handler tries the change once more.
      {"a failed change back to the start", "-l", Whole,
       [](MemoryServices& memory, const std::string&, size_t) {
         memory.Faults.FailChangeToStartDir = ENOENT;
       },
       nullptr, "", 2, "trovik: /p: No such file or directory\n", LimitedRun},
      // A listing that fails keeps what it delivered; the run goes on and
      // ends with status 1 and the note.
      {"a listing that fails at its start", "-l", Whole,
       [](MemoryServices& memory, const std::string& dir, size_t) {
         memory.Faults.FailListing[dir] = ListingFault{0, EACCES};
       },
       [](MemoryServices& memory, const std::string& dir) {
         memory.Find(dir)->Children.clear();
       },
       "", 1, "trovik: /p: Permission denied\n", {"back to start", "back to start"}},
      {"a listing that fails after two entries", "-m", Whole,
       [](MemoryServices& memory, const std::string& dir, size_t) {
         memory.Faults.FailListing[dir] = ListingFault{2, EIO};
       },
       [](MemoryServices& memory, const std::string& dir) {
         memory.Find(dir)->Children.pop_back();
       },
       "", 1, "trovik: /p: Input/output error\n",
       {"open A.GIF", "read A.GIF", "read A.GIF", "open B.GIF", "read B.GIF",
        "back to start", "back to start"}},
      {"no memory for the read buffer", "-l", At("Processing"),
       [](MemoryServices& memory, const std::string&, size_t) {
         memory.Faults.FailAllocation = 1;
       },
       nullptr, "\n", 2, "trovik: read buffer: Cannot allocate memory\n",
       {"back to start"}},
      {"no memory for the third file record", "-l", At("3 Files.\n"),
       [](MemoryServices& memory, const std::string&, size_t) {
         memory.Faults.FailAllocation = 4;  // the read buffer, then A, B, C
         // Memory that stays out: with threads allowed, the list is made
         // again on one, and fails there too.
         memory.Faults.FailAllocationsAfter = 3;
       },
       nullptr, "Not Enough Memory - Too many files!\n\n", 1, "",
       {"back to start"}},
  };

  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string dir = "/p";
    if (c.Where.How == Cut::AtTextAtFlush) {
      size_t at = Reference(c, dir).find(c.Where.Text);
      ASSERT_NE(at, std::string::npos);
      ASSERT_LT(at, ReportBufferLimit);
      dir += std::string(ReportBufferLimit - 1 - at, 'p');
    }
    const std::string full = Reference(c, dir);
    size_t cut = full.size();
    if (c.Where.How == Cut::LastByte) cut = full.size() - 1;
    if (c.Where.How == Cut::AtText || c.Where.How == Cut::AtTextAtFlush) {
      cut = full.find(c.Where.Text);
      ASSERT_NE(cut, std::string::npos);
    }
    if (c.Where.How == Cut::AtTextAtFlush) {
      ASSERT_EQ(cut, ReportBufferLimit - 1);
    }

    MemoryServices memory;
    AddPictures(memory, dir);
    c.Inject(memory, dir, cut);
    RunResult result = RunInMemory(memory, {c.Level});
    std::string rest;
    if (!c.ResumeAt.empty()) {
      size_t resume = full.find(c.ResumeAt, cut);
      ASSERT_NE(resume, std::string::npos);
      rest = full.substr(resume);
    }
    EXPECT_EQ(Difference(full.substr(0, cut) + c.Then + rest, result.Report), "");
    EXPECT_EQ(result.Console, ConsoleBanner + c.Note);
    EXPECT_EQ(result.Status, c.Status);
    if (SerialRun()) {
      EXPECT_EQ(memory.Log, c.Log);
    }
    EXPECT_EQ(memory.OpenFiles(), 0u);
    EXPECT_EQ(memory.LiveBlocks, 0u);
    EXPECT_EQ(memory.CurrentPath(), dir);
  }
}

}  // namespace

namespace {

// The matrix of files that cannot be read. Every picture has image data
// beyond the first request of 32768 bytes, so that a read can fail inside
// a file at every level that reads it whole; A has a broken image before
// that, whose findings must not reach the next entry, and B no block
// before its image, so that at -m its file line is still open where the
// read fails.
GifBytes PictureLong() {
  GifBytes b;
  Header(b, "89a", 16, 16, ScreenPacked(false, 1));
  ImageDescriptor(b, 0, 0, 16, 16, ImagePacked(false, false, 1));
  Byte(b, 2);
  SubBlocks(b, std::vector<uint8_t>(140, 255), 0x11);
  Terminator(b);
  Trailer(b);
  return b;
}

// A broken small image, whose findings the table keeps for the entry's
// end, then a long one.
GifBytes PictureTwoImages() {
  GifBytes a;
  Header(a, "89a", 16, 16, ScreenPacked(true, 2));
  ColourTable(a, 4);
  ImageDescriptor(a, 0, 0, 4, 4, ImagePacked(false, false, 2));
  Byte(a, 2);
  SubBlocks(a, {3}, 0x11);
  Terminator(a);
  ImageDescriptor(a, 0, 0, 16, 16, ImagePacked(false, false, 2));
  Byte(a, 2);
  SubBlocks(a, std::vector<uint8_t>(140, 255), 0x11);
  Terminator(a);
  Trailer(a);
  return a;
}

const char* const Names[] = {"A.GIF", "B.GIF", "C.GIF"};

void AddLongPictures(MemoryServices& memory, bool recurse) {
  for (const char* dir : {"/p", "/p/sub"}) {
    if (!recurse && std::string(dir) == "/p/sub") break;
    memory.AddFile(std::string(dir) + "/A.GIF", PictureTwoImages().Data, March7th1991);
    memory.AddFile(std::string(dir) + "/B.GIF", PictureLong().Data, March7th1991);
    memory.AddFile(std::string(dir) + "/C.GIF", PictureA().Data, March7th1991);
  }
  memory.SetCurrent("/p");
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start + 1));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// What a run writes where `name` of `dir` cannot be opened, told from the
// run over the tree without that file: the same report but for its
// directory's count, its error object in JSON Lines where its line would
// be, and the summary's count of files that could not be read.
std::string WithoutFile(const std::string& report, bool json, bool quiet,
                        const std::string& dir, const std::string& name,
                        const std::string& reason) {
  std::string fixed = report;
  if (json) {
    const std::string heading = "{\"type\":\"directory\",\"path\":\"" + dir + "\",\"files\":";
    ReplaceOnce(fixed, heading + "2}\n", heading + "3}\n");
    std::vector<std::string> lines = LinesOf(fixed);
    size_t at = 0;
    while (at < lines.size() && lines[at] != heading + "3}\n") ++at;
    const std::string sibling = "{\"type\":\"file\",\"path\":\"" + dir + "/";
    for (++at; at < lines.size() && lines[at].compare(0, sibling.size(), sibling) == 0 &&
               lines[at].compare(sibling.size(), name.size(), name) < 0;
         ++at) {
    }
    lines.insert(lines.begin() + static_cast<long>(at),
                 "{\"type\":\"error\",\"path\":\"" + dir + "/" + name +
                     "\",\"message\":\"" + reason + "\"}\n");
    fixed.clear();
    for (const std::string& line : lines) fixed += line;
    if (fixed.find("\"not_read\":0}") != std::string::npos) {
      ReplaceOnce(fixed, "\"not_read\":0}", "\"not_read\":1}");
    }
    return fixed;
  }
  if (!quiet) {
    const std::string heading = "Processing Directory: " + dir + " ... ";
    ReplaceOnce(fixed, heading + "2 Files.\n", heading + "3 Files.\n");
  }
  size_t summary = fixed.find("Checked ");
  if (summary != std::string::npos) {
    size_t end = fixed.find(".\n", summary);
    fixed.replace(end, 2, ", 1 file could not be read.\n");
  }
  return fixed;
}

void RemoveFile(MemoryServices& memory, const std::string& dir, const std::string& name) {
  auto& children = memory.Find(dir)->Children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if ((*it)->Name == name) {
      children.erase(it);
      return;
    }
  }
}

struct FileFault {
  const char* What;
  void (*Inject)(MemoryFaults&, const std::string& path);
  const char* Reason;
  bool Later;  // inside the file, past its first request
};

// A file that cannot be opened or read, first, in the middle and last of
// its directory, with and without -r (in the first directory of the walk
// and in the last), in every form, with --check and without, and with
// workers: the report keeps what it had of the file, the console names its
// path, and the run goes on to end with status 1 (3 where the check found
// an error). The bytes are the same for any --jobs.
TEST(FaultMatrix, AFileThatCannotBeReadIsLeftOutAndTheRunGoesOn) {
  const FileFault faults[] = {
      {"an open that fails",
       [](MemoryFaults& f, const std::string& path) { f.FailOpen[path] = EACCES; },
       "Permission denied", false},
      {"a first read that fails",
       [](MemoryFaults& f, const std::string& path) { f.FailReadAt[path] = 0; },
       "Input/output error", false},
      {"a later read that fails",
       [](MemoryFaults& f, const std::string& path) { f.FailReadAt[path] = 32768 + 10; },
       "Input/output error", true},
  };
  const std::vector<std::vector<std::string>> forms = {
      {"-l"}, {"-m"}, {"-e"}, {"--json"}, {"--check", "-m"},
      {"--check", "--json"}, {"--check", "--quiet"}};
  for (const FileFault& fault : faults)
  for (const std::vector<std::string>& form : forms)
  for (bool recurse : {false, true})
  for (const char* dir : {"/p", "/p/sub"})
  for (const char* name : Names) {
    if (!recurse && std::string(dir) == "/p/sub") continue;
    std::vector<std::string> args = form;
    if (recurse) args.push_back("-r");
    const bool json = form.back() == "--json";
    const bool quiet = form.back() == "--quiet";
    std::string trace = std::string(fault.What) + " at " + dir + "/" + name + ":";
    for (const std::string& arg : args) trace += " " + arg;
    SCOPED_TRACE(trace);

    MemoryServices whole;
    AddLongPictures(whole, recurse);
    const RunResult full = RunInMemory(whole, args);
    MemoryServices without;
    AddLongPictures(without, recurse);
    RemoveFile(without, dir, name);
    const RunResult rest = RunInMemory(without, args);
    ASSERT_EQ(full.Status, rest.Status);

    RunResult first;
    for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=8"}) {
      MemoryServices memory;
      AddLongPictures(memory, recurse);
      fault.Inject(memory.Faults, std::string(dir) + "/" + name);
      std::vector<std::string> line = args;
      line.push_back(jobs);
      RunResult r = RunInMemory(memory, line);
      EXPECT_EQ(memory.OpenFiles(), 0u) << jobs;
      EXPECT_EQ(memory.LiveBlocks, 0u) << jobs;
      if (std::string(jobs) != "--jobs=1") {
        EXPECT_EQ(Difference(first.Report, r.Report), "") << jobs;
        EXPECT_EQ(r.Console, first.Console) << jobs;
        EXPECT_EQ(r.Status, first.Status) << jobs;
        continue;
      }
      first = r;
    }
    const std::string banner = quiet ? "" : ConsoleBanner;
    if (fault.Later && form.front() == "-l") {
      // The table at -l reads the first request alone: no fault is met.
      EXPECT_EQ(Difference(full.Report, first.Report), "");
      EXPECT_EQ(first.Console, banner);
      EXPECT_EQ(first.Status, full.Status);
      continue;
    }
    EXPECT_EQ(first.Status, full.Status == 3 ? 3 : 1);
    EXPECT_EQ(first.Console, banner + "trovik: " + dir + "/" + name + ": " +
                                 fault.Reason + "\n");
    const std::string left =
        WithoutFile(rest.Report, json, quiet, dir, name, fault.Reason);
    if (!fault.Later) {
      EXPECT_EQ(Difference(left, first.Report), "");
      continue;
    }
    // What the entry had before the read failed stands where the file's
    // entry would be: the report is the one without the file, with that
    // piece in its place.
    const std::string& got = first.Report;
    size_t prefix = 0;
    while (prefix < left.size() && prefix < got.size() && left[prefix] == got[prefix]) {
      ++prefix;
    }
    size_t suffix = 0;
    while (suffix < left.size() && suffix < got.size() &&
           left[left.size() - 1 - suffix] == got[got.size() - 1 - suffix]) {
      ++suffix;
    }
    EXPECT_GE(prefix + suffix, left.size()) << got;
    if (!quiet) {
      EXPECT_GT(got.size(), left.size()) << got;
    }
    if (json) {
      EXPECT_NE(got.find("\"incomplete\":true"), std::string::npos) << got;
    }
    // The table ends the line the entry had open: every line is the start
    // of one the whole report has (the summary aside, which counts the
    // file).
    if (!json && !quiet) {
      const std::vector<std::string> wholeLines = LinesOf(full.Report);
      for (const std::string& l : LinesOf(got)) {
        if (l.compare(0, 8, "Checked ") == 0) continue;
        const std::string start = l.substr(0, l.size() - 1);
        bool found = false;
        for (const std::string& w : wholeLines) found = found || w.compare(0, start.size(), start) == 0;
        EXPECT_TRUE(found) << "a line of no report: " << l;
      }
    }
  }
}

}  // namespace
