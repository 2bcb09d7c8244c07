// The CSV report: read back by a real CSV reader (Python's csv module,
// through tests/csv_against_json.py), every field of every row compared
// with the JSON Lines of the same run, on a tree of every kind of file and
// name and on the real GIF files of other encoders; its exact bytes; the
// options it refuses; and what a failure leaves of it, over the in-memory
// services.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "support/process_runner.h"
#include "support/report_texts.h"
#include "support/run_harness.h"

namespace {

GifBytes Screen(uint16_t width = 4, uint16_t height = 2) {
  GifBytes gif;
  Header(gif, "89a", width, height, ScreenPacked(true, 1));
  ColourTable(gif, 2);
  return gif;
}

void SmallImage(GifBytes& gif, bool interlaced = false) {
  IndexImage image;
  image.Width = 4;
  image.Height = 2;
  image.Bits = 1;
  image.Interlaced = interlaced;
  image.Pixels.assign(8, 1);
  Image(gif, image);
}

// Every kind of file the columns tell apart, under names that need quoting
// or are no UTF-8, in two directories.
void MakeTree(const std::string& root) {
  MakeDirectory(root + "/sub");
  GifBytes still = Screen();
  SmallImage(still);
  Trailer(still);
  WriteFile(root + "/still.gif", still.Data);
  WriteFile(root + "/a,b \"c\".gif", still.Data);
  WriteFile(root + "/line\nend\r.gif", still.Data);
  WriteFile(root + "/\xFF\x01" "bad.gif", still.Data);
  WriteFile(root + "/caf\xC3\xA9.gif", still.Data);

  GifBytes anim = Screen();
  NetscapeLoop(anim, 3);
  GraphicControl(anim, 10, 1, 2);
  SmallImage(anim);
  GraphicControl(anim, 250);
  SmallImage(anim, true);
  SmallImage(anim);  // no control: no delay
  Trailer(anim);
  WriteFile(root + "/anim.gif", anim.Data);

  GifBytes cut = anim;
  cut.Data.resize(cut.Data.size() - 9);  // inside the last image's data
  WriteFile(root + "/cut.gif", cut.Data);
  WriteFile(root + "/header.gif", "GIF89a\x10");  // no width, no screen
  WriteFile(root + "/gif.gif", "GIF");             // no version either
  GifBytes separator = Screen();
  SmallImage(separator);
  Byte(separator, ',');  // an image separator that is the last byte
  WriteFile(root + "/separator.gif", separator.Data);
  GifBytes stray = Screen();
  Bytes(stray, std::string_view("\x00\x07", 2));
  SmallImage(stray);
  Trailer(stray);
  Bytes(stray, "after");
  WriteFile(root + "/stray.gif", stray.Data);
  WriteFile(root + "/png.gif", "\x89PNG\r\n\x1a\n and more");
  WriteFile(root + "/empty.gif", "");
  WriteFile(root + "/sub/inner.gif", anim.Data);
  WriteFile(root + "/sub/text.gif", "plain text");
  const timespec old[2] = {{-315619200, 0}, {-315619200, 0}};  // 1960
  ASSERT_EQ(utimensat(AT_FDCWD, (root + "/still.gif").c_str(), old, 0), 0);
}

// The CSV and the JSON Lines of the same run with `args`, compared by the
// script; its answer.
void ExpectCsvAgreesWithJson(const std::string& directory,
                             const std::vector<std::string>& args, bool check) {
  TempDir out;
  std::vector<std::string> csvArgs = args, jsonArgs = args;
  csvArgs.insert(csvArgs.begin(), "--csv");
  jsonArgs.insert(jsonArgs.begin(), "--json");
  if (check) {
    csvArgs.insert(csvArgs.begin(), "--check");
    jsonArgs.insert(jsonArgs.begin(), "--check");
  }
  ProcessResult csv = RunTrovikBinary(csvArgs, directory);
  ProcessResult json = RunTrovikBinary(jsonArgs, directory);
  EXPECT_EQ(csv.Status, json.Status);
  EXPECT_EQ(csv.Err, json.Err);
  WriteFile(out.Path + "/report.csv", csv.Out);
  WriteFile(out.Path + "/report.jsonl", json.Out);
  std::string command = "python3 " + ShellQuoted(TROVIK_CSV_AGAINST_JSON) + " " +
                        ShellQuoted(out.Path + "/report.csv") + " " +
                        ShellQuoted(out.Path + "/report.jsonl");
  if (check) command += " --check";
  std::string answer;
  EXPECT_TRUE(CommandOutput(command, answer)) << answer;
  EXPECT_EQ(answer.compare(0, 5, "rows "), 0) << answer;
}

TEST(CsvReadBack, EveryFieldAgreesWithJsonLines) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: CSV not read back";
  TempDir tree;
  MakeTree(tree.Path);
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "no check");
    ExpectCsvAgreesWithJson(tree.Path, {"-r", "*"}, check);
  }
}

TEST(CsvReadBack, RealGifsAgreeWithJsonLines) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: CSV not read back";
  const std::string shared = TROVIK_SHARED_GIFS;
  ProcessResult probe = RunProcess({"/bin/test", "-d", shared}, "/");
  if (probe.Status != 0) GTEST_SKIP() << "no folder " << shared;
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "no check");
    ExpectCsvAgreesWithJson(shared, {"-r", "*.*"}, check);
  }
}

// The script itself finds a field that differs.
TEST(CsvReadBack, TheComparisonSeesADifference) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: CSV not read back";
  TempDir tree;
  MakeTree(tree.Path);
  ProcessResult csv = RunTrovikBinary({"--csv", "still.gif"}, tree.Path);
  ProcessResult json = RunTrovikBinary({"--json", "still.gif"}, tree.Path);
  std::string changed = csv.Out;
  const size_t at = changed.find(",4,2,");
  ASSERT_NE(at, std::string::npos) << changed;
  changed.replace(at, 5, ",4,3,");
  TempDir out;
  WriteFile(out.Path + "/report.csv", changed);
  WriteFile(out.Path + "/report.jsonl", json.Out);
  std::string answer;
  EXPECT_FALSE(CommandOutput("python3 " + ShellQuoted(TROVIK_CSV_AGAINST_JSON) + " " +
                                 ShellQuoted(out.Path + "/report.csv") + " " +
                                 ShellQuoted(out.Path + "/report.jsonl"),
                             answer));
  EXPECT_NE(answer.find("height is b'3', JSON says b'2'"), std::string::npos) << answer;
}

std::string SmallGif() {
  GifBytes gif = Screen();
  SmallImage(gif);
  Trailer(gif);
  return gif.Data;
}

const std::string HeaderRow =
    "path,name,size,mtime,gif,version,width,height,colors,global_color_table,"
    "bits_per_pixel,images,animated,duration_cs,loop_count,interlaced,"
    "lzw_bytes,truncated";

// The bytes themselves: CR LF after every record, true and false, empty
// fields for what a file lacks, the first finding as the table words it.
TEST(CsvBytes, HeaderRowsAndTheCheck) {
  MemoryServices memory, checkedMemory;
  const std::string gif = SmallGif();
  for (MemoryServices* m : {&memory, &checkedMemory}) {
    m->AddFile("/A.GIF", gif);
    m->AddFile("/B.GIF", gif.substr(0, gif.size() - 1));  // no trailer
    m->AddFile("/C.GIF", "%PDF-1.4");
  }
  const std::string size = std::to_string(gif.size());
  const std::string less = std::to_string(gif.size() - 1);
  const std::string at = "1970-01-01T00:00:00+00:00";
  RunResult plain = RunInMemory(memory, {"--csv"});
  EXPECT_EQ(plain.Status, 0);
  EXPECT_EQ(plain.Report,
            HeaderRow + "\r\n"
            "/A.GIF,A.GIF," + size + "," + at + ",true,89a,4,2,2,true,1,1,false,0,,false,3,false\r\n"
            "/B.GIF,B.GIF," + less + "," + at + ",true,89a,4,2,2,true,1,1,false,0,,false,3,false\r\n"
            "/C.GIF,C.GIF,8," + at + ",false,,,,,,,,,,,,,\r\n");
  EXPECT_EQ(plain.Console, ConsoleBanner);

  RunResult checked = RunInMemory(checkedMemory, {"--csv", "--check", "-e"});
  EXPECT_EQ(checked.Status, 0);
  EXPECT_EQ(checked.Report,
            HeaderRow + ",errors,warnings,first_finding\r\n"
            "/A.GIF,A.GIF," + size + "," + at + ",true,89a,4,2,2,true,1,1,false,0,,false,3,false,0,0,\r\n"
            "/B.GIF,B.GIF," + less + "," + at + ",true,89a,4,2,2,true,1,1,false,0,,false,3,false,0,1,"
            "warning: no trailer (file ends at 0x" + [&] {
              char hex[16];
              std::snprintf(hex, sizeof hex, "%zX", gif.size() - 1);
              return std::string(hex);
            }() + ")\r\n"
            "/C.GIF,C.GIF,8," + at + ",false,,,,,,,,,,,,,,0,1,warning: not a GIF file: PDF document\r\n");
  EXPECT_EQ(checked.Console, ConsoleBanner);
}

// An image's finding comes before the file's own, with its number, as in
// the table; a text with a comma is quoted.
TEST(CsvBytes, TheFirstFindingIsTheTablesFirst) {
  GifBytes gif = Screen(16, 16);
  SmallImage(gif);
  IndexImage image;
  image.Width = 16;
  image.Height = 16;
  image.Bits = 1;
  for (int i = 0; i < 256; ++i) image.Pixels.push_back(static_cast<uint8_t>(i / 3 % 2));
  Image(gif, image);
  gif.Data.resize(gif.Data.size() - 12);  // the second image cut in its data
  MemoryServices tableRun, csvRun;
  tableRun.AddFile("/A.GIF", gif.Data);
  csvRun.AddFile("/A.GIF", gif.Data);
  RunResult table = RunInMemory(tableRun, {"--check"});
  RunResult csv = RunInMemory(csvRun, {"--check", "--csv"});
  EXPECT_EQ(csv.Status, 3);
  EXPECT_EQ(csv.Status, table.Status);
  const size_t start = table.Report.find("   image 2: ");
  ASSERT_NE(start, std::string::npos) << table.Report;
  const size_t end = table.Report.find('\n', start);
  const std::string first = table.Report.substr(start + 3, end - start - 3);
  ASSERT_NE(first.find(','), std::string::npos) << first;
  EXPECT_NE(csv.Report.find(",1,1,\"" + first + "\"\r\n"), std::string::npos)
      << csv.Report;
}

// Any filespec, with or without -r, and -- before it; the header once.
TEST(CsvBytes, EveryInputForm) {
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Paths;
  } cases[] = {
      {{"--csv"}, {"/C.GIF"}},
      {{"--csv", "pics/*.gif"}, {"/pics/-odd.gif", "/pics/A.GIF"}},
      {{"--csv", "PICS/a.gif"}, {"/pics/A.GIF"}},
      {{"--csv", "--", "pics/-odd.gif"}, {"/pics/-odd.gif"}},
      {{"-r", "--csv"}, {"/C.GIF", "/pics/-odd.gif", "/pics/A.GIF", "/pics/sub/B.GIF"}},
      {{"/R", "--csv", "pics/*"}, {"/pics/-odd.gif", "/pics/A.GIF", "/pics/sub/B.GIF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.back());
    MemoryServices memory;
    memory.AddFile("/pics/A.GIF", SmallGif());
    memory.AddFile("/pics/-odd.gif", SmallGif());
    memory.AddFile("/pics/sub/B.GIF", SmallGif());
    memory.AddFile("/C.GIF", SmallGif());
    RunResult r = RunInMemory(memory, c.Args);
    EXPECT_EQ(r.Status, 0);
    std::string want = HeaderRow + "\r\n";
    std::vector<std::string> paths;
    size_t start = want.size();
    ASSERT_EQ(r.Report.compare(0, start, want), 0) << r.Report;
    for (size_t end; (end = r.Report.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      paths.push_back(r.Report.substr(start, r.Report.find(',', start) - start));
    }
    EXPECT_EQ(paths, c.Paths);
  }
}

// Each of --json and --csv is the whole of standard output; --quiet takes
// from the table alone.
TEST(CsvOptions, RefusesJsonAndQuiet) {
  const struct {
    std::vector<std::string> Args;
    const char* Note;
  } cases[] = {
      {{"--csv", "--json"}, "trovik: --csv does not combine with --json\n"},
      {{"--json", "--check", "--csv"}, "trovik: --csv does not combine with --json\n"},
      {{"--csv", "--check", "--quiet"}, "trovik: --quiet does not combine with --csv\n"},
      {{"--quiet", "--csv"}, "trovik: --quiet needs --check\n"},
  };
  for (const auto& c : cases) {
    MemoryServices memory;
    memory.AddFile("/A.GIF", SmallGif());
    RunResult r = RunInMemory(memory, c.Args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Report, "");
    EXPECT_EQ(r.Console, ConsoleBanner + c.Note + "\n");
  }
}

// A failure keeps its console note and gets no row, nor does the file it
// cut short; what came before stays, whole.
TEST(CsvFailures, KeepTheirNoteAndGetNoRow) {
  const std::string gif = SmallGif();
  const std::string row =
      "/A.GIF,A.GIF," + std::to_string(gif.size()) +
      ",1970-01-01T00:00:00+00:00,true,89a,4,2,2,true,1,1,false,0,,false,3,false\r\n";
  {
    MemoryServices memory;
    memory.AddFile("/A.GIF", gif);
    memory.AddFile("/B.GIF", gif);
    memory.AddFile("/C.GIF", gif);
    memory.Faults.FailOpen["/B.GIF"] = EACCES;
    RunResult r = RunInMemory(memory, {"--csv"});
    // The run goes on with the next file.
    std::string rowC = row;
    rowC.replace(0, 12, "/C.GIF,C.GIF");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Report, HeaderRow + "\r\n" + row + rowC);
    EXPECT_EQ(r.Console, ConsoleBanner + "trovik: /B.GIF: Permission denied\n");
  }
  {
    GifBytes large;
    Header(large, "89a", 16, 16, ScreenPacked(false, 1));
    ImageDescriptor(large, 0, 0, 16, 16, ImagePacked(false, false, 1));
    Byte(large, 2);
    SubBlocks(large, std::vector<uint8_t>(156, 255), 0x11);
    Terminator(large);
    Trailer(large);
    MemoryServices memory;
    memory.AddFile("/A.GIF", gif);
    memory.AddFile("/B.GIF", large.Data);
    memory.Faults.FailReadAt["/B.GIF"] = 35000;
    RunResult r = RunInMemory(memory, {"--csv", "--check"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Report.find("B.GIF"), std::string::npos) << r.Report;
    EXPECT_EQ(r.Console, ConsoleBanner + "trovik: /B.GIF: Input/output error\n");
  }
  {
    MemoryServices memory;
    memory.AddDirectory("/locked");
    memory.AddFile("/open/A.GIF", gif);
    memory.Faults.FailChangeInto["/locked"] = EACCES;
    RunResult r = RunInMemory(memory, {"-r", "--csv"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Report, HeaderRow + "\r\n/open" + row);
    EXPECT_EQ(r.Console, ConsoleBanner + "trovik: /locked: Permission denied\n");
  }
}

// The refusals: an invalid directory leaves the header alone; no memory
// for the list, which the table says on standard output, gets a note.
TEST(CsvFailures, TheRefusals) {
  MemoryServices missing;
  RunResult r = RunInMemory(missing, {"--csv", "nosuch/*.gif"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Report, HeaderRow + "\r\n");
  EXPECT_EQ(r.Console, ConsoleBanner + "trovik: nosuch: No such file or directory\n");

  MemoryServices full;
  full.AddFile("/A.GIF", SmallGif());
  full.Faults.FailAllocation = 2;  // the read buffer is the first
  // Memory that stays out: with the listing's threads the list is made
  // again without them, and fails again.
  full.Faults.FailAllocationsAfter = 3;
  r = RunInMemory(full, {"--csv"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Report, HeaderRow + "\r\n");
  EXPECT_EQ(r.Console,
            ConsoleBanner + "trovik: /: not enough memory for the list of files\n");
}

}  // namespace
