#pragma once
// The pending input/output failure: set by a failed operation, it silences
// all further text output until someone takes it or checks it.

#include <string>

struct PendingIoError {
  int Code = 0;      // errno value; 0 when nothing is pending
  std::string Name;  // what the failed operation worked on
};
