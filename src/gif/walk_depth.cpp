#include "gif/walk_depth.h"

#include <algorithm>

WalkDepth WalkDepthFor(ReportForm form, DetailLevel level, bool check) {
  // JSON Lines tell every block of every file, whatever the level; CSV
  // and the page sum the images' delays and take the loop count.
  if (form == ReportForm::Json || form == ReportForm::Csv ||
      form == ReportForm::Html) {
    return WalkDepth::BlockDetails;
  }
  // A check reads every image's data to its end, even under Limited columns.
  if (check || level != DetailLevel::Limited) return WalkDepth::Blocks;
  return WalkDepth::HeaderOnly;
}

// The header and the largest global colour table take 781 bytes, and the
// walk looks at the byte after them: one small request holds all that, so
// that the reading of many small files stays cheap. The deeper walks read
// the whole file and take as much as the buffer holds.
FileReads ReadsAt(WalkDepth depth) {
  if (depth == WalkDepth::HeaderOnly) return FileReads{1024, false};
  return FileReads{ReadBufferSize, true};
}

uint64_t BytesToRead(const FileReads& reads, uint64_t fileSize) {
  if (reads.WholeFile) return fileSize;
  return std::min<uint64_t>(fileSize, reads.Request);
}
