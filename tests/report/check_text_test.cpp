// The summary line of --check: singulars, plurals, thousands, and 0.

#include <gtest/gtest.h>

#include "report/check_text.h"

namespace {

// Compares whole summary lines, final newline included, with totals filled in by position: files,
// directories, with errors, with warnings, not GIF; reordering the members of CheckTotals would
// therefore put numbers in the wrong places.
TEST(CheckText, SummaryLine) {
  const struct {
    CheckTotals Totals;
    const char* Line;
  } cases[] = {
      {{0, 1, 0, 0, 0},
       "Checked 0 GIF files in 1 directory: 0 with errors, 0 with warnings, 0 files are "
       "not GIF files.\n"},
      {{1, 2, 1, 1, 1},
       "Checked 1 GIF file in 2 directories: 1 with errors, 1 with warnings, 1 file is "
       "not a GIF file.\n"},
      {{1234, 56, 3, 5, 2},
       "Checked 1,234 GIF files in 56 directories: 3 with errors, 5 with warnings, 2 "
       "files are not GIF files.\n"},
      {{1000000, 1000, 100000, 12345678, 999},
       "Checked 1,000,000 GIF files in 1,000 directories: 100,000 with errors, "
       "12,345,678 with warnings, 999 files are not GIF files.\n"},
      {{18446744073709551615u, 100, 10, 0, 1001},
       "Checked 18,446,744,073,709,551,615 GIF files in 100 directories: 10 with errors, "
       "0 with warnings, 1,001 files are not GIF files.\n"},
  };
  // EXPECT_EQ lets the later rows run after a mismatch. Only a count of exactly 1 takes the
  // singular, so 0 gives "0 files are".
  for (const auto& c : cases) EXPECT_EQ(SummaryLine(c.Totals), c.Line);
}

}  // namespace
