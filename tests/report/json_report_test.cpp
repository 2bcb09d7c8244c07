// The JSON form's file line, one call at a time over the in-memory
// services: the facts of a file cut inside its header or an image
// descriptor, and the lines a break or exhausted memory leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif_writer.h"
#include "platform/break_flag.h"
#include "run/termination.h"
#include "support/json_check.h"
#include "support/walk_fixture.h"

namespace {

struct JsonFixture : testing::Test, ReaderFixture {
  JsonFixture() : ReaderFixture(DetailLevel::Limited, ReportForm::Json) {}

  // The file line of `content` walked alone, parsed.
  JsonValue FileLine(const std::string& content) {
    Start(content);
    Walk();
    const std::string report = TakeReport();
    JsonValue line;
    std::string error;
    EXPECT_TRUE(ParseJson(report, line, error)) << error << "\n" << report;
    EXPECT_EQ(report.back(), '\n');
    return line;
  }

  // The walk of `content` until the run ends, then the run's end as the
  // termination handler makes it; what standard output received. With
  // `breakAtOnce` the user breaks once the file is open.
  std::string WalkUntilTheRunEnds(const std::string& content,
                                  bool breakAtOnce = false) {
    Start(content);
    if (breakAtOnce) BreakState = BreakRequested;
    RunEnded end;
    try {
      Walk();
      ADD_FAILURE() << "the walk went to its end";
    } catch (const RunEnded& ended) {
      end = ended;
    }
    EXPECT_EQ(TerminationHandler(Report, end), end.Status);
    BreakState = BreakNone;
    return Memory.Report;
  }

  ~JsonFixture() override { BreakState = BreakNone; }
};

// Every line parses on its own and ends with a line end.
std::vector<JsonValue> ParsedLines(const std::string& report) {
  std::vector<JsonValue> parsed;
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos;
       start = end + 1) {
    JsonValue value;
    std::string error;
    const std::string line = report.substr(start, end - start);
    EXPECT_TRUE(ParseJson(line, value, error)) << error << "\n" << line;
    parsed.push_back(value);
  }
  EXPECT_EQ(start, report.size()) << "the last line has no line end";
  return parsed;
}

// A file whose line closes with far more than the report buffer holds: the
// close alone fills it, so its flush comes right after the close is held.
std::string ManyComments(size_t count) {
  GifBytes gif;
  Header(gif, "89a", 1, 1, ScreenPacked(false, 1));
  for (size_t i = 0; i < count; ++i) Comment(gif, "a comment");
  Trailer(gif);
  return gif.Data;
}

// The member at `key` as compact JSON text: numbers as written, strings
// quoted, "null"; "<missing>" where there is none.
std::string Shown(const JsonValue& object, const std::string& key) {
  const JsonValue* value = object.Get(key);
  if (value == nullptr) return "<missing>";
  switch (value->Type) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return value->Bool ? "true" : "false";
    case JsonValue::Kind::Number: return value->Text;
    case JsonValue::Kind::String: return "\"" + value->Text + "\"";
    default: return "<composite>";
  }
}

struct Field {
  const char* Key;
  size_t End;          // the record's bytes the field needs
  const char* Value;   // as the whole file shows it
};

// Cut after every byte of the header, each fact is null until the file
// holds all of its field, and then what the whole file says: never the
// zeros read past the end.
TEST_F(JsonFixture, HeaderFactsTheFileDoesNotHoldAreNull) {
  GifBytes gif;
  Header(gif, "89a", 0x0201, 0x0403, ScreenPacked(true, 3), 5, 49);
  ColourTable(gif, 8);
  Trailer(gif);
  const Field fields[] = {
      {"version", 6, "\"89a\""},         {"width", 8, "513"},
      {"height", 10, "1027"},            {"global_color_table", 11, "true"},
      {"bits_per_pixel", 11, "3"},       {"colors", 11, "8"},
      {"background_index", 12, "5"},     {"aspect_byte", 13, "49"},
  };
  for (size_t cut = 3; cut <= 14; ++cut) {
    SCOPED_TRACE("file of " + std::to_string(cut) + " bytes");
    JsonValue line = FileLine(gif.Data.substr(0, cut));
    EXPECT_EQ(Shown(line, "gif"), "true");
    for (const Field& f : fields) {
      EXPECT_EQ(Shown(line, f.Key), cut >= f.End ? f.Value : "null") << f.Key;
    }
    EXPECT_EQ(Shown(line, "truncated"), "true");
  }
}

// The same for the descriptor of an image, its local table between it and
// the minimum code size; the counts of LZW bytes stay counts.
TEST_F(JsonFixture, ImageFactsTheFileDoesNotHoldAreNull) {
  GifBytes gif;
  Header(gif, "89a", 64, 64, ScreenPacked(false, 1));
  const size_t descriptor = gif.Data.size() + 1;  // after the separator
  ImageDescriptor(gif, 0x0102, 0x0304, 0x0506, 0x0708, ImagePacked(true, true, 2));
  ColourTable(gif, 4);
  Byte(gif, 5);
  SubBlocks(gif, {3}, 0x11);
  Terminator(gif);
  Trailer(gif);
  const size_t codeSizeEnd = descriptor + 9 + 12 + 1;
  const Field fields[] = {
      {"left", 2, "258"},
      {"top", 4, "772"},
      {"width", 6, "1286"},
      {"height", 8, "1800"},
      {"local_color_table", 9, "true"},
      {"local_colors", 9, "4"},
      {"interlaced", 9, "true"},
      {"lzw_minimum_code_size", codeSizeEnd - descriptor, "5"},
  };
  // A separator that is the last byte begins no image.
  for (size_t cut = descriptor + 1; cut <= codeSizeEnd; ++cut) {
    SCOPED_TRACE("file of " + std::to_string(cut) + " bytes");
    JsonValue line = FileLine(gif.Data.substr(0, cut));
    const JsonValue* images = line.Get("images");
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->Items.size(), 1u);
    const JsonValue& image = images->Items[0];
    for (const Field& f : fields) {
      EXPECT_EQ(Shown(image, f.Key), cut - descriptor >= f.End ? f.Value : "null")
          << f.Key;
    }
    EXPECT_EQ(Shown(image, "lzw_bytes"), "0");
    EXPECT_EQ(Shown(image, "lzw_bytes_present"), "0");
    EXPECT_EQ(Shown(line, "truncated"), "true");
  }
}

// A break at either end of a file's line leaves every line whole. Before
// the line's start is held, the line is left out.
TEST_F(JsonFixture, ABreakBeforeALineBeginsLeavesItOut) {
  EXPECT_EQ(WalkUntilTheRunEnds(ManyComments(1), true), "");
}

// In the flush that follows its close, the line is not closed a second
// time.
TEST_F(JsonFixture, ABreakAfterALineCloseClosesItOnce) {
  Memory.Faults.BreakAfterWrite = 100;  // the user breaks the first flush
  std::vector<JsonValue> lines = ParsedLines(WalkUntilTheRunEnds(ManyComments(2000)));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Shown(lines[0], "extension_count"), "2000");
  EXPECT_EQ(Shown(lines[0], "incomplete"), "false");
}

// The table shows the bytes as they are read, zeros past the end included.
TEST(JsonFacts, TheTableKeepsTheZerosOfACutHeader) {
  ReaderFixture table(DetailLevel::Limited, ReportForm::Table);
  table.Start("GIF8");
  table.Walk();
  const std::string report = table.TakeReport();
  EXPECT_NE(report.find("A.GIF           0    0   2   No Glob.    1 Bits/Pix"),
            std::string::npos)
      << report;
}

}  // namespace
