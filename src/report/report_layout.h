#pragma once
// The report's table: the column headers, the line of each GIF file, the
// notes of the walk, the image table of the Extensive level, and the close
// of a file's entry. These only write; table_report.cpp decides when.

#include <cstdint>
#include <string>
#include <string_view>

#include "report/gif_facts.h"
#include "report/table_report.h"

// The column headers; two lines each, with no line end after the second.
extern const std::string_view DateSizeHeader;    // Limited and Extensive
extern const std::string_view ImagesLaceHeader;  // Medium
// Written before an image line until an image of the file has data.
extern const std::string_view ImageTableHeader;

// Written where a block should begin and none does.
extern const std::string_view BadCodeWarning;

// The two refusals that are part of the report, as every form that writes
// text writes them.
std::string InvalidDirectoryLine(std::string_view shownDirectory);
extern const std::string_view NoMemoryForListLine;

// " No" or "Yes": three columns either way.
std::string_view YesNo(bool flag);

// A line end, the header of the detail level, a line end.
void PrintHeader(TableReport& table);

// The header when it is due (every file at Extensive, the directory's first
// GIF file otherwise), then the file's line. At Medium the line stays open
// for PrintFileSummary; the walk's notes come in between.
void PrintFileLine(TableReport& table, const ListedFile& file,
                   const GifFacts& facts);

// An extension block met by the walk, on a line of its own after a line end.
void PrintExtensionNote(TableReport& table, uint8_t label);

// One line for the image just counted (Extensive).
void PrintImageLine(TableReport& table, const GifFacts& facts);

// Closes the file's entry: the rest of the Medium line, the Extensive total,
// nothing at Limited.
void PrintFileSummary(TableReport& table, const GifFacts& facts);
