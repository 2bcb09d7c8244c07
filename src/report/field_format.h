#pragma once
// The pieces the report's fixed-width columns are built from. A value wider
// than its column is written whole and pushes the rest of its line right.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "report/decimal_digits.h"

struct Output;

// A column's text short enough to live on the stack: a number, a date.
struct FieldText {
  static constexpr size_t Capacity = 32;
  char Text[Capacity];
  size_t Size = 0;

  operator std::string_view() const { return std::string_view(Text, Size); }
};

// A whole line put together on the stack, so that it reaches the report
// in one append with one break check. The fields after a name take at most
// LineFieldRoom bytes; a name gets the rest of the room, and one too long
// for it is written ahead of the line (AddShownName).
struct LineText {
  static constexpr size_t Capacity = 256;
  static constexpr size_t LineFieldRoom = 128;
  char Text[Capacity];
  size_t Size = 0;

  operator std::string_view() const { return std::string_view(Text, Size); }
};

// The caller keeps within the line's room: the pieces of a line are short
// fixed texts and fields.
inline void AddPiece(LineText& line, std::string_view piece) {
  std::memcpy(line.Text + line.Size, piece.data(), piece.size());
  line.Size += piece.size();
}

inline void AddSpaces(LineText& line, size_t count) {
  std::memset(line.Text + line.Size, ' ', count);
  line.Size += count;
}

// As RightJustify, into the line. Inline, so that each field's width is
// known where it is written: its blanks take a store or two, and the
// digits are written in place over the ones they need.
inline void AddJustified(LineText& line, uint64_t value, size_t width) {
  char* at = line.Text + line.Size;
  std::memset(at, ' ', width);
  size_t field = std::max(width, DecimalCount(value));
  DecimalDigits(value, at + field);
  line.Size += field;
}

// As FormatDate, into the line.
void AddDate(LineText& line, uint32_t stamp);

// The name as ShownName shows it, padded as PadRight pads it, into the
// line; a name too long for the line's room is written to `out` at once
// instead, after what the line held so far, which leaves the line empty.
void AddShownName(Output& out, LineText& line, std::string_view name,
                  size_t width);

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
