#pragma once

#include "platform/run_io.h"
#include "run/command_line.h"
#include "run/settings.h"

// Fixes the run's settings from its command line; ends the run itself for
// a help request, an unknown switch or an unknown long option.
Settings ApplySwitches(RunIo& io, const CommandLine& line);

// The usage and help screen on the console; ends the run with status 1.
[[noreturn]] void ShowHelp(RunIo& io);

// --help: the help screen and the long options on standard output,
// status 0.
[[noreturn]] void AnswerHelpOption(RunIo& io);
// --version: "trovik VERSION" on standard output, status 0.
[[noreturn]] void AnswerVersionOption(RunIo& io);
