// --check over the in-memory services: every finding as the table, --quiet
// and JSON Lines write it, the report of every level kept byte for byte
// with the findings below the file's entry, the summary, the statuses, the
// formats of files that are no GIF, and the refusals of --quiet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "support/json_check.h"
#include "support/one_file.h"
#include "support/report_texts.h"
#include "support/run_harness.h"
#include "support/two_by_two.h"

namespace {

// One image of 4 x 1 on a screen of 4 x 1 with a global table of 4
// entries: the separator at 0x19, the minimum code size at 0x23, the first
// length byte at 0x24, data from 0x25. Minimum code size 2: clear 4, end
// 5, the first free entry 6, 3 bits a code until it reaches 8.
const std::vector<uint16_t> FourPixels = {4, 1, 2, 3, 0, 5};

struct Layout {
  int ScreenBits = 2;        // 0: no global table
  uint16_t Left = 0;
  uint16_t Width = 4;
  uint8_t MinCodeSize = 2;
  std::vector<uint16_t> Codes = FourPixels;
  std::string Raw;           // LZW bytes in place of Codes, when set
  std::string AfterData;     // bytes after the codes, in the same sub-block
  bool Terminator = true;
  std::string BeforeTrailer;  // stray bytes
  bool Trailer = true;
  std::string AfterTrailer;
  size_t CutAt = 0;          // the file ends here when set
};

std::string Build(const Layout& layout) {
  GifBytes gif;
  Header(gif, "89a", 4, 1, ScreenPacked(layout.ScreenBits > 0, std::max(layout.ScreenBits, 1)));
  if (layout.ScreenBits > 0) ColourTable(gif, 1 << layout.ScreenBits);
  ImageDescriptor(gif, layout.Left, 0, layout.Width, 1, 0);
  Byte(gif, layout.MinCodeSize);
  std::string data = layout.Raw.empty() ? LzwCodes(layout.Codes, layout.MinCodeSize)
                                        : layout.Raw;
  data += layout.AfterData;
  SubBlocks(gif, {static_cast<uint8_t>(data.size())}, data);
  if (layout.Terminator) Terminator(gif);
  Bytes(gif, layout.BeforeTrailer);
  if (layout.Trailer) Trailer(gif);
  Bytes(gif, layout.AfterTrailer);
  if (layout.CutAt != 0) gif.Data.resize(layout.CutAt);
  return gif.Data;
}

Layout With(void (*change)(Layout&)) {
  Layout layout;
  change(layout);
  return layout;
}

// Two images, the second with an early end code.
std::string SecondImageBroken() {
  GifBytes gif;
  Header(gif, "89a", 4, 1, ScreenPacked(true, 2));
  ColourTable(gif, 4);
  for (const std::vector<uint16_t>& codes : {FourPixels, {4, 1, 5}}) {
    ImageDescriptor(gif, 0, 0, 4, 1, 0);
    Byte(gif, 2);
    DataChain(gif, LzwCodes(codes, 2));
  }
  Trailer(gif);
  return gif.Data;
}

// Many images, each partly outside the screen: a warning each, and a
// report of more than the output's buffer.
std::string ManyImagesOutside(int count) {
  GifBytes gif;
  Header(gif, "89a", 4, 1, ScreenPacked(true, 2));
  ColourTable(gif, 4);
  for (int i = 0; i < count; ++i) {
    ImageDescriptor(gif, 1, 0, 4, 1, 0);
    Byte(gif, 2);
    DataChain(gif, LzwCodes(FourPixels, 2));
  }
  Trailer(gif);
  return gif.Data;
}

// The header and global table of Build, then no image: `between` and the
// trailer, and `after` it.
std::string WithoutImages(const std::string& between, const std::string& after) {
  GifBytes gif;
  Header(gif, "89a", 4, 1, ScreenPacked(true, 2));
  ColourTable(gif, 4);
  Bytes(gif, between);
  Trailer(gif);
  Bytes(gif, after);
  return gif.Data;
}

// A file's own finding of one kind, and no trailer after it where it is a
// cut, as the JSON check object holds them.
std::string FileFinding(int errors, int warnings, const std::string& findings) {
  return "\"check\":{\"errors\":" + std::to_string(errors) +
         ",\"warnings\":" + std::to_string(warnings) +
         ",\"format\":\"gif\",\"findings\":[" + findings +
         "],\"findings_truncated\":false}";
}

std::string CutFinding(const char* kind, size_t size) {
  const std::string at = std::to_string(size);
  return FileFinding(1, 1,
                     "{\"severity\":\"error\",\"kind\":\"" + std::string(kind) +
                         "\",\"offset\":" + at + ",\"count\":null},"
                         "{\"severity\":\"warning\",\"kind\":\"no_trailer\",\"offset\":" +
                         at + ",\"count\":null}");
}

struct Case {
  const char* Name;
  std::string File;
  // The finding lines below the file's entry, as the table writes them.
  std::string Lines;
  // The image's and the file's check objects in JSON Lines.
  std::string ImageJson;
  std::string FileJson;
};

std::string NoFindings(uint64_t pixels, uint64_t expected, bool endCode,
                       const char* largest) {
  return std::string("\"check\":{\"pixels\":") + std::to_string(pixels) +
         ",\"expected_pixels\":" + std::to_string(expected) +
         ",\"end_code\":" + (endCode ? "true" : "false") +
         ",\"bytes_after_end_code\":0,\"largest_index\":" + largest +
         ",\"findings\":[";
}

const char* const CleanFile =
    "\"check\":{\"errors\":0,\"warnings\":0,\"format\":\"gif\",\"findings\":[],"
    "\"findings_truncated\":false}";

std::vector<Case> Cases() {
  return {
      {"a whole image", Build(Layout{}), "",
       NoFindings(4, 4, true, "3") + "],\"findings_truncated\":false}", CleanFile},
      {"an early end code", Build(With([](Layout& l) { l.Codes = {4, 1, 5}; })),
       "   image 1: error: 3 pixels missing (end code at 0x26)\n",
       NoFindings(1, 4, true, "1") +
           "{\"severity\":\"error\",\"kind\":\"pixels_missing\",\"offset\":38,"
           "\"count\":3}],\"findings_truncated\":false}",
       "\"check\":{\"errors\":1,\"warnings\":0,\"format\":\"gif\",\"findings\":[],"
       "\"findings_truncated\":false}"},
      {"data that ends early", Build(With([](Layout& l) { l.Codes = {4, 1}; })),
       "   image 1: error: 3 pixels missing (data ends at 0x26)\n", "", ""},
      {"a code beyond the table", Build(With([](Layout& l) { l.Codes = {4, 1, 7, 5}; })),
       "   image 1: error: code 7 beyond the table (code at 0x26)\n",
       NoFindings(1, 4, false, "1") +
           "{\"severity\":\"error\",\"kind\":\"bad_code\",\"offset\":38,\"count\":7}],"
           "\"findings_truncated\":false}",
       ""},
      {"an unusable minimum code size",
       Build(With([](Layout& l) { l.MinCodeSize = 12; l.Raw = "\x55\x55"; })),
       "   image 1: error: minimum code size 12 unusable (code size at 0x23)\n", "", ""},
      {"a file cut inside the data", Build(With([](Layout& l) { l.CutAt = 38; })),
       "   image 1: error: 3 pixels missing, cut by the end of the file (file ends at 0x26)\n"
       "   warning: no trailer (file ends at 0x26)\n",
       NoFindings(1, 4, false, "1") +
           "{\"severity\":\"error\",\"kind\":\"cut_in_data\",\"offset\":38,\"count\":3}],"
           "\"findings_truncated\":false}",
       "\"check\":{\"errors\":1,\"warnings\":1,\"format\":\"gif\",\"findings\":["
       "{\"severity\":\"warning\",\"kind\":\"no_trailer\",\"offset\":38,\"count\":null}],"
       "\"findings_truncated\":false}"},
      {"a file cut before the minimum code size", Build(With([](Layout& l) { l.CutAt = 35; })),
       "   image 1: error: 4 pixels missing, cut by the end of the file (file ends at 0x23)\n"
       "   warning: no trailer (file ends at 0x23)\n",
       NoFindings(0, 4, false, "null") +
           "{\"severity\":\"error\",\"kind\":\"cut_in_data\",\"offset\":35,\"count\":4}],"
           "\"findings_truncated\":false}",
       ""},
      {"a file cut inside the image's size", Build(With([](Layout& l) { l.CutAt = 30; })),
       "   image 1: error: image descriptor cut by the end of the file (file ends at 0x1E)\n"
       "   warning: no trailer (file ends at 0x1E)\n",
       NoFindings(0, 0, false, "null") +
           "{\"severity\":\"error\",\"kind\":\"cut_in_data\",\"offset\":30,"
           "\"count\":null}],\"findings_truncated\":false}",
       ""},
      {"no end code", Build(With([](Layout& l) { l.Codes = {4, 1, 2, 3, 0}; })),
       "   image 1: warning: no end code (data ends at 0x27)\n",
       NoFindings(4, 4, false, "3") +
           "{\"severity\":\"warning\",\"kind\":\"no_end_code\",\"offset\":39,"
           "\"count\":null}],\"findings_truncated\":false}",
       "\"check\":{\"errors\":0,\"warnings\":1,\"format\":\"gif\",\"findings\":[],"
       "\"findings_truncated\":false}"},
      {"bytes after the end code", Build(With([](Layout& l) { l.AfterData = "\xaa\xaa"; })),
       "   image 1: warning: 2 bytes after the end code (bytes at 0x28)\n",
       "\"check\":{\"pixels\":4,\"expected_pixels\":4,\"end_code\":true,"
       "\"bytes_after_end_code\":2,\"largest_index\":3,\"findings\":["
       "{\"severity\":\"warning\",\"kind\":\"bytes_after_end_code\",\"offset\":40,"
       "\"count\":2}],\"findings_truncated\":false}",
       ""},
      {"a superfluous pixel",
       Build(With([](Layout& l) { l.Codes = {4, 1, 2, 3, 0, 1, 5}; })),
       "   image 1: warning: 1 superfluous pixel (code at 0x27)\n", "", ""},
      {"an index beyond the table", Build(With([](Layout& l) { l.ScreenBits = 1; })),
       "   image 1: warning: colour index 3 beyond the colour table (index at 0x20)\n",
       NoFindings(4, 4, true, "3") +
           "{\"severity\":\"warning\",\"kind\":\"index_beyond_table\",\"offset\":32,"
           "\"count\":3}],\"findings_truncated\":false}",
       ""},
      {"a minimum code size of 9",
       Build(With([](Layout& l) { l.MinCodeSize = 9; l.Codes = {512, 1, 2, 3, 0, 513}; })),
       "   image 1: warning: minimum code size 9 outside 2 to 8 (code size at 0x23)\n", "",
       ""},
      {"an image outside the screen", Build(With([](Layout& l) { l.Left = 1; })),
       "   image 1: warning: image outside the logical screen (descriptor at 0x19)\n",
       "", ""},
      {"an image of width 0",
       Build(With([](Layout& l) { l.Width = 0; l.Codes = {4, 5}; })),
       "   image 1: warning: width or height of 0 (descriptor at 0x19)\n",
       NoFindings(0, 0, true, "null") +
           "{\"severity\":\"warning\",\"kind\":\"empty_image\",\"offset\":25,"
           "\"count\":null}],\"findings_truncated\":false}",
       ""},
      {"an image of width 0 cut before its minimum code size",
       Build(With([](Layout& l) { l.Width = 0; l.CutAt = 35; })),
       "   image 1: warning: sub-blocks cut by the end of the file after every pixel "
       "came (file ends at 0x23)\n"
       "   warning: no trailer (file ends at 0x23)\n",
       "", ""},
      {"no colour table", Build(With([](Layout& l) { l.ScreenBits = 0; })),
       "   image 1: warning: no colour table, local or global (descriptor at 0xD)\n", "",
       ""},
      {"sub-blocks cut after every pixel",
       Build(With([](Layout& l) { l.Terminator = false; l.Trailer = false; })),
       "   image 1: warning: sub-blocks cut by the end of the file after every pixel "
       "came (file ends at 0x28)\n"
       "   warning: no trailer (file ends at 0x28)\n",
       "", ""},
      {"stray bytes", Build(With([](Layout& l) { l.BeforeTrailer = "xx"; })),
       "   error: 2 stray bytes where a block should begin (first at 0x29)\n", "",
       "\"check\":{\"errors\":1,\"warnings\":0,\"format\":\"gif\",\"findings\":["
       "{\"severity\":\"error\",\"kind\":\"stray_byte\",\"offset\":41,\"count\":2}],"
       "\"findings_truncated\":false}"},
      {"no trailer", Build(With([](Layout& l) { l.Trailer = false; })),
       "   warning: no trailer (file ends at 0x29)\n", "", ""},
      {"bytes after the trailer", Build(With([](Layout& l) { l.AfterTrailer = "abc"; })),
       "   warning: 3 bytes after the trailer (bytes at 0x2A)\n", "",
       "\"check\":{\"errors\":0,\"warnings\":1,\"format\":\"gif\",\"findings\":["
       "{\"severity\":\"warning\",\"kind\":\"bytes_after_trailer\",\"offset\":42,"
       "\"count\":3}],\"findings_truncated\":false}"},
      {"the second image broken", SecondImageBroken(),
       "   image 2: error: 3 pixels missing (end code at 0x36)\n", "", ""},
      // The header is 0x0 to 0x5, the screen descriptor 0x6 to 0xC, the
      // global table 0xD to 0x18, the image's separator at 0x19.
      {"a file cut inside its header", Build(With([](Layout& l) { l.CutAt = 4; })),
       "   error: header cut by the end of the file (file ends at 0x4)\n"
       "   warning: no trailer (file ends at 0x4)\n",
       "", CutFinding("cut_in_header", 4)},
      {"a file cut inside its screen descriptor",
       Build(With([](Layout& l) { l.CutAt = 12; })),
       "   error: logical screen descriptor cut by the end of the file (file ends at 0xC)\n"
       "   warning: no trailer (file ends at 0xC)\n",
       "", CutFinding("cut_in_screen_descriptor", 12)},
      {"a file cut inside its colour table", Build(With([](Layout& l) { l.CutAt = 20; })),
       "   error: global colour table cut by the end of the file (file ends at 0x14)\n"
       "   warning: no trailer (file ends at 0x14)\n",
       "", CutFinding("cut_in_color_table", 20)},
      {"a file cut before its first image", Build(With([](Layout& l) { l.CutAt = 25; })),
       "   error: cut by the end of the file before the first image (file ends at 0x19)\n"
       "   warning: no trailer (file ends at 0x19)\n",
       "", CutFinding("cut_before_image", 25)},
      {"no images", WithoutImages("", ""), "   warning: no images (trailer at 0x19)\n", "",
       FileFinding(0, 1,
                   "{\"severity\":\"warning\",\"kind\":\"no_images\",\"offset\":25,"
                   "\"count\":null}")},
      {"no images after stray bytes, bytes after the trailer",
       WithoutImages("xx", "abc"),
       "   error: 2 stray bytes where a block should begin (first at 0x19)\n"
       "   warning: no images (trailer at 0x1B)\n"
       "   warning: 3 bytes after the trailer (bytes at 0x1C)\n",
       "", ""},
  };
}

RunResult RunOn(const std::string& content, const std::vector<std::string>& args) {
  MemoryServices memory;
  memory.AddFile("/A.GIF", content, March7th1991);
  return RunInMemory(memory, args);
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

std::string Summary(const std::string& lines) {
  bool errors = lines.find("error: ") != std::string::npos;
  bool warnings = lines.find("warning: ") != std::string::npos;
  return std::string("Checked 1 GIF file in 1 directory: ") + (errors ? "1" : "0") +
         " with errors, " + (warnings ? "1" : "0") +
         " with warnings, 0 files are not GIF files.\n";
}

// The findings go below the file's entry; every other byte is the plain
// run's, at every level, and the summary stands before the report's last
// line end.
TEST(Check, EveryFindingBelowTheUnchangedReportAtEveryLevel) {
  for (const Case& c : Cases()) {
    for (const char* level : {"-l", "-m", "-e"}) {
      RunResult plain = RunOn(c.File, {level});
      RunResult checked = RunOn(c.File, {"--check", level});
      ASSERT_EQ(plain.Status, 0) << c.Name;
      ASSERT_GE(plain.Report.size(), 2u);
      std::string expected = plain.Report.substr(0, plain.Report.size() - 2) + c.Lines +
                             "\n" + Summary(c.Lines) + "\n";
      EXPECT_EQ(checked.Report, expected) << c.Name << " " << level;
      EXPECT_EQ(checked.Console, plain.Console) << c.Name << " " << level;
      bool error = c.Lines.find("error: ") != std::string::npos;
      EXPECT_EQ(checked.Status, error ? 3 : 0) << c.Name << " " << level;
    }
  }
}

// The check the fuzz target makes of every input holds for every finding.
TEST(Check, TheFuzzTargetsCheckHoldsForEveryFinding) {
  for (const Case& c : Cases()) EXPECT_EQ(CheckOneFile(c.File), "") << c.Name;
  EXPECT_EQ(CheckOneFile(std::string("\x89PNG\r\n\x1a\n", 8)), "");
  EXPECT_EQ(CheckOneFile(ManyImagesOutside(1002)), "");
}

// A 2 x 2 image after its graphic control, cut just before its separator,
// right after it (the separator the file's last byte) and inside its
// descriptor. Before the separator, the file ends before its first image;
// from the separator on, the image is cut in its descriptor,
// in every form and numbered 1, although where the separator is the last
// byte the report without the check counts no image, and with it still
// counts none: only the findings are added.
TEST(Check, ACutAtEveryOffsetAroundTheImageSeparator) {
  const std::string whole = TwoByTwoGif();
  ASSERT_EQ(whole[TwoByTwoSeparator], ',');
  const std::string cutCheck =
      "\"check\":{\"pixels\":0,\"expected_pixels\":0,\"end_code\":false,"
      "\"bytes_after_end_code\":0,\"largest_index\":null,\"findings\":["
      "{\"severity\":\"error\",\"kind\":\"cut_in_data\",\"offset\":";
  const struct {
    size_t Size;
    bool ImageCounted;  // by the report without the check
    std::string Lines;
    std::string Quiet;
  } cuts[] = {
      {26, false,
       "   error: cut by the end of the file before the first image (file ends at 0x1A)\n"
       "   warning: no trailer (file ends at 0x1A)\n",
       "/A.GIF: error: cut by the end of the file before the first image (offset 26)\n"
       "/A.GIF: warning: no trailer (offset 26)\n"},
      {27, false,
       "   error: cut by the end of the file before the first image (file ends at 0x1B)\n"
       "   warning: no trailer (file ends at 0x1B)\n",
       "/A.GIF: error: cut by the end of the file before the first image (offset 27)\n"
       "/A.GIF: warning: no trailer (offset 27)\n"},
      {28, false,
       "   image 1: error: image descriptor cut by the end of the file (file ends at 0x1C)\n"
       "   warning: no trailer (file ends at 0x1C)\n",
       "/A.GIF: image 1: error: image descriptor cut by the end of the file (offset 28)\n"
       "/A.GIF: warning: no trailer (offset 28)\n"},
      {29, true,
       "   image 1: error: image descriptor cut by the end of the file (file ends at 0x1D)\n"
       "   warning: no trailer (file ends at 0x1D)\n",
       "/A.GIF: image 1: error: image descriptor cut by the end of the file (offset 29)\n"
       "/A.GIF: warning: no trailer (offset 29)\n"},
      {30, true,
       "   image 1: error: image descriptor cut by the end of the file (file ends at 0x1E)\n"
       "   warning: no trailer (file ends at 0x1E)\n",
       "/A.GIF: image 1: error: image descriptor cut by the end of the file (offset 30)\n"
       "/A.GIF: warning: no trailer (offset 30)\n"},
  };
  for (const auto& cut : cuts) {
    const std::string file = whole.substr(0, cut.Size);
    const std::string name = std::to_string(cut.Size) + " bytes";
    const bool error = cut.Lines.find("error: ") != std::string::npos;
    for (const char* level : {"-l", "-m", "-e"}) {
      RunResult plain = RunOn(file, {level});
      RunResult checked = RunOn(file, {"--check", level});
      ASSERT_EQ(plain.Status, 0) << name;
      EXPECT_EQ(checked.Report, plain.Report.substr(0, plain.Report.size() - 2) + cut.Lines +
                                    "\n" + Summary(cut.Lines) + "\n")
          << name << " " << level;
      EXPECT_EQ(checked.Status, error ? 3 : 0) << name << " " << level;
    }
    EXPECT_NE(RunOn(file, {"-m"}).Report.find(cut.ImageCounted ? "   1 Image " : "   0 Image "),
              std::string::npos)
        << name;
    RunResult quiet = RunOn(file, {"--check", "--quiet"});
    EXPECT_EQ(quiet.Report, cut.Quiet + Summary(cut.Lines)) << name;
    EXPECT_EQ(quiet.Status, error ? 3 : 0) << name;
    RunResult json = RunOn(file, {"--check", "--json"});
    EXPECT_EQ(json.Status, error ? 3 : 0) << name;
    // From the separator on, the image has its check object.
    const bool image = cut.Size > TwoByTwoSeparator;
    EXPECT_EQ(CountOf(json.Report, "\"check\":{\"pixels\":"), image ? 1u : 0u) << name;
    if (image) {
      EXPECT_NE(json.Report.find(cutCheck + std::to_string(cut.Size) +
                                 ",\"count\":null}],\"findings_truncated\":false}}]"),
                std::string::npos)
          << name << "\n" << json.Report;
    }
    EXPECT_EQ(CheckOneFile(file), "") << name;
  }
  // Where the file holds none of the descriptor, the image's object is
  // the one it has with the descriptor's first byte, bar the offset.
  auto imageObject = [&](size_t size) {
    std::string report = RunOn(whole.substr(0, size), {"--check", "--json"}).Report;
    size_t start = report.find("\"images\":[");
    size_t end = report.find("],\"extensions\":");
    return report.substr(start, end - start);
  };
  std::string at29 = imageObject(29);
  at29.replace(at29.find("\"offset\":29"), 11, "\"offset\":28");
  EXPECT_EQ(imageObject(28), at29);
}

// A cut at every offset of the header, the screen descriptor and the
// global colour table, and right after them: in every form, an error that
// names the part the file ends in, then no trailer, and status 3.
TEST(Check, ACutAtEveryOffsetBeforeTheFirstImage) {
  struct Part {
    size_t End;  // the first size at which the file holds the part whole
    const char* Words;
    const char* Key;
  };
  const Part parts[] = {
      {6, "header cut by the end of the file", "cut_in_header"},
      {13, "logical screen descriptor cut by the end of the file",
       "cut_in_screen_descriptor"},
      {25, "global colour table cut by the end of the file", "cut_in_color_table"},
      {26, "cut by the end of the file before the first image", "cut_before_image"},
  };
  // Without a global table the screen descriptor's end is the last
  // place before the image.
  const std::string withTable = Build(Layout{});
  const std::string withoutTable = Build(With([](Layout& l) { l.ScreenBits = 0; }));
  for (const std::string* whole : {&withTable, &withoutTable}) {
    const size_t separator = whole == &withTable ? 25 : 13;
    ASSERT_EQ((*whole)[separator], ',');
    for (size_t size = 3; size <= separator; ++size) {
      const Part* part = size == separator
                             ? &parts[3]
                             : std::find_if(std::begin(parts), std::end(parts),
                                            [&](const Part& p) { return size < p.End; });
      const bool inside = part != &parts[3];  // a block the file ends in
      const std::string file = whole->substr(0, size);
      const std::string name = std::to_string(size) + " bytes of " + std::to_string(separator);
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%zX", size);
      const std::string lines = std::string("   error: ") + part->Words + " (file ends at " +
                                hex + ")\n   warning: no trailer (file ends at " + hex +
                                ")\n";
      RunResult plain = RunOn(file, {"-m"});
      RunResult table = RunOn(file, {"--check", "-m"});
      EXPECT_EQ(table.Report, plain.Report.substr(0, plain.Report.size() - 2) + lines +
                                  "\n" + Summary(lines) + "\n")
          << name;
      EXPECT_EQ(table.Status, 3) << name;
      const std::string at = std::to_string(size);
      RunResult quiet = RunOn(file, {"--check", "--quiet"});
      EXPECT_EQ(quiet.Report, std::string("/A.GIF: error: ") + part->Words + " (offset " + at +
                                  ")\n/A.GIF: warning: no trailer (offset " + at + ")\n" +
                                  Summary(lines))
          << name;
      EXPECT_EQ(quiet.Status, 3) << name;
      RunResult json = RunOn(file, {"--check", "--json"});
      EXPECT_NE(json.Report.find(std::string(",\"truncated\":") + (inside ? "true" : "false")),
                std::string::npos)
          << name << "\n" << json.Report;
      EXPECT_NE(json.Report.find(CutFinding(part->Key, size) + "}\n"), std::string::npos)
          << name << "\n" << json.Report;
      EXPECT_EQ(json.Status, 3) << name;
    }
  }
}

// --quiet: the same findings with the file's path and decimal offsets, and
// the summary; nothing else, no banner, and nothing at all where no file
// has a finding.
TEST(Check, QuietWritesTheFindingsAndTheSummaryAlone) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a whole image", ""},
      {"an early end code", "/A.GIF: image 1: error: 3 pixels missing (offset 38)\n"},
      {"a file cut inside the data",
       "/A.GIF: image 1: error: 3 pixels missing, cut by the end of the file (offset 38)\n"
       "/A.GIF: warning: no trailer (offset 38)\n"},
      {"stray bytes",
       "/A.GIF: error: 2 stray bytes where a block should begin (offset 41)\n"},
      {"the second image broken", "/A.GIF: image 2: error: 3 pixels missing (offset 54)\n"},
  };
  std::vector<Case> cases = Cases();
  for (const auto& [name, lines] : expected) {
    const Case* c = nullptr;
    for (const Case& each : cases)
      if (each.Name == name) c = &each;
    ASSERT_NE(c, nullptr) << name;
    RunResult quiet = RunOn(c->File, {"--check", "--quiet", "-e"});
    EXPECT_EQ(quiet.Report, lines.empty() ? "" : lines + Summary(lines)) << name;
    EXPECT_EQ(quiet.Console, "") << name;
    EXPECT_EQ(quiet.Status, lines.find("error") != std::string::npos ? 3 : 0) << name;
  }
  // Every case has as many quiet lines as table lines, and the summary
  // where it has any.
  for (const Case& c : cases) {
    RunResult quiet = RunOn(c.File, {"--quiet", "--check"});
    const size_t lines = CountOf(c.Lines, "\n");
    EXPECT_EQ(CountOf(quiet.Report, "\n"), lines == 0 ? 0 : lines + 1) << c.Name;
  }
}

// JSON Lines: each image's and each file's check object exactly, and the
// summary as the last line.
TEST(Check, JsonCheckObjectsAndSummary) {
  for (const Case& c : Cases()) {
    RunResult json = RunOn(c.File, {"--check", "--json"});
    RunResult plain = RunOn(c.File, {"--json"});
    const std::string& report = json.Report;
    if (!c.ImageJson.empty()) {
      EXPECT_NE(report.find(c.ImageJson), std::string::npos)
          << c.Name << "\nwant " << c.ImageJson << "\nin   " << report;
    }
    if (!c.FileJson.empty()) {
      EXPECT_NE(report.find(c.FileJson + "}\n"), std::string::npos)
          << c.Name << "\nwant " << c.FileJson << "\nin   " << report;
    }
    // Without the check objects and the summary, the line is the plain one.
    size_t lastLine = report.rfind("{\"type\":\"summary\"");
    ASSERT_NE(lastLine, std::string::npos) << c.Name;
    bool error = c.Lines.find("error: ") != std::string::npos;
    bool warning = c.Lines.find("warning: ") != std::string::npos;
    EXPECT_EQ(report.substr(lastLine),
              std::string("{\"type\":\"summary\",\"gif_files\":1,\"directories\":1,"
                          "\"with_errors\":") +
                  (error ? "1" : "0") + ",\"with_warnings\":" + (warning ? "1" : "0") +
                  ",\"not_gif\":0,\"not_read\":0}\n")
        << c.Name;
    EXPECT_EQ(json.Status, error ? 3 : 0) << c.Name;
    std::string stripped = report.substr(0, lastLine);
    for (size_t at; (at = stripped.find(",\"check\":{")) != std::string::npos;) {
      // A check object holds objects but no deeper braces than those.
      size_t end = at + 10;
      for (int depth = 1; depth > 0; ++end) depth += stripped[end] == '{' ? 1 : stripped[end] == '}' ? -1 : 0;
      stripped.erase(at, end - at);
    }
    EXPECT_EQ(stripped, plain.Report) << c.Name;
  }
}

// The sum of the delays and whether there is more than one image, with
// and without the check, before the check object where there is one.
TEST(Check, JsonDurationAndAnimation) {
  AnimationOptions options;
  options.Frames = 3;
  options.Delay = 7;
  const std::string three = Animation(options).Data;
  options.Frames = 1;
  const std::string one = Animation(options).Data;
  for (bool check : {true, false}) {
    std::vector<std::string> args = {"--json"};
    if (check) args.push_back("--check");
    const std::string end = check ? ",\"check\":{" : "}\n";
    RunResult animated = RunOn(three, args);
    EXPECT_NE(animated.Report.find(",\"incomplete\":false,\"duration_cs\":21,"
                                   "\"animated\":true" + end),
              std::string::npos)
        << animated.Report;
    RunResult still = RunOn(one, args);
    EXPECT_NE(still.Report.find(",\"duration_cs\":7,\"animated\":false" + end),
              std::string::npos)
        << still.Report;
  }
  // A file that is no GIF has neither.
  RunResult other = RunOn("not a picture", {"--json"});
  EXPECT_EQ(other.Report.find("duration_cs"), std::string::npos) << other.Report;
}

// A file that matches the mask but is no GIF: one line in its place in the
// list, its format in JSON Lines, and its own count in the summary.
TEST(Check, FilesThatAreNoGif) {
  struct Format {
    std::string Content;
    const char* Name;
    const char* Key;
  };
  const Format formats[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "PNG image data", "png"},
      {"\xff\xd8\xff\xe0\0\x10JFIF", "JPEG image data", "jpeg"},
      {"%PDF-1.4\n", "PDF document", "pdf"},
      {"hello, world\n", "unknown data", "unknown"},
      {"", "unknown data", "unknown"},
  };
  for (const Format& f : formats) {
    auto run = [&](const std::vector<std::string>& args) {
      MemoryServices memory;
      memory.AddFile("/A.GIF", Build(Layout{}), March7th1991);
      memory.AddFile("/B.GIF", f.Content, March7th1991);
      return RunInMemory(memory, args);
    };
    RunResult plain = run({"-m"});
    RunResult checked = run({"--check", "-m"});
    std::string line = std::string("   B.GIF: warning: not a GIF file: ") + f.Name + "\n";
    // Two files, one a GIF: no close of the directory.
    EXPECT_EQ(checked.Report,
              plain.Report.substr(0, plain.Report.size() - 1) + line +
                  "Checked 1 GIF file in 1 directory: 0 with errors, 0 with warnings, "
                  "1 file is not a GIF file.\n\n")
        << f.Name;
    EXPECT_EQ(checked.Status, 0);
    RunResult quiet = run({"--check", "--quiet"});
    EXPECT_EQ(quiet.Report, std::string("/B.GIF: warning: not a GIF file: ") + f.Name +
                                "\nChecked 1 GIF file in 1 directory: 0 with errors, 0 "
                                "with warnings, 1 file is not a GIF file.\n");
    RunResult json = run({"--check", "--json"});
    EXPECT_NE(json.Report.find(std::string("\"gif\":false,\"check\":{\"errors\":0,"
                                           "\"warnings\":1,\"format\":\"") +
                               f.Key +
                               "\",\"findings\":[{\"severity\":\"warning\",\"kind\":"
                               "\"not_gif\",\"offset\":0,\"count\":null}],"
                               "\"findings_truncated\":false}}\n"),
              std::string::npos)
        << json.Report;
    EXPECT_NE(json.Report.find("\"not_gif\":1,\"not_read\":0}\n"), std::string::npos);
  }
}

// The counts of the summary: files with errors and with warnings each
// counted once however many findings they have, a file with both in both,
// the directories of -r, and the singulars.
TEST(Check, SummaryCountsFilesAndDirectories) {
  MemoryServices memory;
  memory.AddFile("/A.GIF", Build(Layout{}), March7th1991);
  memory.AddFile("/B.GIF", Build(With([](Layout& l) { l.CutAt = 38; })), March7th1991);
  memory.AddFile("/C.GIF", "not a gif", March7th1991);
  memory.AddDirectory("/sub");
  memory.AddDirectory("/sub/deeper");
  memory.AddFile("/sub/D.GIF", Build(With([](Layout& l) { l.Left = 1; l.AfterTrailer = "x"; })),
                 March7th1991);
  memory.AddFile("/sub/deeper/E.GIF", "\x89PNG\r\n\x1a\n", March7th1991);
  memory.AddFile("/sub/deeper/F.GIF", "", March7th1991);
  RunResult r = RunInMemory(memory, {"--check", "--quiet", "-r"});
  EXPECT_EQ(r.Report,
            "/B.GIF: image 1: error: 3 pixels missing, cut by the end of the file (offset 38)\n"
            "/B.GIF: warning: no trailer (offset 38)\n"
            "/C.GIF: warning: not a GIF file: unknown data\n"
            "/sub/D.GIF: image 1: warning: image outside the logical screen (offset 25)\n"
            "/sub/D.GIF: warning: 1 byte after the trailer (offset 42)\n"
            "/sub/deeper/E.GIF: warning: not a GIF file: PNG image data\n"
            "/sub/deeper/F.GIF: warning: not a GIF file: unknown data\n"
            "Checked 3 GIF files in 3 directories: 1 with errors, 2 with warnings, 3 files "
            "are not GIF files.\n");
  EXPECT_EQ(r.Status, 3);
  // Nothing found: nothing at all, on either output.
  MemoryServices empty;
  RunResult none = RunInMemory(empty, {"--check", "--quiet"});
  EXPECT_EQ(none.Report, "");
  EXPECT_EQ(none.Console, "");
  EXPECT_EQ(none.Status, 0);
}

// Which status a run with --check ends with: 255 > 2 > 3 > 1 > 0, and a
// run that does not end normally writes no summary.
TEST(Check, StatusOrder) {
  const std::string broken = Build(With([](Layout& l) { l.Codes = {4, 1, 5}; }));
  const std::string warned = Build(With([](Layout& l) { l.Trailer = false; }));
  struct StatusCase {
    const char* Name;
    void (*Set)(MemoryServices&, const std::string& broken, const std::string& warned);
    int Status;
    bool Summary;
  };
  const StatusCase cases[] = {
      {"warnings alone",
       [](MemoryServices& m, const std::string&, const std::string& w) { m.AddFile("/A.GIF", w); },
       0, true},
      {"an error",
       [](MemoryServices& m, const std::string& b, const std::string&) { m.AddFile("/A.GIF", b); },
       3, true},
      {"a skipped subdirectory",
       [](MemoryServices& m, const std::string&, const std::string& w) {
         m.AddFile("/A.GIF", w);
         m.AddDirectory("/sub");
         m.Faults.FailChangeInto["/sub"] = EACCES;
       },
       1, true},
      {"an error and a skipped subdirectory",
       [](MemoryServices& m, const std::string& b, const std::string&) {
         m.AddFile("/A.GIF", b);
         m.AddDirectory("/sub");
         m.Faults.FailChangeInto["/sub"] = EACCES;
       },
       3, true},
      // A file that cannot be read leaves the report incomplete, and the
      // summary counts it.
      {"a file that cannot be opened",
       [](MemoryServices& m, const std::string&, const std::string&) {
         m.AddFile("/A.GIF", "");
         m.AddFile("/B.GIF", "");
         m.Faults.FailOpen["/B.GIF"] = EACCES;
       },
       1, true},
      {"an error, then a file that cannot be opened",
       [](MemoryServices& m, const std::string& b, const std::string&) {
         m.AddFile("/A.GIF", b);
         m.AddFile("/B.GIF", b);
         m.Faults.FailOpen["/B.GIF"] = EACCES;
       },
       3, true},
      {"a file that cannot be read, then an error",
       [](MemoryServices& m, const std::string& b, const std::string&) {
         m.AddFile("/A.GIF", b);
         m.AddFile("/B.GIF", b);
         m.Faults.FailReadAt["/A.GIF"] = 20;
       },
       3, true},
      {"an error, then standard output fails",
       [](MemoryServices& m, const std::string& b, const std::string&) {
         m.AddFile("/A.GIF", b);
         m.Faults.FailWriteAfter = 10;
       },
       2, false},
      // The report is held until the run's end and goes out in one write:
      // a break in it comes after the summary was made, which stays.
      {"a break during the report's last write",
       [](MemoryServices& m, const std::string& b, const std::string&) {
         m.AddFile("/A.GIF", b);
         m.Faults.BreakAfterWrite = 1;
       },
       255, true},
      {"a break while a long report is written",
       [](MemoryServices& m, const std::string& b, const std::string&) {
         m.AddFile("/A.GIF", ManyImagesOutside(1002));
         m.AddFile("/B.GIF", b);
         m.Faults.BreakAfterWrite = 1;
       },
       255, false},
  };
  for (const StatusCase& c : cases) {
    for (const char* form : {"-m", "--json", "--quiet"}) {
      MemoryServices memory;
      c.Set(memory, broken, warned);
      RunResult r = RunInMemory(memory, {"--check", "-r", form});
      EXPECT_EQ(r.Status, c.Status) << c.Name << " " << form;
      bool summary = r.Report.find("Checked ") != std::string::npos ||
                     r.Report.find("\"type\":\"summary\"") != std::string::npos;
      EXPECT_EQ(summary, c.Summary) << c.Name << " " << form << "\n" << r.Report;
    }
  }
}

// A broken file found before a later directory's list runs out of memory
// is still the check's answer: 3 outranks that refusal's 1, and the run,
// cut short, writes no summary.
TEST(Check, AnErrorOutranksTheListThatDidNotFit) {
  const std::string broken = Build(With([](Layout& l) { l.Codes = {4, 1, 5}; }));
  for (const char* form : {"-m", "--json", "--quiet"}) {
    bool met = false;
    for (int64_t n = 1; n <= 16; ++n) {
      MemoryServices memory;
      memory.AddFile("/A.GIF", broken, March7th1991);
      memory.AddDirectory("/sub");
      memory.AddFile("/sub/B.GIF", broken, March7th1991);
      memory.Faults.FailAllocation = n;
      // Memory that stays out: with threads allowed, the list is made
      // again on one, and fails there too.
      memory.Faults.FailAllocationsAfter = 3;
      RunResult r = RunInMemory(memory, {"--check", "-r", form});
      const bool refused =
          r.Report.find("Not Enough Memory - Too many files!") != std::string::npos ||
          r.Report.find("not enough memory for the list of files") != std::string::npos;
      const bool found = r.Report.find("3 pixels missing") != std::string::npos ||
                         r.Report.find("\"pixels_missing\"") != std::string::npos;
      if (!refused || !found) continue;
      met = true;
      EXPECT_EQ(r.Status, 3) << form << " " << n;
      EXPECT_EQ(r.Report.find("Checked "), std::string::npos) << form << " " << n;
      EXPECT_EQ(r.Report.find("\"type\":\"summary\""), std::string::npos) << form << " " << n;
    }
    EXPECT_TRUE(met) << form;
  }
}

// A report whose last byte cannot be written is cut short: status 2 and
// the note, whatever the run met before, in every form and without
// --check (the table's last byte is the run's closing line end).
TEST(Check, AReportCutAtItsLastByteEndsWithTwo) {
  const std::string broken = Build(With([](Layout& l) { l.Codes = {4, 1, 5}; }));
  const std::string whole = Build(Layout{});
  const struct {
    const char* Name;
    const std::string& File;
    bool Skipped;
  } cases[] = {
      {"a whole file", whole, false},
      {"a skipped subdirectory", whole, true},
      {"an error", broken, false},
      {"an error and a skipped subdirectory", broken, true},
  };
  const std::vector<std::vector<std::string>> forms = {
      {"-r", "-m"}, {"-r", "--json"}, {"-r", "--check", "-m"},
      {"-r", "--check", "--json"}, {"-r", "--check", "--quiet"}};
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : forms) {
      auto run = [&](int64_t failAfter) {
        MemoryServices memory;
        memory.AddFile("/A.GIF", c.File, March7th1991);
        memory.AddDirectory("/sub");
        if (c.Skipped) memory.Faults.FailChangeInto["/sub"] = EACCES;
        memory.Faults.FailWriteAfter = failAfter;
        return RunInMemory(memory, args);
      };
      const RunResult whole = run(-1);
      // A quiet check that finds nothing writes nothing to cut.
      if (whole.Report.empty() && args.back() == "--quiet" && &c.File != &broken) {
        continue;
      }
      ASSERT_FALSE(whole.Report.empty());
      const RunResult cut = run(static_cast<int64_t>(whole.Report.size()) - 1);
      std::string trace = c.Name;
      for (const std::string& arg : args) trace += " " + arg;
      EXPECT_EQ(cut.Report, whole.Report.substr(0, whole.Report.size() - 1)) << trace;
      EXPECT_EQ(cut.Status, 2) << trace;
      const std::string note = "trovik: standard output: No space left on device\n";
      EXPECT_EQ(cut.Console.substr(cut.Console.size() - std::min(cut.Console.size(), note.size())),
                note)
          << trace;
    }
  }
}

// --quiet takes nothing away from a report that --check does not make.
TEST(Check, QuietNeedsCheckAndNoJson) {
  const struct {
    std::vector<std::string> Args;
    const char* Note;
  } cases[] = {
      {{"--quiet"}, "trovik: --quiet needs --check\n"},
      {{"-e", "--quiet", "*.gif"}, "trovik: --quiet needs --check\n"},
      {{"--quiet", "--json"}, "trovik: --quiet needs --check\n"},
      {{"--check", "--quiet", "--json"}, "trovik: --quiet does not combine with --json\n"},
      {{"--json", "--quiet", "--check"}, "trovik: --quiet does not combine with --json\n"},
  };
  for (const auto& c : cases) {
    MemoryServices memory;
    memory.AddFile("/A.GIF", Build(Layout{}));
    RunResult r = RunInMemory(memory, c.Args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Report, "");
    // The table's last line end follows on the console, as after "Error
    // in Command Line".
    EXPECT_EQ(r.Console, ConsoleBanner + c.Note + "\n");
  }
  // The refusals that are part of the report stay, in the quiet form too.
  MemoryServices memory;
  RunResult refused = RunInMemory(memory, {"--check", "--quiet", "nosuch/*.gif"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Report, "  NOSUCH  is not a valid directory.\n\n");
}

// Without memory for the checker, or for anything else, a run with
// --check ends as any other does: status 2 and a note naming what the
// memory was for (or the list's own refusal, status 1), and nothing left
// allocated.
TEST(Check, EveryAllocationThatFailsEndsTheRun) {
  bool checkerNamed = false;
  for (int64_t n = 1; n <= 8; ++n) {
    MemoryServices memory;
    memory.AddFile("/A.GIF", Build(Layout{}), March7th1991);
    memory.Faults.FailAllocation = n;
    RunResult r = RunInMemory(memory, {"--check", "-m"});
    if (r.Status == 1) {
      EXPECT_NE(r.Report.find("Not Enough Memory - Too many files!\n"), std::string::npos)
          << n;
    } else if (r.Status == 2) {
      EXPECT_NE(r.Console.find(": Cannot allocate memory\n"), std::string::npos) << n;
    } else {
      EXPECT_EQ(r.Status, 0) << n;
    }
    checkerNamed = checkerNamed ||
                   r.Console.find("trovik: LZW checker: Cannot allocate memory\n") !=
                       std::string::npos;
    EXPECT_EQ(memory.LiveBlocks, 0u) << n;
  }
  EXPECT_TRUE(checkerNamed);
}

// A file with more findings than the table holds: the rest is counted.
TEST(Check, TableCountsTheFindingsItDoesNotHold) {
  const std::string many = ManyImagesOutside(1002);
  RunResult r = RunOn(many, {"--check"});
  EXPECT_EQ(CountOf(r.Report, ": warning: image outside the logical screen"), 1000u);
  EXPECT_NE(r.Report.find("   image 1000: warning: image outside the logical screen "
                          "(descriptor at 0x"),
            std::string::npos);
  EXPECT_NE(r.Report.find("\n   ... 2 more findings of images\n"), std::string::npos);
  RunResult quiet = RunOn(many, {"--check", "--quiet"});
  EXPECT_EQ(CountOf(quiet.Report, "\n"), 1003u);
  // One left out takes the singular, as a finding's count does.
  RunResult one = RunOn(ManyImagesOutside(1001), {"--check"});
  EXPECT_NE(one.Report.find("\n   ... 1 more finding of images\n"), std::string::npos)
      << one.Report.substr(one.Report.size() - 200);
}

}  // namespace
