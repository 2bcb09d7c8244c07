/*
 * Writes the table's fixed text and columns to the table's Output. A file's entry starts with
 * PrintFileLine, may take extension notes and image lines, and ends with PrintFileSummary. The
 * detail level decides which header is used and whether the file's line is finished at once or
 * left open for the summary. The field widths are matched to the header strings, so the two must
 * change together.
 */
#include "report/report_layout.h"

#include <cstdint>

#include "platform/output.h"
#include "report/field_format.h"
#include "report/shown_name.h"

const std::string_view DateSizeHeader =
    " Filename    Horz Vert Col  Global Map   Color Res.  Date Stamp  File Size\n"
    " --------    ---- ---- ---  ----------   ----------  ----------  ---------";

const std::string_view ImagesLaceHeader =
    " Filename    Horz Vert Col  Global Map   Color Res.    Images   Lace  LZW Bytes\n"
    " --------    ---- ---- ---  ----------   ----------    ------   ----  ---------";

const std::string_view ImageTableHeader =
    "\n"
    "            Image Data  #  Left+  Top+  Horz  Vert  Local  Lace  LZW Bytes\n"
    "                       --  -----  ----  ----  ----  -----  ----  ---------\n";

const std::string_view BadCodeWarning = "Bad Code in file - Possibly Corrupt !";

// ShownName turns control characters into '?', so the directory's name cannot break the line. The
// second line end leaves a blank line below.
std::string InvalidDirectoryLine(std::string_view shownDirectory) {
  return "  " + ShownName(shownDirectory) + " is not a valid directory.\n\n";
}

const std::string_view NoMemoryForListLine = "Not Enough Memory - Too many files!\n";

std::string_view YesNo(bool flag) { return flag ? "Yes" : " No"; }

void PrintHeader(TableReport& table) {
  Output& out = table.Out;
  WriteLineEnd(out);
  WriteText(out, table.Level == DetailLevel::Medium ? ImagesLaceHeader
                                                    : DateSizeHeader);
  WriteLineEnd(out);
}

void PrintFileLine(TableReport& table, const ListedFile& file,
                   const GifFacts& facts) {
  Output& out = table.Out;
  DetailLevel level = table.Level;

  // GifFiles must still be 0 for the first file, which is why ReportGifFile counts only after this
  // call. A held file skips this header below Extensive, or it would appear twice.
  if (level == DetailLevel::Extensive || (table.GifFiles == 0 && !table.Held)) {
    PrintHeader(table);
  }
  // Put together whole, the line costs one append and one break check
  // instead of one of each per field.
  LineText line;
  AddShownName(out, line, file.Name, 12);
  AddJustified(line, facts.ScreenWidth, 5);
  AddJustified(line, facts.ScreenHeight, 5);
  // The number of colours: 8 bits per pixel give 256. The shift is defined only for values below
  // 64.
  AddJustified(line, uint64_t{1} << facts.BitsPerPixel, 4);
  AddPiece(line, "   ");
  // Both texts are 11 characters long, so the bits stay in their column.
  AddPiece(line, facts.GlobalMap ? "Glob. Map  " : "No Glob.   ");
  AddJustified(line, facts.BitsPerPixel, 2);
  AddPiece(line, " Bits/Pix");
  // At Medium the line stops here without a line end, 51 columns wide if no field overflows, and
  // PrintFileSummary adds the rest.
  if (level != DetailLevel::Medium) {
    AddPiece(line, "   ");
    AddDate(line, file.Stamp);
    AddPiece(line, "   ");
    AddJustified(line, file.Size, 9);
    AddPiece(line, "\n");
  }
  WriteText(out, line);
}

void PrintExtensionNote(TableReport& table, uint8_t label) {
  Output& out = table.Out;
  // At Medium this ends the open file line, so a summary that follows a note starts on a new line.
  WriteLineEnd(out);
  WriteText(out, "Extension Block Function Code: ");
  WriteText(out, RightJustify(label, 0));
  WriteText(out, " Requested.");
  WriteLineEnd(out);
}

void PrintImageLine(TableReport& table, const GifFacts& facts) {
  Output& out = table.Out;
  // The widths add up to 74 columns: 50 for the five numbers, 12 for the two flags and their gaps,
  // 12 for the byte count.
  WriteText(out, RightJustify(facts.ImageCount, 25));
  WriteText(out, RightJustify(facts.ImageLeft, 7));
  WriteText(out, RightJustify(facts.ImageTop, 5));
  WriteText(out, RightJustify(facts.ImageWidth, 7));
  WriteText(out, RightJustify(facts.ImageHeight, 6));
  WriteText(out, "   ");
  WriteText(out, YesNo(facts.LocalMap));
  WriteText(out, "   ");
  WriteText(out, YesNo(facts.Interlaced));
  WriteText(out, RightJustify(facts.ImageLZW, 12));
  WriteLineEnd(out);
}

void PrintFileSummary(TableReport& table, const GifFacts& facts) {
  Output& out = table.Out;
  switch (table.Level) {
    case DetailLevel::Limited:
      return;
    case DetailLevel::Medium:
      WriteText(out, "  ");
      WriteText(out, RightJustify(facts.ImageCount, 2));
      WriteText(out, " Image");
      // Both endings take three columns, so the next field does not move; a count of 0 reads
      // "Image" as well.
      WriteText(out, facts.ImageCount > 1 ? "s  " : "   ");
      WriteText(out, YesNo(facts.Interlaced));
      WriteText(out, RightJustify(facts.FileLZW, 10));
      WriteLineEnd(out);
      return;
    case DetailLevel::Extensive:
      // 65 spaces and 9 dashes end at column 74, right under the LZW bytes of the image lines that
      // this totals.
      WriteSpaces(out, 65);
      WriteText(out, "---------");
      WriteLineEnd(out);
      WriteSpaces(out, 65);
      WriteText(out, RightJustify(facts.FileLZW, 9));
      WriteLineEnd(out);
      WriteLineEnd(out);
      return;
  }
}
