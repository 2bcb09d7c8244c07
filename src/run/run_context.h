#pragma once
// Everything one run holds, subsystem by subsystem. Assembled here, at the
// top, and handed down part by part: each layer gets its own context and
// the pieces it uses.

#include <string>
#include <utility>

#include "gif/byte_reader.h"
#include "platform/run_io.h"
#include "progress/progress_counters.h"
#include "progress/progress_meter.h"
#include "read_ahead/read_ahead_hints.h"
#include "report/report.h"
#include "run/command_line.h"
#include "run/settings.h"
#include "scan/scan_context.h"
#include "scan/scan_tuning.h"

struct RunContext {
  RunContext(DosServices& services, ReadAheadHints& hints, ScanTuning tuning)
      : Io(services), Scan(Io, hints, std::move(tuning)) {}

  RunIo Io;
  CommandLine Line;
  Settings Set;
  std::string StartDir;
  // A block's reporting has begun (its buffer and checker are made), and
  // a filespec's directory could not be entered.
  bool Reporting = false;
  bool DirectoryRefused = false;
  ByteReader Reader{Io};
  ReportContext Report{Io};
  ScanContext Scan;
  // The progress line's, where it is shown: what the scan has done, and
  // the line that shows it.
  ProgressCounters Counters;
  ProgressMeter Progress{Io.Services, Counters};
};

// The banner the console shows at the start of every run.
extern const char* const Banner;

// Runs the program over its arguments as main receives them (argv[0] the
// program's name) and returns the exit status: over these services, telling
// this read-ahead of the files coming up, tuned so (its ListingThreads is
// the run's to set, from --jobs).
int RunTrovik(DosServices& services, ReadAheadHints& hints, ScanTuning tuning,
              int argc, char** argv);
