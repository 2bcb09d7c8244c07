// What a file that is no GIF is, from its first bytes.

#include "gif/format_sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

FileFormat Sniff(const std::string& first) {
  return SniffFormat(reinterpret_cast<const uint8_t*>(first.data()), first.size());
}

TEST(FormatSniff, EachSignatureAndItsNearMisses) {
  struct Case {
    std::string First;
    const char* Key;
    const char* Name;
  };
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "png", "PNG image data"},
      {"\x89PNG\r\n\x1a"s, "unknown", "unknown data"},  // one byte short
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "jpeg", "JPEG image data"},
      {"\xff\xd8\xfe"s, "unknown", "unknown data"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "webp", "WebP image data"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "unknown", "unknown data"},  // a sound
      {"BM\x36\0\x0c\0\0\0\0\0\x36\0"s, "bmp", "BMP image data"},
      {"II*\0\x08\0\0\0"s, "tiff", "TIFF image data"},
      {"MM\0*\0\0\0\x08"s, "tiff", "TIFF image data"},
      {"II+\0"s, "unknown", "unknown data"},  // BigTIFF is not among them
      {"\0\0\1\0\1\0\x10\x10"s, "ico", "ICO icon data"},
      {"\0\0\1\0\0\0"s, "unknown", "unknown data"},  // no image in it
      {"\0\0\2\0\1\0"s, "unknown", "unknown data"},  // a cursor
      {"%PDF-1.7\n"s, "pdf", "PDF document"},
      {"PK\3\4\x14\0"s, "zip", "ZIP archive"},
      {"PK\5\6\0\0"s, "zip", "ZIP archive"},
      {"PK\7\x08PK\3\4"s, "zip", "ZIP archive"},
      {"GIF89a"s, "unknown", "unknown data"},  // the walk's, never asked here
      {""s, "unknown", "unknown data"},
      {"B"s, "unknown", "unknown data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    FileFormat format = Sniff(c.First);
    EXPECT_STREQ(FormatKey(format), c.Key);
    EXPECT_STREQ(FormatName(format), c.Name);
  }
}

}  // namespace
