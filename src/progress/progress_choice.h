#pragma once
// Whether a run shows the progress line: --progress, --no-progress, or
// neither, and what the outputs are.

#include <cstdint>

enum class ProgressChoice : uint8_t { Auto, Forced, Off };

// By itself only where the console is a terminal and the report goes
// elsewhere (a file, a pipe), since a report on the same terminal would
// scroll the line away; asked for, wherever the console is a terminal;
// never where it is not, since the console is then a file or a pipe that
// keeps every byte.
inline bool ProgressShown(ProgressChoice choice, bool consoleIsTerminal,
                          bool reportIsTerminal) {
  if (choice == ProgressChoice::Off || !consoleIsTerminal) return false;
  return choice == ProgressChoice::Forced || !reportIsTerminal;
}
