/*
 * Fills the digits in from the last to the first, ending at `end`.
 */
#include "report/decimal_digits.h"

char* DecimalDigits(uint64_t value, char* end, size_t minDigits) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || static_cast<size_t>(end - p) < minDigits);
  return p;
}
