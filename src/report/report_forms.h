/*
 * Declares one overload set for each report call, with the form's state as first parameter, so
 * that the type alone selects the answer. A directory's calls run from its start through the file
 * count and the files to its end; a GIF file's run from ReportGifFile through its blocks to
 * ReportGifFileEnd. The table relies on that order, since counts and findings kept by one call
 * decide what a later one writes.
 */
#pragma once
// Every call of report.h as each form answers it, the table's, JSON
// Lines' and the quiet form's side by side: report.cpp hands each call to
// the form chosen at set-up, and a call that a form lacks does not
// compile. A new call of the report gets one line per form here.

#include <cstdint>
#include <string_view>

#include "report/check_facts.h"
#include "report/gif_facts.h"
#include "report/json_report.h"
#include "report/quiet_report.h"
#include "report/table_report.h"

void ReportDirectoryStart(TableReport& table, std::string_view path);
void ReportDirectoryStart(JsonReport& json, std::string_view path);
void ReportDirectoryStart(QuietReport& quiet, std::string_view path);
// The table sets its GIF and non-GIF counts to zero here, not at the directory's start, so the
// call is needed for an empty list too.
void ReportFileCount(TableReport& table, uint64_t count);
void ReportFileCount(JsonReport& json, uint64_t count);
void ReportFileCount(QuietReport& quiet, uint64_t count);
// The table compares its two counts: 3 GIF files against 2 others give a blank line, 2 against 2
// give none.
void ReportDirectoryEnd(TableReport& table);
void ReportDirectoryEnd(JsonReport& json);
void ReportDirectoryEnd(QuietReport& quiet);
void ReportNonGifFile(TableReport& table, const ListedFile& file);
void ReportNonGifFile(JsonReport& json, const ListedFile& file);
void ReportNonGifFile(QuietReport& quiet, const ListedFile& file);
void ReportGifFile(TableReport& table, const ListedFile& file,
                   const GifFacts& facts);
void ReportGifFile(JsonReport& json, const ListedFile& file,
                   const GifFacts& facts);
void ReportGifFile(QuietReport& quiet, const ListedFile& file,
                   const GifFacts& facts);
// The table writes nothing at Limited; at the other levels it also checks for a failed write after
// the note.
void ReportExtension(TableReport& table, const ExtensionFacts& extension);
void ReportExtension(JsonReport& json, const ExtensionFacts& extension);
void ReportExtension(QuietReport& quiet, const ExtensionFacts& extension);
void ReportImageStart(TableReport& table, const GifFacts& facts);
void ReportImageStart(JsonReport& json, const GifFacts& facts);
void ReportImageStart(QuietReport& quiet, const GifFacts& facts);
// With the check on, the table only stores the image's findings, up to TableFindingLimit, and
// counts the rest.
void ReportImage(TableReport& table, const GifFacts& facts);
void ReportImage(JsonReport& json, const GifFacts& facts);
void ReportImage(QuietReport& quiet, const GifFacts& facts);
void ReportBadCode(TableReport& table, uint64_t offset);
void ReportBadCode(JsonReport& json, uint64_t offset);
void ReportBadCode(QuietReport& quiet, uint64_t offset);
// The table writes the file's summary first, then the stored findings, and clears them for the
// next file.
void ReportGifFileEnd(TableReport& table, const GifFacts& facts);
void ReportGifFileEnd(JsonReport& json, const GifFacts& facts);
void ReportGifFileEnd(QuietReport& quiet, const GifFacts& facts);
void ReportInvalidDirectory(TableReport& table,
                            std::string_view shownDirectory);
void ReportInvalidDirectory(JsonReport& json, std::string_view shownDirectory);
void ReportInvalidDirectory(QuietReport& quiet,
                            std::string_view shownDirectory);
void ReportNoMemoryForList(TableReport& table);
void ReportNoMemoryForList(JsonReport& json);
void ReportNoMemoryForList(QuietReport& quiet);
void ReportRunEnd(TableReport& table);
void ReportRunEnd(JsonReport& json);
void ReportRunEnd(QuietReport& quiet);
void ReportFailure(TableReport& table, std::string_view path,
                   std::string_view message);
void ReportFailure(JsonReport& json, std::string_view path,
                   std::string_view message);
void ReportFailure(QuietReport& quiet, std::string_view path,
                   std::string_view message);
// For a GIF file the table keeps `check` until ReportGifFileEnd, so this must come before it; for
// another file it prints the findings at once, with the name.
void ReportFileCheck(TableReport& table, const ListedFile& file,
                     const FileCheck& check);
void ReportFileCheck(JsonReport& json, const ListedFile& file,
                     const FileCheck& check);
void ReportFileCheck(QuietReport& quiet, const ListedFile& file,
                     const FileCheck& check);
// The totals come from the ReportContext, as they are counted outside the forms.
void ReportCheckSummary(TableReport& table, const CheckTotals& totals);
void ReportCheckSummary(JsonReport& json, const CheckTotals& totals);
void ReportCheckSummary(QuietReport& quiet, const CheckTotals& totals);
