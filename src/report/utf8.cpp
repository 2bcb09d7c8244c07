/*
 * Takes the length from the lead byte, gathers six bits from each continuation byte, then rejects
 * code points that are out of range.
 */
#include "report/utf8.h"

size_t Utf8LeadLength(unsigned char byte) {
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& code) {
  // Needs at < text.size(), since the lead byte is read before any length check.
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = Utf8LeadLength(lead);
  if (length == 1) {
    code = lead;
    return 1;
  }
  if (length == 0 || text.size() - at < length) return 0;
  // The bits the lead byte carries, and the least code point that needs
  // this many bytes.
  static constexpr uint32_t LeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  code = lead & LeadBits[length];
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if (!IsUtf8Continuation(next)) return 0;
    code = code << 6 | (next & 0x3Fu);
  }
  // E0 80 AF gives 0x2F, below 0x800: overlong, so 0, though `code` has been overwritten.
  if (code < Least[length] || code > 0x10FFFF) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}
