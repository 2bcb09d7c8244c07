#include "run/switches.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/end_run.h"
#include "platform/processors.h"
#include "report/shown_name.h"
#include "trovik_version.h"

namespace {

constexpr const char* HelpScreen =
    "Usage is: Trovik [Options] [Filespec]\n"
    "\n"
    "      Options Are: /H = This Help Screen\n"
    "\n"
    "                   /E = Extensive Details       \u2500\u2556   \n"
    "                   /M = Medium Details           \u255F\u2500  Choose Only One\n"
    "              +    /L = Limited Details         \u2500\u255C  \n"
    "\n"
    "                   /T = Truncate Extra Bytes    \u2500\u2556 \n"
    "              +    /S = Show Extras But Ignore   \u255F\u2500  Choose Only One\n"
    "                   /I = Ignore Extra Bytes      \u2500\u255C \n"
    "\n"
    "              -    /R = Recurse Directories     \n"
    "\n"
    "                   Default Filespec:  *.gif\n"
    "\n"
    "                   \"/\" or \"-\" May Be Used to Signal An Option";

// What --help adds below the help screen: every long option, one line
// each. A new option is one more line here.
struct LongOptionHelp {
  std::string_view Option;
  std::string_view Does;
};
constexpr LongOptionHelp LongOptions[] = {
    {"--json", "JSON Lines instead of the table"},
    {"--csv", "CSV rows instead of the table"},
    {"--html", "a page of the pictures beside their facts"},
    {"--check", "decode every image's data, tell what is wrong"},
    {"--quiet", "with --check: only findings and the summary"},
    {"--jobs=N", "report on up to N files at once"},
    {"--progress", "show the progress line on a terminal"},
    {"--no-progress", "no progress line"},
    {"--files-from=LIST", "the files LIST names, one a line (- stdin)"},
    {"--files0-from=LIST", "the same, each name ended by NUL"},
    {"--help", "this help, on standard output"},
    {"--version", "the version alone"},
    {"--", "every argument after it is a filespec"},
};
// The longest option but those of a list and two blanks; with the help
// screen's indent, each line fits 80 columns. A longer option has its
// text on the line below, in the same column.
constexpr size_t LongOptionColumn = 15;

// Ends without a line end, as the help screen does: the run's end
// writes it.
std::string LongOptionsText() {
  std::string text = "\n\n      Long Options:";
  for (const LongOptionHelp& line : LongOptions) {
    text += "\n                   ";
    text += line.Option;
    if (line.Option.size() + 2 > LongOptionColumn) {
      text += "\n                   ";
      text.append(LongOptionColumn, ' ');
    } else {
      text.append(LongOptionColumn - line.Option.size(), ' ');
    }
    text += line.Does;
  }
  return text;
}

// A switch is one byte, and a byte from 80h up is never a whole UTF-8
// character: it is shown as '?', as a control byte is, so that the message
// cannot drive the terminal.
char ShownSwitch(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 0x80 ? '?' : ShownByte(c);
}

// Long options that cannot go together: one line on the console, as the
// notes after a report, and status 1.
[[noreturn]] void RefuseOptions(RunIo& io, std::string_view why) {
  WriteConsoleNote(io, why);
  EndRun(StatusRefused);
}

// A number from 1 to JobsLimit, in decimal digits only; 0 otherwise.
size_t JobsNumber(const std::string& text) {
  if (text.empty() || text.size() > 3) return 0;
  size_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<size_t>(c - '0');
  }
  return number <= JobsLimit ? number : 0;
}

size_t JobsFor(RunIo& io, const CommandLine& line) {
  if (!line.JobsGiven) {
    return std::min(AvailableProcessors(), DefaultJobsLimit);
  }
  size_t jobs = JobsNumber(line.Jobs);
  if (jobs == 0) {
    RefuseOptions(io, "--jobs needs a number of files at once from 1 to " +
                           std::to_string(JobsLimit) + ", as in --jobs=4");
  }
  return jobs;
}

// The names to report come from the operands or from one list, as du
// takes them.
void TakeInputs(RunIo& io, const CommandLine& line, Settings& set) {
  if (line.FilesFromGiven && line.Files0FromGiven) {
    RefuseOptions(io, "--files-from does not combine with --files0-from");
  }
  const bool nul = line.Files0FromGiven;
  const char* option = nul ? "--files0-from" : "--files-from";
  if (line.FilesFromGiven || nul) {
    set.List = nul ? line.Files0From : line.FilesFrom;
    set.ListSeparator = nul ? '\0' : '\n';
    if (set.List.empty()) {
      RefuseOptions(io, std::string(option) +
                            " needs the file that lists the names, as in " +
                            option + "=list (- for standard input)");
    }
    if (!line.Params.empty()) {
      RefuseOptions(io, std::string("file operands cannot be combined with ") +
                            option);
    }
    return;
  }
  set.Filespecs = line.Params;
  if (set.Filespecs.empty()) set.Filespecs.push_back("*.gif");
}

}  // namespace

void ShowHelp(RunIo& io) {
  WriteText(io, HelpScreen);
  EndRun(StatusRefused);
}

// Asked for, the help is the run's output and the run a success, as a Unix
// user expects of --help; the switches keep their console and status 1.
void AnswerHelpOption(RunIo& io) {
  io.Target = OutputChoice::ReportOut;
  WriteText(io, HelpScreen);
  WriteText(io, LongOptionsText());
  EndRun(StatusNormal);
}

void AnswerVersionOption(RunIo& io) {
  io.Target = OutputChoice::ReportOut;
  WriteText(io, "trovik " TROVIK_VERSION);
  EndRun(StatusNormal);
}

Settings ApplySwitches(RunIo& io, const CommandLine& line) {
  // Named, with the way to the list of them: a screen of the one-letter
  // switches would not tell what was wrong with a long one. The run's end
  // ends the last line, as it ends the help screen's.
  if (!line.UnknownOption.empty()) {
    WriteConsoleNote(io, "unknown option '" + ShownName(line.UnknownOption) + "'");
    WriteText(io, "Try 'trovik --help'.");
    EndRun(StatusRefused);
  }
  Settings set;
  for (char c : line.Switches) {
    switch (c) {
      case 'R': case 'r': set.Recurse = true; break;
      case 'H': case 'h': ShowHelp(io);
      case 'E': case 'e': set.Level = DetailLevel::Extensive; break;
      case 'M': case 'm': set.Level = DetailLevel::Medium; break;
      case 'L': case 'l': set.Level = DetailLevel::Limited; break;
      case 'T': case 't': set.ExtraBytes = ExtraBytesMode::Truncate; break;
      case 'S': case 's': set.ExtraBytes = ExtraBytesMode::ShowExtras; break;
      case 'I': case 'i': set.ExtraBytes = ExtraBytesMode::Ignore; break;
      default:
        WriteText(io, "\nUnknown Switch in Command Line:  -");
        WriteText(io, std::string(1, ShownSwitch(c)));
        WriteText(io, "\n\n");
        ShowHelp(io);
    }
  }
  // Each is the whole of standard output.
  if (line.Csv && line.Json) {
    RefuseOptions(io, "--csv does not combine with --json");
  }
  if (line.Html && line.Json) {
    RefuseOptions(io, "--html does not combine with --json");
  }
  if (line.Html && line.Csv) {
    RefuseOptions(io, "--html does not combine with --csv");
  }
  // --quiet only takes away; without --check there is nothing it would
  // leave, and JSON Lines readers select with their own tools.
  if (line.Quiet && !line.Check) RefuseOptions(io, "--quiet needs --check");
  if (line.Quiet && line.Json) {
    RefuseOptions(io, "--quiet does not combine with --json");
  }
  if (line.Quiet && line.Csv) {
    RefuseOptions(io, "--quiet does not combine with --csv");
  }
  if (line.Quiet && line.Html) {
    RefuseOptions(io, "--quiet does not combine with --html");
  }
  set.Jobs = JobsFor(io, line);
  set.Check = line.Check;
  set.Progress = line.Progress;
  if (line.Json) set.Form = ReportForm::Json;
  if (line.Csv) set.Form = ReportForm::Csv;
  if (line.Html) set.Form = ReportForm::Html;
  if (line.Quiet) set.Form = ReportForm::Quiet;
  TakeInputs(io, line, set);
  return set;
}
