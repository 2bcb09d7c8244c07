#include "report/csv_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A field is quoted exactly where a reader would otherwise split it: at a
// comma, a quote, a CR or an LF; every byte, UTF-8 or not, stays as it is.
TEST(CsvText, QuotesOnlyWhatWouldSplitAField) {
  const struct {
    std::string Text;
    std::string Written;
  } cases[] = {
      {"A.GIF", ",A.GIF"},
      {"", ","},
      {"two words", ",two words"},
      {"a,b", ",\"a,b\""},
      {"say \"hi\"", ",\"say \"\"hi\"\"\""},
      {"\"", ",\"\"\"\""},
      {"line\nend", ",\"line\nend\""},
      {"cr\rhere", ",\"cr\rhere\""},
      {"caf\xC3\xA9", ",caf\xC3\xA9"},
      {std::string("\xFF\x01\x00z", 4), std::string(",\xFF\x01\x00z", 5)},
      {"=1+1", ",=1+1"},
  };
  for (const auto& c : cases) {
    std::string row;
    AppendCsvText(row, c.Text);
    EXPECT_EQ(row, c.Written) << c.Text;
  }
  std::string row;
  StartCsvRow(row, "a\"b");
  EXPECT_EQ(row, "\"a\"\"b\"");
  StartCsvRow(row, "plain");
  EXPECT_EQ(row, "plain");
}

// Every other field follows a comma; an absent one is empty.
TEST(CsvText, FieldsAfterTheFirst) {
  std::string row;
  StartCsvRow(row, "p");
  AppendCsvNumber(row, 18446744073709551615ull);
  AppendCsvNumber(row, 0);
  AppendCsvBool(row, true);
  AppendCsvBool(row, false);
  AppendCsvEmpty(row);
  AppendCsvText(row, "z");
  EXPECT_EQ(row, "p,18446744073709551615,0,true,false,,z");
}

}  // namespace
