#pragma once
// Numbers in decimal, for every form of the report: written by hand
// rather than through printf or a stream, so that a line costs no
// allocation and no locale can change a digit.

#include <cstddef>
#include <cstdint>
#include <string_view>

// The most digits a value can have.
constexpr size_t MaxDecimalDigits = 20;

// Writes the digits of `value`, with zeros in front up to `minDigits`
// (at most MaxDecimalDigits), so that the last digit lies just before
// `end`; returns where the first digit lies. Inline: every line of the
// report has several numbers, and the call would cost as much as the
// digits.
inline char* DecimalDigits(uint64_t value, char* end, size_t minDigits = 1) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || static_cast<size_t>(end - p) < minDigits);
  return p;
}

// Room for the longest number with a comma before each group of three.
constexpr size_t GroupedNumberRoom = 27;

// `value` with a comma before each group of three digits ("1,632"), in
// `room`; needs no memory, so a run out of it can still write it.
inline std::string_view GroupedNumber(uint64_t value,
                                      char (&room)[GroupedNumberRoom]) {
  char* end = room + GroupedNumberRoom;
  char* p = end;
  unsigned digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value != 0);
  return std::string_view(p, static_cast<size_t>(end - p));
}
