#include "report/field_format.h"

#include <algorithm>

#include "platform/output.h"
#include "report/shown_name.h"

namespace {

constexpr std::string_view Blanks = "                                ";

// Blanks without the check WriteSpaces makes: the report lines leave a
// failure pending for the next check of another step.
void WriteBlanks(Output& out, size_t count) {
  while (count > 0) {
    size_t run = std::min(count, Blanks.size());
    WriteText(out, Blanks.substr(0, run));
    count -= run;
  }
}

// The digits of value, last digit at the end of `text`; returns how many.
size_t Digits(uint64_t value, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return static_cast<size_t>(end - p);
}

}  // namespace

void WriteSpaces(Output& out, size_t count) {
  WriteBlanks(out, count);
  CheckIoError(out);
}

void PadRight(Output& out, std::string_view text, size_t width) {
  WriteText(out, text);
  size_t shown = ShownWidth(text);
  if (shown < width) WriteBlanks(out, width - shown);
}

FieldText RightJustify(uint64_t value, size_t width) {
  FieldText field;
  char digits[20];
  size_t count = Digits(value, digits + sizeof digits);
  size_t blanks = 0;
  if (width > count) blanks = std::min(width, FieldText::Capacity) - count;
  std::fill_n(field.Text, blanks, ' ');
  std::copy_n(digits + sizeof digits - count, count, field.Text + blanks);
  field.Size = blanks + count;
  return field;
}

FieldText TwoDigits(unsigned value) {
  FieldText field;
  char digits[20];
  size_t count = Digits(value, digits + sizeof digits);
  if (count == 1) field.Text[field.Size++] = '0';
  std::copy_n(digits + sizeof digits - count, count, field.Text + field.Size);
  field.Size += count;
  return field;
}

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
