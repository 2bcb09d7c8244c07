#include "run/command_line.h"

#include "platform/directory_rules.h"

namespace {

// A '/' that begins a path is no switch mark: "/srv/pics/*.GIF" and "/*.gif"
// are filespecs, while "/R" and "/em" are switch groups.
bool IsSwitchGroup(const std::string& arg) {
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  return arg.find_first_of("/*?.", 1) == std::string::npos;
}

// "--NAME=VALUE", or "--NAME" alone, which gives it without a value.
bool TakeValued(const std::string& arg, const char* name, bool& given,
                std::string& value) {
  const std::string option = std::string("--") + name;
  if (arg == option) {
    given = true;
    value.clear();
    return true;
  }
  if (arg.compare(0, option.size() + 1, option + "=") != 0) return false;
  given = true;
  value = arg.substr(option.size() + 1);
  return true;
}

bool TakeLongOption(const std::string& arg, CommandLine& line) {
  if (arg == "--help") {
    line.Help = true;
  } else if (arg == "--version") {
    line.Version = true;
  } else if (arg == "--json") {
    line.Json = true;
  } else if (arg == "--csv") {
    line.Csv = true;
  } else if (arg == "--html") {
    line.Html = true;
  } else if (arg == "--check") {
    line.Check = true;
  } else if (arg == "--quiet") {
    line.Quiet = true;
  } else if (arg == "--progress") {
    line.Progress = ProgressChoice::Forced;
  } else if (arg == "--no-progress") {
    line.Progress = ProgressChoice::Off;
  } else if (TakeValued(arg, "jobs", line.JobsGiven, line.Jobs) ||
             TakeValued(arg, "files-from", line.FilesFromGiven, line.FilesFrom) ||
             TakeValued(arg, "files0-from", line.Files0FromGiven,
                        line.Files0From)) {
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool SplitCommandLine(const std::vector<std::string>& args, CommandLine& line) {
  line = CommandLine{};
  bool optionsEnded = false;
  // Past the limits nothing more is stored, but the walk goes on, so that
  // --help and --version are answered wherever they stand.
  bool fits = true;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;  // as DOS, which cannot pass an empty one
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && TakeLongOption(arg, line)) continue;
    if (!optionsEnded && arg.compare(0, 2, "--") == 0) {
      if (line.UnknownOption.empty()) line.UnknownOption = arg;
      continue;
    }
    if (!fits) continue;
    if (!optionsEnded && IsSwitchGroup(arg)) {
      for (size_t i = 1; fits && i < arg.size(); ++i) {
        fits = line.Switches.size() < MaxSwitches;
        if (fits) line.Switches.push_back(arg[i]);
      }
    } else {
      line.Params.push_back(arg);
    }
  }
  return fits;
}

std::string UpCaseString(std::string text) {
  for (char& c : text) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  return text;
}
