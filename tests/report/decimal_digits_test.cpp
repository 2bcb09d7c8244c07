// Numbers as every form of the report writes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "report/decimal_digits.h"

namespace {

TEST(DecimalDigits, GroupedNumbers) {
  const struct {
    uint64_t Value;
    const char* Text;
  } cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1632, "1,632"},
      {1234567, "1,234,567"}, {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    char room[GroupedNumberRoom];
    EXPECT_EQ(GroupedNumber(c.Value, room), c.Text);
  }
}

}  // namespace
