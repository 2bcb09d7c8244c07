// Real files from other encoders, run through the whole program in-process
// at every level, and checked against what giflib's giftext reads in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/json_check.h"
#include "support/process_runner.h"
#include "support/run_harness.h"

namespace {

namespace fs = std::filesystem;

// Where TROVIK_SHARED_GIFS holds no GIF file, what a skip says.
#define NO_SHARED_GIFS                                                      \
  "no shared GIF files in " TROVIK_SHARED_GIFS                              \
  ": configure with -DTROVIK_SHARED_GIFS=DIR, a folder of real GIF files "  \
  "(the project's shared/gifs, or GIFLIB's pic/ folder or the pygif and "   \
  "peterdn gif-test-suite collections); see README.md"

// A folder that is missing gives an empty list, not an exception, thanks to the error code, and
// the tests then skip. The extension must be .gif in small letters; the search goes into
// subfolders.
std::vector<fs::path> SharedGifs() {
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(TROVIK_SHARED_GIFS, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(TROVIK_SHARED_GIFS)) {
    if (entry.is_regular_file() && entry.path().extension() == ".gif") {
      files.push_back(entry.path());
    }
  }
  // The directory walk has no fixed order; sorting makes every run go through the files, and print
  // its failures, in the same one.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The report of one file alone in the root of an in-memory tree.
RunResult RunOn(const fs::path& path, const std::string& level) {
  // Each call builds a fresh tree with this one file, so no other file can add lines to the
  // report. The folder part of the path is dropped: the program sees just the file name.
  MemoryServices memory;
  memory.AddFile("/" + path.filename().string(), ReadWhole(path));
  return RunInMemory(memory, {level, path.filename().string()});
}

struct ImageFacts {
  unsigned Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false, LocalMap = false;
  bool operator==(const ImageFacts& o) const {
    return Left == o.Left && Top == o.Top && Width == o.Width &&
           Height == o.Height && Interlaced == o.Interlaced &&
           LocalMap == o.LocalMap;
  }
};

struct GifFacts {
  unsigned Width = 0, Height = 0, Bits = 0;
  bool GlobalMap = false;
  std::vector<ImageFacts> Images;
};

std::ostream& operator<<(std::ostream& out, const ImageFacts& i) {
  return out << i.Left << "," << i.Top << " " << i.Width << "x" << i.Height
             << (i.Interlaced ? " interlaced" : "")
             << (i.LocalMap ? " local map" : "");
}

// stoul passes over the spaces before a number, so a right-aligned column holding 16 after three
// spaces reads as 16. A text without digits throws.
unsigned Number(const std::string& text) {
  return static_cast<unsigned>(std::stoul(text));
}

// Trovik's Extensive report of one file: the file line, then the image
// lines, which stand in fixed columns under the image table.
GifFacts FromTrovik(const std::string& report, const std::string& name) {
  GifFacts facts;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, name.size(), name) == 0) {
      // The name column is 12 wide, and a longer name pushes the rest to the right. A name of 5
      // characters is cut at 12, one of 15 at 15, and the columns below are counted from there.
      std::string rest = line.substr(std::max<size_t>(name.size(), 12));
      facts.Width = Number(rest.substr(0, 5));
      facts.Height = Number(rest.substr(5, 5));
      facts.GlobalMap = rest.substr(17, 11) == "Glob. Map  ";
      facts.Bits = Number(rest.substr(28, 2));
      continue;
    }
    if (line.size() < 74) continue;
    // Image lines are read from their right end, as the last 74 characters, so whatever stands
    // before those columns does not shift them. The Yes or No in both flag columns is what tells
    // an image line from other long lines.
    std::string image = line.substr(line.size() - 74);
    std::string local = image.substr(53, 3), lace = image.substr(59, 3);
    if ((local != "Yes" && local != " No") || (lace != "Yes" && lace != " No")) {
      continue;
    }
    ImageFacts i;
    i.Left = Number(image.substr(25, 7));
    i.Top = Number(image.substr(32, 5));
    i.Width = Number(image.substr(37, 7));
    i.Height = Number(image.substr(44, 6));
    i.LocalMap = local == "Yes";
    i.Interlaced = lace == "Yes";
    facts.Images.push_back(i);
  }
  return facts;
}

// What giftext prints of the screen and of each image; false when it
// could not read the whole file.
bool FromGiftext(const fs::path& path, GifFacts& facts) {
  std::string command = "giftext '" + path.string() + "' 2>/dev/null";
  std::string text;
  if (!CommandOutput(command, text)) return false;

  const std::regex screen(R"(Screen Size - Width = (\d+), Height = (\d+)\.)");
  const std::regex bits(R"(BitsPerPixel = (\d+), BackGround)");
  const std::regex size(
      R"(Image Size - Left = (\d+), Top = (\d+), Width = (\d+), Height = (\d+)\.)");
  std::istringstream lines(text);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, screen)) {
      facts.Width = Number(m[1]);
      facts.Height = Number(m[2]);
    } else if (std::regex_search(line, m, bits)) {
      facts.Bits = Number(m[1]);
    } else if (line == "\tHas Global Color Map.") {
      facts.GlobalMap = true;
    } else if (std::regex_search(line, m, size)) {
      facts.Images.push_back(ImageFacts{Number(m[1]), Number(m[2]),
                                        Number(m[3]), Number(m[4])});
    } else if (line.rfind("\tImage is Interlaced", 0) == 0) {
      // The lines on interlacing and on the image's own map are matched without an image number;
      // they belong to the last size line read, so one must have come before.
      facts.Images.back().Interlaced = true;
    } else if (line == "\tImage Has Color Map.") {
      facts.Images.back().LocalMap = true;
    }
  }
  return true;
}

TEST(SharedGifsTest, EveryFileAtEveryLevel) {
  std::vector<fs::path> files = SharedGifs();
  if (files.empty()) GTEST_SKIP() << NO_SHARED_GIFS;
  for (const fs::path& path : files) {
    for (const char* level : {"-l", "-m", "-e"}) {
      RunResult result = RunOn(path, level);
      EXPECT_EQ(result.Status, 0) << path << " " << level;
      EXPECT_EQ(result.Console, Banner) << path << " " << level;
      EXPECT_NE(result.Report.find(path.filename().string()), std::string::npos)
          << path << " " << level;
    }
  }
}

TEST(SharedGifsTest, AgreesWithGiftext) {
  std::vector<fs::path> files = SharedGifs();
  if (files.empty()) GTEST_SKIP() << NO_SHARED_GIFS;
  if (std::system("command -v giftext >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "giftext (giflib-tools) is not installed";
  }
  size_t compared = 0;
  size_t images = 0;
  for (const fs::path& path : files) {
    GifFacts theirs;
    if (!FromGiftext(path, theirs)) {
      std::printf("giftext cannot read %s: not compared\n", path.c_str());
      continue;
    }
    ++compared;
    std::string name = path.filename().string();
    GifFacts ours = FromTrovik(RunOn(path, "-e").Report, name);
    EXPECT_EQ(ours.Width, theirs.Width) << name;
    EXPECT_EQ(ours.Height, theirs.Height) << name;
    EXPECT_EQ(ours.GlobalMap, theirs.GlobalMap) << name;
    // giftext tells the bits per pixel of the global map alone.
    if (theirs.GlobalMap) {
      EXPECT_EQ(ours.Bits, theirs.Bits) << name;
    }
    EXPECT_EQ(ours.Images.size(), theirs.Images.size()) << name;
    images += theirs.Images.size();
    for (size_t i = 0; i < std::min(ours.Images.size(), theirs.Images.size()); ++i) {
      EXPECT_EQ(ours.Images[i], theirs.Images[i]) << name << " image " << i + 1;
    }
  }
  std::printf("compared %zu of %zu files (%zu images) with giftext\n",
              compared, files.size(), images);
  // Without this the test would pass when giftext read no file, or when its output no longer
  // matched the patterns.
  EXPECT_GT(images, 0u);
}

// What giftext tells of the blocks: per image the graphic control before
// it (delay and transparent index, -1 for none; "none" when there is no
// control), per comment the text rows of its dump, and how many
// application blocks there are. giftext prints no loop count.
struct BlockFacts {
  std::vector<std::string> Controls;  // "delay/transparent" per image
  std::vector<std::vector<std::string>> Comments;
  size_t Applications = 0;
};

bool BlocksFromGiftext(const fs::path& path, BlockFacts& facts) {
  std::string command = "giftext '" + path.string() + "' 2>/dev/null";
  std::string text;
  if (!CommandOutput(command, text)) return false;
  const std::regex row(R"(^[0-9a-f]{5}: )");
  std::istringstream lines(text);
  // A control is printed before its image, so it waits in control until the next image line takes
  // it. The word none is what an image gets when no control came since the last one.
  std::string line, delay, transparent, control = "none";
  bool inComment = false;
  while (std::getline(lines, line)) {
    if (line.rfind("GIF89 graphics control", 0) == 0) {
      delay = transparent = "";
    } else if (line.rfind("\tDelayTime: ", 0) == 0) {
      delay = line.substr(12);
    } else if (line.rfind("\tTransparent Index: ", 0) == 0) {
      transparent = line.substr(20);
      control = delay + "/" + transparent;
    } else if (line.rfind("Image #", 0) == 0) {
      facts.Controls.push_back(control);
      control = "none";
    } else if (line.rfind("GIF89 comment", 0) == 0) {
      facts.Comments.emplace_back();
      inComment = true;
      // The heading is not a dump row, so without this jump the check at the end of the loop would
      // close the comment it has just opened.
      continue;
    } else if (line.rfind("GIF89 application block", 0) == 0) {
      ++facts.Applications;
    } else if (inComment && std::regex_search(line, row)) {
      facts.Comments.back().push_back(line);
      continue;
    }
    // Blank lines leave a comment open; the first other line that is no dump row closes it, so
    // that rows of later dumps are not taken for comment text.
    if (!line.empty()) inComment = false;
  }
  return true;
}

// Writes the same strings that BlocksFromGiftext makes, so the lists can be compared directly. A
// null delay means no control, hence none; a delay of 10 with a null index gives 10/-1, as giftext
// prints -1 for no transparent colour.
BlockFacts BlocksFromJson(const JsonValue& file) {
  BlockFacts facts;
  for (const JsonValue& image : file.Get("images")->Items) {
    const JsonValue* delay = image.Get("delay_cs");
    const JsonValue* transparent = image.Get("transparent_index");
    if (delay->Type == JsonValue::Kind::Null) {
      facts.Controls.push_back("none");
    } else {
      facts.Controls.push_back(delay->Text + "/" +
                               (transparent->Type == JsonValue::Kind::Null
                                    ? std::string("-1")
                                    : transparent->Text));
    }
  }
  for (const JsonValue& ext : file.Get("extensions")->Items) {
    // 255 and 254 are the GIF labels for application and comment extensions, compared as the
    // digits in the JSON. Each comment is one string here, where giftext gives a list of rows.
    if (ext.Get("label")->Text == "255") ++facts.Applications;
    if (ext.Get("label")->Text == "254") facts.Comments.push_back({ext.Get("text")->Text});
  }
  return facts;
}

bool Printable(const std::string& text) {
  for (char c : text) {
    // Bytes from 0x80 up fail either way: they are negative where char is signed, and above 0x7E
    // where it is not.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

TEST(SharedGifsTest, JsonBlocksAgreeWithGiftext) {
  std::vector<fs::path> files = SharedGifs();
  if (files.empty()) GTEST_SKIP() << "no shared GIF files in " TROVIK_SHARED_GIFS;
  if (std::system("command -v giftext >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "giftext (giflib-tools) is not installed";
  }
  size_t compared = 0, controls = 0, comments = 0;
  for (const fs::path& path : files) {
    BlockFacts theirs;
    if (!BlocksFromGiftext(path, theirs)) continue;
    std::string name = path.filename().string();
    RunResult run = RunOn(path, "--json");
    // The report's first line is dropped and all that follows is parsed as one JSON value. Without
    // a line break find gives npos, and npos + 1 is 0, so the whole report is parsed.
    std::string line = run.Report.substr(run.Report.find('\n') + 1);
    JsonValue file;
    std::string error;
    ASSERT_TRUE(ParseJson(line, file, error)) << name << ": " << error;
    BlockFacts ours = BlocksFromJson(file);
    ++compared;
    EXPECT_EQ(ours.Controls, theirs.Controls) << name;
    EXPECT_EQ(ours.Applications, theirs.Applications) << name;
    ASSERT_EQ(ours.Comments.size(), theirs.Comments.size()) << name;
    controls += theirs.Controls.size();
    for (size_t i = 0; i < ours.Comments.size(); ++i) {
      const std::string& text = ours.Comments[i].front();
      // Comments with control or non-ASCII characters, or of 4096 characters and more, are
      // compared by number only, not by text.
      if (!Printable(text) || text.size() >= 4096) continue;
      ++comments;
      // Each row of the dump ends with up to 16 characters of the text.
      for (std::string row : theirs.Comments[i]) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (row.size() <= 9) continue;  // the offset and a digit, no text
        // The text stands at the right end of a row. At most 16 characters are taken, and none of
        // the first 9: a row of 20 characters gives the last 11. Short texts leave padding in that
        // piece, so spaces at its front are dropped before the search.
        std::string tail = row.substr(row.size() - std::min<size_t>(16, row.size() - 9));
        while (!tail.empty() && tail.front() == ' ') tail.erase(0, 1);
        EXPECT_NE(text.find(tail), std::string::npos) << name << ": " << row;
      }
    }
  }
  std::printf("compared the blocks of %zu of %zu files (%zu images, %zu comments) "
              "with giftext; giftext shows no loop count\n",
              compared, files.size(), controls, comments);
  // controls grows by one per image, with or without a control, so this asks for at least one
  // compared image.
  EXPECT_GT(controls, 0u);
}

}  // namespace
