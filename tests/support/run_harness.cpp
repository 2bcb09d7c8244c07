#include "support/run_harness.h"

RunResult RunInMemory(MemoryServices& memory,
                      const std::vector<std::string>& args) {
  std::vector<std::string> copies{"trovik"};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  RunResult result;
  result.Status = RunTrovik(memory, static_cast<int>(copies.size()), argv.data());
  result.Report = memory.Report;
  result.Console = memory.Console;
  return result;
}
