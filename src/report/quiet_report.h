#pragma once
// The state of the report as --quiet writes it: with --check, only the
// findings, one line each with the file's path, and the summary; nothing
// for a file without findings. What each fact becomes is
// quiet_report.cpp's (its calls are declared in report_forms.h).

#include <string>

#include "platform/output.h"

struct QuietReport {
  explicit QuietReport(Output& out) : Out(out) {}

  Output& Out;
  std::string Directory;  // the path of the directory being reported
  std::string Path;       // of the file being reported, as shown
  // Kept from line to line so that a line costs no allocation.
  std::string Line;
};
