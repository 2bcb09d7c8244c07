// JSON Lines where a run meets a failure, over the in-memory services: every
// line is still one JSON object, a file's line that a failure cuts short is
// closed as incomplete, and each failure note of the console has its error
// object on standard output. Also the reads the JSON form asks for.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/walk_fixture.h"
#include "gif_writer.h"
#include "support/json_check.h"
#include "support/run_harness.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line has no line end";
  return lines;
}

// Every line parses; returns the parsed lines.
std::vector<JsonValue> ParsedLines(const std::string& report) {
  std::vector<JsonValue> parsed;
  for (const std::string& line : Lines(report)) {
    JsonValue value;
    std::string error;
    EXPECT_TRUE(ParseJson(line, value, error)) << error << "\n" << line;
    parsed.push_back(value);
  }
  return parsed;
}

std::string SmallGif() {
  GifBytes gif;
  Header(gif, "89a", 2, 2, ScreenPacked(false, 1));
  Trailer(gif);
  return gif.Data;
}

// One image whose data runs to about 40,000 bytes: more than one request.
std::string LargeGif() {
  GifBytes gif;
  Header(gif, "89a", 16, 16, ScreenPacked(false, 1));
  ImageDescriptor(gif, 0, 0, 16, 16, ImagePacked(false, false, 1));
  Byte(gif, 2);
  SubBlocks(gif, std::vector<uint8_t>(156, 255), 0x11);
  Terminator(gif);
  Trailer(gif);
  return gif.Data;
}

const std::string FirstLines =
    "{\"type\":\"directory\",\"path\":\"/\",\"files\":2}\n"
    "{\"type\":\"file\",\"path\":\"/A.GIF\",\"name\":\"A.GIF\",\"size\":14,"
    "\"mtime\":\"1970-01-01T00:00:00+00:00\",\"gif\":true,\"version\":\"89a\","
    "\"width\":2,\"height\":2,\"global_color_table\":false,\"bits_per_pixel\":1,"
    "\"colors\":2,\"background_index\":0,\"aspect_byte\":0,\"images\":[],"
    "\"extensions\":[],\"extension_count\":0,\"extensions_truncated\":false,"
    "\"loop_count\":null,\"bad_codes\":[],\"bad_code_count\":0,"
    "\"bad_codes_truncated\":false,\"trailer\":true,\"truncated\":false,"
    "\"bytes_after_trailer\":0,\"incomplete\":false,\"duration_cs\":0,"
    "\"animated\":false}\n";

// A file that cannot be opened has no line of its own, only its error
// object, with the path of the file lines; the run goes on.
TEST(JsonFailures, AFileThatCannotBeOpened) {
  MemoryServices memory;
  memory.AddFile("/A.GIF", SmallGif());
  memory.AddFile("/B.GIF", SmallGif());
  memory.AddFile("/C.GIF", SmallGif());
  memory.Faults.FailOpen["/B.GIF"] = EACCES;
  RunResult r = RunInMemory(memory, {"--json"});
  EXPECT_EQ(r.Status, 1);
  std::string third = FirstLines.substr(FirstLines.find("{\"type\":\"file\""));
  third.replace(third.find("/A.GIF"), 6, "/C.GIF");
  third.replace(third.find("\"A.GIF\""), 7, "\"C.GIF\"");
  std::string first = FirstLines;
  first.replace(first.find("\"files\":2"), 9, "\"files\":3");
  EXPECT_EQ(r.Report, first +
                          "{\"type\":\"error\",\"path\":\"/B.GIF\","
                          "\"message\":\"Permission denied\"}\n" +
                          third);
  EXPECT_EQ(r.Console, std::string(Banner) + "trovik: /B.GIF: Permission denied\n");
}

// A read that fails closes the file's line as incomplete, and its error
// object follows; the next file's line follows that.
TEST(JsonFailures, AReadFailureClosesTheLineAsIncomplete) {
  MemoryServices memory;
  memory.AddFile("/A.GIF", SmallGif());
  memory.AddFile("/B.GIF", LargeGif());
  memory.AddFile("/C.GIF", SmallGif());
  memory.Faults.FailReadAt["/B.GIF"] = 35000;
  RunResult r = RunInMemory(memory, {"--json"});
  EXPECT_EQ(r.Status, 1);
  std::vector<JsonValue> lines = ParsedLines(r.Report);
  ASSERT_EQ(lines.size(), 5u) << r.Report;
  const JsonValue& cut = lines[2];
  ASSERT_NE(cut.Get("incomplete"), nullptr);
  EXPECT_TRUE(cut.Get("incomplete")->Bool);
  EXPECT_EQ(cut.Get("images")->Items.size(), 0u);
  EXPECT_EQ(cut.Get("truncated")->Type, JsonValue::Kind::Null);
  for (const char* key : {"duration_cs", "animated"}) {
    ASSERT_NE(cut.Get(key), nullptr) << key;
    EXPECT_EQ(cut.Get(key)->Type, JsonValue::Kind::Null) << key;
  }
  EXPECT_EQ(cut.Get("check"), nullptr);
  EXPECT_EQ(Lines(r.Report)[3],
            "{\"type\":\"error\",\"path\":\"/B.GIF\",\"message\":\"Input/output error\"}");
  EXPECT_EQ(lines[4].Get("name")->Text, "C.GIF");
  EXPECT_FALSE(lines[4].Get("incomplete")->Bool);
  EXPECT_EQ(r.Console, std::string(Banner) + "trovik: /B.GIF: Input/output error\n");
}

TEST(JsonFailures, ASkippedSubdirectory) {
  MemoryServices memory;
  memory.AddDirectory("/locked");
  memory.AddFile("/open/A.GIF", SmallGif());
  memory.Faults.FailChangeInto["/locked"] = EACCES;
  RunResult r = RunInMemory(memory, {"-r", "--json"});
  EXPECT_EQ(r.Status, 1);
  std::vector<std::string> lines = Lines(r.Report);
  ASSERT_EQ(lines.size(), 4u) << r.Report;
  EXPECT_EQ(lines[0], "{\"type\":\"directory\",\"path\":\"/\",\"files\":0}");
  EXPECT_EQ(lines[1],
            "{\"type\":\"error\",\"path\":\"/locked\",\"message\":\"Permission denied\"}");
  EXPECT_EQ(lines[2], "{\"type\":\"directory\",\"path\":\"/open\",\"files\":1}");
  ParsedLines(r.Report);
  EXPECT_EQ(r.Console, std::string(Banner) + "trovik: /locked: Permission denied\n");
}

// A listing cut short: its directory object counts what it delivered, and
// its note has an error object right after it.
TEST(JsonFailures, AListingThatFails) {
  MemoryServices memory;
  memory.AddFile("/pics/A.GIF", SmallGif());
  memory.AddFile("/pics/B.GIF", SmallGif());
  memory.Faults.FailListing["/pics"] = ListingFault{1, EIO};
  RunResult r = RunInMemory(memory, {"--json", "pics/*.gif"});
  EXPECT_EQ(r.Status, 1);
  std::vector<std::string> lines = Lines(r.Report);
  ASSERT_EQ(lines.size(), 3u) << r.Report;
  EXPECT_EQ(lines[0], "{\"type\":\"directory\",\"path\":\"/pics\",\"files\":1}");
  EXPECT_EQ(lines[1],
            "{\"type\":\"error\",\"path\":\"/pics\",\"message\":\"Input/output error\"}");
  EXPECT_NE(lines[2].find("\"name\":\"A.GIF\""), std::string::npos);
  ParsedLines(r.Report);
  EXPECT_EQ(r.Console, std::string(Banner) + "trovik: /pics: Input/output error\n");
}

// The two refusals of the table's report are error objects, and nothing
// else reaches standard output.
TEST(JsonFailures, TheRefusals) {
  MemoryServices missing;
  RunResult r = RunInMemory(missing, {"--json", "nosuch/*.gif"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Report,
            "{\"type\":\"error\",\"path\":\"nosuch\",\"message\":\"No such file or directory\"}\n");
  EXPECT_EQ(r.Console,
            Banner + std::string("trovik: nosuch: No such file or directory\n"));

  MemoryServices full;
  full.AddFile("/A.GIF", SmallGif());
  full.Faults.FailAllocation = 2;  // the read buffer is the first
  full.Faults.FailAllocationsAfter = 3;  // memory that stays out
  r = RunInMemory(full, {"--json"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Report,
            "{\"type\":\"error\",\"path\":\"/\","
            "\"message\":\"not enough memory for the list of files\"}\n");
  EXPECT_EQ(r.Console, Banner);
}

// JSON reads every file to its end whatever the level, in the requests of
// the levels that do; the table's requests stay as they were.
TEST(JsonFailures, ReadRequests) {
  const std::string large = LargeGif();
  ASSERT_GT(large.size(), ReadBufferSize);
  const std::vector<size_t> whole = {ReadBufferSize, large.size() - ReadBufferSize};
  const struct {
    std::vector<std::string> Args;
    std::vector<size_t> Requests;
  } cases[] = {
      {{"-l"}, {1024}},
      {{"-m"}, whole},
      {{"--json"}, whole},
      {{"-l", "--json"}, whole},
      {{"-e", "--json"}, whole},
  };
  for (const auto& c : cases) {
    CountingServices memory;
    memory.AddFile("/A.GIF", large);
    RunResult r = RunInMemory(memory, c.Args);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(memory.Requests, c.Requests) << c.Args.front() << " " << c.Args.size();
  }
}

}  // namespace
