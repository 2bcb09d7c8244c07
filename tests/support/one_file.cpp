#include "support/one_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "support/json_check.h"
#include "support/memory_services.h"
#include "report/decimal_digits.h"
#include "report/html_text.h"
#include "report/report_layout.h"
#include "support/report_texts.h"
#include "support/run_harness.h"

namespace {

const std::string OneFileHeading = Heading("/", "1 File.");
const std::string ExtensiveRule = std::string(65, ' ') + "---------\n";

struct Problems {
  std::string Text;
  void Add(const char* level, const std::string& what) {
    Text += level;
    Text += ": ";
    Text += what;
    Text += '\n';
  }
};

uint8_t ByteAt(const std::string& content, size_t offset) {
  return offset < content.size() ? static_cast<uint8_t>(content[offset]) : 0;
}

// The file line at Limited and Extensive as the header's bytes make it; the
// bytes a short file lacks count as 0.
std::string FileLine(const std::string& content) {
  unsigned width = ByteAt(content, 6) | ByteAt(content, 7) << 8;
  unsigned height = ByteAt(content, 8) | ByteAt(content, 9) << 8;
  uint8_t packed = ByteAt(content, 10);
  unsigned bits = (packed & 7u) + 1;
  char line[128];
  std::snprintf(line, sizeof line,
                "%-12s%5u%5u%4u   %s%2u Bits/Pix   03/07/91   %9zu", "A.GIF",
                width, height, 1u << bits,
                (packed & 0x80) != 0 ? "Glob. Map  " : "No Glob.   ", bits,
                content.size());
  return line;
}

bool CutSuffix(std::string_view& text, std::string_view suffix) {
  if (text.size() < suffix.size() ||
      text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  text.remove_suffix(suffix.size());
  return true;
}

// A number right-justified to `width`, taken off the end of `text`.
bool CutNumber(std::string_view& text, size_t width, uint64_t& value) {
  size_t digits = 0;
  while (digits < text.size() && digits < 20) {
    char c = text[text.size() - 1 - digits];
    if (c < '0' || c > '9') break;
    ++digits;
  }
  if (digits == 0) return false;
  value = 0;
  for (char c : text.substr(text.size() - digits)) value = value * 10 + (c - '0');
  text.remove_suffix(digits);
  size_t blanks = width > digits ? width - digits : 0;
  return CutSuffix(text, std::string(blanks, ' '));
}

bool CutYesNo(std::string_view& text) {
  return CutSuffix(text, "Yes") || CutSuffix(text, " No");
}

size_t Occurrences(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

struct ImageLine {
  uint64_t Number = 0;
  uint64_t Lzw = 0;
};

// A field of blanks and then at least one digit, filling all of `field`.
bool FieldNumber(std::string_view field, uint64_t& value) {
  return CutNumber(field, field.size(), value) && field.empty();
}

// The image lines of an Extensive entry: each ends a line of the report and
// is 74 columns wide, its fields in fixed columns (the widest values fill
// them); warnings may stand before it on the same line.
std::vector<ImageLine> ImageLines(std::string_view entry) {
  std::vector<ImageLine> found;
  size_t start = 0;
  while (start < entry.size()) {
    size_t end = entry.find('\n', start);
    if (end == std::string_view::npos) end = entry.size();
    std::string_view line = entry.substr(start, end - start);
    start = end + 1;
    if (line.size() < 74) continue;
    std::string_view image = line.substr(line.size() - 74);
    std::string_view local = image.substr(53, 3), lace = image.substr(59, 3);
    ImageLine parsed;
    uint64_t field;
    if (FieldNumber(image.substr(0, 25), parsed.Number) &&
        FieldNumber(image.substr(25, 7), field) &&
        FieldNumber(image.substr(32, 5), field) &&
        FieldNumber(image.substr(37, 7), field) &&
        FieldNumber(image.substr(44, 6), field) && image.substr(50, 3) == "   " &&
        (local == "Yes" || local == " No") && image.substr(56, 3) == "   " &&
        (lace == "Yes" || lace == " No") &&
        FieldNumber(image.substr(62, 12), parsed.Lzw)) {
      found.push_back(parsed);
    }
  }
  return found;
}

// A run that ended normally and left nothing behind; `label` names it in
// the problems, the level when null. A run with --check may also end
// with 3, a file with errors.
RunResult RunChecked(MemoryServices& memory, const std::vector<std::string>& args,
                     Problems& problems, const char* label = nullptr) {
  RunResult result = RunInMemory(memory, args);
  std::string joined;
  for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
  const char* level = label != nullptr ? label : joined.c_str();
  bool checking = std::find(args.begin(), args.end(), "--check") != args.end();
  bool quiet = std::find(args.begin(), args.end(), "--quiet") != args.end();
  if (result.Status != 0 && !(checking && result.Status == 3)) {
    problems.Add(level, "status " + std::to_string(result.Status));
  }
  // --quiet writes no banner.
  if (result.Console != (quiet ? "" : Banner)) {
    problems.Add(level, "console: " + result.Console);
  }
  if (memory.OpenFiles() != 0) problems.Add(level, "a file was left open");
  if (memory.LiveBlocks != 0) problems.Add(level, "a heap block was not released");
  if (memory.CurrentPath() != "/") problems.Add(level, "not back where it started");
  if (!memory.ReportClosed) problems.Add(level, "standard output not closed");
  return result;
}

RunResult RunAt(const std::string& content, const std::vector<std::string>& args,
                Problems& problems, const std::string& name = "A.GIF") {
  MemoryServices memory;
  memory.AddFile("/" + name, content, March7th1991);
  return RunChecked(memory, args, problems);
}

// A GIF file with some 40,000 bytes of 0xAB in a comment: read before another
// file, it leaves the read buffer full of bytes that file does not hold.
std::string Spoiler() {
  std::string gif("GIF89a\x01\x00\x01\x00\x00\x00\x00!\xfe", 15);
  for (int block = 0; block < 160; ++block) {
    gif += '\xff';
    gif.append(255, '\xab');
  }
  gif += std::string("\x00;", 2);
  return gif;
}

// The same file after the spoiler, and with a size query that tells 1000
// bytes more than the file holds (it shrank after the query): the file's
// entry must be the one it has alone. `alone` is its Extensive report.
void CheckAfterAnotherFile(const std::string& content, bool isGif,
                           const std::string& alone, Problems& problems) {
  static const std::string spoilerAlone =
      RunAt(Spoiler(), {"-e"}, problems, "0.GIF").Report;
  const std::string spoilerEntry = spoilerAlone.substr(
      OneFileHeading.size(), spoilerAlone.size() - OneFileHeading.size() - 2);
  // After the entry: the empty line that follows a GIF file, the handler's
  // line end.
  size_t tail = isGif ? 2 : 1;
  if (alone.size() < OneFileHeading.size() + tail) return;  // reported already
  const std::string entry =
      alone.substr(OneFileHeading.size(), alone.size() - OneFileHeading.size() - tail);

  MemoryServices memory;
  memory.AddFile("/0.GIF", Spoiler(), March7th1991);
  memory.AddFile("/A.GIF", content, March7th1991);
  memory.Faults.StaleSize["/A.GIF"] = content.size() + 1000;
  RunResult result = RunChecked(memory, {"-e"}, problems, "-e after another file");
  if (result.Report != "Processing Directory: / ... 2 Files.\n" + spoilerEntry +
                           entry + (isGif ? "\n\n" : "\n")) {
    problems.Add("-e", "entry differs after another file or with a stale size");
  }
}

uint64_t NumberOf(const JsonValue* value) {
  if (value == nullptr || value->Type != JsonValue::Kind::Number) return ~uint64_t{0};
  return std::stoull(value->Text);
}

// The JSON Lines of the same file: two lines that parse, the directory and
// the file, which tell what the table tells. Returns the file's line, or
// null when it is not there.
const JsonValue* CheckJsonLines(const std::string& content, bool isGif,
                                JsonValue& lines, Problems& problems) {
  const std::string report = RunAt(content, {"--json"}, problems).Report;
  size_t firstEnd = report.find('\n');
  if (firstEnd == std::string::npos || report.back() != '\n' ||
      report.find('\n', firstEnd + 1) != report.size() - 1) {
    problems.Add("--json", "not two lines");
    return nullptr;
  }
  JsonValue directory;
  std::string error;
  if (!ParseJson(report.substr(0, firstEnd), directory, error) ||
      !ParseJson(report.substr(firstEnd + 1), lines, error)) {
    problems.Add("--json", "not JSON: " + error);
    return nullptr;
  }
  const JsonValue* gif = lines.Get("gif");
  if (NumberOf(directory.Get("files")) != 1 || gif == nullptr ||
      gif->Type != JsonValue::Kind::Bool || gif->Bool != isGif ||
      NumberOf(lines.Get("size")) != content.size()) {
    problems.Add("--json", "directory or file facts differ from the table");
  }
  return &lines;
}

std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos;
       start = end + 1) {
    lines.emplace_back(text.substr(start, end - start));
  }
  return lines;
}

// A table finding line as --quiet writes it: the path in front, the
// offset in decimal alone.
std::string QuietLine(std::string line) {
  line.erase(0, 3);
  if (line.compare(0, 7, "A.GIF: ") == 0) line.erase(0, 7);
  size_t place = line.rfind(" (");
  size_t hex = line.rfind(" at 0x");
  if (place != std::string::npos && hex != std::string::npos && hex > place &&
      line.back() == ')') {
    uint64_t offset = std::stoull(line.substr(hex + 6, line.size() - 1 - hex - 6), nullptr, 16);
    line = line.substr(0, place) + " (offset " + std::to_string(offset) + ")";
  }
  return "/A.GIF: " + line;
}

// With --check, each level's report is the plain one with the findings
// below the file's entry and the summary before the last line end; the
// findings are the same at every level, --quiet gives them again with the
// path and decimal offsets, JSON Lines counts them alike, and the status
// is 3 exactly when one is an error.
void CheckTheCheck(const std::string& content, bool isGif,
                   const std::vector<const std::string*>& plain, Problems& problems) {
  const char* levels[] = {"-l", "-m", "-e"};
  // After the file's entry: the close of the directory (for a GIF file
  // alone), then the run's line end.
  const size_t tail = isGif ? 2 : 1;
  std::string findings;
  bool first = true;
  int status = 0;
  std::string summary;
  for (size_t i = 0; i < 3; ++i) {
    MemoryServices memory;
    memory.AddFile("/A.GIF", content, March7th1991);
    RunResult run = RunChecked(memory, {"--check", levels[i]}, problems);
    const std::string& report = run.Report;
    const std::string& before = *plain[i];
    if (before.size() < tail || report.compare(0, before.size() - tail, before, 0,
                                               before.size() - tail) != 0) {
      problems.Add(levels[i], "--check changed the report");
      return;
    }
    std::string rest = report.substr(before.size() - tail);
    size_t at = rest.rfind(isGif ? "\nChecked " : "Checked ");
    if (at == std::string::npos || rest.back() != '\n') {
      problems.Add(levels[i], "--check wrote no summary last");
      return;
    }
    std::string these = rest.substr(0, at);
    std::string thisSummary = rest.substr(at + (isGif ? 1 : 0));
    if (first) {
      findings = these;
      summary = thisSummary;
      status = run.Status;
      first = false;
    } else if (these != findings || thisSummary != summary || run.Status != status) {
      problems.Add(levels[i], "--check found otherwise than at -l");
    }
  }
  uint64_t errors = 0, warnings = 0, lines = 0;
  bool allCounted = true;
  std::string quietExpected;
  for (const std::string& line : LinesOf(findings)) {
    ++lines;
    if (line.compare(0, 7, "   ... ") == 0) {
      allCounted = false;
      continue;
    }
    bool error = line.find(": error: ") != std::string::npos || line.compare(0, 10, "   error: ") == 0;
    bool warning = line.find(": warning: ") != std::string::npos || line.compare(0, 12, "   warning: ") == 0;
    if (line.compare(0, 3, "   ") != 0 || error == warning) {
      problems.Add("--check", "not a finding line: " + line);
      continue;
    }
    errors += error;
    warnings += warning;
    quietExpected += QuietLine(line) + "\n";
  }
  std::string expectedSummary =
      isGif ? "Checked 1 GIF file in 1 directory: " + std::string(errors > 0 ? "1" : "0") +
                  " with errors, " + (warnings > 0 ? "1" : "0") +
                  " with warnings, 0 files are not GIF files.\n\n"
            : "Checked 0 GIF files in 1 directory: 0 with errors, 0 with warnings, 1 "
              "file is not a GIF file.\n\n";
  if (summary != expectedSummary) problems.Add("--check", "summary: " + summary);
  if (status != (errors > 0 ? 3 : 0)) problems.Add("--check", "status and errors disagree");
  if (!isGif && lines != 1) problems.Add("--check", "a file that is no GIF has one line");

  // Without findings --quiet writes nothing at all, not even the summary.
  RunResult quiet = RunAt(content, {"--check", "--quiet"}, problems);
  if (lines == 0) quietExpected.clear();
  const std::string quietSummary =
      lines == 0 ? "" : expectedSummary.substr(0, expectedSummary.size() - 1);
  if (allCounted && quiet.Report != quietExpected + quietSummary) {
    problems.Add("--quiet", "differs from the table's findings");
  }

  const std::string json = RunAt(content, {"--check", "--json"}, problems).Report;
  std::vector<std::string> jsonLines = LinesOf(json);
  JsonValue file, last;
  std::string error;
  if (jsonLines.size() != 3 || !ParseJson(jsonLines[1], file, error) ||
      !ParseJson(jsonLines[2], last, error)) {
    problems.Add("--check --json", "not three lines of JSON " + error);
    return;
  }
  const JsonValue* check = file.Get("check");
  const JsonValue* type = last.Get("type");
  if (check == nullptr || type == nullptr || type->Text != "summary") {
    problems.Add("--check --json", "no check object or no summary");
    return;
  }
  uint64_t held = 0;
  if (const JsonValue* own = check->Get("findings")) held += own->Items.size();
  if (const JsonValue* images = file.Get("images")) {
    for (const JsonValue& image : images->Items) {
      const JsonValue* imageCheck = image.Get("check");
      const JsonValue* found = imageCheck != nullptr ? imageCheck->Get("findings") : nullptr;
      if (found == nullptr) {
        problems.Add("--check --json", "an image without its check");
        continue;
      }
      held += found->Items.size();
    }
  }
  if (allCounted && (held != lines || NumberOf(check->Get("errors")) != errors ||
                     NumberOf(check->Get("warnings")) != warnings)) {
    problems.Add("--check --json", "findings differ from the table's");
  }
}

// The fields of the CSV record at the start of `text`, quotes undone;
// `rest` is what follows its CR LF. False when it is no whole record.
bool CsvRecord(std::string_view text, std::vector<std::string>& fields,
               std::string_view& rest) {
  fields.assign(1, std::string());
  size_t at = 0;
  while (at < text.size()) {
    char c = text[at++];
    if (c == '"' && fields.back().empty()) {
      size_t close;
      while ((close = text.find('"', at)) != std::string_view::npos &&
             close + 1 < text.size() && text[close + 1] == '"') {
        fields.back().append(text.substr(at, close + 1 - at));
        at = close + 2;
      }
      if (close == std::string_view::npos) return false;
      fields.back().append(text.substr(at, close - at));
      at = close + 1;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\r' && text.substr(at, 1) == "\n") {
      rest = text.substr(at + 1);
      return true;
    } else {
      fields.back() += c;
    }
  }
  return false;
}

// --csv, with and without --check: the header and one record of as many
// fields, its LZW bytes those of -m, and its images too without --check
// (with it, a separator that is the file's last byte begins one more).
void CheckCsv(const std::string& content, bool isGif, uint64_t images,
              uint64_t lzw, Problems& problems) {
  for (bool check : {false, true}) {
    const char* form = check ? "--csv --check" : "--csv";
    std::vector<std::string> args = {"--csv"};
    if (check) args.push_back("--check");
    std::string report = RunAt(content, args, problems).Report;
    std::vector<std::string> header, row;
    std::string_view rest = report;
    if (!CsvRecord(rest, header, rest) || !CsvRecord(rest, row, rest) ||
        !rest.empty() || row.size() != header.size() ||
        header.size() != (check ? 21u : 18u)) {
      problems.Add(form, "not a header and one record of as many fields");
      continue;
    }
    if (row[4] != (isGif ? "true" : "false")) problems.Add(form, "gif is wrong");
    if (isGif && ((!check && row[11] != std::to_string(images)) ||
                  row[16] != std::to_string(lzw))) {
      problems.Add(form, "images or LZW bytes differ from -m");
    }
  }
}

// --html, with and without --check: a whole page with one card, of the
// file's status, its frames those of -m (without --check: with it, a
// separator that is the file's last byte begins one more).
void CheckHtml(const std::string& content, bool isGif, uint64_t images,
               Problems& problems) {
  for (bool check : {false, true}) {
    const char* form = check ? "--html --check" : "--html";
    std::vector<std::string> args = {"--html"};
    if (check) args.push_back("--check");
    RunResult run = RunAt(content, args, problems);
    const std::string& page = run.Report;
    const std::string_view opening = "<article class=\"card\" data-status=\"";
    const size_t card = page.find(opening);
    if (Occurrences(page, "<article ") != 1 || card == std::string::npos ||
        page.size() < 8 || page.compare(page.size() - 8, 8, "</html>\n") != 0) {
      problems.Add(form, "not a whole page with one card");
      continue;
    }
    const std::string_view status(page.c_str() + card + opening.size(), 8);
    if (!isGif && status != "not-gif\"") problems.Add(form, "a file without the signature is not not-gif");
    if (isGif && !check && status.compare(0, 3, "ok\"") != 0) problems.Add(form, "an unchecked GIF file is not ok");
    if (isGif && check && (status.compare(0, 6, "error\"") == 0) != (run.Status == 3)) {
      problems.Add(form, "the card's status and the run's disagree");
    }
    char room[GroupedNumberRoom];
    if (isGif && !check &&
        page.find("<dt>frames</dt><dd>" + std::string(GroupedNumber(images, room)) + "</dd>") ==
            std::string::npos) {
      problems.Add(form, "frames differ from -m");
    }
  }
}

}  // namespace

std::string CheckOneFile(const std::string& content) {
  Problems problems;
  const std::string limited = RunAt(content, {"-l"}, problems).Report;
  const std::string medium = RunAt(content, {"-m"}, problems).Report;
  const std::string extensive = RunAt(content, {"-e"}, problems).Report;

  bool isGif = content.compare(0, 3, "GIF") == 0;
  CheckTheCheck(content, isGif, {&limited, &medium, &extensive}, problems);
  CheckAfterAnotherFile(content, isGif, extensive, problems);
  JsonValue jsonLine;
  const JsonValue* json = CheckJsonLines(content, isGif, jsonLine, problems);
  if (!isGif) {
    // Without the signature a file adds nothing to its directory's report.
    for (const auto& [level, report] :
         {std::pair{"-l", &limited}, {"-m", &medium}, {"-e", &extensive}}) {
      if (*report != OneFileHeading + "\n") {
        problems.Add(level, "a file without the signature was reported");
      }
    }
    CheckCsv(content, isGif, 0, 0, problems);
    CheckHtml(content, isGif, 0, problems);
    return problems.Text;
  }

  const std::string line = FileLine(content);
  const std::string dateSizeStart =
      OneFileHeading + "\n" + std::string(DateSizeHeader) + "\n" + line + "\n";
  if (limited != dateSizeStart + "\n\n") {
    problems.Add("-l", "report differs from the header's bytes");
  }

  std::string_view rest = medium;
  const std::string mediumStart = OneFileHeading + "\n" + std::string(ImagesLaceHeader) +
                                  "\n" + line.substr(0, 51);
  uint64_t mediumImages = 0, mediumLzw = 0;
  bool plural = false;
  if (rest.compare(0, mediumStart.size(), mediumStart) != 0 ||
      !CutSuffix(rest, "\n\n\n") || !CutNumber(rest, 10, mediumLzw) ||
      !CutYesNo(rest) ||
      !((plural = CutSuffix(rest, "s  ")) || CutSuffix(rest, "   ")) ||
      !CutSuffix(rest, " Image") || !CutNumber(rest, 2, mediumImages) ||
      !CutSuffix(rest, "  ") || rest.size() < mediumStart.size()) {
    problems.Add("-m", "entry is not file line, walk, summary");
    return problems.Text;
  }
  if (plural != (mediumImages > 1)) {
    problems.Add("-m", "image count and its plural disagree");
  }
  CheckCsv(content, isGif, mediumImages, mediumLzw, problems);
  CheckHtml(content, isGif, mediumImages, problems);

  rest = extensive;
  uint64_t extensiveLzw = 0;
  if (rest.compare(0, dateSizeStart.size(), dateSizeStart) != 0 ||
      !CutSuffix(rest, "\n\n\n\n") || !CutNumber(rest, 9, extensiveLzw) ||
      !CutSuffix(rest, std::string(65, ' ')) || !CutSuffix(rest, ExtensiveRule) ||
      rest.size() < dateSizeStart.size()) {
    problems.Add("-e", "entry is not file line, images, total");
    return problems.Text;
  }
  std::vector<ImageLine> images = ImageLines(rest.substr(dateSizeStart.size()));
  uint64_t sum = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    if (images[i].Number != i + 1) problems.Add("-e", "image lines out of order");
    sum += images[i].Lzw;
  }

  // Medium and Extensive walk the same blocks; only the writing differs.
  if (images.size() != mediumImages) {
    problems.Add("-e", "image count differs from -m");
  }
  if (sum != extensiveLzw) {
    problems.Add("-e", "total is not the sum of the image lines");
  }
  if (extensiveLzw != mediumLzw) problems.Add("-e", "LZW total differs from -m");
  if (json != nullptr) {
    const JsonValue* jsonImages = json->Get("images");
    bool same = jsonImages != nullptr && jsonImages->Items.size() == images.size();
    uint64_t present = 0;
    for (size_t i = 0; same && i < images.size(); ++i) {
      same = NumberOf(jsonImages->Items[i].Get("lzw_bytes")) == images[i].Lzw &&
             NumberOf(jsonImages->Items[i].Get("lzw_bytes_present")) <= images[i].Lzw;
      present += NumberOf(jsonImages->Items[i].Get("lzw_bytes_present"));
    }
    if (!same) problems.Add("--json", "images differ from -e");
    if (present > content.size()) {
      problems.Add("--json", "more LZW bytes present than the file holds");
    }
    if (NumberOf(json->Get("bad_code_count")) !=
        Occurrences(medium, "Bad Code in file - Possibly Corrupt !")) {
      problems.Add("--json", "bad-code count differs from -m");
    }
    if (NumberOf(json->Get("extension_count")) !=
        Occurrences(medium, "Extension Block Function Code: ")) {
      problems.Add("--json", "extension count differs from -m");
    }
  }
  for (std::string_view what :
       {std::string_view("Bad Code in file - Possibly Corrupt !"),
        std::string_view("Extension Block Function Code: ")}) {
    if (Occurrences(medium, what) != Occurrences(extensive, what)) {
      problems.Add("-e", std::string(what) + " differs from -m");
    }
  }
  return problems.Text;
}
