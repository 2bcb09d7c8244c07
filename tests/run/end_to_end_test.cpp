// The built program on real directories: what the POSIX services add to the
// in-process runs. Files hold no GIF signature, so each directory shows its
// heading and count only.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/process_runner.h"
#include "support/report_texts.h"
#include "trovik_version.h"

namespace {



struct PosixRun : testing::Test {
  TempDir tmp;
  std::string root;  // physical path of tmp
  void SetUp() override { root = PhysicalPath(tmp.Path); }
};

TEST_F(PosixRun, ListsOnlyOrdinaryFilesAndLinksToThem) {
  MakeDirectory(tmp.Path + "/Pics");
  const std::string pics = tmp.Path + "/Pics/";
  WriteFile(pics + "a.gif", "x");
  WriteFile(pics + "B.GIF", "x");
  WriteFile(pics + ".hidden.gif", "x");
  MakeDirectory(pics + "dir.gif");
  ASSERT_EQ(mkfifo((pics + "fifo.gif").c_str(), 0644), 0);
  ASSERT_EQ(symlink("a.gif", (pics + "link.gif").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (pics + "zero.gif").c_str()), 0);
  ASSERT_EQ(symlink("missing", (pics + "dangling.gif").c_str()), 0);
  ASSERT_EQ(symlink("dir.gif", (pics + "dirlink.gif").c_str()), 0);

  ProcessResult r = RunTrovikBinary({"PICS/*.gif"}, tmp.Path);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Heading(root + "/Pics", "3 Files.") + "\n");
  EXPECT_EQ(r.Err, ConsoleBanner);

  // Named outright, a dot file is still hidden.
  r = RunTrovikBinary({"pics/.hidden.gif"}, tmp.Path);
  EXPECT_EQ(r.Out, Heading(root + "/Pics", "No Files Found!") + "\n");

  // Named outright, a directory or a link to one is that directory with
  // the default mask, found in either case as a directory part is; what is
  // no directory, even through a link, is a mask as ever.
  for (const char* name : {"dir.gif", "dirlink.gif", "dir.gif/"}) {
    r = RunTrovikBinary({std::string("pics/") + name}, tmp.Path);
    EXPECT_EQ(r.Status, 0) << name;
    EXPECT_EQ(r.Out, Heading(root + "/Pics/dir.gif", "No Files Found!") + "\n")
        << name;
    EXPECT_EQ(r.Err, ConsoleBanner) << name;
  }
  for (const char* name : {"fifo.gif", "zero.gif", "dangling.gif"}) {
    r = RunTrovikBinary({std::string("pics/") + name}, tmp.Path);
    EXPECT_EQ(r.Out, Heading(root + "/Pics", "No Files Found!") + "\n") << name;
    EXPECT_EQ(r.Err, ConsoleBanner) << name;
  }
}

TEST_F(PosixRun, AcceptsAbsolutePathsAndTheRoot) {
  WriteFile(tmp.Path + "/one.gif", "x");
  ProcessResult r = RunTrovikBinary({root + "/*.GIF"}, "/");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Heading(root, "1 File.") + "\n");

  r = RunTrovikBinary({"/*.no-such-extension"}, tmp.Path);
  EXPECT_EQ(r.Out, Heading("/", "No Files Found!") + "\n");
}

TEST_F(PosixRun, RefusesAMissingDirectoryWithStatusOne) {
  ProcessResult r = RunTrovikBinary({"/nosuch/*.gif"}, tmp.Path);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "  /NOSUCH  is not a valid directory.\n\n\n");
  EXPECT_EQ(r.Err, ConsoleBanner + "trovik: /nosuch: No such file or directory\n");
}

TEST_F(PosixRun, ShowsHelpOnStandardErrorWithStatusOne) {
  ProcessResult r = RunTrovikBinary({"-h"}, tmp.Path);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err.substr(0, ConsoleBanner.size() + 38),
            ConsoleBanner + "Usage is: Trovik [Options] [Filespec]\n");
  EXPECT_EQ(r.Err.substr(r.Err.size() - 43),
            "\"/\" or \"-\" May Be Used to Signal An Option\n");
}

// The long options a Unix user tries first.
TEST_F(PosixRun, LongOptions) {
  ProcessResult r = RunTrovikBinary({"--help"}, tmp.Path);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out.substr(0, 38), "Usage is: Trovik [Options] [Filespec]\n");
  EXPECT_NE(r.Out.find("\"/\" or \"-\" May Be Used to Signal An Option\n\n"
                       "      Long Options:\n"),
            std::string::npos);
  const std::string last = "--             every argument after it is a filespec\n";
  EXPECT_EQ(r.Out.substr(r.Out.size() - last.size()), last);
  EXPECT_EQ(r.Err, ConsoleBanner);

  r = RunTrovikBinary({"-m", "--version", "*.gif"}, tmp.Path);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, std::string("trovik ") + TROVIK_VERSION + "\n");
  EXPECT_EQ(r.Err, "");

  // What an unquoted `trovik --version *.gif` gives among 25 GIF files, and
  // 21 switch letters: the line is too long, yet the version is answered.
  std::vector<std::string> many(25, "x.gif");
  many.push_back("-rrrrrrrrrrrrrrrrrrrrr");
  many.insert(many.begin(), "--version");
  r = RunTrovikBinary(many, tmp.Path);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, std::string("trovik ") + TROVIK_VERSION + "\n");
  EXPECT_EQ(r.Err, "");

  // Anything else that starts with "--" is an unknown option, named.
  r = RunTrovikBinary({"--verbose"}, tmp.Path);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, ConsoleBanner + "trovik: unknown option '--verbose'\n"
                                   "Try 'trovik --help'.\n");
}

TEST_F(PosixRun, AfterDoubleDashEveryParameterIsAFilespec) {
  WriteFile(tmp.Path + "/-odd.gif", "x");
  WriteFile(tmp.Path + "/--help", "x");
  ProcessResult r = RunTrovikBinary({"-m", "--", "-odd.gif"}, tmp.Path);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Heading(root, "1 File.") + "\n");
  EXPECT_EQ(r.Err, ConsoleBanner);

  r = RunTrovikBinary({"--", "--help"}, tmp.Path);
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Heading(root, "1 File.") + "\n");
}

// With both outputs on one terminal a note comes where the report stands,
// after the heading of the names it is about; none goes to standard output.
TEST_F(PosixRun, NotesComeInTheirPlace) {
  WriteFile(tmp.Path + "/a.gif", "x");
  WriteFile(tmp.Path + "/b.gif", "x");
  MakeDirectory(tmp.Path + "/sub");
  WriteFile(tmp.Path + "/sub/c.gif", "x");
  WriteFile(tmp.Path + "/list", "b.gif\nmissing.gif\na.gif\nsub/c.gif\n");
  const std::string first = Heading(root, "2 Files.");
  const std::string second = Heading(root + "/sub", "1 File.") + "\n";
  const std::string note = "trovik: missing.gif: No such file or directory\n";
  ProcessResult apart = RunTrovikBinary({"--files-from=list"}, tmp.Path);
  EXPECT_EQ(apart.Status, 1);
  EXPECT_EQ(apart.Out, first + second);
  EXPECT_EQ(apart.Err, ConsoleBanner + note);

  Child child;
  StartChild(child,
             {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", TROVIK_BINARY,
              "--files-from=list"},
             tmp.Path);
  EXPECT_EQ(ReadToEnd(child.Out), ConsoleBanner + first + note + second);
  EXPECT_EQ(WaitForExit(child), 1);
}

// Made in an order unlike its names', which the file system may keep or
// not: the walk takes the byte order of the names either way.
TEST_F(PosixRun, WalksARealTree) {
  const std::string& t = tmp.Path;
  MakeDirectory(t + "/top");
  MakeDirectory(t + "/top/empty");
  MakeDirectory(t + "/top/a");
  MakeDirectory(t + "/top/a/b");
  WriteFile(t + "/top/a/b/x.gif", "x");
  MakeDirectory(t + "/top/.git");
  MakeDirectory(t + "/top/.git/inner");
  MakeDirectory(t + "/top/Z");
  ASSERT_EQ(symlink("a", (t + "/top/link").c_str()), 0);

  ProcessResult r = RunTrovikBinary({"-r", "top/*.gif"}, t);
  EXPECT_EQ(r.Status, 0) << r.Err;
  const std::string top = root + "/top";
  EXPECT_EQ(r.Out, Heading(top, "No Files Found!") + Heading(top + "/Z", "No Files Found!") +
                       Heading(top + "/a", "No Files Found!") +
                       Heading(top + "/a/b", "1 File.") +
                       Heading(top + "/empty", "No Files Found!") + "\n");
}

TEST_F(PosixRun, WalksBelowTheSystemPathLimit) {
  // 3,000 levels: far past what the current-directory query can answer.
  char start[4096];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  ASSERT_EQ(chdir(tmp.Path.c_str()), 0);
  MakeDirectory("deep");
  ASSERT_EQ(chdir("deep"), 0);
  std::string expected = Heading(root + "/deep", "No Files Found!");
  std::string path = root + "/deep";
  for (int level = 0; level < 3000; ++level) {
    MakeDirectory("d");
    ASSERT_EQ(chdir("d"), 0);
    path += "/d";
    expected += Heading(path, "No Files Found!");
  }
  ASSERT_EQ(chdir(start), 0);
  ProcessResult r = RunTrovikBinary({"-r", "deep/*.gif"}, tmp.Path);
  EXPECT_EQ(r.Status, 0) << r.Err.substr(0, 300);
  EXPECT_TRUE(r.Out == expected + "\n") << "report differs";
}

// Past the kernel's limit the heading still shows the physical path: no
// link, no "..", no ".", whatever the filespec took to get there.
TEST_F(PosixRun, HeadingPastThePathLimitIsThePhysicalPath) {
  char start[4096];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  ASSERT_EQ(chdir(tmp.Path.c_str()), 0);
  MakeDirectory("deep");
  ASSERT_EQ(symlink("deep", "via"), 0);
  ASSERT_EQ(chdir("deep"), 0);
  std::string physical = root + "/deep";
  std::string typed = "via";
  while (physical.size() <= 4200) {
    MakeDirectory("d");
    ASSERT_EQ(chdir("d"), 0);
    physical += "/d";
    typed += "/d";
  }
  WriteFile("x.gif", "x");
  ASSERT_EQ(chdir(start), 0);
  ProcessResult r = RunTrovikBinary({typed + "/../d/./*.gif"}, tmp.Path);
  EXPECT_EQ(r.Status, 0) << r.Err.substr(0, 300);
  EXPECT_EQ(r.Out, Heading(physical, "1 File.") + "\n");
}

// A start directory removed before the run: nobody can tell its path, and
// the heading says so in the path's place.
TEST_F(PosixRun, HeadingOfARemovedStartDirectorySaysThePathIsUnknown) {
  MakeDirectory(tmp.Path + "/gone");
  Child child;
  StartChild(child,
             {"/bin/sh", "-c", "rmdir ../gone && exec \"$@\"", "sh",
              TROVIK_BINARY, "-r"},
             tmp.Path + "/gone");
  EXPECT_EQ(ReadToEnd(child.Out),
            Heading("(path unknown: No such file or directory)",
                    "No Files Found!") +
                "\n");
  EXPECT_EQ(WaitForExit(child), 0);
  EXPECT_EQ(ReadToEnd(child.Err), ConsoleBanner);
}

}  // namespace
