#include "report/json_report.h"

#include <string>

#include "report/check_text.h"
#include "report/decimal_digits.h"
#include "report/json_text.h"
#include "report/shown_name.h"

namespace {

// A fact of the header or a descriptor, null where the file ends before
// the field does: the zeros read past the end are no fact of the file.
void AppendFieldNumber(std::string& out, std::string_view key, uint64_t value,
                      bool inFile) {
  if (inFile) {
    AppendNumber(out, key, value);
  } else {
    AppendNull(out, key);
  }
}

void AppendFieldBool(std::string& out, std::string_view key, bool value,
                    bool inFile) {
  if (inFile) {
    AppendBool(out, key, value);
  } else {
    AppendNull(out, key);
  }
}

// The form's line, emptied, to build an object in.
std::string& StartObject(JsonReport& json, std::string_view start = "{") {
  json.Line.assign(start);
  return json.Line;
}

// The keys every file's line begins with.
std::string& StartFileLine(JsonReport& json, const ListedFile& file, bool gif) {
  AssignFilePath(json.Path, json.Directory, file.Name);
  std::string& line = StartObject(json);
  AppendText(line, "type", "file");
  AppendText(line, "path", json.Path);
  AppendText(line, "name", file.Name);
  AppendNumber(line, "size", file.Size);
  AppendLocalTime(line, "mtime", file.MTime);
  AppendBool(line, "gif", gif);
  return line;
}

void AppendControl(std::string& out, const ControlFacts& control) {
  if (!control.Present) {
    for (const char* key : {"delay_cs", "disposal", "transparent_index"}) {
      AppendNull(out, key);
    }
    return;
  }
  AppendNumber(out, "delay_cs", control.DelayCs);
  AppendNumber(out, "disposal", control.Disposal);
  if (control.TransparentIndex < 0) {
    AppendNull(out, "transparent_index");
  } else {
    AppendNumber(out, "transparent_index",
                 static_cast<uint64_t>(control.TransparentIndex));
  }
}

void AppendExtension(std::string& object, const ExtensionFacts& ext) {
  object += '{';
  AppendNumber(object, "label", ext.Label);
  AppendNumber(object, "offset", ext.Offset);
  if (ext.Label == ApplicationLabel) {
    AppendText(object, "application", ext.Application);
  } else {
    AppendNull(object, "application");
  }
  if (ext.Label == CommentLabel) {
    std::string_view text = ext.Text;
    if (ext.TextTruncated) text = WithoutCutCharacter(text);
    AppendText(object, "text", text);
    AppendBool(object, "text_truncated", ext.TextTruncated);
  } else {
    AppendNull(object, "text");
    AppendNull(object, "text_truncated");
  }
  object += '}';
}

// --check's additions, each in a function of its own.

template <unsigned Limit>
void AppendFindings(std::string& out, const CheckFindings<Limit>& found) {
  AppendKey(out, "findings");
  out += '[';
  for (unsigned i = 0; i < found.Count; ++i) {
    const CheckFinding& finding = found.Items[i];
    out += i > 0 ? ",{" : "{";
    AppendText(out, "severity", SeverityWord(finding.Severity));
    AppendText(out, "kind", KindKey(finding.Kind));
    AppendNumber(out, "offset", finding.Offset);
    if (HasCount(finding)) {
      AppendNumber(out, "count", finding.Count);
    } else {
      AppendNull(out, "count");
    }
    out += '}';
  }
  out += ']';
  AppendBool(out, "findings_truncated", found.Truncated);
}

void AppendImageCheck(std::string& object, const ImageCheck& check) {
  AppendKey(object, "check");
  object += '{';
  AppendNumber(object, "pixels", check.Pixels);
  AppendNumber(object, "expected_pixels", check.Expected);
  AppendBool(object, "end_code", check.EndCode);
  AppendNumber(object, "bytes_after_end_code", check.BytesAfterEndCode);
  if (check.HasLargestIndex) {
    AppendNumber(object, "largest_index", check.LargestIndex);
  } else {
    AppendNull(object, "largest_index");
  }
  AppendFindings(object, check.Findings);
  object += '}';
}

void AppendFileCheckObject(std::string& line, const FileCheck& check) {
  AppendKey(line, "check");
  line += '{';
  AppendNumber(line, "errors", check.Errors);
  AppendNumber(line, "warnings", check.Warnings);
  AppendText(line, "format", check.FormatKey);
  AppendFindings(line, check.Findings);
  line += '}';
}

// A GIF file's line ends with its duration and whether it is animated,
// then with --check its check; a line that a failure or a break left open
// holds none of them.
void AppendFileEnd(JsonReport& json, std::string& line, bool complete) {
  if (!complete) {
    AppendNull(line, "duration_cs");
    AppendNull(line, "animated");
    if (json.Check) AppendNull(line, "check");
    return;
  }
  AppendNumber(line, "duration_cs", json.DurationCs);
  AppendBool(line, "animated", json.Images > 1);
  if (json.Check) AppendFileCheckObject(line, json.File);
}

// Everything after the images; without facts, for a line that a failure
// or a break left open, the facts of the end are null. The kept lists go
// out as they are, between two short pieces made in room set aside, so
// that memory that ran out still leaves room to close the line.
void CloseFileLine(JsonReport& json, const GifFacts* facts) {
  std::string& middle = StartObject(json, "]");
  AppendNumber(middle, "extension_count", json.ExtensionCount);
  AppendBool(middle, "extensions_truncated", json.ExtensionsTruncated);
  if (facts != nullptr && facts->LoopCount >= 0) {
    AppendNumber(middle, "loop_count", static_cast<uint64_t>(facts->LoopCount));
  } else {
    AppendNull(middle, "loop_count");
  }
  AppendKey(middle, "bad_codes");
  middle += '[';
  std::string& end = json.LineEnd;
  end.assign("]");
  AppendNumber(end, "bad_code_count", json.BadCodeCount);
  AppendBool(end, "bad_codes_truncated", json.BadCodeCount > JsonBadCodeLimit);
  if (facts == nullptr) {
    AppendBool(end, "trailer", false);
    AppendNull(end, "truncated");
    AppendNull(end, "bytes_after_trailer");
  } else {
    AppendBool(end, "trailer", facts->TrailerReached);
    AppendBool(end, "truncated", facts->Truncated);
    if (facts->TrailerReached) {
      AppendNumber(end, "bytes_after_trailer", facts->BytesAfterTrailer);
    } else {
      AppendNull(end, "bytes_after_trailer");
    }
  }
  AppendBool(end, "incomplete", facts == nullptr);
  AppendFileEnd(json, end, facts != nullptr);
  end += "}\n";
  // Closed once the close is buffered, written or not: a break in the flush
  // after it must not have the line closed a second time.
  BufferText(json.Io, {"],\"extensions\":[", json.Extensions, middle,
                      json.BadCodes, end});
  json.LineOpen = false;
  json.Extensions.clear();
  json.BadCodes.clear();
  FlushIfFull(json.Io);
}

// Each object is made apart and added whole: memory that runs out while
// it is made leaves the list of the whole objects before it.
void ListExtension(JsonReport& json, const ExtensionFacts& extension) {
  std::string& object = StartObject(json, json.Extensions.empty() ? "" : ",");
  AppendExtension(object, extension);
  if (json.Extensions.size() + object.size() > JsonExtensionTextLimit) {
    json.ExtensionsTruncated = true;
    return;
  }
  json.Extensions += object;
}

}  // namespace

void JsonReport::ReportDirectoryStart(std::string_view path) {
  Directory.assign(path);
}

void JsonReport::ReportFileCount(uint64_t count) {
  std::string& line = StartObject(*this);
  AppendText(line, "type", "directory");
  AppendText(line, "path", Directory);
  AppendNumber(line, "files", count);
  line += "}\n";
  WriteText(Io, line);
}

void JsonReport::ReportNonGifFile(const ListedFile& file) {
  std::string& line = StartFileLine(*this, file, false);
  if (Check) AppendFileCheckObject(line, File);
  line += "}\n";
  WriteText(Io, line);
}

void JsonReport::ReportGifFile(const ListedFile& file, const GifFacts& facts) {
  std::string& line = StartFileLine(*this, file, true);
  const unsigned have = facts.HeaderBytes;
  if (have >= VersionEnd) {
    AppendText(line, "version",
               std::string_view(reinterpret_cast<const char*>(facts.Version), 3));
  } else {
    AppendNull(line, "version");
  }
  AppendFieldNumber(line, "width", facts.ScreenWidth, have >= ScreenWidthEnd);
  AppendFieldNumber(line, "height", facts.ScreenHeight, have >= ScreenHeightEnd);
  const bool packed = have >= ScreenPackedEnd;
  AppendFieldBool(line, "global_color_table", facts.GlobalMap, packed);
  AppendFieldNumber(line, "bits_per_pixel", facts.BitsPerPixel, packed);
  AppendFieldNumber(line, "colors", uint64_t{1} << facts.BitsPerPixel, packed);
  AppendFieldNumber(line, "background_index", facts.BackgroundIndex,
                   have >= BackgroundEnd);
  AppendFieldNumber(line, "aspect_byte", facts.AspectByte, have >= AspectEnd);
  AppendKey(line, "images");
  line += '[';
  Images = 0;
  ExtensionCount = 0;
  ExtensionsTruncated = false;
  BadCodeCount = 0;
  DurationCs = 0;
  // Open only once its start is buffered: a line that a break ends before
  // that has nothing for the run's end to close.
  LineOpen = BufferText(Io, {line});
  FlushIfFull(Io);
}

// Counted once listed, so that the count of a line that memory cut short
// agrees with its list.
void JsonReport::ReportExtension(const ExtensionFacts& extension) {
  if (!ExtensionsTruncated) ListExtension(*this, extension);
  ++ExtensionCount;
}

// An image's object tells everything once the image is read.

void JsonReport::ReportImage(const GifFacts& facts) {
  std::string& object = StartObject(*this, Images > 0 ? ",{" : "{");
  ++Images;
  const unsigned have = facts.DescriptorBytes;
  AppendFieldNumber(object, "left", facts.ImageLeft, have >= LeftEnd);
  AppendFieldNumber(object, "top", facts.ImageTop, have >= TopEnd);
  AppendFieldNumber(object, "width", facts.ImageWidth, have >= ImageWidthEnd);
  AppendFieldNumber(object, "height", facts.ImageHeight, have >= ImageHeightEnd);
  const bool packed = have >= ImagePackedEnd;
  AppendFieldBool(object, "local_color_table", facts.LocalMap, packed);
  AppendFieldNumber(object, "local_colors", uint64_t{1} << facts.LocalBits,
                   packed && facts.LocalMap);
  AppendFieldBool(object, "interlaced", facts.Interlaced, packed);
  AppendFieldNumber(object, "lzw_minimum_code_size", facts.MinCodeSize,
                   facts.MinCodeSizeRead);
  AppendNumber(object, "lzw_bytes", facts.ImageLZW);
  AppendNumber(object, "lzw_bytes_present", facts.ImageLZWPresent);
  AppendControl(object, facts.ImageControl);
  if (Check) AppendImageCheck(object, facts.Check);
  DurationCs += facts.ImageControl.DelayCs;
  object += '}';
  WriteText(Io, object);
}

// The image's check has its place in an object of its own, whose facts
// are null as those of an image cut right after its separator are.
void JsonReport::ReportSeparatorAtEnd(const GifFacts& image) { ReportImage(image); }

// The offset and its comma are added in one piece, as an extension is.
void JsonReport::ReportBadCode(uint64_t offset) {
  if (BadCodeCount < JsonBadCodeLimit) {
    char digits[1 + MaxDecimalDigits];
    char* end = digits + sizeof digits;
    char* start = DecimalDigits(offset, end);
    if (!BadCodes.empty()) *--start = ',';
    BadCodes.append(start, end);
  }
  ++BadCodeCount;
}

void JsonReport::ReportGifFileEnd(const GifFacts& facts) {
  CloseFileLine(*this, &facts);
}

void JsonReport::ReportFileCheck(const ListedFile&, const FileCheck& check) {
  File = check;
}

void JsonReport::ReportCheckSummary(const CheckTotals& totals) {
  std::string& line = StartObject(*this);
  AppendText(line, "type", "summary");
  AppendNumber(line, "gif_files", totals.GifFiles);
  AppendNumber(line, "directories", totals.Directories);
  AppendNumber(line, "with_errors", totals.WithErrors);
  AppendNumber(line, "with_warnings", totals.WithWarnings);
  AppendNumber(line, "not_gif", totals.NotGif);
  AppendNumber(line, "not_read", totals.NotRead);
  line += "}\n";
  WriteText(Io, line);
}

// The refusal is the failure that follows it, as an error object.

void JsonReport::ReportNoMemoryForList() {
  ReportFailure(Directory, "not enough memory for the list of files");
}

void JsonReport::ReportFailure(std::string_view path, std::string_view message) {
  std::string& line = StartObject(*this);
  AppendText(line, "type", "error");
  AppendText(line, "path", path);
  AppendText(line, "message", message);
  line += "}\n";
  WriteText(Io, line);
}

void JsonReport::ReportFileNotRead() {
  if (LineOpen) CloseFileLine(*this, nullptr);
}

void JsonReport::ReportRunEnd() {
  if (LineOpen) CloseFileLine(*this, nullptr);
}

void JsonReport::StartHeldFile(std::string_view directory) {
  Directory.assign(directory);
}

