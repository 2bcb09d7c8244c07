#include "progress/progress_line.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "report/shown_name.h"

namespace {

// What stands for the beginning of a path that is left out.
constexpr std::string_view Elided = "...";

void AppendCount(std::string& line, uint64_t count, const char* one,
                 const char* many) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRIu64 " %s", count,
                count == 1 ? one : many);
  line.append(text);
}

// Bytes as the tools on a terminal show them: in binary units from KiB
// up, with one decimal, cut rather than rounded, so that a figure never
// shows more than was read.
void AppendBytes(std::string& line, uint64_t bytes, const char* after) {
  static const char* const Units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  char text[48];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " B%s", bytes, after);
    line.append(text);
    return;
  }
  uint64_t unit = 1024;
  size_t index = 0;
  while (index + 1 < std::size(Units) && bytes / unit >= 1024) {
    unit *= 1024;
    ++index;
  }
  const uint64_t whole = bytes / unit;
  const uint64_t tenth = (bytes % unit) * 10 / unit;
  std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 " %s%s", whole,
                tenth, Units[index], after);
  line.append(text);
}

void AppendFigures(const ProgressView& view, std::string& line) {
  const ProgressFigures& figures = view.Figures;
  AppendCount(line, figures.Directories, "dir", "dirs");
  line.append("  ");
  AppendCount(line, figures.Files, "file", "files");
  line.append("  ");
  AppendBytes(line, figures.Bytes, "");
  if (view.Check) {
    line.append("  ");
    AppendCount(line, figures.WithErrors, "with errors", "with errors");
  }
  line.append("  ");
  AppendBytes(line, view.Rate, "/s");
}

// The columns one character of a shown path fills.
size_t CharacterWidth(std::string_view text, size_t length, bool hidden) {
  return hidden ? 1 : ShownWidth(text.substr(0, length));
}

size_t PathWidth(std::string_view path) {
  size_t width = 0;
  while (!path.empty()) {
    bool hidden = false;
    size_t length = ShownCharacter(path, hidden);
    width += CharacterWidth(path, length, hidden);
    path.remove_prefix(length);
  }
  return width;
}

// The path's end in `room` columns: the beginning that does not fit gives
// way to "...", since the end names the directory.
size_t AppendPath(const ProgressView& view, size_t room, std::string& line) {
  std::string_view path = view.Directory;
  size_t width = PathWidth(path);
  size_t used = 0;
  if (view.DirectoryCut || width > room) {
    line.append(Elided);
    used = Elided.size();
    while (!path.empty() && width > room - used) {
      bool hidden = false;
      size_t length = ShownCharacter(path, hidden);
      width -= CharacterWidth(path, length, hidden);
      path.remove_prefix(length);
    }
  }
  while (!path.empty()) {
    bool hidden = false;
    size_t length = ShownCharacter(path, hidden);
    if (hidden) {
      line.push_back('?');
    } else {
      line.append(path.substr(0, length));
    }
    path.remove_prefix(length);
  }
  return used + width;
}

}  // namespace

size_t MakeProgressLine(const ProgressView& view, size_t width,
                        std::string& line) {
  width = std::min(width, ProgressWidthLimit);
  line.clear();
  AppendFigures(view, line);
  if (line.size() >= width) {
    line.resize(width);
    return width;
  }
  // A path is worth showing with at least one character beside the "...".
  constexpr std::string_view Gap = "  ";
  if (view.Directory.empty() || width - line.size() < Gap.size() + Elided.size() + 1) {
    return line.size();
  }
  size_t used = line.size() + Gap.size();
  line.append(Gap);
  return used + AppendPath(view, width - used, line);
}
