#include "report/field_format.h"

#include <algorithm>

#include "platform/output.h"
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
  if (width > count) blanks = std::min(width, FieldText::Capacity) - count;
  std::fill_n(field.Text, blanks, ' ');
  std::copy_n(first, count, field.Text + blanks);
  field.Size = blanks + count;
  return field;
}

}  // namespace

void WriteSpaces(Output& out, size_t count) {
  while (count > 0) {
    size_t run = std::min(count, Blanks.size());
    WriteText(out, Blanks.substr(0, run));
    count -= run;
  }
}

void PadRight(Output& out, std::string_view text, size_t width) {
  WriteText(out, text);
  size_t shown = ShownWidth(text);
  if (shown < width) WriteSpaces(out, width - shown);
}

FieldText RightJustify(uint64_t value, size_t width) {
  return Justified(value, width, 1);
}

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
