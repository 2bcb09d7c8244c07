#pragma once
// Runs the whole program in-process over the in-memory services.

#include <string>
#include <vector>

#include "platform/memory_services.h"

struct RunResult {
  int Status = -1;
  std::string Report;   // standard output
  std::string Console;  // standard error
};

RunResult RunInMemory(MemoryServices& dos, const std::vector<std::string>& args);

// The banner the console always begins with.
extern const char* const BannerText;
