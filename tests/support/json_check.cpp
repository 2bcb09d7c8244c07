/*
 * Parses JSON text by recursive descent into a tree of JsonValue. ParseJson starts a Parser at the
 * first byte; ParseValue picks a branch by the next character, and arrays and objects call it
 * again for their contents. The functions share the Parser's position and pass failure up as
 * false, with the reason kept in its Error. After a failure the position and the partly built tree
 * are of no further use.
 */
#include "support/json_check.h"

namespace {

struct Parser {
  std::string_view Text;
  size_t At = 0;
  std::string Error;
  int Depth = 0;

  // Keeps the first reason only, so the innermost failure is not overwritten as callers give up in
  // turn. Returning false lets a caller fail and return in one statement.
  bool Fail(const char* what) {
    if (Error.empty()) Error = std::string(what) + " at " + std::to_string(At);
    return false;
  }
  bool More() const { return At < Text.size(); }
  // The end of the text reads as '\0', which no grammar rule accepts, so callers can compare
  // without a bounds check. Where a real zero byte must be told from the end, More decides.
  char Peek() const { return More() ? Text[At] : '\0'; }
  void SkipSpace() {
    while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' ||
                      Peek() == '\r')) {
      ++At;
    }
  }
  bool Literal(std::string_view word) {
    if (Text.substr(At, word.size()) != word) return Fail("bad literal");
    At += word.size();
    return true;
  }
};

bool Digits(Parser& p) {
  size_t start = p.At;
  while (p.Peek() >= '0' && p.Peek() <= '9') ++p.At;
  return p.At > start || p.Fail("digit expected");
}

bool ParseNumber(Parser& p, JsonValue& v) {
  size_t start = p.At;
  if (p.Peek() == '-') ++p.At;
  // A leading zero stands alone: in "012" the number ends after the 0, and the rest then fails as
  // text after the value.
  if (p.Peek() == '0') {
    ++p.At;
  } else if (!Digits(p)) {
    return false;
  }
  if (p.Peek() == '.') {
    ++p.At;
    if (!Digits(p)) return false;
  }
  if (p.Peek() == 'e' || p.Peek() == 'E') {
    ++p.At;
    if (p.Peek() == '+' || p.Peek() == '-') ++p.At;
    if (!Digits(p)) return false;
  }
  // The digits are kept as written and never converted, so large or long numbers lose no
  // precision.
  v.Type = JsonValue::Kind::Number;
  v.Text = std::string(p.Text.substr(start, p.At - start));
  return true;
}

// Splits the code into groups of six bits behind a lead byte: 0x20AC becomes E2 82 AC. It does not
// reject surrogates or codes beyond 0x10FFFF; Escape rules those out beforehand.
void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool Hex4(Parser& p, unsigned long& code) {
  code = 0;
  for (int i = 0; i < 4; ++i) {
    char c = p.Peek();
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return p.Fail("bad \\u escape");
    code = code * 16 + static_cast<unsigned long>(digit);
    ++p.At;
  }
  return true;
}

// Called with the position just after the backslash. At the end of the text Peek gives '\0', which
// falls to the default case.
bool Escape(Parser& p, std::string& out) {
  char c = p.Peek();
  ++p.At;
  switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return p.Fail("bad escape");
  }
  unsigned long code;
  if (!Hex4(p, code)) return false;
  // A low surrogate has meaning only after a high one, which the next branch consumes together
  // with its partner.
  if (code >= 0xDC00 && code <= 0xDFFF) return p.Fail("lone low surrogate");
  if (code >= 0xD800 && code <= 0xDBFF) {
    unsigned long low;
    if (!p.Literal("\\u") || !Hex4(p, low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return p.Fail("lone high surrogate");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
    // largest pair reaches exactly 0x10FFFF.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  AppendUtf8(out, code);
  return true;
}

// One raw UTF-8 character, checked as RFC 3629 defines it.
bool RawCharacter(Parser& p, std::string& out) {
  unsigned char lead = static_cast<unsigned char>(p.Peek());
  if (lead < 0x20) return p.Fail("control byte in string");
  // Length 0 marks bytes that cannot start a character: continuation bytes, C0 and C1, which could
  // only begin overlong forms, and F5 upwards, beyond the Unicode range.
  size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2
                  : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || p.Text.size() - p.At < length) return p.Fail("bad UTF-8");
  // Strips the length marker from the lead byte: for three bytes the mask is 0x7F >> 3 = 0x0F.
  unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(p.Text[p.At + i]);
    if ((next & 0xC0) != 0x80) return p.Fail("bad UTF-8");
    code = code << 6 | (next & 0x3F);
  }
  const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below the 0x800
  // that needs three bytes, and ED A0 80 decodes to the surrogate 0xD800.
  if (code < smallest[length] || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return p.Fail("bad UTF-8");
  }
  out.append(p.Text.substr(p.At, length));
  p.At += length;
  return true;
}

// Appends to `out` without clearing it, so callers pass an empty string.
bool ParseString(Parser& p, std::string& out) {
  if (p.Peek() != '"') return p.Fail("string expected");
  ++p.At;
  for (;;) {
    if (!p.More()) return p.Fail("unterminated string");
    char c = p.Peek();
    if (c == '"') {
      ++p.At;
      return true;
    }
    if (c == '\\') {
      ++p.At;
      if (!Escape(p, out)) return false;
    } else if (!RawCharacter(p, out)) {
      return false;
    }
  }
}

bool ParseValue(Parser& p, JsonValue& v);

bool ParseArray(Parser& p, JsonValue& v) {
  v.Type = JsonValue::Kind::Array;
  ++p.At;
  p.SkipSpace();
  if (p.Peek() == ']') {
    ++p.At;
    return true;
  }
  for (;;) {
    // The element is added first and parsed in place. Nested calls change only that element, so
    // the reference stays valid. In "[1,]" the call after the comma meets ']' and fails with
    // "value expected".
    v.Items.emplace_back();
    if (!ParseValue(p, v.Items.back())) return false;
    p.SkipSpace();
    if (p.Peek() == ']') {
      ++p.At;
      return true;
    }
    if (p.Peek() != ',') return p.Fail("',' or ']' expected");
    ++p.At;
  }
}

bool ParseObject(Parser& p, JsonValue& v) {
  v.Type = JsonValue::Kind::Object;
  ++p.At;
  p.SkipSpace();
  if (p.Peek() == '}') {
    ++p.At;
    return true;
  }
  for (;;) {
    p.SkipSpace();
    std::string key;
    if (!ParseString(p, key)) return false;
    if (v.Get(key) != nullptr) return p.Fail("duplicate key");
    p.SkipSpace();
    if (p.Peek() != ':') return p.Fail("':' expected");
    ++p.At;
    v.Members.emplace_back(key, JsonValue{});
    if (!ParseValue(p, v.Members.back().second)) return false;
    p.SkipSpace();
    if (p.Peek() == '}') {
      ++p.At;
      return true;
    }
    if (p.Peek() != ',') return p.Fail("',' or '}' expected");
    ++p.At;
  }
}

bool ParseValue(Parser& p, JsonValue& v) {
  // Bounds the recursion, and so the stack. Scalars count as a level too: 64 nested arrays pass
  // when the innermost is empty, but fail when it holds a number.
  if (++p.Depth > 64) return p.Fail("nested too deep");
  p.SkipSpace();
  bool ok;
  char c = p.Peek();
  if (c == '{') {
    ok = ParseObject(p, v);
  } else if (c == '[') {
    ok = ParseArray(p, v);
  } else if (c == '"') {
    v.Type = JsonValue::Kind::String;
    ok = ParseString(p, v.Text);
  } else if (c == 't' || c == 'f') {
    v.Type = JsonValue::Kind::Bool;
    v.Bool = c == 't';
    ok = p.Literal(c == 't' ? "true" : "false");
  } else if (c == 'n') {
    // Type is left alone because each value arrives newly made, with Null as its default.
    ok = p.Literal("null");
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    ok = ParseNumber(p, v);
  } else {
    ok = p.Fail("value expected");
  }
  --p.Depth;
  return ok;
}

}  // namespace

// A member whose value is null still gives a pointer; nullptr means the key is absent or this is
// no object. The pointer holds until Members changes.
const JsonValue* JsonValue::Get(std::string_view key) const {
  for (const auto& member : Members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

bool ParseJson(std::string_view text, JsonValue& value, std::string& error) {
  Parser p;
  p.Text = text;
  value = JsonValue{};
  bool ok = ParseValue(p, value);
  p.SkipSpace();
  // Without this check "1 2" would pass as 1. On success `error` comes out empty; on failure
  // `value` may hold whatever was parsed before it.
  if (ok && p.More()) ok = p.Fail("text after the value");
  error = p.Error;
  return ok;
}
