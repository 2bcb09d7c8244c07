#pragma once
// Names and paths as the report shows them: a control byte would break a
// table line or drive the terminal, so it is shown as '?'. The file itself
// is always opened by its real name.

#include <cstddef>
#include <string>
#include <string_view>

std::string ShownName(std::string_view name);

// One byte of a name as shown.
inline char ShownByte(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return (byte < 0x20 || byte == 0x7F) ? '?' : c;
}

// Columns a text fills on a terminal, whatever the locale: East Asian wide
// and fullwidth characters 2, combining marks and zero-width characters 0,
// every other character 1, and each byte that is not part of well-formed
// UTF-8 1.
size_t ShownWidth(std::string_view text);
