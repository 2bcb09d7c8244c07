#include "support/run_harness.h"

int RunWithServices(DosServices& services, const std::vector<std::string>& args) {
  std::vector<std::string> copies{"trovik"};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return RunTrovik(services, static_cast<int>(copies.size()), argv.data());
}

RunResult RunInMemory(MemoryServices& memory,
                      const std::vector<std::string>& args) {
  RunResult result;
  result.Status = RunWithServices(memory, args);
  result.Report = memory.Report;
  result.Console = memory.Console;
  return result;
}
