/*
 * Formats numbers, dates and names for fixed-width columns, either as small stack values or
 * straight into a LineText. Names are measured in the columns a terminal shows, which can differ
 * from their bytes, and only AddShownName checks the line's room and writes the line out early
 * when a name does not fit.
 */
#include "report/field_format.h"

#include <algorithm>
#include <string>

#include "platform/run_io.h"
#include "report/decimal_digits.h"
#include "report/shown_name.h"

namespace {

constexpr std::string_view Blanks = "                                ";

// The value's digits, at least minDigits of them, then blanks in front up
// to width characters.
FieldText Justified(uint64_t value, size_t width, size_t minDigits) {
  FieldText field;
  char digits[MaxDecimalDigits];
  char* end = digits + sizeof digits;
  char* first = DecimalDigits(value, end, minDigits);
  size_t count = static_cast<size_t>(end - first);
  size_t blanks = 0;
  // Capping the width at the capacity keeps blanks and digits within Text. For 1632 in a width of
  // 6, four digits leave two blanks; a value as wide as its column or wider gets none.
  if (width > count) blanks = std::min(width, FieldText::Capacity) - count;
  std::fill_n(field.Text, blanks, ' ');
  std::copy_n(first, count, field.Text + blanks);
  field.Size = blanks + count;
  return field;
}

}  // namespace

// Month, day and two-digit year are each below 100 (a month of 4 bits, a
// day of 5), so the date is always eight characters.
void AddDate(LineText& line, uint32_t stamp) {
  // The upper half holds the day in 5 bits, the month in 4 and the years since 1980 above them:
  // 22639 is 44, 3 and 15, so 03/15/24.
  unsigned date = stamp >> 16;
  unsigned parts[3] = {(date >> 5) & 0x0F, date & 0x1F, (1980 + (date >> 9)) % 100};
  char* at = line.Text + line.Size;
  for (unsigned part : parts) {
    // line.Size does not change until the loop is over, so this holds for every part but the
    // first.
    if (at != line.Text + line.Size) *at++ = '/';
    *at++ = static_cast<char>('0' + part / 10);
    *at++ = static_cast<char>('0' + part % 10);
  }
  line.Size += 8;
}

void AddShownName(RunIo& io, LineText& line, std::string_view name,
                  size_t width) {
  // Declared out here because shown may point into it until the end of the function.
  std::string shownCopy;
  std::string_view shown = name;
  size_t columns = name.size();
  // A name shown as it is takes one column per byte, which spares the copy and the measuring.
  if (!ShownAsIs(name)) {
    shownCopy = ShownName(name);
    shown = shownCopy;
    columns = ShownWidth(shown);
  }
  // Padding counts columns, whereas the room check below counts bytes.
  size_t padding = columns < width ? width - columns : 0;
  if (line.Size + shown.size() + padding >
      LineText::Capacity - LineText::LineFieldRoom) {
    // What the line held must go out before the name to keep the order; the fields that follow
    // then start in an empty line.
    WriteText(io, line);
    line.Size = 0;
    PadRight(io, shown, width);
    return;
  }
  AddPiece(line, shown);
  AddSpaces(line, padding);
}

void WriteSpaces(RunIo& io, size_t count) {
  while (count > 0) {
    // Writes in runs no longer than Blanks, so any count works without a buffer of its size.
    size_t run = std::min(count, Blanks.size());
    WriteText(io, Blanks.substr(0, run));
    count -= run;
  }
}

void PadRight(RunIo& io, std::string_view text, size_t width) {
  WriteText(io, text);
  size_t shown = ShownWidth(text);
  if (shown < width) WriteSpaces(io, width - shown);
}

FieldText RightJustify(uint64_t value, size_t width) {
  return Justified(value, width, 1);
}

// A width of 0 adds no blanks; 7 gives "07", and a value of three digits keeps them all.
FieldText TwoDigits(unsigned value) { return Justified(value, 0, 2); }

FieldText FormatDate(uint32_t stamp) {
  unsigned date = stamp >> 16;
  unsigned year = 1980 + (date >> 9);
  unsigned month = (date >> 5) & 0x0F;
  unsigned day = date & 0x1F;
  FieldText field;
  for (FieldText part : {TwoDigits(month), TwoDigits(day), TwoDigits(year % 100)}) {
    if (field.Size > 0) field.Text[field.Size++] = '/';
    std::copy_n(part.Text, part.Size, field.Text + field.Size);
    field.Size += part.Size;
  }
  return field;
}
