#pragma once
// The text of the progress line: the figures, the rate and the directory
// being reported, cut to the terminal's width. Names are shown as the
// report shows them, control characters as '?', their columns counted as
// the table counts them (report/shown_name.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "progress/progress_counters.h"

// The widest line made, whatever the terminal, and the bytes it can take:
// the figures and the kept end of a path.
constexpr size_t ProgressWidthLimit = 1024;
constexpr size_t ProgressLineRoom = ProgressPathRoom + 256;

struct ProgressView {
  ProgressFigures Figures;
  bool Check = false;        // the files with errors are shown
  uint64_t Rate = 0;         // bytes read a second, lately
  std::string_view Directory;
  bool DirectoryCut = false;  // its beginning was not kept
};

// The line, of at most `width` columns (up to ProgressWidthLimit), into
// `line`, whose room of ProgressLineRoom bytes the caller reserved, so that
// making it asks for no memory. Returns the columns it fills.
size_t MakeProgressLine(const ProgressView& view, size_t width,
                        std::string& line);
