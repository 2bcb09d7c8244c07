#pragma once
// The report's table: the column headers, the line of each GIF file, the
// image lines of the Extensive level, and the close of a file's entry.

#include <string_view>

struct RunContext;

// The column headers; two lines each, with no line end after the second.
extern const std::string_view DateSizeHeader;    // Limited and Extensive
extern const std::string_view ImagesLaceHeader;  // Medium

// " No" or "Yes": three columns either way.
std::string_view YesNo(bool flag);

// A line end, the header of the detail level, a line end.
void PrintHeader(RunContext& run);

// The header when it is due, then the current file's line. At Medium the
// line stays open for PrintFileSummary; the walk writes in between.
void PrintFileLine(RunContext& run);

// One line for the image just counted (Extensive).
void PrintImageLine(RunContext& run);

// Closes the file's entry: the rest of the Medium line, the Extensive total,
// nothing at Limited.
void PrintFileSummary(RunContext& run);
