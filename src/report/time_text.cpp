#include "report/time_text.h"

#include <algorithm>
#include <ctime>

#include "platform/local_time.h"
#include "report/decimal_digits.h"

namespace {

// The digits of value, at least minDigits of them, from `at` on; returns
// the end of them.
char* PutDigits(char* at, uint64_t value, size_t minDigits) {
  char digits[MaxDecimalDigits];
  char* end = digits + sizeof digits;
  return std::copy(DecimalDigits(value, end, minDigits), end, at);
}

}  // namespace

size_t LocalTimeText(int64_t seconds, char (&text)[TimeTextRoom]) {
  std::tm local{};
  long offset = 0;
  long long year = 0;
  bool known = LocalTimeOf(seconds, local, offset);
  // An offset of seconds (a historic zone's +00:19:32) has no RFC 3339
  // form, and cut to minutes it would name another instant: such a time
  // goes as UTC.
  bool utc = known && offset % 60 != 0;
  if (utc) known = UtcTimeOf(seconds, local);
  if (known) year = local.tm_year + 1900LL;
  // A year before 1 or past 9999 has no plain ISO 8601 form.
  if (year < 1 || year > 9999) return 0;
  unsigned long magnitude =
      static_cast<unsigned long>(offset < 0 ? -offset : offset);
  // 2016-08-09T12:00:00+00:00
  char* at = PutDigits(text, static_cast<unsigned long>(year), 4);
  *at++ = '-';
  at = PutDigits(at, static_cast<unsigned long>(local.tm_mon + 1), 2);
  *at++ = '-';
  at = PutDigits(at, static_cast<unsigned long>(local.tm_mday), 2);
  *at++ = 'T';
  at = PutDigits(at, static_cast<unsigned long>(local.tm_hour), 2);
  *at++ = ':';
  at = PutDigits(at, static_cast<unsigned long>(local.tm_min), 2);
  *at++ = ':';
  at = PutDigits(at, static_cast<unsigned long>(local.tm_sec), 2);
  if (utc) {
    *at++ = 'Z';
  } else {
    *at++ = offset < 0 ? '-' : '+';
    at = PutDigits(at, magnitude / 3600, 2);
    *at++ = ':';
    at = PutDigits(at, magnitude / 60 % 60, 2);
  }
  return static_cast<size_t>(at - text);
}
