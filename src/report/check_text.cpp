/*
 * Turns check findings and run totals into words. One table, read through TextOf, holds a row per
 * kind, and KindKey, HasCount and AppendFindingText all draw on it, so a kind's key, sentence and
 * place stay together. The append functions add to the end of the caller's string and never clear
 * it, which lets an image's number go in front of its finding. SummaryLine builds its own string
 * and groups its numbers with commas, while findings carry plain digits.
 */
#include "report/check_text.h"

#include "report/decimal_digits.h"

namespace {

// What a finding says and what its offset names. A text with a count has
// its singular and plural around the count: "1 pixel missing".
struct KindText {
  // The key is the only text here that does not go into a sentence; KindKey hands it out alone.
  std::string_view Key;
  std::string_view Before;    // before the count, or the whole text
  // An empty One is also the mark of a kind without a count, which HasCount tests. A kind with a
  // count therefore needs text here even where singular and plural are the same, as in " beyond
  // the table".
  std::string_view One;       // after a count of 1
  std::string_view Many;      // after any other count
  std::string_view Place;     // what lies at the offset
};

// The reference stays good for the whole run, since the table is static.
const KindText& TextOf(CheckKind kind) {
  // The rows are found by the enum's numeric value, so they must stand in exactly the order of
  // CheckKind. A kind added or moved there needs its row added or moved here; otherwise findings
  // take another kind's words, or the index runs past the table.
  static const KindText texts[] = {
      {"bad_code", "code ", " beyond the table", " beyond the table", "code at"},
      {"pixels_missing", "", " pixel missing", " pixels missing", "data ends at"},
      {"unusable_code_size", "minimum code size ", " unusable", " unusable",
       "code size at"},
      {"cut_in_data", "", " pixel missing, cut by the end of the file",
       " pixels missing, cut by the end of the file", "file ends at"},
      {"no_end_code", "no end code", "", "", "data ends at"},
      {"bytes_after_end_code", "", " byte after the end code",
       " bytes after the end code", "bytes at"},
      {"pixels_superfluous", "", " superfluous pixel", " superfluous pixels",
       "code at"},
      {"index_beyond_table", "colour index ", " beyond the colour table",
       " beyond the colour table", "index at"},
      {"code_size_out_of_range", "minimum code size ", " outside 2 to 8",
       " outside 2 to 8", "code size at"},
      {"outside_screen", "image outside the logical screen", "", "",
       "descriptor at"},
      {"empty_image", "width or height of 0", "", "", "descriptor at"},
      {"no_color_table", "no colour table, local or global", "", "",
       "descriptor at"},
      {"cut_after_data",
       "sub-blocks cut by the end of the file after every pixel came", "", "",
       "file ends at"},
      {"stray_byte", "", " stray byte where a block should begin",
       " stray bytes where a block should begin", "first at"},
      {"cut_in_header", "header cut by the end of the file", "", "", "file ends at"},
      {"cut_in_screen_descriptor",
       "logical screen descriptor cut by the end of the file", "", "", "file ends at"},
      {"cut_in_color_table", "global colour table cut by the end of the file", "", "",
       "file ends at"},
      {"cut_before_image", "cut by the end of the file before the first image", "", "",
       "file ends at"},
      {"no_trailer", "no trailer", "", "", "file ends at"},
      {"no_images", "no images", "", "", "trailer at"},
      {"bytes_after_trailer", "", " byte after the trailer",
       " bytes after the trailer", "bytes at"},
      {"not_gif", "not a GIF file: ", "", "", ""},
  };
  return texts[static_cast<size_t>(kind)];
}

// The digits are made from the right, so they fill the end of the buffer and the append starts at
// the first of them.
void AppendDecimal(std::string& out, uint64_t value) {
  char digits[MaxDecimalDigits];
  char* end = digits + sizeof digits;
  out.append(DecimalDigits(value, end), end);
}

// Takes four bits at a time from the low end: 6699 gives B, 2, A, 1 from right to left, so
// "0x1A2B". The loop runs at least once, so 0 becomes "0x0".
void AppendHex(std::string& out, uint64_t value) {
  // Sixteen digits of four bits hold any 64-bit value.
  char digits[16];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  out += "0x";
  out.append(p, end);
}

// With a "," before every group of three digits from the right.
void AppendGrouped(std::string& out, uint64_t value) {
  // The view GroupedNumber returns points into this room, so it must live until the append has
  // copied it.
  char room[GroupedNumberRoom];
  out += GroupedNumber(value, room);
}

void AppendCounted(std::string& out, uint64_t count, std::string_view one,
                   std::string_view many) {
  AppendGrouped(out, count);
  // A count of 0 takes the plural, as in "0 files are not GIF files".
  out.append(count == 1 ? one : many);
}

}  // namespace

std::string_view SeverityWord(CheckSeverity severity) {
  return severity == CheckSeverity::Error ? "error" : "warning";
}

std::string_view KindKey(CheckKind kind) { return TextOf(kind).Key; }

// A cut descriptor leaves the missing pixels unknown, so its Count is not to be shown although its
// kind normally has one.
bool HasCount(const CheckFinding& finding) {
  return !TextOf(finding.Kind).One.empty() &&
         finding.Place != CheckPlace::Descriptor;
}

// Builds severity, sentence and place in that order. With a count of 1 the missing pixels read
// "error: 1 pixel missing (data ends at 0x1A2B)"; in the decimal style the bracket is "(offset
// 6699)".
void AppendFindingText(std::string& line, const CheckFinding& finding,
                       OffsetStyle style, std::string_view formatName) {
  const KindText& text = TextOf(finding.Kind);
  line.append(SeverityWord(finding.Severity));
  line += ": ";
  line.append(text.Before);
  // The format name completes the sentence "not a GIF file: ", and returning here leaves out the
  // bracket, for which this kind has no place text.
  if (finding.Kind == CheckKind::NotGif) {
    line.append(formatName);
    return;
  }
  // This must be tested before the count. The Before text of CutInData is empty, so this phrase
  // follows the severity directly and stands as the whole sentence.
  if (finding.Place == CheckPlace::Descriptor) {
    line += "image descriptor cut by the end of the file";
  } else if (HasCount(finding)) {
    AppendDecimal(line, finding.Count);
    line.append(finding.Count == 1 ? text.One : text.Many);
  }
  line += " (";
  if (style == OffsetStyle::Decimal) {
    line += "offset ";
    AppendDecimal(line, finding.Offset);
  } else {
    // An end code that came too early changes only what the offset names; the words about the
    // missing pixels stay those of the kind.
    line.append(finding.Place == CheckPlace::EndCode ? std::string_view("end code at")
                                                     : text.Place);
    line += ' ';
    AppendHex(line, finding.Offset);
  }
  line += ')';
}

void AppendImageNumber(std::string& line, uint64_t image) {
  line += "image ";
  AppendDecimal(line, image);
  line += ": ";
}

// Each total picks its own singular or plural, and only the last part, about unreadable files, can
// be absent.
std::string SummaryLine(const CheckTotals& totals) {
  std::string line = "Checked ";
  AppendCounted(line, totals.GifFiles, " GIF file in ", " GIF files in ");
  AppendCounted(line, totals.Directories, " directory: ", " directories: ");
  AppendGrouped(line, totals.WithErrors);
  line += " with errors, ";
  AppendGrouped(line, totals.WithWarnings);
  line += " with warnings, ";
  AppendCounted(line, totals.NotGif, " file is not a GIF file",
                " files are not GIF files");
  // Only where there are such files, so that a run that read them all
  // keeps the line it always had.
  if (totals.NotRead > 0) {
    line += ", ";
    AppendCounted(line, totals.NotRead, " file could not be read",
                  " files could not be read");
  }
  line += ".\n";
  return line;
}
