#include "report/json_text.h"

#include <ctime>

#include "platform/local_time.h"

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

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Printable ASCII other than the quote and the backslash goes as it is.
bool IsPlain(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

// What a lead byte promises: the sequence's length, and the range its
// second byte must lie in to exclude overlong forms, surrogates and values
// past U+10FFFF.
struct Lead {
  size_t Length = 0;
  unsigned char SecondLow = 0x80;
  unsigned char SecondHigh = 0xBF;
};

Lead LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

}  // namespace

void AppendKey(std::string& out, std::string_view key) {
  if (!out.empty() && out.back() != '{' && out.back() != '[') out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void AppendNumber(std::string& out, std::string_view key, uint64_t value) {
  AppendKey(out, key);
  char digits[20];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(p, static_cast<size_t>(digits + sizeof digits - p));
}

void AppendBool(std::string& out, std::string_view key, bool value) {
  AppendKey(out, key);
  out += value ? "true" : "false";
}

void AppendNull(std::string& out, std::string_view key) {
  AppendKey(out, key);
  out += "null";
}

size_t Utf8SequenceLength(std::string_view text, size_t at) {
  unsigned char byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return 1;
  Lead lead = LeadOf(byte);
  if (lead.Length == 0 || text.size() - at < lead.Length) return 0;
  unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (second < lead.SecondLow || second > lead.SecondHigh) return 0;
  for (size_t i = 2; i < lead.Length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  return lead.Length;
}

std::string_view WithoutCutCharacter(std::string_view text) {
  // A character is at most four bytes: a lead and up to three continuations.
  size_t continuations = 0;
  while (continuations < 3 && continuations < text.size() &&
         IsContinuation(static_cast<unsigned char>(
             text[text.size() - 1 - continuations]))) {
    ++continuations;
  }
  if (continuations == text.size()) return text;
  size_t lead = text.size() - 1 - continuations;
  if (LeadOf(static_cast<unsigned char>(text[lead])).Length > continuations + 1) {
    return text.substr(0, lead);
  }
  return text;
}

void AppendText(std::string& out, std::string_view key, std::string_view text) {
  AppendKey(out, key);
  out += '"';
  // Most names and texts are plain: those take one append.
  size_t plain = 0;
  while (plain < text.size() && IsPlain(static_cast<unsigned char>(text[plain]))) {
    ++plain;
  }
  out.append(text.substr(0, plain));
  bool valid = true;
  size_t at = plain;
  while (at < text.size()) {
    size_t length = Utf8SequenceLength(text, at);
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

namespace {

void AppendDigits(std::string& out, unsigned long value, int width) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || count < width);
  while (count > 0) out += digits[--count];
}

}  // namespace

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
  AppendKey(out, key);
  out += '"';
  AppendDigits(out, static_cast<unsigned long>(year), 4);
  out += '-';
  AppendDigits(out, static_cast<unsigned long>(local.tm_mon + 1), 2);
  out += '-';
  AppendDigits(out, static_cast<unsigned long>(local.tm_mday), 2);
  out += 'T';
  AppendDigits(out, static_cast<unsigned long>(local.tm_hour), 2);
  out += ':';
  AppendDigits(out, static_cast<unsigned long>(local.tm_min), 2);
  out += ':';
  AppendDigits(out, static_cast<unsigned long>(local.tm_sec), 2);
  if (utc) {
    out += "Z\"";
    return;
  }
  out += offset < 0 ? '-' : '+';
  AppendDigits(out, magnitude / 3600, 2);
  out += ':';
  AppendDigits(out, magnitude / 60 % 60, 2);
  out += '"';
}
