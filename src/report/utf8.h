#pragma once
// Well-formed UTF-8, as both the table's column widths and the JSON texts
// take it: no overlong form, no surrogate, nothing past U+10FFFF. A byte
// that begins no such sequence is a character of its own to both.

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the well-formed sequence at text[at] and its code point
// in `code`, or 0 when none starts there.
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& code);

// The length of the sequence a byte leads, 0 for one that leads none.
size_t Utf8LeadLength(unsigned char byte);

inline bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
