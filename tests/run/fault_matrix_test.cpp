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
