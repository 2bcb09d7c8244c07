#pragma once
// The state of the report as the fixed-width table. What each fact the
// walk finds becomes in it is table_report.cpp's (its calls are declared
// in report_forms.h); the lines and columns themselves are report_layout's.
// A fact the level does not show writes nothing, however deep the walk
// that found it went.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/output.h"
#include "report/check_facts.h"
#include "report/detail_level.h"
#include "report/gif_facts.h"

// A finding of an image, held until its file's entry is closed.
struct HeldFinding {
  uint64_t Image = 0;  // from 1
  CheckFinding Finding;
};

// The image findings a file's entry holds at the most; the rest are
// counted in one line, so that memory stays flat however many images a
// file has.
constexpr size_t TableFindingLimit = 1000;

struct TableReport {
  TableReport(Output& out, DetailLevel level) : Out(out), Level(level) {}

  Output& Out;
  DetailLevel Level;  // the columns and lines of each file's entry
  // The files of the directory being reported so far.
  int64_t GifFiles = 0;
  int64_t NonGifFiles = 0;
  // The report of one file, held ahead of its turn: whether the column
  // header goes before it is the run's to decide at that turn.
  bool Held = false;
  // With --check: the findings of the file being reported, which follow
  // its entry's last line.
  bool Check = false;
  std::vector<HeldFinding> Findings;
  uint64_t FindingsLeftOut = 0;
  FileCheck File;
};
