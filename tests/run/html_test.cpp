// The page of --html: parsed strictly (as XML, and by tidy where it is
// installed) and read back card by card against the JSON Lines of the same
// run, on a tree of the samples, broken copies, hostile names and the real
// GIF files of other encoders; the same bytes for any --jobs; the exact
// bytes of its cards; the options it refuses; what a failure leaves of it;
// and, where a browser is installed, the page as a browser shows it.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gif_writer.h"
#include "support/process_runner.h"
#include "support/report_texts.h"
#include "support/run_harness.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::string text;
  EXPECT_TRUE(CommandOutput("cat " + ShellQuoted(path), text)) << path;
  return text;
}

GifBytes Screen(uint16_t width = 4, uint16_t height = 2) {
  GifBytes gif;
  Header(gif, "89a", width, height, ScreenPacked(true, 1));
  ColourTable(gif, 2);
  return gif;
}

void SmallImage(GifBytes& gif) {
  IndexImage image;
  image.Width = 4;
  image.Height = 2;
  image.Bits = 1;
  image.Pixels = {0, 1, 1, 0, 1, 0, 0, 1};
  Image(gif, image);
}

std::string SmallGif() {
  GifBytes gif = Screen();
  SmallImage(gif);
  Trailer(gif);
  return gif.Data;
}

// The samples, broken copies of them, files that are no GIF, and names
// that markup, URLs and UTF-8 would each take for something else, in a
// tree of two levels.
void MakeTree(const std::string& root) {
  const std::string samples = TROVIK_SOURCE_DIR "/samples";
  MakeDirectory(root + "/samples");
  MakeDirectory(root + "/odd names");
  std::string copied;
  ASSERT_TRUE(CommandOutput("cp " + ShellQuoted(samples) + "/* " +
                                ShellQuoted(root + "/samples/"),
                            copied));
  const std::string anim = ReadWhole(samples + "/ANIMLOOP.GIF");
  const std::string still = ReadWhole(samples + "/lace89.gif");
  WriteFile(root + "/samples/cut-anim.gif", anim.substr(0, anim.size() * 2 / 3));
  WriteFile(root + "/samples/cut-still.gif", still.substr(0, still.size() / 2));
  WriteFile(root + "/samples/no-trailer.gif", still.substr(0, still.size() - 1));
  WriteFile(root + "/samples/header-only.gif", "GIF89a\x10");
  WriteFile(root + "/samples/png.gif", "\x89PNG\r\n\x1a\n and more");
  const std::string odd = root + "/odd names/";
  for (const char* name :
       {"<script>alert(1)<\\script>.gif", "quote\"and'apostrophe.gif",
        "a&b&amp;.gif", "%2e%2E.gif", "blank #hash ?query.gif",
        "\x80\xFF\xC3(bytes).gif", "caf\xC3\xA9.gif", "ctrl\x01\x7F.gif",
        "colon:first.gif"}) {
    WriteFile(odd + name, SmallGif());
  }
  WriteFile(odd + "<b>not a gif<b>.gif", "plain text");
}

std::string HtmlCheck(const std::vector<std::string>& words) {
  std::string command = "python3 " + ShellQuoted(TROVIK_HTML_CHECK);
  for (const std::string& word : words) command += " " + ShellQuoted(word);
  return command;
}

// The page and the JSON Lines of a run with `args` in `directory`, read
// back by the script; the page's bytes.
std::string ExpectPageAgreesWithJson(const std::string& directory,
                                     std::vector<std::string> args, bool check) {
  if (check) args.insert(args.begin(), "--check");
  std::vector<std::string> htmlArgs = args, jsonArgs = args;
  htmlArgs.insert(htmlArgs.begin(), "--html");
  jsonArgs.insert(jsonArgs.begin(), "--json");
  ProcessResult page = RunTrovikBinary(htmlArgs, directory);
  ProcessResult json = RunTrovikBinary(jsonArgs, directory);
  EXPECT_EQ(page.Status, json.Status);
  EXPECT_EQ(page.Err, json.Err);
  TempDir out;
  WriteFile(out.Path + "/page.html", page.Out);
  WriteFile(out.Path + "/report.jsonl", json.Out);
  std::vector<std::string> words = {"against-json", out.Path + "/page.html",
                                    out.Path + "/report.jsonl",
                                    PhysicalPath(directory)};
  if (check) words.push_back("--check");
  std::string answer;
  EXPECT_TRUE(CommandOutput(HtmlCheck(words) + " 2>&1", answer)) << answer;
  EXPECT_EQ(answer.compare(0, 6, "cards "), 0) << answer;
  // tidy knows HTML5 but for the newest attributes (loading), which it
  // warns of: errors alone fail.
  if (HaveTool("tidy")) {
    std::string errors;
    CommandOutput("tidy -errors -quiet " + ShellQuoted(out.Path + "/page.html") +
                      " 2>&1",
                  errors);
    EXPECT_EQ(errors.find("Error:"), std::string::npos) << errors;
  }
  return page.Out;
}

TEST(HtmlReadBack, EveryFileHasItsCardWithItsStatus) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: the page not read back";
  TempDir tree;
  MakeTree(tree.Path);
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "no check");
    ExpectPageAgreesWithJson(tree.Path, {"-r", "*"}, check);
  }
}

// The real files, reported from a directory beside them: their pictures'
// paths lead up and over.
TEST(HtmlReadBack, RealGifsFromAnotherDirectory) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed: the page not read back";
  const std::string shared = TROVIK_SHARED_GIFS;
  ProcessResult probe = RunProcess({"/bin/test", "-d", shared}, "/");
  if (probe.Status != 0) GTEST_SKIP() << "no folder " << shared;
  TempDir start;
  const std::string physical = PhysicalPath(shared);
  for (bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "no check");
    ExpectPageAgreesWithJson(start.Path, {"-r", physical + "/*.*"}, check);
  }
}

// Workers make the cards apart and the run writes them at their turn; the
// summary counts theirs as its own.
TEST(HtmlReadBack, TheSameBytesForAnyJobs) {
  TempDir tree;
  MakeTree(tree.Path);
  for (int i = 0; i < 40; ++i) {
    WriteFile(tree.Path + "/samples/copy" + std::to_string(i) + ".gif",
              i % 3 == 0 ? SmallGif().substr(0, 20) : SmallGif());
  }
  const ProcessResult one = RunTrovikBinary({"--html", "--check", "-r", "--jobs=1", "*"}, tree.Path);
  for (const char* jobs : {"--jobs=2", "--jobs=8"}) {
    const ProcessResult many = RunTrovikBinary({"--html", "--check", "-r", jobs, "*"}, tree.Path);
    EXPECT_EQ(many.Out, one.Out) << jobs;
    EXPECT_EQ(many.Status, one.Status) << jobs;
  }
  EXPECT_NE(one.Out.find("<li><a href=\"#error\">"), std::string::npos);
}

// The part of the page between its fixed head and its summary.
std::string PageMain(const std::string& page) {
  const size_t start = page.find("<main>\n");
  const size_t end = page.find("</main>\n");
  if (start == std::string::npos || end == std::string::npos) return "no main in " + page;
  return page.substr(start + 7, end - start - 7);
}

std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

const std::string Epoch =
    "<dt>date</dt><dd><time datetime=\"1970-01-01T00:00:00+00:00\">1970-01-01 00:00</time></dd>\n";

std::string GifCard(const std::string& name, const std::string& status,
                    const std::string& size, const std::string& findings = "") {
  std::string card = "<article class=\"card\" data-status=\"" + status +
                     "\" data-animated=\"false\">\n";
  if (status != "ok") card += "<p class=\"status\">" + status + "</p>\n";
  return card +
         "<a class=\"picture\" href=\"" + name + "\"><img src=\"" + name +
         "\" alt=\"\" loading=\"lazy\" class=\"enlarged\" width=\"4\" height=\"2\"/></a>\n"
         "<h3 class=\"name\">" + name + "</h3>\n"
         "<dl class=\"facts\">\n"
         "<dt>screen</dt><dd>4 \xC3\x97 2</dd>\n"
         "<dt>colours</dt><dd>2</dd>\n"
         "<dt>frames</dt><dd>1</dd>\n"
         "<dt>duration</dt><dd>0.00 s</dd>\n"
         "<dt>loop</dt><dd>none</dd>\n"
         "<dt>size</dt><dd>" + size + " bytes</dd>\n" + Epoch +
         "</dl>\n" + findings + "</article>\n";
}

// The bytes of each kind of card, with the directory's heading and counts.
TEST(HtmlBytes, TheCardsOfEachStatus) {
  MemoryServices memory;
  const std::string gif = SmallGif();
  memory.AddFile("/A.GIF", gif);
  memory.AddFile("/B.GIF", gif.substr(0, gif.size() - 1));  // no trailer
  memory.AddFile("/C.GIF", "%PDF-1.4");
  memory.AddFile("/D.GIF", gif);
  memory.Faults.FailOpen["/D.GIF"] = EACCES;
  const std::string size = std::to_string(gif.size());
  const std::string less = std::to_string(gif.size() - 1);
  RunResult r = RunInMemory(memory, {"--html", "--check"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Console, ConsoleBanner + "trovik: /D.GIF: Permission denied\n");
  EXPECT_EQ(PageMain(r.Report),
            "<section class=\"directory\">\n<h2>/</h2>\n<p class=\"files\">4 files</p>\n"
            "<div class=\"cards\">\n" +
                GifCard("A.GIF", "ok", size) +
                GifCard("B.GIF", "warning", less,
                        "<ul class=\"findings\">\n"
                        "<li class=\"warning\">warning: no trailer (file ends at " +
                            Hex(gif.size() - 1) + ")</li>\n</ul>\n") +
                "<article class=\"card\" data-status=\"not-gif\" data-animated=\"false\">\n"
                "<p class=\"status\">not a GIF file</p>\n"
                "<div class=\"picture\">no picture</div>\n"
                "<h3 class=\"name\">C.GIF</h3>\n"
                "<dl class=\"facts\">\n"
                "<dt>format</dt><dd>PDF document</dd>\n"
                "<dt>size</dt><dd>8 bytes</dd>\n" + Epoch + "</dl>\n"
                "</article>\n"
                "<article class=\"card\" data-status=\"unreadable\" data-animated=\"false\">\n"
                "<p class=\"status\">unreadable</p>\n"
                "<h3 class=\"name\">D.GIF</h3>\n"
                "<p class=\"reason\">Permission denied</p>\n"
                "</article>\n"
                "</div>\n"
                "<p class=\"tally\">2 GIF files, 0 animated, 1 with warnings, 1 not GIF, 1 unreadable</p>\n"
                "</section>\n");
  EXPECT_NE(r.Report.find("<li><a href=\"#ok\">1 ok</a></li>\n"
                          "<li><a href=\"#warning\">1 with warnings</a></li>\n"
                          "<li><a href=\"#error\">0 with errors</a></li>\n"
                          "<li><a href=\"#not-gif\">1 not GIF</a></li>\n"
                          "<li><a href=\"#unreadable\">1 unreadable</a></li>\n"),
            std::string::npos)
      << r.Report;
  EXPECT_EQ(r.Report.find("ended early"), std::string::npos);
  EXPECT_EQ(r.Report.compare(r.Report.size() - 8, 8, "</html>\n"), 0);
}

// A file cut by a failure in its reading leaves no card of what was read,
// only the one of its failure; the head names the start directory.
TEST(HtmlFailures, AReadFailureLeavesTheUnreadableCardAlone) {
  GifBytes large;
  Header(large, "89a", 16, 16, ScreenPacked(false, 1));
  ImageDescriptor(large, 0, 0, 16, 16, ImagePacked(false, false, 1));
  Byte(large, 2);
  SubBlocks(large, std::vector<uint8_t>(156, 255), 0x11);
  Terminator(large);
  Trailer(large);
  MemoryServices memory;
  memory.AddFile("/pics/A.GIF", large.Data);
  memory.Faults.FailReadAt["/pics/A.GIF"] = 35000;
  RunResult r = RunInMemory(memory, {"--html", "--check", "pics"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Console, ConsoleBanner + "trovik: /pics/A.GIF: Input/output error\n");
  EXPECT_EQ(PageMain(r.Report),
            "<section class=\"directory\">\n<h2>/pics</h2>\n<p class=\"files\">1 file</p>\n"
            "<div class=\"cards\">\n"
            "<article class=\"card\" data-status=\"unreadable\" data-animated=\"false\">\n"
            "<p class=\"status\">unreadable</p>\n"
            "<h3 class=\"name\">A.GIF</h3>\n"
            "<p class=\"reason\">Input/output error</p>\n"
            "</article>\n"
            "</div>\n"
            "<p class=\"tally\">0 GIF files, 0 animated, 1 unreadable</p>\n"
            "</section>\n");
  EXPECT_NE(r.Report.find("<title>GIF files of /</title>"), std::string::npos);
}

// The refusals and the notes stand in the page, outside the grid of cards;
// a page is whole whatever its run met.
TEST(HtmlFailures, TheRefusalsAndNotes) {
  MemoryServices memory;
  memory.AddDirectory("/locked");
  memory.AddFile("/open/A.GIF", SmallGif());
  memory.Faults.FailChangeInto["/locked"] = EACCES;
  RunResult r = RunInMemory(memory, {"--html", "-r", "nosuch/*.gif", "*.gif"});
  EXPECT_EQ(r.Status, 1);
  const std::string main = PageMain(r.Report);
  const std::string start =
      "<p class=\"note\">NOSUCH is not a valid directory.</p>\n"
      "<p class=\"note\">nosuch: No such file or directory</p>\n"
      "<section class=\"directory\">\n<h2>/</h2>\n"
      "<p class=\"files\">No Files Found!</p>\n</section>\n"
      "<p class=\"note\">/locked: Permission denied</p>\n"
      "<section class=\"directory\">\n<h2>/open</h2>\n";
  EXPECT_EQ(main.substr(0, start.size()), start)
      << main;
  EXPECT_EQ(r.Report.compare(r.Report.size() - 8, 8, "</html>\n"), 0);
}

// The pictures' paths, from the start directory, in the order of the
// cards, for every form of input.
std::vector<std::string> PicturePaths(const std::string& page) {
  std::vector<std::string> paths;
  const std::string mark = "<img src=\"";
  for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at)) {
    at += mark.size();
    paths.push_back(page.substr(at, page.find('"', at) - at));
  }
  return paths;
}

TEST(HtmlBytes, EveryInputForm) {
  const struct {
    std::vector<std::string> Args;
    std::vector<std::string> Paths;
  } cases[] = {
      {{"--html"}, {"C.GIF"}},
      {{"--html", "pics/*.gif"}, {"pics/-odd.gif", "pics/A.GIF"}},
      {{"--html", "PICS/a.gif"}, {"pics/A.GIF"}},
      {{"--html", "--", "pics/-odd.gif"}, {"pics/-odd.gif"}},
      {{"--html", "pics/sub/b.gif", "C.GIF"}, {"pics/sub/B.GIF", "C.GIF"}},
      {{"-r", "--html"}, {"C.GIF", "pics/-odd.gif", "pics/A.GIF", "pics/sub/B.GIF"}},
      {{"/R", "--html", "pics/*"}, {"pics/-odd.gif", "pics/A.GIF", "pics/sub/B.GIF"}},
      {{"--html", "--files-from=list"}, {"pics/sub/B.GIF", "pics/A.GIF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.back());
    MemoryServices memory;
    memory.AddFile("/pics/A.GIF", SmallGif());
    memory.AddFile("/pics/-odd.gif", SmallGif());
    memory.AddFile("/pics/sub/B.GIF", SmallGif());
    memory.AddFile("/C.GIF", SmallGif());
    memory.AddFile("/list", "pics/sub/B.GIF\npics/A.GIF\n");
    RunResult r = RunInMemory(memory, c.Args);
    EXPECT_EQ(r.Status, 0) << r.Console;
    EXPECT_EQ(PicturePaths(r.Report), c.Paths);
  }
}

// A break ends the page as every end does, whole, its summary saying
// that the run ended early; no card of a file after the break.
TEST(HtmlFailures, ABreakLeavesAWholePageThatSaysSo) {
  MemoryServices memory;
  for (int i = 0; i < 300; ++i) {
    memory.AddFile("/F" + std::to_string(1000 + i) + ".GIF", SmallGif());
  }
  memory.Faults.BreakAfterWrite = 1;
  RunResult r = RunInMemory(memory, {"--html"});
  EXPECT_EQ(r.Status, 255);
  const size_t cards = [&] {
    size_t n = 0;
    for (size_t at = r.Report.find("<article "); at != std::string::npos;
         at = r.Report.find("<article ", at + 1)) {
      ++n;
    }
    return n;
  }();
  EXPECT_GT(cards, 0u);
  EXPECT_LT(cards, 300u);
  EXPECT_NE(r.Report.find("<p class=\"ended\">The run ended early"), std::string::npos);
  EXPECT_NE(r.Report.find("</div>\n</section>\n</main>\n<section class=\"summary\""), std::string::npos);
  EXPECT_EQ(r.Report.compare(r.Report.size() - 8, 8, "</html>\n"), 0);
}

// --html is the whole of standard output, as --json and --csv each are.
TEST(HtmlOptions, RefusesJsonCsvAndQuiet) {
  const struct {
    std::vector<std::string> Args;
    const char* Note;
  } cases[] = {
      {{"--html", "--json"}, "trovik: --html does not combine with --json\n"},
      {{"--csv", "--check", "--html"}, "trovik: --html does not combine with --csv\n"},
      {{"--html", "--check", "--quiet"}, "trovik: --quiet does not combine with --html\n"},
      {{"--quiet", "--html"}, "trovik: --quiet needs --check\n"},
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

// The first browser the system has, "" for none.
std::string FindBrowser() {
  for (const char* name : {"chromium-headless-shell", "chromium", "chromium-browser"}) {
    std::string path;
    if (CommandOutput(std::string("command -v ") + name, path)) {
      return path.substr(0, path.find('\n'));
    }
  }
  return "";
}

// The page opened from file:// by a browser that runs as the tests do (as
// root in CI: without its sandbox), its script run; what the browser wrote
// on standard output, its console's lines in `console`.
std::string Browse(const std::string& browser, const std::string& work,
                   const std::string& url, const std::string& what,
                   std::string& console) {
  const std::string log = work + "/browser.log";
  std::string out;
  const std::string command =
      "timeout 120 " + ShellQuoted(browser) +
      " --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars"
      " --user-data-dir=" + ShellQuoted(work + "/profile") +
      " --window-size=1280,1600 --virtual-time-budget=10000"
      " --enable-logging=stderr --v=0 " + what + " " + ShellQuoted(url) +
      " 2>" + ShellQuoted(log);
  EXPECT_TRUE(CommandOutput(command, out)) << command;
  std::string lines;
  CommandOutput("grep CONSOLE " + ShellQuoted(log), lines);
  console += lines;
  return out;
}

// Records each image's natural width once the page has loaded, every image
// fetched at once rather than as it scrolls into view.
const char* const NaturalWidthProbe =
    "<script>\n"
    "document.querySelectorAll('img').forEach(function (i) { i.loading = 'eager'; });\n"
    "window.addEventListener('load', function () {\n"
    "  document.querySelectorAll('img').forEach(function (i) {\n"
    "    i.setAttribute('data-natural-width', String(i.naturalWidth)); });\n"
    "});\n"
    "</script>\n";

// One test, since each step starts the browser: the page loads from
// file:// with nothing on the console, every whole GIF's picture decodes,
// the filter from the address shows the broken cards alone, and a
// screenshot is no blank page.
TEST(HtmlInBrowser, LoadsFiltersAndShows) {
  const std::string browser = FindBrowser();
  if (browser.empty()) {
    GTEST_SKIP() << "no chromium-headless-shell or chromium: the page is not "
                    "tried in a browser (tools/install-deps test installs one)";
  }
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir tree;
  MakeTree(tree.Path);
  ProcessResult page = RunTrovikBinary({"--html", "--check", "-r", "*"}, tree.Path);
  ASSERT_EQ(page.Status, 3) << page.Err;
  const std::string dir = PhysicalPath(tree.Path);
  WriteFile(dir + "/index.html", page.Out);
  std::string probed = page.Out;
  probed.insert(probed.rfind("</body>"), NaturalWidthProbe);
  WriteFile(dir + "/probe.html", probed);
  TempDir work;
  std::string console;
  auto shownCards = [&](const std::string& dom) {
    WriteFile(work.Path + "/dom.html", dom);
    std::string cards;
    EXPECT_TRUE(CommandOutput(HtmlCheck({"shown", work.Path + "/dom.html"}), cards));
    return cards;
  };

  const std::string all = shownCards(
      Browse(browser, work.Path, "file://" + dir + "/probe.html", "--dump-dom", console));
  size_t whole = 0, errors = 0;
  for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = all.substr(at, end - at);
    SCOPED_TRACE(line);
    EXPECT_NE(line.find(" shown "), std::string::npos);
    if (line.compare(0, 3, "ok ") == 0) {
      ++whole;
      EXPECT_EQ(line.find(" 0"), std::string::npos) << "a whole GIF not drawn";
      EXPECT_EQ(line.find(" -"), std::string::npos);
    }
    if (line.compare(0, 6, "error ") == 0) ++errors;
  }
  EXPECT_GT(whole, 10u) << all;
  EXPECT_GT(errors, 2u) << all;

  const std::string broken = shownCards(
      Browse(browser, work.Path, "file://" + dir + "/index.html#error", "--dump-dom", console));
  size_t shown = 0;
  for (size_t at = 0, end; (end = broken.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = broken.substr(at, end - at);
    const bool error = line.compare(0, 6, "error ") == 0;
    EXPECT_EQ(line.find(" shown") != std::string::npos, error) << line;
    shown += error ? 1 : 0;
  }
  EXPECT_EQ(shown, errors) << broken;

  Browse(browser, work.Path, "file://" + dir + "/index.html",
         "--screenshot=" + ShellQuoted(work.Path + "/shot.png"), console);
  std::string picture;
  EXPECT_TRUE(CommandOutput(HtmlCheck({"png", work.Path + "/shot.png"}), picture)) << picture;
  unsigned width = 0, height = 0, colours = 0;
  ASSERT_EQ(std::sscanf(picture.c_str(), "%u %u %u", &width, &height, &colours), 3) << picture;
  EXPECT_EQ(width, 1280u);
  EXPECT_GT(colours, 20u) << "the screenshot is nearly blank";
  EXPECT_EQ(console, "") << "the console said something";
}

}  // namespace
