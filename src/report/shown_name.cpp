#include "report/shown_name.h"

std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) c = ShownByte(c);
  return shown;
}

size_t ShownWidth(std::string_view text) {
  size_t width = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}
