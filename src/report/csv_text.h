#pragma once
// The pieces of a CSV record (RFC 4180), appended to a row being built:
// fields apart by commas, a record ended by CR LF.

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::string_view CsvRecordEnd = "\r\n";

// Empties `row` and puts its first field in it; every other field is
// appended after a comma.
void StartCsvRow(std::string& row, std::string_view text);

// A text as its bytes are, whatever they are: quoted, with each quote
// doubled, where it holds a comma, a quote, a CR or an LF, which would
// otherwise end the field or the record.
void AppendCsvText(std::string& row, std::string_view text);
void AppendCsvNumber(std::string& row, uint64_t value);
// "true" or "false", as JSON Lines writes them.
void AppendCsvBool(std::string& row, bool value);
// An absent fact: an empty field, where JSON Lines writes null.
void AppendCsvEmpty(std::string& row);
