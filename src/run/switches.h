#pragma once

#include "platform/output.h"
#include "run/command_line.h"
#include "run/settings.h"

// Fixes the run's settings from its command line; ends the run itself for
// a help request or an unknown switch.
Settings ApplySwitches(Output& out, const CommandLine& line);

// The usage and help screen on the console; ends the run with status 1.
[[noreturn]] void ShowHelp(Output& out);

// --help: the help screen on standard output, status 0.
[[noreturn]] void AnswerHelpOption(Output& out);
// --version: "trovik VERSION" on standard output, status 0.
[[noreturn]] void AnswerVersionOption(Output& out);
