// Lists of names read from standard input by the built program, as find,
// xargs and git ls-files feed it: the report of the list is the report of
// the same names as operands.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/report_texts.h"
#include "support/two_by_two.h"

namespace {

struct ListFromInput : testing::Test {
  TempDir tmp;
  std::string root;
  void SetUp() override {
    root = PhysicalPath(tmp.Path);
    const std::string gif = TwoByTwoGif();
    MakeDirectory(tmp.Path + "/pics");
    MakeDirectory(tmp.Path + "/pics/sub");
    for (const char* name : {"a.gif", "two words.gif", "new\nline.gif",
                             "\xff\xfe.gif", "sub/b.gif"}) {
      WriteFile(tmp.Path + "/pics/" + name, gif);
    }
    WriteFile(tmp.Path + "/pics/cut.gif", gif.substr(0, 30));
    ASSERT_EQ(mkfifo((tmp.Path + "/pics/fifo.gif").c_str(), 0644), 0);
  }
  // The built program with the list on standard input, and its status.
  ProcessResult FromInput(const std::string& list, const std::string& options) {
    WriteFile(tmp.Path + "/list", list);
    return RunProcess({"/bin/sh", "-c",
                       ShellQuoted(TROVIK_BINARY) + " " + options + " < list"},
                      tmp.Path);
  }
};

std::string Joined(const std::vector<std::string>& names, char end) {
  std::string list;
  for (const std::string& name : names) list += name + end;
  return list;
}

TEST_F(ListFromInput, IsTheReportOfTheSameOperands) {
  const std::vector<std::string> names = {"pics/two words.gif", "pics/cut.gif",
                                          "pics/\xff\xfe.gif", "pics/a.gif",
                                          "pics/new\nline.gif", "pics/sub/b.gif"};
  std::vector<std::string> lines = names;
  lines.erase(lines.begin() + 4);
  for (const char* options : {"", "--json", "--check", "--check --json", "-e --csv"}) {
    SCOPED_TRACE(options);
    std::vector<std::string> args = {options};
    if (args[0].empty()) args.clear();
    if (std::string(options) == "--check --json") args = {"--check", "--json"};
    if (std::string(options) == "-e --csv") args = {"-e", "--csv"};
    std::vector<std::string> operands = args;
    operands.insert(operands.end(), names.begin(), names.end());
    ProcessResult want = RunTrovikBinary(operands, tmp.Path);
    ProcessResult got = FromInput(Joined(names, '\0'),
                                  std::string(options) + " --files0-from=-");
    EXPECT_EQ(got.Status, want.Status);
    EXPECT_EQ(got.Out, want.Out);
    EXPECT_EQ(got.Err, want.Err);
    EXPECT_NE(got.Out.find(root + "/pics/sub"), std::string::npos) << got.Out;

    operands = args;
    operands.insert(operands.end(), lines.begin(), lines.end());
    want = RunTrovikBinary(operands, tmp.Path);
    got = FromInput(Joined(lines, '\n'), std::string(options) + " --files-from=-");
    EXPECT_EQ(got.Status, want.Status);
    EXPECT_EQ(got.Out, want.Out);
  }
}

// A FIFO, a missing name and a directory among the files: the FIFO is
// never opened, so nothing waits for a writer.
TEST_F(ListFromInput, NamesThatAreNoFile) {
  ProcessResult r = FromInput(
      Joined({"pics/a.gif", "pics/fifo.gif", "pics/gone.gif", "pics/sub"}, '\0'),
      "--check --files0-from=-");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, ConsoleBanner +
                       "trovik: pics/fifo.gif: not a regular file\n"
                       "trovik: pics/gone.gif: No such file or directory\n");
  EXPECT_EQ(r.Out.rfind(Heading(root + "/pics", "1 File."), 0), 0u) << r.Out;
  EXPECT_NE(r.Out.find(Heading(root + "/pics/sub", "1 File.")), std::string::npos);

  // With a broken file among them, the check's status outranks.
  r = FromInput(Joined({"pics/cut.gif", "pics/gone.gif"}, '\n'),
                "--check --files-from=-");
  EXPECT_EQ(r.Status, 3);
}

TEST_F(ListFromInput, AnEmptyListReportsNothing) {
  ProcessResult r = FromInput("", "--json --files0-from=-");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, ConsoleBanner);
}

}  // namespace
