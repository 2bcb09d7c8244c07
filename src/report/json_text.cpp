/*
 * Builds members of a JSON object at the end of a growing line, whose last character alone decides
 * whether a comma comes first. AppendText measures the plain start of a value: a wholly plain one
 * goes out through AppendMember, while any other is written here character by character after its
 * key. Invalid bytes met on the way cause a second member with the exact bytes.
 */
#include "report/json_text.h"

#include "report/decimal_digits.h"
#include "report/time_text.h"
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

// Escapes nothing, so a quoted value must already be plain, as AppendText makes sure before it
// calls AppendMember.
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

// Steps back over the trailing continuation bytes to the byte before them, and cuts there only if
// that lead calls for more bytes than follow it. A text ending in E2 82 loses both, since the lead
// wants three bytes; one ending in E2 82 AC is kept whole.
std::string_view WithoutCutCharacter(std::string_view text) {
  // A character is at most four bytes: a lead and up to three continuations.
  size_t continuations = 0;
  while (continuations < 3 && continuations < text.size() &&
         IsUtf8Continuation(static_cast<unsigned char>(
             text[text.size() - 1 - continuations]))) {
    ++continuations;
  }
  // An empty text, or one of continuations only, has no lead to look at, and the subtraction below
  // would wrap around.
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
      // Each bad byte gets its own replacement, and decoding resumes at the very next byte.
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
  // The closing quote also keeps the comma test right for the next member, even when the text
  // itself ends in '{' or '['.
  out += '"';
  if (valid) return;
  out += ",\"";
  out += key;
  out += "_hex\":\"";
  // Goes over the whole text again, not just its bad part: the bytes 61 FF give "61ff".
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    out += HexDigits[byte >> 4];
    out += HexDigits[byte & 15];
  }
  out += '"';
}

void AppendLocalTime(std::string& out, std::string_view key, int64_t seconds) {
  char text[TimeTextRoom];
  size_t length = LocalTimeText(seconds, text);
  if (length == 0) {
    AppendNull(out, key);
    return;
  }
  AppendMember(out, key, std::string_view(text, length), true);
}
