#pragma once
// The rules every implementation of the directory search shares: the
// wildcard mask, the attribute filter and the packed date and time.

#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/dos_services.h"

// ASCII letters compare case-insensitively; '*' matches any run of bytes,
// '?' exactly one. A mask ending in ".*" also matches a name without '.'
// when the part before ".*" matches the whole name. An empty mask matches
// nothing.
bool MatchesMask(std::string_view name, std::string_view mask);

// Ordinary files always pass; hidden, system and directory entries only
// when their bit is in the filter; read-only and archive never restrict.
bool PassesFilter(uint8_t attr, uint8_t filter);

// Packs a broken-down local time as a FAT date (high 16 bits) and time
// (low 16 bits), clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
uint32_t PackStamp(const std::tm& local);

// ASCII a-z as A-Z, every other byte as it is: the one case rule of names,
// which come from a world where names ignore the case of ASCII letters.
inline unsigned char FoldCase(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// ASCII-only case-insensitive equality of two names.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
