/*
 * Builds the table's text and sends it through WriteText to the RunIo of the TableReport it is
 * given. A file's entry opens with PrintFileLine, takes extension notes and image lines as the
 * walk meets them, and closes with PrintFileSummary. The functions read the table's level, counts
 * and Held flag but change none of them, so the caller keeps the counts. The widths in the print
 * functions and the header strings depend on each other and have to be changed together.
 */
#include "report/report_layout.h"

#include <cstdint>

#include "platform/run_io.h"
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

std::string InvalidDirectoryLine(std::string_view shownDirectory) {
  return "  " + ShownName(shownDirectory) + " is not a valid directory.\n\n";
}

const std::string_view NoMemoryForListLine = "Not Enough Memory - Too many files!\n";

std::string_view YesNo(bool flag) { return flag ? "Yes" : " No"; }

void PrintHeader(TableReport& table) {
  RunIo& io = table.Io;
  // Ends a line still open, such as a directory heading, or leaves a blank line above the header.
  WriteLineEnd(io);
  WriteText(io, table.Level == DetailLevel::Medium ? ImagesLaceHeader
                                                    : DateSizeHeader);
  WriteLineEnd(io);
}

void PrintFileLine(TableReport& table, const ListedFile& file,
                   const GifFacts& facts) {
  RunIo& io = table.Io;
  DetailLevel level = table.Level;

  // GifFiles is still 0 for the first entry because ReportGifFile raises it only after this call.
  // A held form can't know whether its file comes first, so below Extensive ReportHeldFile prints
  // the header in the run's context instead.
  if (level == DetailLevel::Extensive || (table.GifFiles == 0 && !table.Held)) {
    PrintHeader(table);
  }
  // Put together whole, the line costs one append and one break check
  // instead of one of each per field.
  LineText line;
  AddShownName(io, line, file.Name, 12);
  AddJustified(line, facts.ScreenWidth, 5);
  AddJustified(line, facts.ScreenHeight, 5);
  // The number of colors from the bit depth: 8 bits give 1 << 8 = 256. The 64-bit one keeps the
  // shift from being done in int.
  AddJustified(line, uint64_t{1} << facts.BitsPerPixel, 4);
  AddPiece(line, "   ");
  AddPiece(line, facts.GlobalMap ? "Glob. Map  " : "No Glob.   ");
  AddJustified(line, facts.BitsPerPixel, 2);
  AddPiece(line, " Bits/Pix");
  if (level != DetailLevel::Medium) {
    AddPiece(line, "   ");
    AddDate(line, file.Stamp);
    AddPiece(line, "   ");
    AddJustified(line, file.Size, 9);
    AddPiece(line, "\n");
  }
  WriteText(io, line);
}

void PrintExtensionNote(TableReport& table, uint8_t label) {
  RunIo& io = table.Io;
  // At Medium the file's line is still open here, so this ends it; the summary then starts on a
  // line of its own after the note.
  WriteLineEnd(io);
  WriteText(io, "Extension Block Function Code: ");
  WriteText(io, RightJustify(label, 0));
  WriteText(io, " Requested.");
  WriteLineEnd(io);
}

void PrintImageLine(TableReport& table, const GifFacts& facts) {
  RunIo& io = table.Io;
  WriteText(io, RightJustify(facts.ImageCount, 25));
  WriteText(io, RightJustify(facts.ImageLeft, 7));
  // Top is one column narrower than its heading and the next field one wider: 25 + 7 + 5 + 7 = 44,
  // the column where Horz ends.
  WriteText(io, RightJustify(facts.ImageTop, 5));
  WriteText(io, RightJustify(facts.ImageWidth, 7));
  WriteText(io, RightJustify(facts.ImageHeight, 6));
  WriteText(io, "   ");
  WriteText(io, YesNo(facts.LocalMap));
  WriteText(io, "   ");
  WriteText(io, YesNo(facts.Interlaced));
  WriteText(io, RightJustify(facts.ImageLZW, 12));
  WriteLineEnd(io);
}

void PrintFileSummary(TableReport& table, const GifFacts& facts) {
  RunIo& io = table.Io;
  switch (table.Level) {
    case DetailLevel::Limited:
      return;
    case DetailLevel::Medium:
      WriteText(io, "  ");
      WriteText(io, RightJustify(facts.ImageCount, 2));
      WriteText(io, " Image");
      // Both endings are three characters long, so the fields after them stay in place for one
      // image or several.
      WriteText(io, facts.ImageCount > 1 ? "s  " : "   ");
      WriteText(io, YesNo(facts.Interlaced));
      WriteText(io, RightJustify(facts.FileLZW, 10));
      WriteLineEnd(io);
      return;
    case DetailLevel::Extensive:
      // 65 spaces and nine characters end at column 74, where PrintImageLine's LZW count ends too,
      // so the total stands under the figures it closes.
      WriteSpaces(io, 65);
      WriteText(io, "---------");
      WriteLineEnd(io);
      WriteSpaces(io, 65);
      WriteText(io, RightJustify(facts.FileLZW, 9));
      WriteLineEnd(io);
      WriteLineEnd(io);
      return;
  }
}
