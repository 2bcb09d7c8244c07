/*
 * Compares a file's first bytes with fixed signatures and turns the format found into a phrase or
 * a short key. The tests run in order and the first match wins; with none, or too few bytes, the
 * result is Unknown. Nothing is read from a file and no state is kept.
 */
#include "gif/format_sniff.h"

#include <cstring>

namespace {

// The length is passed because some signatures contain zero bytes, where strlen would stop. The
// count is tested first, so memcmp never reads past the bytes given.
bool StartsWith(const uint8_t* first, size_t count, size_t at,
                const char* magic, size_t length) {
  return count >= at + length && std::memcmp(first + at, magic, length) == 0;
}

}  // namespace

FileFormat SniffFormat(const uint8_t* first, size_t count) {
  if (StartsWith(first, count, 0, "\x89PNG\r\n\x1a\n", 8)) return FileFormat::Png;
  if (StartsWith(first, count, 0, "\xff\xd8\xff", 3)) return FileFormat::Jpeg;
  // Bytes 4 to 7 hold the RIFF size, which varies, and are not compared. With 11 bytes the second
  // test fails, as 11 < 8 + 4, and the result is Unknown.
  if (StartsWith(first, count, 0, "RIFF", 4) &&
      StartsWith(first, count, 8, "WEBP", 4))
    return FileFormat::WebP;
  // The number 42 ('*') as a 16-bit word, in little-endian (II) or big-endian (MM) order.
  if (StartsWith(first, count, 0, "II*\0", 4) ||
      StartsWith(first, count, 0, "MM\0*", 4))
    return FileFormat::Tiff;
  if (StartsWith(first, count, 0, "%PDF-", 5)) return FileFormat::Pdf;
  // A local file header, the end record of an empty archive, or the marker
  // that starts a split one.
  if (StartsWith(first, count, 0, "PK\3\4", 4) ||
      StartsWith(first, count, 0, "PK\5\6", 4) ||
      StartsWith(first, count, 0, "PK\7\x08", 4))
    return FileFormat::Zip;
  // Reserved 0, type 1 (an icon; 2 would be a cursor), at least one image:
  // four bytes alone are too common to tell an icon.
  if (StartsWith(first, count, 0, "\0\0\1\0", 4) && count >= 6 &&
      (first[4] | first[5]) != 0)
    return FileFormat::Ico;
  if (StartsWith(first, count, 0, "BM", 2)) return FileFormat::Bmp;
  return FileFormat::Unknown;
}

// Without a default label, compilers can warn of an enumerator left out here.
const char* FormatName(FileFormat format) {
  switch (format) {
    case FileFormat::Png: return "PNG image data";
    case FileFormat::Jpeg: return "JPEG image data";
    case FileFormat::WebP: return "WebP image data";
    case FileFormat::Bmp: return "BMP image data";
    case FileFormat::Tiff: return "TIFF image data";
    case FileFormat::Ico: return "ICO icon data";
    case FileFormat::Pdf: return "PDF document";
    case FileFormat::Zip: return "ZIP archive";
    case FileFormat::Unknown: break;
  }
  return "unknown data";
}

const char* FormatKey(FileFormat format) {
  switch (format) {
    case FileFormat::Png: return "png";
    case FileFormat::Jpeg: return "jpeg";
    case FileFormat::WebP: return "webp";
    case FileFormat::Bmp: return "bmp";
    case FileFormat::Tiff: return "tiff";
    case FileFormat::Ico: return "ico";
    case FileFormat::Pdf: return "pdf";
    case FileFormat::Zip: return "zip";
    case FileFormat::Unknown: break;
  }
  return "unknown";
}
