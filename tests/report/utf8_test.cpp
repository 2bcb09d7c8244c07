#include "report/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The edges of well-formed UTF-8 that the widths and the JSON texts share.
TEST(Utf8, DecodesOnlyWellFormedSequences) {
  const struct {
    std::string Text;
    size_t Length;
    uint32_t Code;
  } cases[] = {
      {"A", 1, 0x41},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\x80", 0, 0},          // overlong
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xED\xBF\xBF", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\x80", 0, 0},              // a continuation alone
      {"\xC3", 0, 0},              // cut
      {"\xE2\x82", 0, 0},          // cut
      {"\xE2\x28\xA1", 0, 0},      // a byte that continues nothing
  };
  for (const auto& c : cases) {
    uint32_t code = 0;
    EXPECT_EQ(DecodeUtf8(c.Text, 0, code), c.Length) << c.Text;
    if (c.Length > 0) {
      EXPECT_EQ(code, c.Code) << c.Text;
    }
  }
  uint32_t code = 0;
  EXPECT_EQ(DecodeUtf8("ab\xC3\xA9", 2, code), 2u);
  EXPECT_EQ(code, 0xE9u);
}

TEST(Utf8, LeadLengths) {
  EXPECT_EQ(Utf8LeadLength('a'), 1u);
  EXPECT_EQ(Utf8LeadLength(0x80), 0u);
  EXPECT_EQ(Utf8LeadLength(0xC1), 0u);
  EXPECT_EQ(Utf8LeadLength(0xC2), 2u);
  EXPECT_EQ(Utf8LeadLength(0xEF), 3u);
  EXPECT_EQ(Utf8LeadLength(0xF4), 4u);
  EXPECT_EQ(Utf8LeadLength(0xF5), 0u);
}

}  // namespace
