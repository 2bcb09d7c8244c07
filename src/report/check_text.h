#pragma once
// The words of --check's findings and summary, for every form: the JSON
// keys, and the sentences of the table and of --quiet.

#include <cstdint>
#include <string>
#include <string_view>

#include "report/check_facts.h"

// "error", "warning".
std::string_view SeverityWord(CheckSeverity severity);
// The JSON kind: "bad_code", "pixels_missing", ...
std::string_view KindKey(CheckKind kind);
// Whether a finding's Count means anything (JSON writes null where not).
bool HasCount(const CheckFinding& finding);

// The table names the place of a finding in hexadecimal and says what
// lies there ("data ends at 0x1A2B"); --quiet, made for scripts, gives the
// decimal offset alone ("offset 6699").
enum class OffsetStyle : uint8_t { Hex, Decimal };

// "error: 146 pixels missing (data ends at 0x1A2B)"; formatName is what a
// file that is no GIF is, for NotGif, which names no offset.
void AppendFindingText(std::string& line, const CheckFinding& finding,
                       OffsetStyle style, std::string_view formatName = {});

// "image 2: ", before an image's finding.
void AppendImageNumber(std::string& line, uint64_t image);

// "Checked 1,234 GIF files in 56 directories: 3 with errors, 5 with
// warnings, 2 files are not GIF files." and its line end.
std::string SummaryLine(const CheckTotals& totals);
