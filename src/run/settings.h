#pragma once
// The run-wide settings, fixed once by the switches before any directory
// work and read by everything after.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "progress/progress_choice.h"
#include "report/detail_level.h"
#include "report/report_form.h"

enum class ExtraBytesMode : uint8_t { Ignore = 1, ShowExtras = 2, Truncate = 3 };

struct Settings {
  bool Recurse = false;
  // As typed, in the order given; "*.gif" when none is, and none where a
  // list names the files.
  std::vector<std::string> Filespecs;
  // --files-from or --files0-from: the list ("-" standard input) and what
  // ends each of its names.
  std::string List;
  char ListSeparator = '\n';
  DetailLevel Level = DetailLevel::Limited;
  ExtraBytesMode ExtraBytes = ExtraBytesMode::ShowExtras;  // recorded only
  // The machine-readable reports instead of the table: --json, --csv;
  // the page to look at: --html; the findings alone: --quiet.
  ReportForm Form = ReportForm::Table;
  // Whether every image's data is checked: --check.
  bool Check = false;
  // How many files are reported at once: --jobs=N, by default the
  // processors the process may use, at most DefaultJobsLimit.
  size_t Jobs = 1;
  // Whether the progress line may be shown: --progress, --no-progress.
  ProgressChoice Progress = ProgressChoice::Auto;
};

constexpr size_t DefaultJobsLimit = 8;
constexpr size_t JobsLimit = 64;
