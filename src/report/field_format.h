#pragma once
// The pieces the report's fixed-width columns are built from. A value wider
// than its column is written whole and pushes the rest of its line right.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Output;

// A column's text short enough to live on the stack: a number, a date.
struct FieldText {
  static constexpr size_t Capacity = 32;
  char Text[Capacity];
  size_t Size = 0;

  operator std::string_view() const { return std::string_view(Text, Size); }
};

// Writes count blanks to the report.
void WriteSpaces(Output& out, size_t count);

// Writes text, then blanks up to width columns as a terminal shows them
// (ShownWidth).
void PadRight(Output& out, std::string_view text, size_t width);

// The value in decimal with blanks in front up to width characters
// (width is at most 25 here; 20 digits is the most a value can have).
FieldText RightJustify(uint64_t value, size_t width);

// The value in decimal, with a "0" in front when it has one digit.
FieldText TwoDigits(unsigned value);

// The date half of a packed stamp as MM/DD/YY; the date is not validated.
FieldText FormatDate(uint32_t stamp);
