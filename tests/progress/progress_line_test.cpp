#include "progress/progress_line.h"

#include <gtest/gtest.h>

#include <string>

#include "report/shown_name.h"

namespace {

std::string Line(const ProgressView& view, size_t width) {
  std::string line;
  line.reserve(ProgressLineRoom);
  size_t columns = MakeProgressLine(view, width, line);
  EXPECT_EQ(columns, ShownWidth(line)) << line;
  EXPECT_LE(columns, width) << line;
  return line;
}

ProgressView View(std::string_view directory) {
  ProgressView view;
  view.Figures = ProgressFigures{3, 1204, 47395635, 2};
  view.Rate = 12 * 1024 * 1024 + 512 * 1024;
  view.Directory = directory;
  return view;
}

TEST(ProgressLine, ShowsTheFiguresTheRateAndTheDirectory) {
  ProgressView view = View("/home/ann/pics");
  EXPECT_EQ(Line(view, 79), "3 dirs  1204 files  45.1 MiB  12.5 MiB/s  /home/ann/pics");
  view.Check = true;
  EXPECT_EQ(Line(view, 79),
            "3 dirs  1204 files  45.1 MiB  2 with errors  12.5 MiB/s  /home/ann/pics");
  view.Figures = ProgressFigures{1, 1, 1, 1};
  view.Rate = 0;
  EXPECT_EQ(Line(view, 79), "1 dir  1 file  1 B  1 with errors  0 B/s  /home/ann/pics");
  // Before the first directory's path is told.
  view.Directory = "";
  EXPECT_EQ(Line(view, 79), "1 dir  1 file  1 B  1 with errors  0 B/s");
}

// Cut, never rounded up: the figure never shows more than was read.
TEST(ProgressLine, BytesInBinaryUnits) {
  const struct {
    uint64_t Bytes;
    const char* Shown;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1024 * 1024 - 1, "1023.9 KiB"},
      {1024 * 1024, "1.0 MiB"},
      {5ULL << 30, "5.0 GiB"},
      {(3ULL << 40) + (1ULL << 39), "3.5 TiB"},
      {UINT64_MAX, "15.9 EiB"},
  };
  for (const auto& c : cases) {
    ProgressView view;
    view.Figures.Bytes = c.Bytes;
    view.Rate = c.Bytes;
    const std::string shown = c.Shown;
    EXPECT_EQ(Line(view, 200),
              "0 dirs  0 files  " + shown + "  " + shown + "/s")
        << c.Bytes;
  }
}

// The end of the path names the directory: its beginning gives way.
TEST(ProgressLine, CutsThePathsBeginningToTheWidth) {
  const ProgressView view = View("/home/ann/pictures/2019/summer");
  const std::string figures = "3 dirs  1204 files  45.1 MiB  12.5 MiB/s";
  const struct {
    size_t Width;
    std::string Line;
  } cases[] = {
      {figures.size() + 32, figures + "  /home/ann/pictures/2019/summer"},
      {figures.size() + 31, figures + "  ...e/ann/pictures/2019/summer"},
      {figures.size() + 6, figures + "  ...r"},
      // Too little room for a character beside the "...": no path.
      {figures.size() + 5, figures},
      {figures.size(), figures},
      {10, "3 dirs  12"},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(view, c.Width), c.Line) << c.Width;
}

// Columns as the table counts them: a wide character fills two, and one
// that would be cut in half goes whole; a control character shows as '?'.
TEST(ProgressLine, CountsColumnsAsTheTableDoes) {
  const std::string figures = "0 dirs  0 files  0 B  0 B/s  ";
  ProgressView view;
  view.Directory = "/\xe5\x86\x99\xe7\x9c\x9f/\x1b[2J\x7f";
  EXPECT_EQ(Line(view, 200), figures + "/\xe5\x86\x99\xe7\x9c\x9f/?[2J?");
  // The whole path fills 11 columns.
  EXPECT_EQ(Line(view, figures.size() + 11), figures + "/\xe5\x86\x99\xe7\x9c\x9f/?[2J?");
  // Where "..." and the last wide character would fill one column too
  // many, the character goes whole.
  EXPECT_EQ(Line(view, figures.size() + 10), figures + ".../?[2J?");
  EXPECT_EQ(Line(view, figures.size() + 9), figures + ".../?[2J?");
  EXPECT_EQ(Line(view, figures.size() + 8), figures + "...?[2J?");
  // A path that does not begin with a whole character of its own.
  view.Directory = "\x9b\x80x";
  EXPECT_EQ(Line(view, 200), figures + "??x");
}

TEST(ProgressLine, APathKeptWithoutItsBeginningShowsThat) {
  ProgressView view;
  view.Directory = "pictures/2019";
  view.DirectoryCut = true;
  EXPECT_EQ(Line(view, 200), "0 dirs  0 files  0 B  0 B/s  ...pictures/2019");
}

// Whatever the width, the line fills at most that many columns.
TEST(ProgressLine, NeverWiderThanAsked) {
  ProgressView view = View("/srv/\xe7\x94\xbb\xe5\x83\x8f/\xe5\x86\x99\xe7\x9c\x9f/a\xcc\x81/x");
  view.Check = true;
  for (size_t width = 0; width <= 90; ++width) Line(view, width);
  EXPECT_LE(ShownWidth(Line(view, ProgressWidthLimit + 100)), ProgressWidthLimit);
}

}  // namespace
