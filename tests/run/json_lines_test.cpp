// The JSON Lines report of the built program, read back by a real JSON
// parser (Python's json module, through tests/json_query.py): each small
// GIF file below is reported alone, and the values its line gives are
// checked key by key.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gif_writer.h"
#include "support/process_runner.h"

namespace {

constexpr time_t August9th2016Noon = 1470744000;  // 2016-08-09 12:00:00 UTC

// Sets both the access and the modification time, in whole seconds since 1970; a negative value
// gives a time before that. The assertion is fatal only inside this helper: on a failure it
// returns and the calling test goes on with the file's old time.
void SetTime(const std::string& path, time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The answers of json_query.py to `queries` over `jsonl`, one a line.
std::vector<std::string> Query(const TempDir& tmp, const std::string& jsonl,
                               const std::vector<std::string>& queries) {
  // The report is saved into the test's own directory, so a query has to come after the run whose
  // listing could otherwise meet this file.
  const std::string file = tmp.Path + "/report.jsonl";
  WriteFile(file, jsonl);
  // The command goes through a shell, so paths and queries are quoted one by one; a bare space or
  // special character would split or change an argument.
  std::string command = "python3 " + ShellQuoted(TROVIK_JSON_QUERY) + " " + ShellQuoted(file);
  for (const std::string& q : queries) command += " " + ShellQuoted(q);
  std::vector<std::string> answers;
  std::string text;
  EXPECT_TRUE(CommandOutput(command, text)) << text;
  // Cuts the output at its line ends. Text after the last line end is dropped, which leaves fewer
  // answers than queries, and the callers' comparisons then fail.
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    answers.push_back(text.substr(start, end - start));
  }
  return answers;
}

using Expect = std::pair<std::string, std::string>;  // query, compact JSON

// One GIF file and what its line must say. Name serves the failure messages, and Content is the
// whole file byte for byte.
struct Case {
  const char* Name;
  std::string Content;
  std::vector<Expect> Values;  // queries on the file's line
};

std::string Repeat(char c, size_t count) { return std::string(count, c); }

// Starts a file of 4 by 2 pixels with background index 1 and aspect byte 49. Signature and version
// take 6 bytes, the screen descriptor 7 and the two colours 6, so the first block added afterwards
// lies at offset 19. The expected offsets in the cases rest on that sum and change with the
// table's size.
GifBytes Screen(std::string_view version = "89a") {
  GifBytes gif;
  Header(gif, version, 4, 2, ScreenPacked(true, 1), 1, 49);
  ColourTable(gif, 2);
  return gif;
}

// Adds a 4 by 2 image. With a local table it has 5 bits, which gives 32 local colours and a
// minimum code size of 5; without one it has 1 bit, for which GIF still uses a minimum code size
// of 2.
void SmallImage(GifBytes& gif, bool local = false, bool interlaced = false) {
  IndexImage image;
  image.Width = 4;
  image.Height = 2;
  image.Bits = local ? 5 : 1;
  image.LocalTable = local;
  image.Interlaced = interlaced;
  // Eight indices for 4 by 2 pixels; index 1 exists even in the two-colour table.
  image.Pixels.assign(8, 1);
  Image(gif, image);
}

// Builds the files in memory together with their expected values. Queries number images and
// extensions from 0 in file order, so adding a block to a case shifts the numbers behind it.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    // A file with no extension at all: delay, disposal, transparent index and loop count must be
    // null rather than 0.
    GifBytes gif = Screen("87a");
    SmallImage(gif);
    Trailer(gif);
    cases.push_back({"still", gif.Data,
                     {{"version", "\"87a\""}, {"width", "4"}, {"height", "2"},
                      {"global_color_table", "true"}, {"bits_per_pixel", "1"},
                      {"colors", "2"}, {"background_index", "1"},
                      {"aspect_byte", "49"}, {"size", std::to_string(gif.Data.size())},
                      {"images.0.left", "0"}, {"images.0.width", "4"},
                      {"images.0.local_color_table", "false"},
                      {"images.0.local_colors", "null"},
                      {"images.0.interlaced", "false"},
                      {"images.0.lzw_minimum_code_size", "2"},
                      {"images.0.delay_cs", "null"}, {"images.0.disposal", "null"},
                      {"images.0.transparent_index", "null"},
                      {"extensions", "[]"}, {"loop_count", "null"},
                      {"bad_codes", "[]"}, {"trailer", "true"},
                      {"truncated", "false"}, {"bytes_after_trailer", "0"},
                      {"incomplete", "false"}}});
  }
  {
    GifBytes gif = Screen();
    NetscapeLoop(gif, 3);
    // Delay 10, transparent index 1, disposal 2. The later control gives just a delay, so its
    // image reports a null transparent index but a disposal of 0, because a control was there.
    GraphicControl(gif, 10, 1, 2);
    SmallImage(gif, true, true);
    GraphicControl(gif, 250);
    Comment(gif, "between");
    SmallImage(gif);
    SmallImage(gif);
    Trailer(gif);
    // Controls are listed among the extensions too: loop 0, control 1, control 2, comment 3, hence
    // a count of 4 and the comment's text under number 3.
    cases.push_back({"animation", gif.Data,
                     {{"loop_count", "3"}, {"images.0.delay_cs", "10"},
                      {"images.0.disposal", "2"}, {"images.0.transparent_index", "1"},
                      {"images.0.local_colors", "32"}, {"images.0.interlaced", "true"},
                      {"images.0.lzw_minimum_code_size", "5"},
                      // A comment between control and image leaves it in force.
                      {"images.1.delay_cs", "250"}, {"images.1.transparent_index", "null"},
                      {"images.1.disposal", "0"},
                      // Each control serves one image.
                      {"images.2.delay_cs", "null"},
                      {"extensions.0.label", "255"}, {"extensions.0.offset", "19"},
                      {"extensions.0.application", "\"NETSCAPE2.0\""},
                      {"extensions.1.label", "249"}, {"extensions.1.text", "null"},
                      {"extensions.3.text", "\"between\""},
                      {"extensions.3.text_truncated", "false"},
                      {"extension_count", "4"}}});
  }
  {
    GifBytes gif = Screen();
    // A second application name that carries a loop count: the byte 1, then the count in two
    // bytes, low byte first, here 0. The explicit length 3 keeps the zero bytes, which would
    // otherwise end the string. The expected 0 differs from null, which stands for no loop block.
    Extension(gif, 0xFF, {"ANIMEXTS1.0", std::string("\x01\x00\x00", 3)});
    Extension(gif, 0xFF, {"XMP DataXMP", "<x/>"});
    GraphicControl(gif, 7);
    PlainText(gif, TextGrid{}, "hi");
    SmallImage(gif);
    Trailer(gif);
    cases.push_back({"other applications and plain text", gif.Data,
                     {{"loop_count", "0"},
                      {"extensions.1.application", "\"XMP DataXMP\""},
                      {"extensions.3.label", "1"},
                      // The plain text takes the control before it.
                      {"images.0.delay_cs", "null"}}});
  }
  {
    GifBytes gif = Screen();
    // Valid UTF-8 with a control character, a tab, quotes and a backslash, which must come back
    // escaped. Being valid, it gets no text_hex key, as the list of keys shows.
    Comment(gif, "caf\xC3\xA9 \x01\t\"q\"\\");
    // The literal is split because b is a hex digit and would be read as part of the escape. The
    // byte FF is not UTF-8: the text shows U+FFFD in its place, and text_hex keeps the true bytes
    // 61 ff 62.
    Comment(gif, "a\xFF" "b");
    Comment(gif, Repeat('x', 5000));
    // The limit falls inside the euro sign: the part before it is dropped.
    Comment(gif, Repeat('y', 4095) + "\xE2\x82\xAC" + "z");
    Trailer(gif);
    // Text stops at 4096 bytes. After 4095 letters only the first of the euro sign's three bytes
    // would fit, so the text ends at 4095; what is left is valid UTF-8 and needs no text_hex.
    cases.push_back({"comments", gif.Data,
                     {{"extensions.0.text", "\"caf\xC3\xA9 \\u0001\\t\\\"q\\\"\\\\\""},
                      {"extensions.0.@keys",
                       "[\"label\",\"offset\",\"application\",\"text\",\"text_truncated\"]"},
                      {"extensions.1.text", "\"a\xEF\xBF\xBD" "b\""},
                      {"extensions.1.text_hex", "\"61ff62\""},
                      {"extensions.2.text", "\"" + Repeat('x', 4096) + "\""},
                      {"extensions.2.text_truncated", "true"},
                      {"extensions.3.text", "\"" + Repeat('y', 4095) + "\""},
                      {"extensions.3.text_hex", "<missing>"},
                      {"images", "[]"}}});
  }
  {
    GifBytes gif = Screen();
    // Neither byte begins a GIF block, so each counts as a bad code and the walk goes on to the
    // image behind them. The length is given because the first byte is zero.
    Bytes(gif, std::string_view("\x00\x07", 2));  // offsets 19 and 20
    SmallImage(gif);
    Byte(gif, 0x80);
    Trailer(gif);
    Bytes(gif, "after");
    // Behind the byte 0x80 come the trailer, 1 byte, and "after", 5 bytes, so it is the seventh
    // byte from the end: in a file of 50 bytes, offset 43.
    const std::string bad = std::to_string(gif.Data.size() - 7);
    cases.push_back({"bad codes and bytes after the trailer", gif.Data,
                     {{"bad_codes", "[19,20," + bad + "]"}, {"bad_code_count", "3"},
                      {"bad_codes_truncated", "false"}, {"images.0.left", "0"},
                      {"trailer", "true"}, {"bytes_after_trailer", "5"}}});
  }
  {
    GifBytes gif = Screen();
    ImageDescriptor(gif, 0, 0, 4, 2, ImagePacked(false, false, 1));
    Byte(gif, 2);
    // The sub-blocks announce 10 + 200 = 210 bytes. They must be the last thing written, since the
    // cut below counts from the end of the file: 10 + 50 = 60 bytes are then present.
    SubBlocks(gif, {10, 200}, 0x55);
    gif.Data.resize(gif.Data.size() - 150);  // 50 of the 200 remain
    cases.push_back({"cut inside image data", gif.Data,
                     {{"images.0.lzw_bytes", "210"},
                      {"images.0.lzw_bytes_present", "60"},
                      {"trailer", "false"}, {"truncated", "true"},
                      {"bytes_after_trailer", "null"}}});
  }
  {
    GifBytes gif = Screen();
    SmallImage(gif);
    // An extension introducer without its label: the file counts as truncated, but no extension is
    // listed.
    Byte(gif, '!');
    cases.push_back({"ends on an introducer", gif.Data,
                     {{"extensions", "[]"}, {"trailer", "false"},
                      {"truncated", "true"}}});
  }
  {
    // The counterpart of the case before: the file stops exactly between two blocks, so the
    // trailer is missing yet nothing is truncated.
    GifBytes gif = Screen();
    SmallImage(gif);
    cases.push_back({"ends after a whole block", gif.Data,
                     {{"trailer", "false"}, {"truncated", "false"}}});
  }
  {
    GifBytes gif = Screen("8\xFF" "a");
    Trailer(gif);
    cases.push_back({"version not UTF-8", gif.Data,
                     {{"version", "\"8\xEF\xBF\xBD" "a\""}, {"version_hex", "\"38ff61\""}}});
  }
  {
    // Built without Screen, because the file must stop after 7 bytes, halfway through the two-byte
    // width.
    GifBytes gif;
    Bytes(gif, "GIF89a\x10");
    // One byte of the width is no width.
    cases.push_back({"cut inside the header", gif.Data,
                     {{"version", "\"89a\""}, {"width", "null"}, {"height", "null"},
                      {"bits_per_pixel", "null"}, {"images", "[]"},
                      {"truncated", "true"}, {"trailer", "false"}}});
  }
  // For a file without the GIF signature the line ends after the gif key; the list of keys proves
  // that no picture facts follow.
  cases.push_back({"not a GIF file", "JFIF",
                   {{"gif", "false"}, {"size", "4"},
                    {"@keys", "[\"type\",\"path\",\"name\",\"size\",\"mtime\",\"gif\"]"}}});
  return cases;
}

TEST(JsonLines, EachSmallFileParsesToItsFacts) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: JSON not parsed";
  for (const Case& c : Cases()) {
    // A fresh directory for each case keeps the listing at one file. The GIF lies in d, apart from
    // the report that Query saves one level up.
    TempDir tmp;
    MakeDirectory(tmp.Path + "/d");
    WriteFile(tmp.Path + "/d/a.gif", c.Content);
    SetTime(tmp.Path + "/d/a.gif", August9th2016Noon);
    ProcessResult r = RunTrovikBinary({"--json", "d/*.gif"}, tmp.Path);
    EXPECT_EQ(r.Status, 0) << c.Name << r.Err;
    // The report gives paths with symbolic links resolved, so the expected path has to be resolved
    // as well.
    const std::string dir = PhysicalPath(tmp.Path + "/d");
    std::vector<std::string> queries = {
        "@lines", "0", "1.type", "1.path", "1.name", "1.mtime"};
    std::vector<std::string> expected = {
        "2", "{\"type\":\"directory\",\"path\":\"" + dir + "\",\"files\":1}",
        "\"file\"", "\"" + dir + "/a.gif\"", "\"a.gif\"",
        "\"2016-08-09T12:00:00+00:00\""};
    for (const Expect& e : c.Values) {
      queries.push_back("1." + e.first);
      expected.push_back(e.second);
    }
    std::vector<std::string> answers = Query(tmp, r.Out, queries);
    // Fatal on purpose: the loop below indexes the answers by the number of queries and would read
    // past their end if some were missing.
    ASSERT_EQ(answers.size(), queries.size()) << c.Name << "\n" << r.Out;
    for (size_t i = 0; i < queries.size(); ++i) {
      EXPECT_EQ(answers[i], expected[i]) << c.Name << ": " << queries[i];
    }
  }
}

// Names as they are stored, times as they are, whatever the table's
// columns could hold.
TEST(JsonLines, NamesAndTimesAsStored) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: JSON not parsed";
  TempDir tmp;
  // FF is not UTF-8 and 01 is a control character, so the name tests both the replacement with its
  // hex form and the escape.
  const std::string bad = std::string("\xFF") + "\x01.gif";
  WriteFile(tmp.Path + "/" + bad, "x");
  WriteFile(tmp.Path + "/\xC3\xA9t\xC3\xA9.gif", "x");
  // One time before 1970 and one beyond the range of 32-bit seconds.
  SetTime(tmp.Path + "/" + bad, -315619200);                 // 1960-01-01
  SetTime(tmp.Path + "/\xC3\xA9t\xC3\xA9.gif", 7258118400);  // 2200-01-01
  ProcessResult r = RunTrovikBinary({"--json"}, tmp.Path);
  std::string pathHex;
  // The path contains the bad name, so it gets a hex form too. The bytes are taken as unsigned: a
  // negative char would give a negative index into the digits. FF gives 15 and 15, "ff".
  for (unsigned char c : PhysicalPath(tmp.Path) + "/" + bad) {
    const char* digits = "0123456789abcdef";
    pathHex += digits[c >> 4];
    pathHex += digits[c & 15];
  }
  std::vector<std::string> answers =
      Query(tmp, r.Out, {"2.name", "2.name_hex", "2.mtime", "2.path_hex",
                         "1.name", "1.name_hex", "1.mtime"});
  EXPECT_EQ(answers, (std::vector<std::string>{
                         "\"\xEF\xBF\xBD\\u0001.gif\"", "\"ff012e676966\"",
                         "\"1960-01-01T00:00:00+00:00\"", "\"" + pathHex + "\"",
                         "\"\xC3\xA9t\xC3\xA9.gif\"", "<missing>",
                         "\"2200-01-01T00:00:00+00:00\""}));
}

// The level switches change nothing: every level walks every block.
TEST(JsonLines, SameAtEveryLevel) {
  TempDir tmp;
  GifBytes gif = Screen();
  GraphicControl(gif, 5);
  SmallImage(gif);
  Trailer(gif);
  WriteFile(tmp.Path + "/a.gif", gif.Data);
  ProcessResult plain = RunTrovikBinary({"--json"}, tmp.Path);
  // Makes sure that the reports compared below hold a value from behind the header; otherwise
  // reports that were equally empty would pass.
  EXPECT_NE(plain.Out.find("\"delay_cs\":5"), std::string::npos) << plain.Out;
  for (const char* level : {"-l", "-m", "-e"}) {
    ProcessResult r = RunTrovikBinary({level, "--json"}, tmp.Path);
    EXPECT_EQ(r.Out, plain.Out) << level;
    EXPECT_EQ(r.Err, plain.Err) << level;
  }
}

// With -r, one directory line before the files of each directory, in the
// order the table reports them.
TEST(JsonLines, RecursionOrder) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: JSON not parsed";
  TempDir tmp;
  MakeDirectory(tmp.Path + "/sub");
  WriteFile(tmp.Path + "/b.gif", "x");
  WriteFile(tmp.Path + "/sub/a.gif", "x");
  ProcessResult r = RunTrovikBinary({"-r", "--json"}, tmp.Path);
  EXPECT_EQ(r.Status, 0);
  const std::string root = PhysicalPath(tmp.Path);
  // The directory's own b.gif comes before sub/a.gif, although a sorts before b: a directory's
  // files are finished before its subdirectories begin.
  std::vector<std::string> answers =
      Query(tmp, r.Out, {"@lines", "0.path", "1.path", "2.path", "2.files", "3.path"});
  EXPECT_EQ(answers, (std::vector<std::string>{
                         "4", "\"" + root + "\"", "\"" + root + "/b.gif\"",
                         "\"" + root + "/sub\"", "1", "\"" + root + "/sub/a.gif\""}));
}

}  // namespace
