#include "report/json_text.h"

#include <cstdio>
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
  out += std::to_string(value);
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
  bool valid = true;
  size_t at = 0;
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

void AppendLocalTime(std::string& out, std::string_view key, int64_t seconds) {
  std::tm local{};
  long offset = 0;
  if (!LocalTimeOf(seconds, local, offset)) {
    AppendNull(out, key);
    return;
  }
  char sign = offset < 0 ? '-' : '+';
  unsigned long magnitude =
      static_cast<unsigned long>(offset < 0 ? -offset : offset);
  char text[64];
  std::snprintf(text, sizeof text, "\"%04lld-%02d-%02dT%02d:%02d:%02d%c%02lu:%02lu\"",
                static_cast<long long>(local.tm_year) + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                magnitude / 3600, magnitude / 60 % 60);
  AppendKey(out, key);
  out += text;
}
