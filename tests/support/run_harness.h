#pragma once
// Runs the whole program in-process over the in-memory services.

#include <string>
#include <vector>

#include "run/run_context.h"
#include "support/memory_services.h"

struct RunResult {
  int Status = -1;
  std::string Report;   // standard output
  std::string Console;  // standard error
};

// "--jobs=N" for the run: TROVIK_TEST_JOBS workers, 1 where it is unset.
std::string JobsOption();

// Whether the runs are the serial one (--jobs=1): only there do the files'
// opens and reads come in the list's order, and a read plan is made.
bool SerialRun();

// The program's name, JobsOption() and `args`.
RunResult RunInMemory(MemoryServices& memory,
                      const std::vector<std::string>& args);

// The whole program over any services and read-ahead, with `args` after
// the program's name; its status.
int RunWithServices(DosServices& services, ReadAheadHints& hints,
                    const std::vector<std::string>& args,
                    ScanTuning tuning = {});
