// Whole runs over the in-memory services: every end of the run, with its
// exact standard output, console and status. The files here carry no GIF
// signature, so each directory shows its heading and count only.

#include <gtest/gtest.h>

#include <cerrno>

#include "run/command_line.h"
#include "support/run_harness.h"

namespace {

std::string Blanks(size_t n) { return std::string(n, ' '); }

// Built from the layout rules of the help screen (columns counted from 1),
// not copied from the program.
std::string HelpScreen() {
  const std::string h = "\u2500", hook = "\u2556", tee = "\u255F",
                    foot = "\u255C";
  return "Usage is: Trovik [Options] [Filespec]\n\n" + Blanks(6) +
         "Options Are: /H = This Help Screen\n\n" + Blanks(19) +
         "/E = Extensive Details" + Blanks(7) + h + hook + Blanks(3) + "\n" +
         Blanks(19) + "/M = Medium Details" + Blanks(11) + tee + h + Blanks(2) +
         "Choose Only One\n" + Blanks(14) + "+" + Blanks(4) +
         "/L = Limited Details" + Blanks(9) + h + foot + Blanks(2) + "\n\n" +
         Blanks(19) + "/T = Truncate Extra Bytes" + Blanks(4) + h + hook +
         Blanks(1) + "\n" + Blanks(14) + "+" + Blanks(4) +
         "/S = Show Extras But Ignore" + Blanks(3) + tee + h + Blanks(2) +
         "Choose Only One\n" + Blanks(19) + "/I = Ignore Extra Bytes" +
         Blanks(6) + h + foot + Blanks(1) + "\n\n" + Blanks(14) + "-" +
         Blanks(4) + "/R = Recurse Directories" + Blanks(5) + "\n\n" +
         Blanks(19) + "Default Filespec:" + Blanks(2) + "*.gif\n\n" +
         Blanks(19) + "\"/\" or \"-\" May Be Used to Signal An Option";
}

// What --help writes below the help screen, the last line without its
// line end.
const std::string LongOptionsHelp =
    "\n\n      Long Options:\n"
    "                   --json         JSON Lines instead of the table\n"
    "                   --csv          CSV rows instead of the table\n"
    "                   --html         a page of the pictures beside their facts\n"
    "                   --check        decode every image's data, tell what is wrong\n"
    "                   --quiet        with --check: only findings and the summary\n"
    "                   --jobs=N       report on up to N files at once\n"
    "                   --progress     show the progress line on a terminal\n"
    "                   --no-progress  no progress line\n"
    "                   --files-from=LIST\n"
    "                                  the files LIST names, one a line (- stdin)\n"
    "                   --files0-from=LIST\n"
    "                                  the same, each name ended by NUL\n"
    "                   --help         this help, on standard output\n"
    "                   --version      the version alone\n"
    "                   --             every argument after it is a filespec";

const std::string TryHelp = "Try 'trovik --help'.\n";

// `count` plain parameters, as a shell makes of an unquoted mask, then `last`.
std::vector<std::string> ManyAnd(size_t count, const std::string& last) {
  std::vector<std::string> args(count, "x.gif");
  args.push_back(last);
  return args;
}

// /home/ann is where the user stands; pics holds three files, none a GIF.
struct RunFixture : testing::Test {
  MemoryServices memory;
  void SetUp() override {
    memory.AddFile("/home/ann/pics/b.gif", "not a picture");
    memory.AddFile("/home/ann/pics/a.GIF", "GIX89a");
    memory.AddFile("/home/ann/pics/c.gif", "");
    memory.AddFile("/home/ann/pics/notes.txt", "text");
    memory.AddDirectory("/home/ann/empty");
    memory.SetCurrent("/home/ann");
  }
  RunResult Run(const std::vector<std::string>& args) {
    memory.Report.clear();
    memory.Console.clear();
    memory.ReportClosed = false;
    RunResult result = RunInMemory(memory, args);
    EXPECT_EQ(memory.CurrentPath(), "/home/ann") << "not back where it started";
    EXPECT_EQ(memory.OpenFiles(), 0u);
    EXPECT_EQ(memory.LiveBlocks, 0u);
    return result;
  }
};

const std::string PicsHeading = "Processing Directory: /home/ann/pics ... ";

struct EndCase {
  const char* What;
  std::vector<std::string> Args;
  int Status;
  std::string Report;
  std::string Console;  // after the banner
};

// Runs each case over the fixture's tree, one after the other, and checks
// its whole outcome.
template <size_t N>
void ExpectEnds(RunFixture& fixture, const EndCase (&cases)[N]) {
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.What);
    RunResult result = fixture.Run(c.Args);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Report, c.Report);
    EXPECT_EQ(result.Console, Banner + c.Console);
  }
}

TEST_F(RunFixture, EveryEndOfTheRun) {
  const EndCase cases[] = {
      {"normal end", {"pics/*.gif"}, 0, PicsHeading + "3 Files.\n\n", ""},
      {"default filespec", {}, 0,
       "Processing Directory: /home/ann ... No Files Found!\n\n", ""},
      {"a single file", {"pics/b.*"}, 0, PicsHeading + "1 File.\n\n", ""},
      {"nothing matches", {"empty/*.gif"}, 0,
       "Processing Directory: /home/ann/empty ... No Files Found!\n\n", ""},
      {"mask ending in a slash", {"pics/"}, 0, PicsHeading + "3 Files.\n\n", ""},
      {"help", {"-h"}, 1, "", HelpScreen() + "\n"},
      {"help stops at once", {"/hx"}, 1, "", HelpScreen() + "\n"},
      {"unknown switch", {"-mxh"}, 1, "",
       "\nUnknown Switch in Command Line:  -x\n\n" + HelpScreen() + "\n"},
      {"slash as a switch", {"-E/"}, 1, "",
       "\nUnknown Switch in Command Line:  -/\n\n" + HelpScreen() + "\n"},
      // What cannot be shown is shown as '?': an escape, a lone byte of a
      // UTF-8 character.
      {"escape as a switch", {"-\x1b[2J"}, 1, "",
       "\nUnknown Switch in Command Line:  -?\n\n" + HelpScreen() + "\n"},
      {"a letter beyond ASCII", {"-\xC3\xA9"}, 1, "",
       "\nUnknown Switch in Command Line:  -?\n\n" + HelpScreen() + "\n"},
      {"--help", {"--help", "-x"}, 0, HelpScreen() + LongOptionsHelp + "\n", ""},
      // An unknown long option is named, without the help screen, before
      // the switch letters are looked at; --help and --version are still
      // answered wherever they stand.
      {"an unknown long option", {"--bogus"}, 1, "",
       "trovik: unknown option '--bogus'\n" + TryHelp},
      {"the first unknown long option", {"-m", "--verbose", "--bogus=1", "-x"}, 1,
       "", "trovik: unknown option '--verbose'\n" + TryHelp},
      {"an unknown long option shown as the table shows names",
       {"--\x1b[2J"}, 1, "", "trovik: unknown option '--?[2J'\n" + TryHelp},
      {"an unknown long option beside --help", {"--bogus", "--help"}, 0,
       HelpScreen() + LongOptionsHelp + "\n", ""},
      {"a filespec after --", {"--", "--bogus"}, 0,
       "Processing Directory: /home/ann ... No Files Found!\n\n", ""},
      {"command-line error", {"-rrrrrrrrrr", "x", "-rrrrrrrrrrr"}, 1, "",
       "Error in Command Line\n\n"},
      {"too many switch letters", {"-rrrrrrrrrrrrrrrrrrrrr"}, 1, "",
       "Error in Command Line\n\n"},
      // Help is answered however long the line beside it.
      {"--help beside 21 parameters", ManyAnd(21, "--help"), 0,
       HelpScreen() + LongOptionsHelp + "\n", ""},
      {"--help beside 21 switch letters", {"--help", "-rrrrrrrrrrrrrrrrrrrrr"},
       0, HelpScreen() + LongOptionsHelp + "\n", ""},
      {"invalid directory", {"/nosuch/*.gif"}, 1,
       "  /NOSUCH  is not a valid directory.\n\n\n",
       "trovik: /nosuch: No such file or directory\n"},
      {"invalid relative directory", {"pics/none/*.gif"}, 1,
       "  PICS/NONE  is not a valid directory.\n\n\n",
       "trovik: pics/none: No such file or directory\n"},
  };
  ExpectEnds(*this, cases);
}

// Every option --help lists is one the command line takes, so that the
// list cannot offer what the run then refuses as unknown.
TEST_F(RunFixture, EveryLongOptionOfTheHelpIsTaken) {
  const std::string help = Run({"--help"}).Report;
  size_t at = help.find("Long Options:\n");
  ASSERT_NE(at, std::string::npos);
  size_t listed = 0;
  for (size_t line = help.find('\n', at) + 1; line < help.size();
       line = help.find('\n', line) + 1) {
    size_t start = help.find_first_not_of(' ', line);
    std::string option = help.substr(start, help.find_first_of(" \n", start) - start);
    // The text of an option too long for its column stands below it.
    if (option.compare(0, 2, "--") != 0) continue;
    ++listed;
    if (option == "--") continue;
    if (option.back() == 'N') option.replace(option.size() - 1, 1, "4");
    CommandLine split;
    ASSERT_TRUE(SplitCommandLine({option, "-m"}, split)) << option;
    EXPECT_EQ(split.UnknownOption, "") << option;
    EXPECT_EQ(split.Switches, std::vector<char>{'m'}) << option;
  }
  EXPECT_EQ(listed, 13u);
}

// The console names the typed directory and the reason its first failing
// component gives.
TEST_F(RunFixture, InvalidDirectoryTellsItsReason) {
  memory.Faults.FailChangeInto["/home/ann/empty"] = EACCES;
  const EndCase cases[] = {
      {"no such directory", {"pics/none/*.gif"}, 1,
       "  PICS/NONE  is not a valid directory.\n\n\n",
       "trovik: pics/none: No such file or directory\n"},
      {"not a directory", {"pics/b.gif/deeper/*.gif"}, 1,
       "  PICS/B.GIF/DEEPER  is not a valid directory.\n\n\n",
       "trovik: pics/b.gif/deeper: Not a directory\n"},
      {"permission denied", {"empty/x/*.gif"}, 1,
       "  EMPTY/X  is not a valid directory.\n\n\n",
       "trovik: empty/x: Permission denied\n"},
      {"control bytes shown", {"no\x1b[2J/*.gif"}, 1,
       "  NO?[2J  is not a valid directory.\n\n\n",
       "trovik: no?[2J: No such file or directory\n"},
      {"C1 controls shown", {"n\xC2\x9B" "2J\x85\xC2\xA0/*.gif"}, 1,
       "  N?2J?\xC2\xA0  is not a valid directory.\n\n\n",
       "trovik: n?2J?\xC2\xA0: No such file or directory\n"},
  };
  ExpectEnds(*this, cases);
}

TEST_F(RunFixture, LooksUpTypedDirectoriesIgnoringCase) {
  memory.AddDirectory("/home/ann/Pics");  // sorts before "pics"
  memory.AddFile("/home/ann/Pics/x.gif", "");
  RunResult result = Run({"PICS/*.gif"});
  EXPECT_EQ(result.Report, "Processing Directory: /home/ann/Pics ... 1 File.\n\n");
  result = Run({"pics/*.gif"});  // as typed wins over any other spelling
  EXPECT_EQ(result.Report, PicsHeading + "3 Files.\n\n");
}

// The other spelling stands in only where no directory has the typed name.
TEST_F(RunFixture, TypedDirectoryThatRefusesIsNotReplacedByAnotherSpelling) {
  memory.AddFile("/home/ann/PICS/x.gif", "");
  memory.Faults.FailChangeInto["/home/ann/pics"] = EACCES;
  RunResult result = Run({"pics/*.gif"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, "  PICS  is not a valid directory.\n\n\n");
  EXPECT_EQ(result.Console, Banner + std::string("trovik: pics: Permission denied\n"));

  // A file of that name is no directory of that name.
  memory.Faults.FailChangeInto.clear();
  memory.AddFile("/home/ann/pics.d", "");
  memory.AddFile("/home/ann/PICS.D/y.gif", "");
  result = Run({"pics.d/*.gif"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Report,
            "Processing Directory: /home/ann/PICS.D ... 1 File.\n\n");
}

TEST_F(RunFixture, ReportsTheRootAndAbsolutePaths) {
  memory.AddFile("/top.gif", "");
  EXPECT_EQ(Run({"/*.gif"}).Report, "Processing Directory: / ... 1 File.\n\n");
  EXPECT_EQ(Run({"/home/ann/pics/*.gif"}).Report, PicsHeading + "3 Files.\n\n");
}

TEST_F(RunFixture, NoMemoryForAFileRecord) {
  memory.Faults.FailAllocation = 3;  // the read buffer, then the records
  // Memory that stays out: with threads allowed, the list is made again on
  // one, and fails there too.
  memory.Faults.FailAllocationsAfter = 3;
  RunResult result = Run({"pics/*.gif"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, PicsHeading + "Not Enough Memory - Too many files!\n\n");
  EXPECT_EQ(result.Console, Banner);
}

struct FatalCase {
  const char* What;
  std::function<void(MemoryFaults&)> Inject;
  std::string Report;
  std::string Note;
};

// A file that cannot be opened or read is the file's failure: its note
// names it by its path, in the list's order, and the run goes on, to end
// with status 1 (the report is incomplete).
TEST_F(RunFixture, FilesThatCannotBeReadAreLeftOut) {
  memory.Faults.FailOpen["/home/ann/pics/b.gif"] = EACCES;
  memory.Faults.FailReadAt["/home/ann/pics/a.GIF"] = 0;
  RunResult result = Run({"pics/*.gif"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report, PicsHeading + "3 Files.\n\n");
  EXPECT_EQ(result.Console, Banner + std::string(
                                "trovik: /home/ann/pics/a.GIF: Input/output error\n"
                                "trovik: /home/ann/pics/b.gif: Permission denied\n"));
}

TEST_F(RunFixture, FatalFailuresEndWithStatusTwoAndOneNote) {
  const FatalCase cases[] = {
      {"no memory for the read buffer",
       [](MemoryFaults& f) { f.FailAllocation = 1; }, "\n",
       "trovik: read buffer: Cannot allocate memory\n"},
      {"standard output full",
       [](MemoryFaults& f) { f.FailWriteAfter = 10; }, PicsHeading.substr(0, 10),
       "trovik: standard output: No space left on device\n"},
      {"standard output closed by its reader",
       [](MemoryFaults& f) {
         f.FailWriteAfter = 0;
         f.FailWriteCode = EPIPE;
       },
       "", ""},
      {"no way back to the start",
       [](MemoryFaults& f) { f.FailChangeToStartDir = ENOENT; },
       PicsHeading + "3 Files.\n\n",
       "trovik: /home/ann: No such file or directory\n"},
      // The way back fails too, but the output's failure came first.
      {"standard output full, then no way back",
       [](MemoryFaults& f) {
         f.FailWriteAfter = 10;
         f.FailChangeToStartDir = ENOENT;
       },
       PicsHeading.substr(0, 10),
       "trovik: standard output: No space left on device\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.What);
    MemoryServices fresh;
    fresh.AddFile("/home/ann/pics/b.gif", "not a picture");
    fresh.AddFile("/home/ann/pics/a.GIF", "GIX89a");
    fresh.AddFile("/home/ann/pics/c.gif", "");
    fresh.SetCurrent("/home/ann");
    c.Inject(fresh.Faults);
    RunResult result = RunInMemory(fresh, {"pics/*.gif"});
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Report, c.Report);
    EXPECT_EQ(result.Console, Banner + c.Note);
    EXPECT_EQ(fresh.OpenFiles(), 0u);
  }
}

TEST_F(RunFixture, BreakWhileWritingKeepsTheReportAndEndsWith255) {
  memory.Faults.BreakAfterWrite = 5;
  RunResult result = Run({"pics/*.gif"});
  EXPECT_EQ(result.Status, 255);
  EXPECT_EQ(result.Report, PicsHeading + "3 Files.\n\n");
  EXPECT_EQ(result.Console, Banner);
}

// An output that stalls (a reader that stopped reading, `timeout` sending
// one SIGTERM): the break ends the write, and the rest of the report waits
// no longer than the output takes it, so one break ends the run, with what
// the output took and no note.
TEST_F(RunFixture, BreakWhileTheOutputIsStalledEndsTheRun) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"pics/*.gif"},
        std::vector<std::string>{"--json", "pics/*.gif"}}) {
    SCOPED_TRACE(args.front());
    MemoryServices fresh;
    fresh.AddFile("/home/ann/pics/a.GIF", "GIF89a");
    fresh.SetCurrent("/home/ann");
    fresh.Faults.StallAfterWrite = 5;
    RunResult result = RunInMemory(fresh, args);
    EXPECT_EQ(result.Status, 255);
    EXPECT_FALSE(fresh.Hung) << "the run's end waited on the stalled output";
    EXPECT_EQ(result.Report.size(), 5u);
    EXPECT_EQ(result.Console, Banner);
  }
}

TEST_F(RunFixture, HeadingUsesTheBuiltPathWhenTheSystemCannotTell) {
  memory.Faults.FailCurrentDirectory = ENAMETOOLONG;
  EXPECT_EQ(Run({"pics/*.gif"}).Report, PicsHeading + "3 Files.\n\n");
  // The physical path, never the typed one with its ".." and ".".
  EXPECT_EQ(Run({"./../ann/pics/*.gif"}).Report, PicsHeading + "3 Files.\n\n");
}

// Where not even the slower query can tell, the heading says so in the
// path's place, with a text that no absolute path can be.
TEST_F(RunFixture, HeadingSaysWhenNoPathCanBeTold) {
  memory.Faults.FailCurrentDirectory = ENOENT;
  memory.Faults.FailPhysicalPath = ENOENT;
  memory.AddDirectory("/home/ann/pics/sub");
  RunResult result = Run({"-r", "pics/*.gif"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Report,
            "Processing Directory: (path unknown: No such file or directory) "
            "... 3 Files.\n"
            "Processing Directory: (path unknown: No such file or "
            "directory)/sub ... No Files Found!\n\n");
  EXPECT_EQ(result.Console, Banner);
}

TEST_F(RunFixture, NamesWithControlBytesAreShownWithQuestionMarks) {
  memory.AddDirectory("/home/ann/bad\x1b[2Jname");
  EXPECT_EQ(Run({"bad\x1b[2Jname/*.gif"}).Report,
            "Processing Directory: /home/ann/bad?[2Jname ... No Files Found!\n\n");

  // C1 controls too, in UTF-8 or as lone bytes, in the heading and in the
  // note of a failure, which is put together without asking for memory.
  const std::string csi = "\xC2\x9B";
  memory.AddFile("/home/ann/c1" + csi + "2J/n\xC2\x85l\x9B" "2J.gif", "");
  memory.Faults.FailOpen["/home/ann/c1" + csi + "2J/n\xC2\x85l\x9B" "2J.gif"] =
      EACCES;
  RunResult result = Run({"c1" + csi + "2J/*.gif"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Report,
            "Processing Directory: /home/ann/c1?2J ... 1 File.\n\n");
  EXPECT_EQ(result.Console,
            Banner + std::string("trovik: /home/ann/c1?2J/n?l?2J.gif: Permission denied\n"));
}

}  // namespace
