// libFuzzer target: any bytes as the one file of a directory, through the
// whole per-file path of the program (reader, record readers, block walk,
// report layout) at every detail level, over the in-memory services. A run
// that fails, or reports that do not hold together, abort: libFuzzer keeps
// the input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/one_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problems =
      CheckOneFile(std::string(reinterpret_cast<const char*>(data), size));
  if (!problems.empty()) {
    std::fputs(problems.c_str(), stderr);
    std::abort();
  }
  return 0;
}
