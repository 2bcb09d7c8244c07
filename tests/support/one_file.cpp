#include "support/one_file.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "support/json_check.h"
#include "support/memory_services.h"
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
// the problems, the level when null.
RunResult RunChecked(MemoryServices& memory, const char* level, Problems& problems,
                     const char* label = nullptr) {
  RunResult result = RunInMemory(memory, {level});
  if (label != nullptr) level = label;
  if (result.Status != 0) {
    problems.Add(level, "status " + std::to_string(result.Status));
  }
  if (result.Console != Banner) {
    problems.Add(level, "console: " + result.Console);
  }
  if (memory.OpenFiles() != 0) problems.Add(level, "a file was left open");
  if (memory.LiveBlocks != 0) problems.Add(level, "a heap block was not released");
  if (memory.CurrentPath() != "/") problems.Add(level, "not back where it started");
  if (!memory.ReportClosed) problems.Add(level, "standard output not closed");
  return result;
}

RunResult RunAt(const std::string& content, const char* level,
                Problems& problems, const std::string& name = "A.GIF") {
  MemoryServices memory;
  memory.AddFile("/" + name, content, March7th1991);
  return RunChecked(memory, level, problems);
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
      RunAt(Spoiler(), "-e", problems, "0.GIF").Report;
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
  RunResult result = RunChecked(memory, "-e", problems, "-e after another file");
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
  const std::string report = RunAt(content, "--json", problems).Report;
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

}  // namespace

std::string CheckOneFile(const std::string& content) {
  Problems problems;
  const std::string limited = RunAt(content, "-l", problems).Report;
  const std::string medium = RunAt(content, "-m", problems).Report;
  const std::string extensive = RunAt(content, "-e", problems).Report;

  bool isGif = content.compare(0, 3, "GIF") == 0;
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
