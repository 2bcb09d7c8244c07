#include "report/report_layout.h"

#include <cstdint>

#include "platform/platform.h"
#include "report/field_format.h"
#include "report/shown_name.h"
#include "run/run_context.h"
#include "scan/file_list.h"

const std::string_view DateSizeHeader =
    " Filename    Horz Vert Col  Global Map   Color Res.  Date Stamp  File Size\n"
    " --------    ---- ---- ---  ----------   ----------  ----------  ---------";

const std::string_view ImagesLaceHeader =
    " Filename    Horz Vert Col  Global Map   Color Res.    Images   Lace  LZW Bytes\n"
    " --------    ---- ---- ---  ----------   ----------    ------   ----  ---------";

std::string_view YesNo(bool flag) { return flag ? "Yes" : " No"; }

void PrintHeader(RunContext& run) {
  Platform& dos = run.Dos;
  WriteLineEnd(dos);
  WriteText(dos, run.Set.Level == DetailLevel::Medium ? ImagesLaceHeader
                                                      : DateSizeHeader);
  WriteLineEnd(dos);
}

void PrintFileLine(RunContext& run) {
  Platform& dos = run.Dos;
  const ScanState& scan = run.Scan;
  const FileRecord& file = *run.Pass.Current;
  DetailLevel level = run.Set.Level;

  if (level == DetailLevel::Extensive || run.Pass.GifFiles == 0) {
    PrintHeader(run);
  }
  PadRight(dos, ShownName(file.Name), 12);
  WriteText(dos, RightJustify(scan.ScreenWidth, 5));
  WriteText(dos, RightJustify(scan.ScreenHeight, 5));
  WriteText(dos, RightJustify(uint64_t{1} << scan.BitsPerPixel, 4));
  WriteText(dos, "   ");
  WriteText(dos, scan.GlobalMap ? "Glob. Map  " : "No Glob.   ");
  WriteText(dos, RightJustify(scan.BitsPerPixel, 2));
  WriteText(dos, " Bits/Pix");
  if (level == DetailLevel::Medium) return;

  WriteText(dos, "   ");
  WriteText(dos, FormatDate(file.Stamp));
  WriteText(dos, "   ");
  WriteText(dos, RightJustify(file.Size, 9));
  WriteLineEnd(dos);
}

void PrintImageLine(RunContext& run) {
  Platform& dos = run.Dos;
  const ScanState& scan = run.Scan;
  WriteText(dos, RightJustify(scan.ImageCount, 25));
  WriteText(dos, RightJustify(scan.ImageLeft, 7));
  WriteText(dos, RightJustify(scan.ImageTop, 5));
  WriteText(dos, RightJustify(scan.ImageWidth, 7));
  WriteText(dos, RightJustify(scan.ImageHeight, 6));
  WriteText(dos, "   ");
  WriteText(dos, YesNo(scan.LocalMap));
  WriteText(dos, "   ");
  WriteText(dos, YesNo(scan.Interlaced));
  WriteText(dos, RightJustify(scan.ImageLZW, 12));
  WriteLineEnd(dos);
}

void PrintFileSummary(RunContext& run) {
  Platform& dos = run.Dos;
  const ScanState& scan = run.Scan;
  switch (run.Set.Level) {
    case DetailLevel::Limited:
      return;
    case DetailLevel::Medium:
      WriteText(dos, "  ");
      WriteText(dos, RightJustify(scan.ImageCount, 2));
      WriteText(dos, " Image");
      WriteText(dos, scan.ImageCount > 1 ? "s  " : "   ");
      WriteText(dos, YesNo(scan.Interlaced));
      WriteText(dos, RightJustify(scan.FileLZW, 10));
      WriteLineEnd(dos);
      return;
    case DetailLevel::Extensive:
      WriteSpaces(dos, 65);
      WriteText(dos, "---------");
      WriteLineEnd(dos);
      WriteSpaces(dos, 65);
      WriteText(dos, RightJustify(scan.FileLZW, 9));
      WriteLineEnd(dos);
      WriteLineEnd(dos);
      return;
  }
}
