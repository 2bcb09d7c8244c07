#include "run/switches.h"

#include "platform/platform.h"
#include "run/end_run.h"
#include "run/run_context.h"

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

size_t ReadSizeOf(DetailLevel level) {
  return level == DetailLevel::Limited ? 1024 : ReadBufferSize;
}

}  // namespace

void ShowHelp(RunContext& run) {
  WriteText(run.Dos, HelpScreen);
  EndRun(StatusRefused);
}

void ApplySwitches(RunContext& run) {
  Settings& set = run.Set;
  set = Settings{};
  for (char c : run.Line.Switches) {
    switch (c) {
      case 'R': case 'r': set.Recurse = true; break;
      case 'H': case 'h': ShowHelp(run);
      case 'E': case 'e': set.Level = DetailLevel::Extensive; break;
      case 'M': case 'm': set.Level = DetailLevel::Medium; break;
      case 'L': case 'l': set.Level = DetailLevel::Limited; break;
      case 'T': case 't': set.ExtraBytes = ExtraBytesMode::Truncate; break;
      case 'S': case 's': set.ExtraBytes = ExtraBytesMode::ShowExtras; break;
      case 'I': case 'i': set.ExtraBytes = ExtraBytesMode::Ignore; break;
      default:
        WriteText(run.Dos, "\nUnknown Switch in Command Line:  -");
        WriteText(run.Dos, std::string(1, c));
        WriteText(run.Dos, "\n\n");
        ShowHelp(run);
    }
  }
  set.ReadSize = ReadSizeOf(set.Level);
  if (!run.Line.Params.empty()) {
    set.Filespec = run.Line.Params.front();
    set.FilespecAsTyped = run.Line.ParamsAsTyped.front();
  }
}
