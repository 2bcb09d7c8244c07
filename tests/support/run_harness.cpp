#include "support/run_harness.h"

RunResult RunInMemory(MemoryServices& memory,
                      const std::vector<std::string>& args) {
  RunResult result;
  result.Status = RunTrovik(memory, args);
  result.Report = memory.Report;
  result.Console = memory.Console;
  return result;
}
