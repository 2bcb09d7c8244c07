// The built program on the odd things real directories hold: entries that
// are no ordinary file under a matching name, a sparse file of 5 GiB,
// 70,000 files in one directory, names no table expects, a file and a
// subdirectory it may not read, and files that change while the run has
// others open ahead of their turn, or has few descriptors for them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "read_ahead/read_ahead_numbers.h"
#include "support/child_process.h"
#include "support/process_runner.h"
#include "support/report_texts.h"

namespace {

const std::string LimitedHeader =
    "\n"
    " Filename    Horz Vert Col  Global Map   Color Res.  Date Stamp  File Size\n"
    " --------    ---- ---- ---  ----------   ----------  ----------  ---------\n";


// The smallest GIF file: a 2 x 2 screen without a table, and the trailer.
std::string TinyGif() {
  GifBytes gif;
  Header(gif, "87a", 2, 2, ScreenPacked(false, 1));
  Trailer(gif);
  return gif.Data;
}

// Its line at Limited, after the name filled out to 12 columns.
const std::string TinyGifRest =
    "    2    2   2   No Glob.    1 Bits/Pix   03/07/91          14\n";

// Writes the file and dates it, quickly enough for tens of thousands.
void WriteDated(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  EXPECT_EQ(write(fd, content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
  const timespec times[2] = {{March7th1991Seconds, 0}, {March7th1991Seconds, 0}};
  EXPECT_EQ(futimens(fd, times), 0);
  close(fd);
}


struct Outcome {
  int Status = -1;
  std::string Out, Err;
};

// The program in `directory`, waited for with a limit, so that a hang fails
// the test instead of stopping the run of tests.
Outcome RunIn(const std::string& directory, const std::vector<std::string>& argv) {
  Child child;
  StartChild(child, argv, directory);
  Outcome run;
  run.Out = ReadToEnd(child.Out);
  run.Status = WaitForExit(child);
  run.Err = ReadToEnd(child.Err);
  return run;
}

TEST(RealEntries, EntriesThatAreNoOrdinaryFileAreNeverOpened) {
  TempDir tmp;
  const std::string d = tmp.Path + "/";
  WriteDated(d + "real.gif", TinyGif());
  ASSERT_EQ(mkfifo((d + "fifo.gif").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo.gif", (d + "fifo-link.gif").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (d + "zero.gif").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (d + "dangling.gif").c_str()), 0);
  MakeDirectory(d + "dir.gif");

  // A FIFO without a writer would hold an open, /dev/zero a walk, for ever.
  for (const char* level : {"-l", "-e"}) {
    SCOPED_TRACE(level);
    Outcome run = RunIn(tmp.Path, Trovik({level}));
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, ConsoleBanner);
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n') + 1),
              Heading(PhysicalPath(tmp.Path), "1 File."));
  }
}

TEST(RealEntries, SparseFileOfFiveGibibytesShowsItsSize) {
  TempDir tmp;
  GifBytes gif;
  Header(gif, "89a", 640, 480, ScreenPacked(true, 8));
  ColourTable(gif, 256);
  const std::string path = tmp.Path + "/big.gif";
  WriteDated(path, gif.Data);
  ASSERT_EQ(truncate(path.c_str(), off_t{5} << 30), 0);
  const timespec times[2] = {{March7th1991Seconds, 0}, {March7th1991Seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  Outcome run = RunIn(tmp.Path, Trovik({}));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, ConsoleBanner);
  EXPECT_EQ(run.Out,
            Heading(PhysicalPath(tmp.Path), "1 File.") + LimitedHeader +
                "big.gif       640  480 256   Glob. Map   8 Bits/Pix   03/07/91   5368709120\n"
                "\n\n");
}

TEST(RealEntries, SeventyThousandFilesInOneDirectory) {
  TempDir tmp;
  // Hard links make the names far faster than as many files would; a file
  // may have only so many, so each source takes 10,000.
  std::vector<std::string> names;
  for (int i = 0; i < 70000; ++i) {
    std::string source = tmp.Path + "/source-" + std::to_string(i / 10000);
    if (i % 10000 == 0) WriteDated(source, TinyGif());
    names.push_back(std::to_string(i) + ".gif");
    ASSERT_EQ(link(source.c_str(), (tmp.Path + "/" + names.back()).c_str()), 0)
        << std::strerror(errno);
  }
  std::sort(names.begin(), names.end());
  std::string expected =
      Heading(PhysicalPath(tmp.Path), "70000 Files.") + LimitedHeader;
  for (const std::string& name : names) {
    expected += name + std::string(12 - name.size(), ' ') + TinyGifRest;
  }
  expected += "\n\n";

  Outcome run = RunIn(tmp.Path, Trovik({}));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, ConsoleBanner);
  EXPECT_TRUE(run.Out == expected) << "report of " << run.Out.size()
                                   << " bytes differs from the expected "
                                   << expected.size();
}

// Control bytes show as '?', and a column counts characters, not bytes.
TEST(RealEntries, NamesWithBlanksUtf8NewlinesAndEscapes) {
  TempDir tmp;
  const std::string dirName = "odd \x1b]0;title\x07 \xe2\x98\x83";
  const std::string dir = tmp.Path + "/" + dirName;
  MakeDirectory(dir);
  const std::string gif = TinyGif();
  for (const char* name : {"  lead.gif", "a b.gif", "esc\x1b[31m.gif",
                           "new\nline.gif", "tab\t.gif", "\xc3\xa9t\xc3\xa9.gif"}) {
    WriteDated(dir + "/" + name, gif);
  }
  Outcome run = RunIn(tmp.Path, Trovik({dirName + "/*.gif"}));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, ConsoleBanner);
  EXPECT_EQ(run.Out,
            Heading(PhysicalPath(tmp.Path) + "/odd ?]0;title? \xe2\x98\x83",
                    "6 Files.") +
                LimitedHeader +
                "  lead.gif  " + TinyGifRest +
                "a b.gif     " + TinyGifRest +
                "esc?[31m.gif" + TinyGifRest +
                "new?line.gif" + TinyGifRest +
                "tab?.gif    " + TinyGifRest +
                "\xc3\xa9t\xc3\xa9.gif     " + TinyGifRest + "\n\n");
}

// Every file reported, whether the list is shorter than the window of
// files opened ahead, as long, or longer, and whether the process may hold
// only a few descriptors (the window shrinks, the run does not fail).
TEST(RealEntries, FilesOpenedAheadAtTheWindowsEdges) {
  const struct {
    size_t Files;
    int DescriptorLimit;  // 0: as inherited
  } cases[] = {
      {1, 0},
      {ReadAheadFiles - 1, 0},
      {ReadAheadFiles, 0},
      {ReadAheadFiles + 1, 0},
      {3 * ReadAheadFiles, 10},
      {3 * ReadAheadFiles, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Files) + " files, limit " +
                 std::to_string(c.DescriptorLimit));
    TempDir tmp;
    std::string lines;
    for (size_t i = 0; i < c.Files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%03zu.gif", i);
      WriteDated(tmp.Path + "/" + name, TinyGif());
      lines += std::string(name) + "    " + TinyGifRest;
    }
    std::vector<std::string> argv = Trovik({"-l"});
    if (c.DescriptorLimit > 0) {
      argv.insert(argv.begin(),
                  {"/bin/sh", "-c",
                   "ulimit -n " + std::to_string(c.DescriptorLimit) +
                       " && exec \"$@\"",
                   "sh"});
    }
    Outcome run = RunIn(tmp.Path, argv);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, ConsoleBanner);
    std::string count = std::to_string(c.Files) + (c.Files == 1 ? " File." : " Files.");
    EXPECT_EQ(run.Out, Heading(PhysicalPath(tmp.Path), count) + LimitedHeader +
                           lines + "\n\n");
  }
}

// Permissions bind only an unprivileged user: root runs the program as
// nobody (uid 65534) through setpriv, anyone else as themselves.
const std::string AsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

struct Unprivileged : testing::Test {
  TempDir tmp;
  // The build tree may lie where uid 65534 cannot go (under /root, say):
  // the program runs from a copy it can reach.
  TempDir bin;
  std::string Program = TROVIK_BINARY;
  std::vector<std::string> Prefix;
  std::string Root;

  void SetUp() override {
    Root = PhysicalPath(tmp.Path);
    if (geteuid() != 0) return;
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "setpriv (util-linux) is missing: cannot drop root";
    }
    Prefix = {"/bin/sh", "-c", "exec " + AsNobody + " \"$@\"", "setpriv"};
    ASSERT_EQ(chmod(tmp.Path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(bin.Path.c_str(), 0755), 0);
    Program = bin.Path + "/trovik";
    std::error_code failed;
    std::filesystem::copy_file(TROVIK_BINARY, Program, failed);
    ASSERT_FALSE(failed) << failed.message();
    ASSERT_EQ(chmod(Program.c_str(), 0755), 0);
    std::string probe = AsNobody + " test -x '" + Program + "' -a -r '" +
                        tmp.Path + "'";
    if (std::system(probe.c_str()) != 0) {
      GTEST_SKIP() << "uid 65534 cannot reach " << Program << " or "
                   << tmp.Path;
    }
  }

  Outcome RunAsNobody(const std::vector<std::string>& args) {
    std::vector<std::string> argv = Prefix;
    argv.push_back(Program);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunIn(tmp.Path, argv);
  }
};

// The file is left out with a note naming its path, the rest of the
// directory is reported, and the run ends with status 1.
TEST_F(Unprivileged, FileWithoutReadPermissionIsLeftOut) {
  MakeDirectory(tmp.Path + "/pics");
  for (const char* name : {"a.gif", "b.gif", "c.gif"}) {
    WriteDated(tmp.Path + "/pics/" + name, TinyGif());
  }
  ASSERT_EQ(chmod((tmp.Path + "/pics/b.gif").c_str(), 0), 0);

  Outcome run = RunAsNobody({"pics/*.gif"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            ConsoleBanner + "trovik: " + Root + "/pics/b.gif: Permission denied\n");
  EXPECT_EQ(run.Out, Heading(Root + "/pics", "3 Files.") + LimitedHeader +
                         "a.gif       " + TinyGifRest + "c.gif       " +
                         TinyGifRest + "\n\n");
}

TEST_F(Unprivileged, SubdirectoryWithoutReadPermissionIsSkippedWithANote) {
  for (const char* dir : {"/top", "/top/open", "/top/locked"}) {
    MakeDirectory(tmp.Path + dir);
    WriteDated(tmp.Path + dir + "/x.gif", TinyGif());
  }
  ASSERT_EQ(chmod((tmp.Path + "/top/locked").c_str(), 0), 0);

  Outcome run = RunAsNobody({"-r", "top/*.gif"});
  EXPECT_EQ(run.Status, 1) << "a report with a gap is no normal end";
  EXPECT_EQ(run.Err,
            ConsoleBanner + "trovik: " + Root + "/top/locked: Permission denied\n");
  const std::string entry = LimitedHeader + "x.gif       " + TinyGifRest + "\n";
  EXPECT_EQ(run.Out, Heading(Root + "/top", "1 File.") + entry +
                         Heading(Root + "/top/open", "1 File.") + entry + "\n");
}

// A typed directory that exists but refuses is the answer: another
// spelling of it is no stand-in.
TEST_F(Unprivileged, TypedDirectoryThatRefusesIsNotReplacedByAnotherSpelling) {
  for (const char* dir : {"/ci", "/ci/pics", "/ci/PICS"}) {
    MakeDirectory(tmp.Path + dir);
    WriteDated(tmp.Path + dir + "/x.gif", TinyGif());
  }
  ASSERT_EQ(chmod((tmp.Path + "/ci/pics").c_str(), 0), 0);

  Outcome run = RunAsNobody({"ci/pics/*.gif"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, ConsoleBanner + "trovik: ci/pics: Permission denied\n");
  EXPECT_EQ(run.Out, "  CI/PICS  is not a valid directory.\n\n\n");
}

// Mode 0111: the directory can be entered but not listed. The files it
// holds are not lost in silence: the note names it, status 1.
TEST_F(Unprivileged, DirectoryThatCannotBeListedIsToldAndEndsWithStatusOne) {
  MakeDirectory(tmp.Path + "/noread");
  WriteDated(tmp.Path + "/noread/x.gif", TinyGif());
  ASSERT_EQ(chmod((tmp.Path + "/noread").c_str(), 0111), 0);

  Outcome run = RunAsNobody({"noread/*.GIF"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, ConsoleBanner + "trovik: " + Root + "/noread: Permission denied\n");
  EXPECT_EQ(run.Out, Heading(Root + "/noread", "No Files Found!") + "\n");
}

TEST_F(Unprivileged, SubtreeBelowADirectoryThatCannotBeListedIsToldOnce) {
  for (const char* dir : {"/tree", "/tree/noread", "/tree/noread/below"}) {
    MakeDirectory(tmp.Path + dir);
    WriteDated(tmp.Path + dir + "/x.gif", TinyGif());
  }
  ASSERT_EQ(chmod((tmp.Path + "/tree/noread").c_str(), 0111), 0);

  Outcome run = RunAsNobody({"-r", "tree/*.GIF"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            ConsoleBanner + "trovik: " + Root + "/tree/noread: Permission denied\n");
  EXPECT_EQ(run.Out, Heading(Root + "/tree", "1 File.") + LimitedHeader +
                         "x.gif       " + TinyGifRest + "\n" +
                         Heading(Root + "/tree/noread", "No Files Found!") +
                         "\n");
}

// A file that changes after the listing, while the run has the files
// before it open ahead or its workers have reported them, fails at its turn as it would have without them:
// the files before it reported, then status 2 and the file's note. The run
// is held on a full pipe near its start, far from that file: 3000 files at
// Extensive make some two megabytes of report, and the window is a few
// dozen files.
TEST_F(Unprivileged, FileChangedAfterListingIsLeftOutAtItsTurn) {
  GifBytes gif;
  Header(gif, "89a", 16, 16, ScreenPacked(true, 2));
  ColourTable(gif, 4);
  ImageDescriptor(gif, 0, 0, 16, 16, ImagePacked(false, false, 2));
  Byte(gif, 2);
  SubBlocks(gif, {40}, 0x11);
  Terminator(gif);
  Trailer(gif);
  MakeDirectory(tmp.Path + "/pics");
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/pics/pic%04d.gif", i);
    WriteDated(tmp.Path + name, gif.Data);
  }
  const std::string whole = RunAsNobody({"-e", "pics/*.gif"}).Out;
  const std::string changed = "pic2900.gif";
  const std::string path = tmp.Path + "/pics/" + changed;
  const size_t at = whole.find(changed);
  ASSERT_NE(at, std::string::npos);
  // Its part of the report begins with its column header, and ends at the
  // next file's.
  const size_t cut = whole.rfind("\n Filename", at);
  const size_t next = whole.find("\n Filename", at);
  ASSERT_NE(next, std::string::npos);

  const struct {
    const char* What;
    void (*Change)(const std::string& path);
    const char* Reason;
  } cases[] = {
      {"removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); },
       "No such file or directory"},
      {"made unreadable",
       [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0), 0); },
       "Permission denied"},
      {"replaced by a FIFO",
       [](const std::string& p) {
         ASSERT_EQ(unlink(p.c_str()), 0);
         ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
       },
       "No such device or address"},
  };
  // Serially, and with workers that have the files ahead of it in hand.
  for (const char* jobs : {"--jobs=1", "--jobs=8"})
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.What) + " " + jobs);
    std::vector<std::string> argv = Prefix;
    argv.insert(argv.end(), {Program, jobs, "-e", "pics/*.gif"});
    Child child;
    StartChild(child, argv, tmp.Path);
    ASSERT_TRUE(WaitUntilPipeIsFull(child.Out));
    c.Change(path);
    std::string out = ReadToEnd(child.Out);
    EXPECT_EQ(WaitForExit(child), 1);
    EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner + "trovik: " + Root + "/pics/" +
                                        changed + ": " + c.Reason + "\n");
    EXPECT_EQ(out, whole.substr(0, cut) + whole.substr(next));
    // The file as it was, for the next case.
    static_cast<void>(unlink(path.c_str()));
    WriteDated(path, gif.Data);
  }
}

}  // namespace
