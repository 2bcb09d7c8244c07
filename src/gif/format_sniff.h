#pragma once
// What a file that is no GIF is, told from its first bytes alone.

#include <cstddef>
#include <cstdint>

enum class FileFormat : uint8_t {
  Png,
  Jpeg,
  WebP,
  Bmp,
  Tiff,
  Ico,
  Pdf,
  Zip,
  Unknown,
};

// The bytes the longest signature needs; fewer only rule out the formats
// whose signature does not fit.
constexpr size_t SniffBytes = 12;

FileFormat SniffFormat(const uint8_t* first, size_t count);
// "PNG image data", "JPEG image data", ... "unknown data".
const char* FormatName(FileFormat format);
// A short stable key for JSON: "png", "jpeg", ... "unknown".
const char* FormatKey(FileFormat format);
