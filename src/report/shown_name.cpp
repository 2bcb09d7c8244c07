#include "report/shown_name.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "report/utf8.h"

namespace {

struct CodePointRange {
  uint32_t First;
  uint32_t Last;
};

// The widths come from a table made from the Unicode data rather than from
// the C library's wcwidth: wcwidth answers only under a UTF-8 locale, which
// the program would have to set (process-wide) and which not every system
// has under the same name (C.UTF-8 is missing on some), and each C library
// follows its own Unicode version. The table gives the same report
// everywhere.
#include "report/display_width_table.inc"

bool InRanges(const CodePointRange* first, const CodePointRange* last,
              uint32_t code) {
  const CodePointRange* at = std::upper_bound(
      first, last, code,
      [](uint32_t c, const CodePointRange& range) { return c < range.First; });
  return at != first && code <= std::prev(at)->Last;
}

// Below U+0300 (combining marks begin there, wide characters later still)
// every character is one column: names are mostly ASCII, and each costs
// no search then.
constexpr uint32_t FirstNotNarrow = 0x300;

size_t CodePointWidth(uint32_t code) {
  if (code < FirstNotNarrow) return 1;
  if (InRanges(std::begin(ZeroWidth), std::end(ZeroWidth), code)) return 0;
  if (InRanges(std::begin(DoubleWidth), std::end(DoubleWidth), code)) return 2;
  return 1;
}

}  // namespace

size_t ShownCharacter(std::string_view text, bool& hidden) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    hidden = ShownByte(text[0]) != text[0];
    return 1;
  }
  uint32_t code = 0;
  size_t length = DecodeUtf8(text, 0, code);
  if (length == 0) {
    hidden = lead <= 0x9F;
    return 1;
  }
  hidden = code <= 0x9F;
  return length;
}

bool ShownAsIs(std::string_view text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return false;
  }
  return true;
}

std::string ShownName(std::string_view name) {
  // Printable ASCII, nearly every name and path, shows as it stands.
  if (ShownAsIs(name)) return std::string(name);
  std::string shown;
  shown.reserve(name.size());
  while (!name.empty()) {
    bool hidden = false;
    size_t length = ShownCharacter(name, hidden);
    if (hidden) {
      shown += '?';
    } else {
      shown.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return shown;
}

size_t ShownWidth(std::string_view text) {
  size_t width = 0;
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      ++width;
      text.remove_prefix(1);
      continue;
    }
    uint32_t code = 0;
    size_t length = DecodeUtf8(text, 0, code);
    if (length == 0) {
      // A byte that begins no character fills a column of its own.
      width += 1;
      length = 1;
    } else {
      width += CodePointWidth(code);
    }
    text.remove_prefix(length);
  }
  return width;
}

void AssignFilePath(std::string& path, std::string_view directory,
                    std::string_view name) {
  path.assign(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
}
