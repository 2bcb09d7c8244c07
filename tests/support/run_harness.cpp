#include "support/run_harness.h"

#include <cstdlib>
#include <utility>

// Every in-process run names its number of workers, so that a test's
// expectations never depend on the machine's processors: one by default,
// as many as TROVIK_TEST_JOBS says where the suite runs again with
// workers (CMakeLists.txt).
std::string JobsOption() {
  const char* jobs = std::getenv("TROVIK_TEST_JOBS");
  return std::string("--jobs=") + (jobs != nullptr && *jobs != '\0' ? jobs : "1");
}

bool SerialRun() { return JobsOption() == "--jobs=1"; }

int RunWithServices(DosServices& services, ReadAheadHints& hints,
                    const std::vector<std::string>& args, ScanTuning tuning) {
  std::vector<std::string> copies{"trovik", JobsOption()};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return RunTrovik(services, hints, std::move(tuning),
                   static_cast<int>(copies.size()), argv.data());
}

RunResult RunInMemory(MemoryServices& memory,
                      const std::vector<std::string>& args) {
  RunResult result;
  result.Status = RunWithServices(memory, memory, args, memory.Tuning());
  result.Report = memory.Report;
  result.Console = memory.Console;
  return result;
}
