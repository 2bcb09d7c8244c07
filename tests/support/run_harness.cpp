#include "support/run_harness.h"

#include "run/run_context.h"

const char* const BannerText =
    "Trovik v.1.1  -  GIF File Reporter\n"
    "Reads GIF files and reports on them; never changes a file.\n"
    "\n";

RunResult RunInMemory(MemoryServices& dos, const std::vector<std::string>& args) {
  RunResult result;
  result.Status = RunTrovik(dos, args);
  result.Report = dos.Report;
  result.Console = dos.Console;
  return result;
}
