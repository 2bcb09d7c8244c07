#pragma once
// The pieces JSON Lines are made of, appended to a line being built.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "report/decimal_digits.h"

// The longest member written as one piece; nearly every member of the
// report is far shorter.
constexpr size_t JsonPieceLimit = 128;

// A comma is due before a member or element that follows another.
inline bool JsonCommaDue(const std::string& out) {
  return !out.empty() && out.back() != '{' && out.back() != '[';
}

// The member, with its comma where one is due, appended in parts: for
// one too long to be put together as one piece.
void AppendMemberInParts(std::string& out, std::string_view key,
                         std::string_view value, bool quoted);

// `"key":` and the value's text, quoted or not. A line has some fifty
// members, and each append costs more than the few bytes it adds, so the
// member is put together on the stack and appended as one piece. Inline,
// so that a key written as a literal is copied at a size known where it
// is written. Keys are plain ASCII and need no escaping.
inline void AppendMember(std::string& out, std::string_view key,
                         std::string_view value, bool quoted = false) {
  size_t size = 1 + key.size() + 3 + value.size() + 2;
  if (size > JsonPieceLimit) {
    AppendMemberInParts(out, key, value, quoted);
    return;
  }
  char piece[JsonPieceLimit];
  char* at = piece;
  if (JsonCommaDue(out)) *at++ = ',';
  *at++ = '"';
  std::memcpy(at, key.data(), key.size());
  at += key.size();
  *at++ = '"';
  *at++ = ':';
  if (quoted) *at++ = '"';
  // A value may be empty with no text behind it at all (a key's).
  if (!value.empty()) std::memcpy(at, value.data(), value.size());
  at += value.size();
  if (quoted) *at++ = '"';
  out.append(piece, static_cast<size_t>(at - piece));
}

// `"key":`, for a value that follows in parts.
inline void AppendKey(std::string& out, std::string_view key) {
  AppendMember(out, key, {});
}

inline void AppendNumber(std::string& out, std::string_view key,
                         uint64_t value) {
  char digits[MaxDecimalDigits];
  char* end = digits + sizeof digits;
  char* first = DecimalDigits(value, end);
  AppendMember(out, key,
               std::string_view(first, static_cast<size_t>(end - first)));
}

inline void AppendBool(std::string& out, std::string_view key, bool value) {
  AppendMember(out, key, value ? std::string_view("true") : "false");
}

inline void AppendNull(std::string& out, std::string_view key) {
  AppendMember(out, key, "null");
}

// `"key":"text"`. Valid UTF-8 goes as it is, escaped as JSON requires, with
// control bytes as \u00XX. A text that is not valid UTF-8 has each invalid
// byte as U+FFFD, and is followed by `"key_hex":"..."` with its exact bytes
// in lower-case hexadecimal, so that nothing is lost.
void AppendText(std::string& out, std::string_view key, std::string_view text);

// A text cut at a byte limit may end inside a character; that part is
// dropped, so that the cut alone does not make the text invalid.
std::string_view WithoutCutCharacter(std::string_view text);

// `"key":"2016-08-09T12:00:00+00:00"`: the time in the local time zone
// with its offset, or in UTC with `Z` where the offset is not a whole
// number of minutes; null when the system cannot convert it.
void AppendLocalTime(std::string& out, std::string_view key, int64_t seconds);
