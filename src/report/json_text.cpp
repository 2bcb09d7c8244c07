#include "report/json_text.h"

#include <algorithm>
#include <ctime>

#include "platform/local_time.h"
#include "report/decimal_digits.h"
#include "report/utf8.h"

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (byte < 0x20 || byte == 0x7F) {
    out += "\\u00";
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 15];
    return;
  }
  out += static_cast<char>(byte);
}

// Printable ASCII other than the quote and the backslash goes as it is.
bool IsPlain(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

}  // namespace

namespace {

// The digits of value, at least minDigits of them, from `at` on; returns
// the end of them.
char* PutDigits(char* at, uint64_t value, size_t minDigits) {
  char digits[MaxDecimalDigits];
  char* end = digits + sizeof digits;
  return std::copy(DecimalDigits(value, end, minDigits), end, at);
}

}  // namespace

void AppendMemberInParts(std::string& out, std::string_view key,
                         std::string_view value, bool quoted) {
  if (JsonCommaDue(out)) out += ',';
  out += '"';
  out += key;
  out += "\":";
  if (quoted) out += '"';
  out += value;
  if (quoted) out += '"';
}

std::string_view WithoutCutCharacter(std::string_view text) {
  // A character is at most four bytes: a lead and up to three continuations.
  size_t continuations = 0;
  while (continuations < 3 && continuations < text.size() &&
         IsUtf8Continuation(static_cast<unsigned char>(
             text[text.size() - 1 - continuations]))) {
    ++continuations;
  }
  if (continuations == text.size()) return text;
  size_t lead = text.size() - 1 - continuations;
  if (Utf8LeadLength(static_cast<unsigned char>(text[lead])) > continuations + 1) {
    return text.substr(0, lead);
  }
  return text;
}

void AppendText(std::string& out, std::string_view key, std::string_view text) {
  size_t plain = 0;
  while (plain < text.size() && IsPlain(static_cast<unsigned char>(text[plain]))) {
    ++plain;
  }
  // Most names and texts are plain: those need no escape, and a short one
  // goes in the same piece as its key.
  if (plain == text.size()) {
    AppendMember(out, key, text, true);
    return;
  }
  AppendKey(out, key);
  out += '"';
  out.append(text.substr(0, plain));
  bool valid = true;
  size_t at = plain;
  while (at < text.size()) {
    uint32_t code = 0;
    size_t length = DecodeUtf8(text, at, code);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      valid = false;
      ++at;
    } else if (length == 1) {
      AppendEscaped(out, static_cast<unsigned char>(text[at++]));
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  out += '"';
  if (valid) return;
  out += ",\"";
  out += key;
  out += "_hex\":\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 15];
  }
  out += '"';
}

void AppendLocalTime(std::string& out, std::string_view key, int64_t seconds) {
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
  if (year < 1 || year > 9999) {
    AppendNull(out, key);
    return;
  }
  unsigned long magnitude =
      static_cast<unsigned long>(offset < 0 ? -offset : offset);
  // 2016-08-09T12:00:00+00:00
  char text[32];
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
  AppendMember(out, key, std::string_view(text, static_cast<size_t>(at - text)),
               true);
}
