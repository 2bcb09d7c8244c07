// What the run reports of its inputs, over the in-memory services: a
// directory named alone, many filespecs as a shell passes them, and lists
// of names (--files-from, --files0-from), each in every form of the report.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/report_texts.h"
#include "support/run_harness.h"
#include "support/two_by_two.h"

namespace {

using Args = std::vector<std::string>;

// /home/ann is where the user stands. pics holds GIF files with names of
// every kind, one file that is no GIF and one that the mask turns away;
// lnk is a symbolic link to it.
struct InputsFixture : testing::Test {
  // GoogleTest builds a new fixture for each test, so files that one test adds are not there in
  // the next. Within a test, all its runs share this one tree.
  MemoryServices memory;
  void SetUp() override {
    const std::string gif = TwoByTwoGif();
    // The names cover lower and upper case, a space, a newline and bytes that are not valid UTF-8.
    // a.gif exists both in pics and in pics/sub, so a recursive run has to keep the two apart.
    for (const char* name : {"a.gif", "B.GIF", "two words.gif", "new\nline.gif",
                             "\xff\xfe.gif", "sub/a.gif", "sub/d.gif"}) {
      memory.AddFile(std::string("/home/ann/pics/") + name, gif, March7th1991);
    }
    memory.AddFile("/home/ann/pics/c.gif", "not a picture", March7th1991);
    memory.AddFile("/home/ann/pics/notes.txt", "text", March7th1991);
    // The system attribute stands for something other than a regular file. The mask passes over
    // it, while a list that names it gets the error "not a regular file".
    memory.AddFile("/home/ann/pics/fifo.gif", "", March7th1991, AttrSystem);
    memory.AddFile("/home/ann/other/e.gif", gif, March7th1991);
    memory.AddFile("/home/ann/top.gif", gif, March7th1991);
    memory.AddMount("/home/ann/lnk", "/home/ann/pics");
    // The mounted directory has to be found again among its parent's children to be marked as a
    // link. It gets the same attribute as the FIFO, and LinkToDirectory is what tells the two
    // apart.
    for (auto& child : memory.Find("/home/ann")->Children) {
      if (child->Name != "lnk") continue;
      child->Attr = AttrSystem;
      child->LinkToDirectory = true;
    }
    memory.SetCurrent("/home/ann");
  }
  // Runs the program once and hands back its result. The collected output is cleared first, so two
  // runs in one test can be compared. The tree, Input and ListReadLimit carry over from run to
  // run, and a test that changes them must set them again itself.
  RunResult Run(const Args& args) {
    memory.Report.clear();
    memory.Console.clear();
    memory.Log.clear();
    memory.ReportClosed = false;
    RunResult result = RunInMemory(memory, args);
    // These checks hold after every run, refused ones included: the current directory is restored,
    // and no file, list or block is left open or allocated.
    EXPECT_EQ(memory.CurrentPath(), "/home/ann") << "not back where it started";
    EXPECT_EQ(memory.OpenFiles(), 0u);
    EXPECT_EQ(memory.OpenLists, 0u);
    EXPECT_EQ(memory.LiveBlocks, 0u);
    return result;
  }
};

// The forms every input is reported in.
const std::vector<Args> Forms = {{}, {"--json"}, {"--check"}, {"--check", "--json"},
                                 {"--csv"}, {"-e"}};

// The form's options come first and the case's own arguments after them, so {"--json"} and
// {"pics"} give --json pics.
Args With(const Args& form, const Args& args) {
  Args all = form;
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// Two command lines that must come out alike. Neither holds the options of a form, because
// ExpectSame puts the same form in front of both.
struct SameCase {
  const char* What;
  Args Given;
  Args SameAs;
};

// Each input gives the report, the console and the status of the other,
// in every form.
template <size_t N>
void ExpectSame(InputsFixture& fixture, const SameCase (&cases)[N]) {
  for (const SameCase& c : cases) {
    for (const Args& form : Forms) {
      // front() and back() may not be called on an empty vector, hence the test for the plain
      // form. A form of one option shows it twice, as in "--json --json".
      SCOPED_TRACE(std::string(c.What) + " " +
                   (form.empty() ? "" : form.front() + " " + form.back()));
      RunResult want = fixture.Run(With(form, c.SameAs));
      RunResult got = fixture.Run(With(form, c.Given));
      EXPECT_EQ(got.Status, want.Status);
      EXPECT_EQ(got.Report, want.Report);
      EXPECT_EQ(got.Console, want.Console);
      // Two empty reports would also be equal. Asking for the path in the expected one proves that
      // the run reported something in this form.
      EXPECT_NE(want.Report.find("/home/ann"), std::string::npos);
    }
  }
}

// Both sides of a case spell the directory alike, so what is compared is the mask that a bare name
// implies. For the current directory the other side has no operand at all, which makes "." the
// same as the default.
TEST_F(InputsFixture, ADirectoryNamedAloneIsItsGifFiles) {
  const SameCase cases[] = {
      {"a directory", {"pics"}, {"pics/*.gif"}},
      {"with its slash", {"pics/"}, {"pics/*.gif"}},
      {"with -r", {"-r", "pics"}, {"-r", "pics/*.gif"}},
      {"with its slash and -r", {"pics/", "-r"}, {"-r", "pics/*.gif"}},
      {"a link to a directory", {"lnk"}, {"lnk/*.gif"}},
      {"in another spelling", {"PICS"}, {"PICS/*.gif"}},
      {"below another", {"pics/sub"}, {"pics/sub/*.gif"}},
      {"the current one", {"."}, {}},
      {"the current one, with -r", {"-r", "./"}, {"-r"}},
  };
  ExpectSame(*this, cases);
}

// The names in the order a shell may give them; the union of their matches
// in name order, each file once, is what the mask takes.
TEST_F(InputsFixture, AShellsExpansionIsTheMask) {
  // Operands are matched without regard to case and each file counts once: in the third case five
  // operands come to the three files a.gif, B.GIF and c.gif. A missing operand changes neither
  // console nor status as long as others in its run of names are found. fifo.gif is absent from
  // the first case because the mask does not take it either.
  const SameCase cases[] = {
      {"every name the mask takes",
       {"pics/two words.gif", "pics/new\nline.gif", "pics/c.gif", "pics/B.GIF",
        "pics/a.gif", "pics/\xff\xfe.gif"},
       {"pics/*.gif"}},
      {"in the current directory", {"top.gif"}, {"*.gif"}},
      {"duplicates, and names in another case",
       {"pics/a.gif", "pics/B.GIF", "pics/c.gif", "pics/a.gif", "pics/C.GIF"},
       {"pics/?.gif"}},
      {"a missing name among present ones",
       {"pics/a.gif", "pics/zzz.gif", "pics/B.GIF", "pics/c.gif"},
       {"pics/?.gif"}},
  };
  ExpectSame(*this, cases);
}

// One line per directory heading and file, as JSON Lines tells them.
std::string Outline(const std::string& report) {
  std::string outline;
  size_t at = 0;
  while (at < report.size()) {
    size_t end = report.find('\n', at);
    // A last line without a newline ends with the text. at then becomes size + 1, which ends the
    // loop.
    if (end == std::string::npos) end = report.size();
    const std::string line = report.substr(at, end - at);
    at = end + 1;
    // Cuts the raw value of a key out of the line, or gives an empty string when the key is
    // absent. Strings keep their quotes and JSON escapes, so a newline in a name shows as a
    // backslash and an n.
    auto field = [&](const std::string& key) {
      size_t from = line.find("\"" + key + "\":");
      if (from == std::string::npos) return std::string();
      // Steps over the key, its two quotes and the colon: for files that is 5 + 3 = 8 characters.
      from += key.size() + 3;
      // A string runs through its closing quote, a number up to the next comma or brace. The
      // search stops at the first quote inside the string, so expected values must not contain an
      // escaped one.
      size_t to = line[from] == '"' ? line.find('"', from + 1) + 1
                                    : line.find_first_of(",}", from);
      return line.substr(from, to - from);
    };
    // The compared types carry quotes because field keeps them. Lines of other types add nothing
    // to the outline.
    const std::string type = field("type");
    if (type == "\"directory\"") {
      outline += "dir " + field("path") + " " + field("files") + "\n";
    } else if (type == "\"file\"") {
      outline += "  " + field("name") + "\n";
    } else if (type == "\"error\"") {
      outline += "error " + field("path") + " " + field("message") + "\n";
    }
  }
  return outline;
}

struct OutlineCase {
  const char* What;
  Args Given;
  int Status;
  std::string Outline;
};

// Checks the JSON form against a written-out outline, where ExpectSame compares two runs. The
// console text is not looked at here.
template <size_t N>
void ExpectOutlines(InputsFixture& fixture, const OutlineCase (&cases)[N]) {
  for (const OutlineCase& c : cases) {
    SCOPED_TRACE(c.What);
    RunResult got = fixture.Run(With({"--json"}, c.Given));
    EXPECT_EQ(got.Status, c.Status);
    EXPECT_EQ(Outline(got.Report), c.Outline);
  }
}

// Each prefix ends in a space, ready for the file count and the names that a case appends.
const std::string Pics = "dir \"/home/ann/pics\" ";
const std::string Other = "dir \"/home/ann/other\" ";
const std::string Sub = "dir \"/home/ann/pics/sub\" ";

// Neighbouring names in one directory share a block, and a change of directory or a wildcard
// starts a new one. That is why pics, other, pics gives three blocks and pics is headed twice. A
// mask without matches still gets a heading with 0 and status 0, while a directory that does not
// exist gives an error and status 1.
TEST_F(InputsFixture, FilespecsOneAfterTheOther) {
  const OutlineCase cases[] = {
      {"two directories interleaved",
       {"pics/c.gif", "other/e.gif", "pics/a.gif"}, 0,
       Pics + "1\n  \"c.gif\"\n" + Other + "1\n  \"e.gif\"\n" + Pics +
           "1\n  \"a.gif\"\n"},
      {"a wildcard is a filespec of its own",
       {"pics/a.gif", "pics/*.txt", "pics/c.gif"}, 0,
       Pics + "1\n  \"a.gif\"\n" + Pics + "1\n  \"notes.txt\"\n" + Pics +
           "1\n  \"c.gif\"\n"},
      {"a directory among names", {"pics/a.gif", "pics/sub", "pics/c.gif"}, 0,
       Pics + "1\n  \"a.gif\"\n" + Sub + "2\n  \"a.gif\"\n  \"d.gif\"\n" + Pics +
           "1\n  \"c.gif\"\n"},
      {"with -r, the names in every directory below",
       {"-r", "pics/d.gif", "pics/a.gif"}, 0,
       Pics + "1\n  \"a.gif\"\n" + Sub + "2\n  \"a.gif\"\n  \"d.gif\"\n"},
      {"a filespec that finds nothing", {"pics/*.png", "top.gif"}, 0,
       Pics + "0\n" + "dir \"/home/ann\" 1\n  \"top.gif\"\n"},
      {"an invalid directory, then the others", {"nosuch/*.gif", "top.gif"}, 1,
       "error \"nosuch\" \"No such file or directory\"\n"
       "dir \"/home/ann\" 1\n  \"top.gif\"\n"},
  };
  ExpectOutlines(*this, cases);
}

// The invalid directory keeps its refusal, in its place among the others.
TEST_F(InputsFixture, AnInvalidDirectoryAmongOthers) {
  RunResult r = Run({"pics/a.gif", "nosuch/*.gif", "-m"});
  EXPECT_EQ(r.Status, 1);
  const std::string invalid = "  NOSUCH  is not a valid directory.\n\n";
  const size_t at = r.Report.find(invalid);
  // Stops the test here, since substr below would throw if the position were npos.
  ASSERT_NE(at, std::string::npos) << r.Report;
  // The whole heading must make up the first 49 characters, so this count has to change along with
  // the path or the wording.
  EXPECT_EQ(r.Report.substr(0, 49), Heading("/home/ann/pics", "1 File."));
  // Comparing through to the end shows that nothing but one more newline follows the refusal.
  EXPECT_EQ(r.Report.substr(at), invalid + "\n");
  EXPECT_EQ(r.Console, ConsoleBanner + "trovik: nosuch: No such file or directory\n");
}

TEST_F(InputsFixture, AHundredThousandOperands) {
  Args names;
  for (int i = 0; i < 100000; ++i) {
    // Starting at 1000000 gives every number seven digits, so name order is also number order:
    // f1000000 up to f1099999.
    std::string name = "big/f" + std::to_string(1000000 + i) + ".gif";
    memory.AddFile("/home/ann/" + name, "x");
    names.push_back(name);
  }
  // In reverse order the operands are as far from name order as they can be, yet they must still
  // become one block with a single heading.
  std::reverse(names.begin(), names.end());
  RunResult want = Run({"big/*.gif"});
  RunResult got = Run(names);
  EXPECT_EQ(got.Status, 0);
  EXPECT_EQ(got.Report, Heading("/home/ann/big", "100000 Files.") + "\n");
  EXPECT_EQ(got.Report, want.Report);
  EXPECT_EQ(got.Console, Banner);
}

// The names, each ended by NUL but for an empty last one.
std::string Nul(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    list += names[i];
    // NUL goes between names, so an empty last name is what ends the one before it. {"a", ""}
    // gives a and NUL, while {"a"} gives a bare a, which tests a list whose last name is not
    // ended.
    if (i + 1 < names.size()) list += '\0';
  }
  return list;
}

// A list's names, as a file of the tree or as standard input.
struct ListCase {
  const char* What;
  std::string List;  // the names, each ended by NUL; "\n" for --files-from
  int Status;
  std::string Outline;
  std::string Console;  // after the banner
};

TEST_F(InputsFixture, ListsOfNames) {
  const std::string missing = "No such file or directory";
  // Listed names are looked up exactly as written: A.GIF is missing although a.gif exists, and an
  // asterisk is an ordinary character. Within a block the errors come before the files, and the
  // heading counts just the files found, so two present names and a missing one give 2. An empty
  // list reports nothing, unlike a command line without operands, which takes the current
  // directory.
  const ListCase cases[] = {
      {"names of every kind",
       Nul({"pics/two words.gif", "pics/\xff\xfe.gif", "pics/new\nline.gif", "pics/a.gif", ""}),
       0,
       Pics + "4\n  \"a.gif\"\n  \"new\\nline.gif\"\n  \"two words.gif\"\n"
              "  \"\xEF\xBF\xBD\xEF\xBF\xBD.gif\"\n",
       ""},
      {"duplicates, each once, and empty names none",
       Nul({"pics/c.gif", "", "pics/a.gif", "pics/c.gif"}), 0,
       Pics + "2\n  \"a.gif\"\n  \"c.gif\"\n", ""},
      {"taken exactly, never as a mask",
       Nul({"pics/A.GIF", "pics/*.gif", "top.gif", ""}), 1,
       "error \"pics/*.gif\" \"" + missing + "\"\n" +
           "error \"pics/A.GIF\" \"" + missing + "\"\n" +
           "dir \"/home/ann\" 1\n  \"top.gif\"\n",
       "trovik: pics/*.gif: " + missing + "\ntrovik: pics/A.GIF: " + missing +
           "\n"},
      {"a missing name among present ones",
       Nul({"pics/c.gif", "pics/missing.gif", "pics/a.gif", ""}), 1,
       Pics + "2\nerror \"pics/missing.gif\" \"" + missing +
           "\"\n  \"a.gif\"\n  \"c.gif\"\n",
       "trovik: pics/missing.gif: " + missing + "\n"},
      {"a FIFO", Nul({"pics/fifo.gif", "pics/a.gif", ""}), 1,
       Pics + "1\nerror \"pics/fifo.gif\" \"not a regular file\"\n  \"a.gif\"\n",
       "trovik: pics/fifo.gif: not a regular file\n"},
      {"a directory and its tree is the directory alone",
       Nul({"pics/sub", "other", ""}), 0,
       Sub + "2\n  \"a.gif\"\n  \"d.gif\"\n" + Other + "1\n  \"e.gif\"\n", ""},
      {"two directories interleaved",
       Nul({"pics/c.gif", "other/e.gif", "pics/a.gif", ""}), 0,
       Pics + "1\n  \"c.gif\"\n" + Other + "1\n  \"e.gif\"\n" + Pics +
           "1\n  \"a.gif\"\n",
       ""},
      {"a directory that is not there",
       Nul({"nosuch/a.gif", "top.gif", ""}), 1,
       "error \"nosuch/a.gif\" \"" + missing + "\"\n" +
           "dir \"/home/ann\" 1\n  \"top.gif\"\n",
       "trovik: nosuch/a.gif: " + missing + "\n"},
      {"an empty list", "", 0, "", ""},
  };
  // The reference lets each case replace the content of the same file in the tree.
  MemoryNode& file = memory.AddFile("/home/ann/list0", "");
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.What);
    file.Content = c.List;
    memory.Input = c.List;
    RunResult fromFile = Run({"--json", "--files0-from=list0"});
    EXPECT_EQ(fromFile.Status, c.Status);
    EXPECT_EQ(Outline(fromFile.Report), c.Outline);
    EXPECT_EQ(fromFile.Console, ConsoleBanner + c.Console);
    // A pipe gives a few bytes at a time: names cut anywhere.
    memory.ListReadLimit = 3;
    RunResult fromInput = Run({"--json", "--files0-from=-"});
    // Run does not reset the limit, so it is lifted here before the later runs.
    memory.ListReadLimit = SIZE_MAX;
    EXPECT_EQ(fromInput.Status, c.Status);
    EXPECT_EQ(fromInput.Report, fromFile.Report);
    EXPECT_EQ(fromInput.Console, fromFile.Console);
    // Without names that hold a newline, the same list a line a name.
    std::string lines = c.List;
    // A name with a newline in it would fall into two names in this format, so such a list is
    // tried with NUL alone.
    if (lines.find('\n') != std::string::npos) continue;
    // An empty name turns into a blank line here, which must likewise count as no name.
    std::replace(lines.begin(), lines.end(), '\0', '\n');
    memory.Input = lines;
    RunResult fromLines = Run({"--json", "--files-from=-"});
    EXPECT_EQ(fromLines.Report, fromFile.Report);
    EXPECT_EQ(fromLines.Console, fromFile.Console);
    EXPECT_EQ(fromLines.Status, c.Status);
  }
}

// A list gives what the filespecs of the same names give, in every form,
// where both take the same files.
TEST_F(InputsFixture, AListIsTheFilespecsOfItsNames) {
  // B.GIF is spelled as it is stored, because a list does not match names in another case as an
  // operand does. The names are out of order on purpose: the block must still equal that of the
  // mask.
  memory.AddFile("/home/ann/list", "pics/B.GIF\npics/c.gif\npics/a.gif\npics/sub\n");
  memory.AddFile("/home/ann/dirs", "pics\n");
  const SameCase cases[] = {
      {"names", {"--files-from=list"}, {"pics/?.gif", "pics/sub"}},
      {"a directory", {"--files-from=dirs"}, {"pics"}},
      {"a directory with -r", {"-r", "--files-from=dirs"}, {"-r", "pics"}},
  };
  ExpectSame(*this, cases);
}

// The list is read as it is reported: a block's files are read before the
// list's later names are.
TEST_F(InputsFixture, TheListIsReadAsItIsReported) {
  std::string list;
  for (const char* dir : {"pics", "other", "pics"}) {
    // Picks the file that exists in each directory. The names take 11, 12 and 11 bytes with their
    // newlines, 34 in all.
    list += std::string(dir) + (dir[0] == 'p' ? "/a.gif\n" : "/e.gif\n");
  }
  memory.Input = list;
  // The first read gives pics/a.gif and one letter of the next name. The second completes
  // other/e.gif, and that change of directory closes the first block, so a.gif can be opened while
  // 10 bytes are still unread.
  memory.ListReadLimit = 12;
  // A single job keeps the order of the log entries predictable.
  RunResult r = Run({"--jobs=1", "--files-from=-"});
  EXPECT_EQ(r.Status, 0);
  std::vector<std::string> want = {"read list", "read list", "open a.gif"};
  ASSERT_GE(memory.Log.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(memory.Log.begin(), memory.Log.begin() + 3),
            want);
  // Looking past the first three entries shows that the rest of the list was read after the first
  // file had been opened.
  EXPECT_NE(std::find(memory.Log.begin() + 3, memory.Log.end(), "read list"),
            memory.Log.end());
}

// Wrong combinations and missing values are turned down with a message and a blank line after it.
// A list that cannot be opened gives the usual error for a file, without the blank line. An empty
// value after the equals sign counts as no value. All of them end with status 1 before any
// directory is processed.
TEST_F(InputsFixture, ListsRefused) {
  memory.AddFile("/home/ann/list", "top.gif\n");
  struct Case {
    Args Given;
    std::string Console;  // after the banner
  };
  const Case cases[] = {
      {{"--files-from=list", "top.gif"},
       "trovik: file operands cannot be combined with --files-from\n\n"},
      {{"pics", "--files0-from=list"},
       "trovik: file operands cannot be combined with --files0-from\n\n"},
      {{"--files-from=list", "--files0-from=list"},
       "trovik: --files-from does not combine with --files0-from\n\n"},
      {{"--files-from"},
       "trovik: --files-from needs the file that lists the names, as in "
       "--files-from=list (- for standard input)\n\n"},
      {{"--files0-from="},
       "trovik: --files0-from needs the file that lists the names, as in "
       "--files0-from=list (- for standard input)\n\n"},
      {{"--files-from=nolist"}, "trovik: nolist: No such file or directory\n"},
      {{"--files-from=pics"}, "trovik: pics: Is a directory\n"},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.Given);
    EXPECT_EQ(r.Status, 1) << c.Console;
    EXPECT_EQ(r.Console, ConsoleBanner + c.Console);
    EXPECT_EQ(r.Report.find("Processing"), std::string::npos) << c.Console;
  }
}

}  // namespace
