/*
 * Checks how SplitCommandLine sorts arguments into parameters, switch letters and long options,
 * and how UpCaseString changes letters. The table tests give each row a fresh CommandLine, then
 * compare its fields and the returned bool with the row. That bool turns on the number of switch
 * letters alone: twenty fit, and a further one makes it false. The list option test instead passes
 * one CommandLine through two calls, so it also needs the split to clear what an earlier call
 * left.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
  std::vector<std::string> Args;
  // The expected return value; when it is false, Switches still lists the first twenty letters.
  bool Fits;
  std::vector<std::string> Params;
  std::string Switches;
};

TEST(SplitCommandLine, SortsSwitchesAndParameters) {
  // A leading '-' gives letters even with a '/' inside, while a leading '/' does so only if the
  // rest does not look like a path or mask: "/home" is four letters, but "/x.gif", "/a?" and
  // "/E/M" are parameters. Two arguments of ten letters fill the limit exactly; the added 'u' is
  // the one dropped.
  const SplitCase cases[] = {
      {{}, true, {}, ""},
      {{"/EM"}, true, {}, "EM"},
      {{"/"}, true, {}, ""},
      {{"-"}, true, {}, ""},
      {{"-r"}, true, {}, "r"},
      {{"-E/M"}, true, {}, "E/M"},
      {{"/E/M"}, true, {"/E/M"}, ""},  // a further '/' makes it a path
      {{"a-b/c"}, true, {"a-b/c"}, ""},
      {{"*.gif", "-m"}, true, {"*.gif"}, "m"},
      {{"-m", "pics/*.gif", "second"}, true, {"pics/*.gif", "second"}, "m"},
      {{"\xC3\xA9t\xC3\xA9.gif"}, true, {"\xC3\xA9t\xC3\xA9.gif"}, ""},
      {{"", "x"}, true, {"x"}, ""},
      {{"/srv/pics/*.GIF"}, true, {"/srv/pics/*.GIF"}, ""},
      {{"/*.gif"}, true, {"/*.gif"}, ""},
      {{"/a?"}, true, {"/a?"}, ""},
      {{"/x.gif"}, true, {"/x.gif"}, ""},
      {{"/home"}, true, {}, "home"},
      {{"-abcdefghij", "-klmnopqrst"}, true, {}, "abcdefghijklmnopqrst"},
      {{"-abcdefghij", "-klmnopqrstu"}, false, {}, "abcdefghijklmnopqrst"},
  };
  for (const SplitCase& c : cases) {
    CommandLine line;
    std::string args;
    // Brackets keep the argument boundaries visible in a failure message, so an empty argument
    // shows as [].
    for (const std::string& a : c.Args) args += "[" + a + "]";
    EXPECT_EQ(SplitCommandLine(c.Args, line), c.Fits) << args;
    EXPECT_EQ(line.Params, c.Params) << args;
    EXPECT_EQ(std::string(line.Switches.begin(), line.Switches.end()),
              c.Switches)
        << args;
  }
}

TEST(SplitCommandLine, LongOptionsAndTheEndOfOptions) {
  struct Case {
    std::vector<std::string> Args;
    bool Help, Version, Json;
    std::vector<std::string> Params;
    std::string Switches;
    std::string Unknown = "";
  };
  // Long options match by exact case and whole name. After the first "--" even a second one is a
  // parameter, yet an empty argument is still dropped.
  const Case cases[] = {
      {{"--help"}, true, false, false, {}, ""},
      {{"--version", "-m"}, false, true, false, {}, "m"},
      {{"--json", "-r", "x/*.gif"}, false, false, true, {"x/*.gif"}, "r"},
      // Every other "--" parameter is an unknown option, the first one
      // kept as typed; it takes no switch letter's place.
      {{"--HELP"}, false, false, false, {}, "", "--HELP"},
      {{"-r", "--rm", "--bogus=1", "-m"}, false, false, false, {}, "rm", "--rm"},
      {{"--jobsx", "--json"}, false, false, true, {}, "", "--jobsx"},
      {{"--", "-odd.gif", "/R", "--help", "--", "--bogus"}, false, false, false,
       {"-odd.gif", "/R", "--help", "--", "--bogus"}, ""},
      {{"-e", "--", "", "a.gif"}, false, false, false, {"a.gif"}, "e"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string args;
    for (const std::string& a : c.Args) args += "[" + a + "]";
    // An unknown option does not make the split fail; only UnknownOption tells of it.
    EXPECT_TRUE(SplitCommandLine(c.Args, line)) << args;
    EXPECT_EQ(line.Help, c.Help) << args;
    EXPECT_EQ(line.Version, c.Version) << args;
    EXPECT_EQ(line.Json, c.Json) << args;
    EXPECT_EQ(line.Params, c.Params) << args;
    EXPECT_EQ(std::string(line.Switches.begin(), line.Switches.end()),
              c.Switches)
        << args;
    EXPECT_EQ(line.UnknownOption, c.Unknown) << args;
  }
}

// A shell's expansion of an unquoted mask passes as many names as match;
// only the switch letters have a limit.
TEST(SplitCommandLine, PlainParametersHaveNoLimit) {
  std::vector<std::string> args(100000, "a.gif");
  // A different last name shows that the tail itself was kept, not just the count.
  args[99999] = "last.gif";
  CommandLine line;
  EXPECT_TRUE(SplitCommandLine(args, line));
  // Stops the test here on a wrong size, since back() on an empty vector is undefined.
  ASSERT_EQ(line.Params.size(), 100000u);
  EXPECT_EQ(line.Params.back(), "last.gif");
}

// The line that does not fit still says whether help or the version was
// asked for, wherever that stands; nothing else past the limit is stored.
TEST(SplitCommandLine, LongOptionsCountPastTheLimit) {
  struct Case {
    std::vector<std::string> Args;
    bool Help, Version, Json;
    size_t Params;
    std::string Switches;
  };
  // Parameters before the overflow stay and later ones are dropped, so the last row counts a.gif
  // but not b.gif. In the first row --json still takes effect after the limit is passed.
  const Case cases[] = {
      {{"-abcdefghijklmnopqrstu", "--json", "-v", "x", "--help"}, true, false,
       true, 0, "abcdefghijklmnopqrst"},
      {{"-abcdefghijklmnopqrst", "--version", "-u"}, false, true, false, 0,
       "abcdefghijklmnopqrst"},
      {{"a.gif", "-abcdefghijklmnopqrstu", "b.gif", "--help"}, true, false,
       false, 1, "abcdefghijklmnopqrst"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string args;
    for (const std::string& a : c.Args) args += "[" + a + "]";
    EXPECT_FALSE(SplitCommandLine(c.Args, line)) << args;
    EXPECT_EQ(line.Help, c.Help) << args;
    EXPECT_EQ(line.Version, c.Version) << args;
    EXPECT_EQ(line.Json, c.Json) << args;
    EXPECT_EQ(line.Params.size(), c.Params) << args;
    EXPECT_EQ(std::string(line.Switches.begin(), line.Switches.end()),
              c.Switches)
        << args;
  }
}

// The lists' options take their file after '='; alone they give none,
// which the switches refuse. The last one of each kind counts.
TEST(SplitCommandLine, ListOptions) {
  CommandLine line;
  ASSERT_TRUE(SplitCommandLine({"--files-from=a", "--files-from=b c",
                                "--files0-from", "x.gif"},
                               line));
  EXPECT_TRUE(line.FilesFromGiven);
  EXPECT_EQ(line.FilesFrom, "b c");
  // The flag is what tells an option given without a file from one not given at all, as the text
  // is empty in both cases.
  EXPECT_TRUE(line.Files0FromGiven);
  EXPECT_EQ(line.Files0From, "");
  EXPECT_EQ(line.Params, std::vector<std::string>{"x.gif"});
  // The same object again: the earlier "b c" must not leave its flag set, and the option's text
  // after "--" is a plain parameter.
  ASSERT_TRUE(SplitCommandLine({"--", "--files-from=a"}, line));
  EXPECT_FALSE(line.FilesFromGiven);
  EXPECT_EQ(line.Params, std::vector<std::string>{"--files-from=a"});
}

TEST(SplitCommandLine, KeepsEachParameterAsTyped) {
  CommandLine line;
  ASSERT_TRUE(SplitCommandLine({"Pics/Cats/*.gif"}, line));
  EXPECT_EQ(line.Params[0], "Pics/Cats/*.gif");
}

TEST(UpCaseString, ChangesOnlyAsciiLetters) {
  // '`', '{' and '@' border the letter ranges, and bytes from 0x80 up must pass unchanged.
  EXPECT_EQ(UpCaseString("abz AZ 09 {}`@ \x80\xFF\xE9"),
            "ABZ AZ 09 {}`@ \x80\xFF\xE9");
}

}  // namespace
