#pragma once
// Everything one run holds, subsystem by subsystem, passed by reference.

#include <string>

#include "gif/byte_reader.h"
#include "gif/gif_records.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/settings.h"
#include "scan/directory_pass.h"

struct RunContext {
  explicit RunContext(DosServices& services) : Dos(services) {}

  Platform Dos;
  CommandLine Line;
  Settings Set;
  std::string StartDir;
  std::string FileMask;
  ByteReader Reader;
  ScanState Scan;
  PassCounters Pass;
  // A subdirectory had to be skipped: the report is incomplete, so the
  // normal end requests status 1.
  bool SkippedDirectory = false;
};

// Runs the program over `args` (without the program's name) and returns
// the exit status.
int RunTrovik(DosServices& services, const std::vector<std::string>& args);
