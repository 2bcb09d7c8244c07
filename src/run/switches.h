#pragma once

struct RunContext;

// Fixes the run's settings from its command line; ends the run itself for
// a help request or an unknown switch.
void ApplySwitches(RunContext& run);

// The usage and help screen on the console; ends the run with status 1.
[[noreturn]] void ShowHelp(RunContext& run);
