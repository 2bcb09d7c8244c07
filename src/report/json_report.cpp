#include "report/json_report.h"

#include <string>

#include "report/json_text.h"

namespace {

// The held line, emptied, to build an object in.
std::string& StartObject(JsonHeld& held, std::string_view start = "{") {
  held.Line.assign(start);
  return held.Line;
}

// The keys every file's line begins with.
std::string& StartFileLine(JsonHeld& held, const ListedFile& file, bool gif) {
  held.Path.assign(held.Directory);
  if (held.Path.empty() || held.Path.back() != '/') held.Path += '/';
  held.Path.append(file.Name);
  std::string& line = StartObject(held);
  AppendText(line, "type", "file");
  AppendText(line, "path", held.Path);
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
  if (ext.Label == 0xFF) {
    AppendText(object, "application", ext.Application);
  } else {
    AppendNull(object, "application");
  }
  if (ext.Label == 0xFE) {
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

// Everything after the images; without facts, for a line that a failure
// or a break left open, the facts of the end are null.
void CloseFileLine(ReportContext& report, const GifFacts* facts) {
  JsonHeld& held = report.Json;
  std::string& line = StartObject(held, "]");
  AppendKey(line, "extensions");
  line += '[';
  line += held.Extensions;
  line += ']';
  AppendNumber(line, "extension_count", held.ExtensionCount);
  AppendBool(line, "extensions_truncated", held.ExtensionsTruncated);
  if (facts != nullptr && facts->LoopCount >= 0) {
    AppendNumber(line, "loop_count", static_cast<uint64_t>(facts->LoopCount));
  } else {
    AppendNull(line, "loop_count");
  }
  AppendKey(line, "bad_codes");
  line += '[';
  line += held.BadCodes;
  line += ']';
  AppendNumber(line, "bad_code_count", held.BadCodeCount);
  AppendBool(line, "bad_codes_truncated", held.BadCodeCount > JsonBadCodeLimit);
  if (facts == nullptr) {
    AppendBool(line, "trailer", false);
    AppendNull(line, "truncated");
    AppendNull(line, "bytes_after_trailer");
  } else {
    AppendBool(line, "trailer", facts->TrailerReached);
    AppendBool(line, "truncated", facts->Truncated);
    if (facts->TrailerReached) {
      AppendNumber(line, "bytes_after_trailer", facts->BytesAfterTrailer);
    } else {
      AppendNull(line, "bytes_after_trailer");
    }
  }
  AppendBool(line, "incomplete", facts == nullptr);
  line += "}\n";
  WriteText(report.Out, line);
  held.LineOpen = false;
  held.Extensions.clear();
  held.BadCodes.clear();
}

}  // namespace

void JsonDirectoryStart(ReportContext& report, std::string_view path) {
  report.Json.Directory.assign(path);
}

void JsonFileCount(ReportContext& report, uint64_t count) {
  std::string& line = StartObject(report.Json);
  AppendText(line, "type", "directory");
  AppendText(line, "path", report.Json.Directory);
  AppendNumber(line, "files", count);
  line += "}\n";
  WriteText(report.Out, line);
}

void JsonNonGifFile(ReportContext& report, const ListedFile& file) {
  std::string& line = StartFileLine(report.Json, file, false);
  line += "}\n";
  WriteText(report.Out, line);
}

void JsonGifFile(ReportContext& report, const ListedFile& file, const GifFacts& facts) {
  std::string& line = StartFileLine(report.Json, file, true);
  AppendText(line, "version",
             std::string_view(reinterpret_cast<const char*>(facts.Version), 3));
  AppendNumber(line, "width", facts.ScreenWidth);
  AppendNumber(line, "height", facts.ScreenHeight);
  AppendBool(line, "global_color_table", facts.GlobalMap);
  AppendNumber(line, "bits_per_pixel", facts.BitsPerPixel);
  AppendNumber(line, "colors", uint64_t{1} << facts.BitsPerPixel);
  AppendNumber(line, "background_index", facts.BackgroundIndex);
  AppendNumber(line, "aspect_byte", facts.AspectByte);
  AppendKey(line, "images");
  line += '[';
  JsonHeld& held = report.Json;
  held.LineOpen = true;
  held.Images = 0;
  held.ExtensionCount = 0;
  held.ExtensionsTruncated = false;
  held.BadCodeCount = 0;
  WriteText(report.Out, line);
}

void JsonExtension(ReportContext& report, const ExtensionFacts& extension) {
  JsonHeld& held = report.Json;
  ++held.ExtensionCount;
  if (held.ExtensionsTruncated) return;
  size_t before = held.Extensions.size();
  if (before > 0) held.Extensions += ',';
  AppendExtension(held.Extensions, extension);
  if (held.Extensions.size() > JsonExtensionTextLimit) {
    held.Extensions.resize(before);
    held.ExtensionsTruncated = true;
  }
}

void JsonImage(ReportContext& report, const GifFacts& facts) {
  JsonHeld& held = report.Json;
  std::string& object = StartObject(held, held.Images > 0 ? ",{" : "{");
  ++held.Images;
  AppendNumber(object, "left", facts.ImageLeft);
  AppendNumber(object, "top", facts.ImageTop);
  AppendNumber(object, "width", facts.ImageWidth);
  AppendNumber(object, "height", facts.ImageHeight);
  AppendBool(object, "local_color_table", facts.LocalMap);
  if (facts.LocalMap) {
    AppendNumber(object, "local_colors", uint64_t{1} << facts.LocalBits);
  } else {
    AppendNull(object, "local_colors");
  }
  AppendBool(object, "interlaced", facts.Interlaced);
  AppendNumber(object, "lzw_minimum_code_size", facts.MinCodeSize);
  AppendNumber(object, "lzw_bytes", facts.ImageLZW);
  AppendNumber(object, "lzw_bytes_present", facts.ImageLZWPresent);
  AppendControl(object, facts.ImageControl);
  object += '}';
  WriteText(report.Out, object);
}

void JsonBadCode(ReportContext& report, uint64_t offset) {
  JsonHeld& held = report.Json;
  ++held.BadCodeCount;
  if (held.BadCodeCount > JsonBadCodeLimit) return;
  if (!held.BadCodes.empty()) held.BadCodes += ',';
  held.BadCodes += std::to_string(offset);
}

void JsonGifFileEnd(ReportContext& report, const GifFacts& facts) {
  CloseFileLine(report, &facts);
}

void JsonError(ReportContext& report, std::string_view path, std::string_view message) {
  std::string& line = StartObject(report.Json);
  AppendText(line, "type", "error");
  AppendText(line, "path", path);
  AppendText(line, "message", message);
  line += "}\n";
  WriteText(report.Out, line);
}

void JsonRunEnd(ReportContext& report) {
  if (report.Json.LineOpen) CloseFileLine(report, nullptr);
}
