#pragma once
// The pieces the report's fixed-width columns are built from. A value wider
// than its column is written whole and pushes the rest of its line right.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "report/decimal_digits.h"

struct RunIo;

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

// As RightJustify, into the line, for a width of at most
// FieldText::Capacity: the digits written at the end of a field of blanks,
// and the column's width of it copied. Inline, so that the width is known
// where the line is put together and the copy is a store or two; only a
// value wider than its column costs a call.
inline void AddJustified(LineText& line, uint64_t value, size_t width) {
  char field[FieldText::Capacity];
  std::memset(field, ' ', sizeof field);
  char* end = field + sizeof field;
  char* first = DecimalDigits(value, end);
  if (static_cast<size_t>(end - first) > width) {
    AddPiece(line, std::string_view(first, static_cast<size_t>(end - first)));
    return;
  }
  std::memcpy(line.Text + line.Size, end - width, width);
  line.Size += width;
}

// As FormatDate, into the line.
void AddDate(LineText& line, uint32_t stamp);

// The name as ShownName shows it, padded as PadRight pads it, into the
// line; a name too long for the line's room is written to `out` at once
// instead, after what the line held so far, which leaves the line empty.
void AddShownName(RunIo& io, LineText& line, std::string_view name,
                  size_t width);

// Writes count blanks to the report.
void WriteSpaces(RunIo& io, size_t count);

// Writes text, then blanks up to width columns as a terminal shows them
// (ShownWidth).
void PadRight(RunIo& io, std::string_view text, size_t width);

// The value in decimal with blanks in front up to width characters
// (width is at most 25 here; 20 digits is the most a value can have).
FieldText RightJustify(uint64_t value, size_t width);

// The value in decimal, with a "0" in front when it has one digit.
FieldText TwoDigits(unsigned value);

// The date half of a packed stamp as MM/DD/YY; the date is not validated.
FieldText FormatDate(uint32_t stamp);
