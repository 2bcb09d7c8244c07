#pragma once
// The report as JSON Lines: one object a line, in the order the table
// writes its entries. Reached through report.h, which branches here when
// the report's form is Json.

#include <cstdint>
#include <string_view>

#include "report/gif_facts.h"
#include "report/report.h"

// Beyond these a file's line leaves the rest out and says so: the held
// extension objects are at most this many bytes of text, the bad codes at
// most this many offsets. Their counts always count all.
constexpr size_t JsonExtensionTextLimit = 4 * 1024 * 1024;
constexpr uint64_t JsonBadCodeLimit = 10000;

void JsonDirectoryStart(ReportContext& report, std::string_view path);
void JsonFileCount(ReportContext& report, uint64_t count);
void JsonNonGifFile(ReportContext& report, const ListedFile& file);
void JsonGifFile(ReportContext& report, const ListedFile& file, const GifFacts& facts);
void JsonExtension(ReportContext& report, const ExtensionFacts& extension);
void JsonImage(ReportContext& report, const GifFacts& facts);
void JsonBadCode(ReportContext& report, uint64_t offset);
void JsonGifFileEnd(ReportContext& report, const GifFacts& facts);
void JsonError(ReportContext& report, std::string_view path, std::string_view message);
void JsonRunEnd(ReportContext& report);
