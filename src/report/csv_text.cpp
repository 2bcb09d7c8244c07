/*
 * Appends CSV fields to a row the caller owns, each but the first with its comma in front.
 */
#include "report/csv_text.h"

#include "report/decimal_digits.h"

namespace {

void AppendField(std::string& row, std::string_view text) {
  // Text with none of these characters goes in unquoted.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    row.append(text);
    return;
  }
  row += '"';
  for (char c : text) {
    // Doubles an inner quote, so a"b becomes "a""b".
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

}  // namespace

void StartCsvRow(std::string& row, std::string_view text) {
  row.clear();
  AppendField(row, text);
}

void AppendCsvText(std::string& row, std::string_view text) {
  row += ',';
  AppendField(row, text);
}

void AppendCsvNumber(std::string& row, uint64_t value) {
  // One place more than the digits need, for the comma put before them.
  char digits[1 + MaxDecimalDigits];
  char* end = digits + sizeof digits;
  char* start = DecimalDigits(value, end);
  *--start = ',';
  row.append(start, end);
}

void AppendCsvBool(std::string& row, bool value) {
  row += value ? ",true" : ",false";
}

void AppendCsvEmpty(std::string& row) { row += ','; }
