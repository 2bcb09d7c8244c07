/*
 * Makes raw bytes fit for a page, keeping no state between calls. Escaping and URL encoding append
 * to the caller's string, so a page can grow piece by piece, while the relative way replaces what
 * its string held. Text is taken a whole UTF-8 character at a time, but URL encoding works on
 * single bytes and never decodes. The relative way comes out as plain names, neither escaped nor
 * percent-encoded.
 */
#include "report/html_text.h"

#include "report/utf8.h"

namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";  // U+FFFD

// Neither HTML nor XML takes these as text: U+FDD0 to U+FDEF and the last
// two code points of every plane.
bool IsNoncharacter(uint32_t code) {
  // The mask drops the plane and the lowest bit, so one test finds both last code points of a
  // plane: 0x1FFFE and 0x1FFFF each leave 0xFFFE.
  return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

void AppendAscii(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default: break;
  }
  const unsigned char byte = static_cast<unsigned char>(c);
  out += (byte < 0x20 || byte == 0x7F) ? '?' : c;
}

bool IsUnreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
         byte == '_' || byte == '~' || byte == '/';
}

// The names of an absolute path one by one, its '/'s left out.
std::string_view NextName(std::string_view& path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // The '/' that ends a name stays in the path for the next call to skip, so "/a//b/" gives "a",
  // "b", then the empty name that tells callers to stop.
  const size_t end = path.find('/');
  std::string_view name = path.substr(0, end);
  path.remove_prefix(end == std::string_view::npos ? path.size() : end);
  return name;
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      AppendAscii(out, text[at++]);
      continue;
    }
    uint32_t code = 0;
    const size_t length = DecodeUtf8(text, at, code);
    if (length == 0) {
      out += Replacement;
      // Moves on by one byte only, so that a good character right after a bad byte is still found.
      ++at;
    } else if (code <= 0x9F) {
      // ASCII was handled above, so this is a C1 control: two bytes in, a single '?' out.
      out += '?';
      at += length;
    } else if (IsNoncharacter(code)) {
      out += Replacement;
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
}

void AppendPercentEncoded(std::string& out, std::string_view path) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  for (char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      out += c;
      continue;
    }
    out += '%';
    out += Hex[byte >> 4];
    out += Hex[byte & 15];
  }
}

bool RelativeDirectory(std::string_view start, std::string_view directory,
                       std::string& way) {
  // Emptied before the paths are read, so neither may be a view into this string; on false it
  // stays empty.
  way.clear();
  if (start.empty() || start.front() != '/' || directory.empty() ||
      directory.front() != '/') {
    return false;
  }
  // Past the names both share, each name left of the start is a step up.
  std::string_view from = start, to = directory;
  std::string_view fromName = NextName(from), toName = NextName(to);
  while (!fromName.empty() && fromName == toName) {
    fromName = NextName(from);
    toName = NextName(to);
  }
  // Starts with the name already taken that failed to match: from "/a/b/c" to "/a/d", b and c give
  // "../../", then d makes it "../../d/".
  for (; !fromName.empty(); fromName = NextName(from)) way += "../";
  for (; !toName.empty(); toName = NextName(to)) {
    way.append(toName);
    way += '/';
  }
  return true;
}
