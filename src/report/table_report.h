#pragma once
// The state of the report as the fixed-width table. What each fact the
// walk finds becomes in it is table_report.cpp's (its calls are declared
// in report_forms.h); the lines and columns themselves are report_layout's.
// A fact the level does not show writes nothing, however deep the walk
// that found it went.

#include <cstdint>

#include "platform/output.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"

struct TableReport {
  TableReport(Output& out, DetailLevel level) : Out(out), Level(level) {}

  Output& Out;
  DetailLevel Level;  // the columns and lines of each file's entry
  // The files of the directory being reported so far.
  int64_t GifFiles = 0;
  int64_t NonGifFiles = 0;
};
