#pragma once
// The command line sorted into switch characters and plain parameters.

#include <string>
#include <vector>

#include "progress/progress_choice.h"

// Plain parameters are as many as the shell passes: an unquoted wildcard
// becomes a list of names.
constexpr size_t MaxSwitches = 20;

struct CommandLine {
  // As typed, in order: the directory is looked up by the name the user
  // gave, and only what the report shows of it is upper-cased.
  std::vector<std::string> Params;
  std::vector<char> Switches;  // one character each, case kept
  // The long options. Any other parameter that starts with "--" (before a
  // "--" alone) is no option: the first of them, as typed, is refused.
  std::string UnknownOption;
  bool Help = false;     // --help
  bool Version = false;  // --version
  bool Json = false;     // --json
  bool Csv = false;      // --csv
  bool Html = false;     // --html
  bool Check = false;    // --check
  bool Quiet = false;    // --quiet
  // --jobs=N as typed after the '=' (the last one given); "--jobs" alone
  // gives it without a number.
  bool JobsGiven = false;
  std::string Jobs;
  // --progress or --no-progress, the last one given.
  ProgressChoice Progress = ProgressChoice::Auto;
  // --files-from=FILE (names a line) and --files0-from=FILE (names ended
  // by NUL), as typed after the '=', the last one of each given; the
  // option alone gives it without a file.
  bool FilesFromGiven = false;
  std::string FilesFrom;
  bool Files0FromGiven = false;
  std::string Files0From;
};

// Sorts `args` (the program's arguments, without its name) into `line`.
// After "--" every parameter is a plain one. False when a 21st switch
// character is met; what was stored before it stays, and only the long
// options after it are still taken.
bool SplitCommandLine(const std::vector<std::string>& args, CommandLine& line);

// ASCII a-z to A-Z; every other byte unchanged.
std::string UpCaseString(std::string text);
