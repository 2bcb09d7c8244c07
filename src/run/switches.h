#pragma once

#include "platform/platform.h"
#include "run/command_line.h"
#include "run/settings.h"

// Fixes the run's settings from its command line; ends the run itself for
// a help request or an unknown switch.
Settings ApplySwitches(Platform& platform, const CommandLine& line);

// The usage and help screen on the console; ends the run with status 1.
[[noreturn]] void ShowHelp(Platform& platform);

// --help: the help screen on standard output, status 0.
[[noreturn]] void AnswerHelpOption(Platform& platform);
// --version: "trovik VERSION" on standard output, status 0.
[[noreturn]] void AnswerVersionOption(Platform& platform);
